#include "watchdog/server_socket.h"

#include <algorithm>

#include "foundation/peer_log_source.h"
#include "foundation/room_choice.h"
#include "platform/clock.h"
#include "platform/socket_owner.h"
#include "platform/tcp_socket.h"
#include "watchdog/tormbel_log.h"

namespace ruzd::watchdog {

namespace {
constexpr int kListenBacklog = 5;
// A peer's texts are a few hundred bytes: the system keeps little more for each connection
// than the input's bound, however fast a stranger sends.
constexpr int kPeerReceiveBufferBytes = static_cast<int>(kPeerInputBytes);

// Lines telling of refused and closed connections, over all addresses: a burst, then one every
// few seconds.
constexpr uint32_t kLinesBurst = 10;
constexpr uint64_t kLineEveryMs = 6000;

uint64_t NowMs() {
    return platform::CurrentClock().TickMs();
}

// "10.1.2" of "10.1.2.3": what one host has of addresses near at hand. Loopback addresses are
// grouped alike, so that a local stranger does not turn away a peer on 127.0.0.x.
std::string NetworkOf(const std::string& address) {
    return address.substr(0, address.rfind('.'));
}

// Whom the port cannot tell the peer of the accepted `handle` from: its network (all of loopback
// one, as any local account may bind any loopback address) and, for a peer of this machine, the
// account that holds its socket.
std::string GroupOf(int handle, const std::string& address) {
    const platform::TcpPeerOwner owner = platform::LookUpAcceptedPeerOwner(handle);
    std::string group = foundation::PeerLogSource(address);
    if (owner.place == platform::TcpPeerPlace::kThisMachine) {
        group += owner.uid ? " uid " + std::to_string(*owner.uid) : " unknown account";
    }
    return group;
}
}  // namespace

CServerSocket::CServerSocket(ReceiveCallback callback, PeerRules rules)
    : callback_(std::move(callback)),
      rules_(std::move(rules)),
      lines_(kLinesBurst, kLineEveryMs, NowMs()) {}

CServerSocket::~CServerSocket() {
    accepted_.clear();
}

bool CServerSocket::Listen(int port) {
    if (!CreateHandle() || !LimitReceiveBuffer(kPeerReceiveBufferBytes) ||
        !ListenOn(static_cast<uint16_t>(port), kListenBacklog)) {
        last_error_ = platform::SocketLastError();
        CloseHandle();
        return false;
    }
    listening_ = true;
    return true;
}

bool CServerSocket::SendToAll(const void* data, size_t size) {
    bool all = true;
    for (const auto& socket : accepted_) {
        all = socket->Send(data, size) && all;
    }
    return all;
}

bool CServerSocket::RemoveReceived(CClientSocket* socket) {
    for (const auto& accepted : accepted_) {
        if (accepted.get() == socket) {
            return socket->RemoveReceived();
        }
    }
    return false;
}

void CServerSocket::Remove(CClientSocket* socket) {
    accepted_.remove_if([socket](const auto& accepted) { return accepted.get() == socket; });
}

void CServerSocket::CloseOverrun(CClientSocket* socket) {
    const uint64_t now = NowMs();
    if (LogDue(overrun_logged_, socket->peer_address(), now)) {
        WriteLogFormat(
            "Peer connection from %s closed: it sent more than a peer watchdog does (%zu bytes "
            "or %u reads within %llu s)",
            socket->peer_address().c_str(), kPeerInputBytes, kPeerInputReads,
            static_cast<unsigned long long>(kPeerInputWindowMs / 1000));
    }
    const std::string network = NetworkOf(socket->peer_address());
    if (turned_away_until_.size() >= kMaxTurnedAwayNetworks) {
        std::erase_if(turned_away_until_, [now](const auto& entry) { return entry.second <= now; });
    }
    if (turned_away_until_.size() < kMaxTurnedAwayNetworks ||
        turned_away_until_.count(network) != 0) {
        turned_away_until_[network] = now + kPeerInputWindowMs;
    }
    Remove(socket);
}

bool CServerSocket::TurnedAway(const std::string& address, uint64_t now) {
    const auto it = turned_away_until_.find(NetworkOf(address));
    if (it == turned_away_until_.end()) {
        return false;
    }
    if (it->second <= now) {
        turned_away_until_.erase(it);
        return false;
    }
    ++untold_;
    return true;
}

bool CServerSocket::LogDue(foundation::OncePerInterval& logged, const std::string& address,
                           uint64_t now) {
    if (!lines_.HasLine(now) || !logged.Due(address, now)) {
        ++untold_;
        return false;
    }
    lines_.Take();
    return true;
}

void CServerSocket::TellUntold(uint64_t now) {
    if (untold_ == 0 || !lines_.HasLine(now)) {
        return;
    }
    lines_.Take();
    WriteLogFormat("%llu more peer connections refused, closed or turned away, not logged",
                   static_cast<unsigned long long>(untold_));
    untold_ = 0;
}

void CServerSocket::CloseSilentPeers() {
    const uint64_t now = NowMs();
    TellUntold(now);
    if (rules_.silent_limit_ms == 0) {
        return;
    }
    accepted_.remove_if([&](const std::unique_ptr<CClientSocket>& socket) {
        if (now - socket->last_heard_ms() < rules_.silent_limit_ms) {
            return false;
        }
        if (LogDue(silent_logged_, socket->peer_address(), now)) {
            WriteLogFormat("Peer connection from %s closed: nothing received for %llu s",
                           socket->peer_address().c_str(),
                           static_cast<unsigned long long>(rules_.silent_limit_ms / 1000));
        }
        return true;
    });
}

void CServerSocket::OnAccept(int /*error*/) {
    int error = 0;
    const int handle = AcceptHandle(error);
    if (handle < 0) {
        if (platform::IsLackOfResources(error) && !pause_logged_) {
            pause_logged_ = true;
            WriteLogFormat("Peer listener pauses accepting: no descriptor left, Error=%d", error);
        }
        return;
    }
    if (pause_logged_) {
        pause_logged_ = false;
        WriteLog("Peer listener accepts again");
    }
    const std::string address = platform::TcpSocketPeerAddress(handle);
    if (!rules_.allowed.Allows(address)) {
        if (LogDue(refused_logged_, address, NowMs())) {
            WriteLogFormat("Peer connection from %s refused: not in the access list",
                           address.c_str());
        }
        platform::TcpSocketClose(handle);
        return;
    }
    if (TurnedAway(address, NowMs()) || !MakeRoom()) {
        platform::TcpSocketClose(handle);
        return;
    }
    auto socket = std::make_unique<CClientSocket>(callback_, this);
    // Without an access list nothing vouches for the peer: it is held to a peer watchdog's input.
    socket->TakeAccepted(handle, address, rules_.allowed.empty(), GroupOf(handle, address),
                         ++last_order_);
    accepted_.push_back(std::move(socket));
}

bool CServerSocket::MakeRoom() {
    if (accepted_.size() < rules_.max_connections) {
        full_logged_ = false;
        return true;
    }
    std::vector<CClientSocket*> held;
    std::vector<foundation::RoomCandidate> candidates;
    for (const auto& socket : accepted_) {
        held.push_back(socket.get());
        candidates.push_back({socket->group(), socket->order()});
    }
    size_t of_its_group = 0;
    const std::optional<size_t> chosen = foundation::ChooseWhoMakesRoom(candidates, &of_its_group);
    if (!chosen) {
        return false;
    }
    CClientSocket* leaving = held[*chosen];
    const bool log = !full_logged_;
    full_logged_ = true;
    if (log && LogDue(room_logged_, leaving->peer_address(), NowMs())) {
        WriteLogFormat(
            "Peer connection from %s closed to make room: %zu connections held already, %zu of "
            "them of %s, the most of any group",
            leaving->peer_address().c_str(), accepted_.size(), of_its_group,
            leaving->group().c_str());
    }
    Remove(leaving);
    return true;
}

}  // namespace ruzd::watchdog
