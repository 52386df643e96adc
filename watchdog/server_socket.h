#pragma once

// The watchdog's listener for peer watchdogs: it accepts every peer into a CClientSocket of its
// own, which hands what it receives to the server's callback and leaves the list when the peer
// goes.
//
// The port listens on every interface, so it keeps strangers from wearing the watchdog down: a
// peer outside the access list is closed at accept; at most a fixed number of connections are
// held, a newcomer at that number taking the place of the oldest connection of the group that
// holds the most (foundation/room_choice.h; a group is a peer's network, all of loopback one,
// and on this machine its account too), so that one host or one local account that holds every
// place pushes out its own, never a peer of another; a connection silent for the silent limit is
// closed; and while the process has no descriptor left, the listener pauses instead of trying
// again at once. Without an access list, whatever reaches the port may act as a peer watchdog,
// but only as one: each connection's whole input is held to what a peer watchdog sends
// (watchdog/peer_input_budget.h), and one that sends more is closed at the read that goes
// beyond; a connection from that address's /24 is then turned away at accept for the bound's
// window, so that a stranger who connects anew costs an accept and no more. Refusals and closings
// are logged once per address per minute, and all of them together within one budget (a burst, then
// one line every few seconds, the rest counted in a line of their own), so that a flood cannot fill
// the log either, though a host may knock from many addresses and any local account from ever new
// loopback ones.

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/address_list.h"
#include "foundation/log_line_bucket.h"
#include "foundation/once_per_interval.h"
#include "watchdog/client_socket.h"

namespace ruzd::watchdog {

inline constexpr size_t kMaxPeerConnections = 32;
inline constexpr uint64_t kPeerLogIntervalMs = 60000;
inline constexpr size_t kMaxTurnedAwayNetworks = 1024;

struct PeerRules {
    // The addresses let in; empty: any.
    foundation::AddressList allowed;
    size_t max_connections = kMaxPeerConnections;
    // A connection that sent nothing for this long (on the clock's tick) is closed; 0: never.
    uint64_t silent_limit_ms = 0;
};

class CServerSocket : public AsyncSocket {
public:
    explicit CServerSocket(ReceiveCallback callback, PeerRules rules = {});
    ~CServerSocket() override;

    // Listens on `port` of all interfaces with a backlog of 5.
    bool Listen(int port);
    // Sends to every accepted peer; true when every send was (and when there is none).
    bool SendToAll(const void* data, size_t size);
    bool SendToAll(std::string_view text) { return SendToAll(text.data(), text.size()); }
    bool RemoveReceived(CClientSocket* socket);
    // Closes the connections that have been silent for the silent limit, and tells of the
    // closings for too much input that no line told of yet; called each second.
    void CloseSilentPeers();

    bool listening() const { return listening_; }
    int last_error() const { return last_error_; }
    const std::list<std::unique_ptr<CClientSocket>>& accepted() const { return accepted_; }
    // Forgets and deletes an accepted socket.
    void Remove(CClientSocket* socket);
    // Logs and closes (deletes) an accepted socket that sent more than its input's bound.
    void CloseOverrun(CClientSocket* socket);

protected:
    void OnAccept(int error) override;

private:
    // Whether a connection finds a place: when the list is full, the oldest connection of the
    // group that holds the most is closed for it (none when no connection may be held).
    bool MakeRoom();
    // Whether the /24 of `address` sent too much within the last window.
    bool TurnedAway(const std::string& address, uint64_t now);
    // Whether a refusal or closing of a connection from `address` is logged now: once per
    // address per minute in `logged`, and while the budget of all of them has a line. One that
    // is not is counted.
    bool LogDue(foundation::OncePerInterval& logged, const std::string& address, uint64_t now);
    // Logs how many refusals and closings were not, when the budget has a line.
    void TellUntold(uint64_t now);

    int last_error_ = 0;
    bool listening_ = false;
    ReceiveCallback callback_;
    const PeerRules rules_;
    std::list<std::unique_ptr<CClientSocket>> accepted_;
    foundation::OncePerInterval refused_logged_{kPeerLogIntervalMs};
    foundation::OncePerInterval silent_logged_{kPeerLogIntervalMs};
    foundation::OncePerInterval overrun_logged_{kPeerLogIntervalMs};
    foundation::OncePerInterval room_logged_{kPeerLogIntervalMs};
    foundation::LogLineBucket lines_;
    // Refusals and closings that no line told of yet, connections turned away among them.
    uint64_t untold_ = 0;
    // The /24s that sent too much, with the tick until which their connections are turned away;
    // at most kMaxTurnedAwayNetworks, so that ever new addresses cannot grow it without end.
    std::map<std::string, uint64_t> turned_away_until_;
    // Set while the list is full, so that making room is logged once; and while accepting
    // pauses for lack of descriptors.
    bool full_logged_ = false;
    bool pause_logged_ = false;
    // The place of the last connection accepted in the order of acceptance.
    uint64_t last_order_ = 0;
};

}  // namespace ruzd::watchdog
