#pragma once

// The watchdog's listener for peer watchdogs: it accepts every peer into a CClientSocket of its
// own, which hands what it receives to the server's callback and leaves the list when the peer
// goes.
//
// The port listens on every interface, so it keeps strangers from wearing the watchdog down, by
// the node's own rule: the same origin and groups (foundation/peer_origin.h: a peer's network,
// all of loopback one, and on this machine the account that holds its socket), the same
// standing (foundation/peer_standing.h, the watchdog's account trusted), the same room-making
// (foundation/room_choice.h), the same look-up of a peer's owner (foundation/peer_owner_look_up.h,
// off this thread where the socket tables must be read: the thread keeps the watchdog's time)
// and a rate of the same kind read the same way (foundation/group_reading.h: in turns, each read
// no more than the group has left). A peer outside the access list is closed
// at accept. At most a fixed number of connections are held; a newcomer takes the place of the
// youngest connection of the lowest standing held, in the group that holds the most, so that one
// host or one local account that holds every place pushes out its own newest, never a peer that
// may be a watchdog (another machine's, or this machine's root or the watchdog's own account,
// known as such) nor one that spoke before it. Without an access list, whatever reaches the port
// may act as a peer watchdog, but only as one: the input of each group is read at a peer watchdog's
// rate (kPeerGroupRate), and a group that spent it is not read until it has some again, however
// many connections it opens; its bytes wait in the system. A connection silent for the silent limit
// is closed, and while the process has no descriptor left, the listener pauses instead of trying
// again at once. Refusals and closings are logged once per address (a group, for its rate) per
// minute, and all of them together within one budget (a burst, then one line every few seconds,
// the rest counted in a line of their own), so that a flood cannot fill the log either.

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/address_list.h"
#include "foundation/group_rate.h"
#include "foundation/log_line_bucket.h"
#include "foundation/once_per_interval.h"
#include "foundation/peer_origin.h"
#include "foundation/peer_owner_look_up.h"
#include "foundation/peer_standing.h"
#include "foundation/room_choice.h"
#include "platform/process_identity.h"
#include "watchdog/client_socket.h"

namespace ruzd::watchdog {

inline constexpr size_t kMaxPeerConnections = 32;
inline constexpr uint64_t kPeerLogIntervalMs = 60000;
// What one peer group may send while no access list (-V) vouches for its addresses: a burst of
// 8 KB and 64 reads, then 1 KB and 8 reads a second. A peer watchdog sends "HEARTBEAT" (9 bytes)
// at each of its heartbeats (every 20 s, at most each second with -G1), its alarm text (some 50
// bytes and its computer's name) at a time-out, and, on a new connection, the at most 11 texts
// it queued meanwhile, each text in one send, which comes in one read. Every byte counts,
// whatever it says, and every read, so that neither a bulk of garbage or of valid texts nor a
// dribble of single bytes costs more than a few reads a second.
inline constexpr foundation::GroupRate::Limits kPeerGroupRate{8192, 1024, 64, 8};

struct PeerRules {
    // The addresses let in; empty: any.
    foundation::AddressList allowed;
    size_t max_connections = kMaxPeerConnections;
    // A connection that sent nothing for this long (on the clock's tick) is closed; 0: never.
    uint64_t silent_limit_ms = 0;
    // Where the socket tables are read for the peers' owners (a test's reader; none: the
    // process's, only where the kernel's diagnostics are missing).
    std::shared_ptr<foundation::OwnerTableReader> owner_tables;
};

class CServerSocket : public AsyncSocket {
public:
    explicit CServerSocket(ReceiveCallback callback, PeerRules rules = {});
    ~CServerSocket() override;

    // Listens on `port` of all interfaces, with the system's largest backlog.
    bool Listen(int port);
    // Sends to every accepted peer; true when every send was (and when there is none).
    bool SendToAll(const void* data, size_t size);
    bool SendToAll(std::string_view text) { return SendToAll(text.data(), text.size()); }
    bool RemoveReceived(CClientSocket* socket);
    // Closes the connections that have been silent for the silent limit, and tells of the
    // refusals and closings that no line told of yet; called each second.
    void CloseSilentPeers();

    bool listening() const { return listening_; }
    int last_error() const { return last_error_; }
    const std::list<std::unique_ptr<CClientSocket>>& accepted() const { return accepted_; }
    // Forgets and deletes an accepted socket.
    void Remove(CClientSocket* socket);
    // Says, once a minute per group, that `group` spent its rate, when it has (a connection of it
    // waits to be read).
    void TellIfRateSpent(const std::string& group);

protected:
    void OnAccept(int error) override;

private:
    // Takes the accepted `handle` from `address`, whose peer is of `origin`, when it finds a
    // place (MakeRoom); closes it otherwise.
    void Admit(int handle, const std::string& address, const foundation::PeerOrigin& origin);
    // Whether a newcomer of `origin` finds a place: when the list is full, one is closed for it
    // (foundation::ConnectionRoom; none when none stands as low).
    bool MakeRoom(const foundation::PeerOrigin& newcomer);
    // Says, once a minute per group, that `group` spent its rate.
    void TellRateSpent(const std::string& group, uint64_t now);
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
    foundation::OncePerInterval spent_logged_{kPeerLogIntervalMs};
    foundation::OncePerInterval room_logged_{kPeerLogIntervalMs};
    foundation::LogLineBucket lines_;
    // Refusals and closings that no line told of yet, connections turned away among them.
    uint64_t untold_ = 0;
    // What each group may still send; its connections take turns on it.
    const std::shared_ptr<foundation::GroupRate> rate_ =
        std::make_shared<foundation::GroupRate>(kPeerGroupRate);
    // Set while accepting pauses for lack of descriptors.
    bool pause_logged_ = false;
    // The place of the last connection accepted in the order of acceptance.
    uint64_t last_order_ = 0;
    // Who stands where: the watchdog's own account and root are trusted on this machine.
    foundation::PeerStanding standing_{platform::EffectiveUserId()};
    foundation::ConnectionRoom room_{"that may be a peer watchdog"};
    foundation::PeerOwnerLookUp look_up_;
    // The thread the server lives on, where the look-ups' answers are taken; and a token that
    // goes with the server, so that an answer that comes later finds it gone.
    const uint32_t thread_id_;
    const std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace ruzd::watchdog
