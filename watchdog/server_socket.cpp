#include "watchdog/server_socket.h"

#include <algorithm>
#include <vector>

#include "foundation/peer_log_source.h"
#include "foundation/room_choice.h"
#include "platform/clock.h"
#include "platform/process_identity.h"
#include "platform/socket_owner.h"
#include "platform/tcp_socket.h"
#include "watchdog/tormbel_log.h"

namespace ruzd::watchdog {

namespace {
constexpr int kListenBacklog = 5;
// A peer's texts are a few hundred bytes: the system keeps little more for each connection
// than a group's burst, however fast a stranger sends.
constexpr int kPeerReceiveBufferBytes = static_cast<int>(kPeerGroupRate.burst_bytes);

// Lines telling of refused and closed connections, over all addresses: a burst, then one every
// few seconds.
constexpr uint32_t kLinesBurst = 10;
constexpr uint64_t kLineEveryMs = 6000;

uint64_t NowMs() {
    return platform::CurrentClock().TickMs();
}

// Who the peer of the accepted `handle` is: whom the port cannot tell it from (its network, all
// of loopback one as any local account may bind any loopback address, and for a peer of this
// machine the account that holds its socket), and whether it may be a peer watchdog at all: one
// of another machine, or of this machine's root or the watchdog's own account.
struct Origin {
    std::string group;
    bool may_be_a_watchdog = false;
};

Origin OriginOf(int handle, const std::string& address) {
    const platform::TcpPeerOwner owner = platform::LookUpAcceptedPeerOwner(handle);
    Origin origin{foundation::PeerLogSource(address), true};
    // A loopback peer is this machine's, whatever the table could say.
    if (owner.place == platform::TcpPeerPlace::kThisMachine || address.rfind("127.", 0) == 0) {
        origin.group += owner.uid ? " uid " + std::to_string(*owner.uid) : " unknown account";
        origin.may_be_a_watchdog =
            owner.uid && (*owner.uid == 0 || *owner.uid == platform::EffectiveUserId());
    }
    return origin;
}

foundation::Standing StandingOf(bool may_be_a_watchdog, bool heard) {
    if (may_be_a_watchdog) {
        return foundation::Standing::kMayActForTheCentral;
    }
    return heard ? foundation::Standing::kHandshakeDone : foundation::Standing::kNothingShown;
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

uint64_t CServerSocket::ReadWaitMs(const std::string& group) {
    const uint64_t now = NowMs();
    const uint64_t wait = rate_.WaitMs(group, now);
    if (wait > 0) {
        TellRateSpent(group, now);
    }
    return wait;
}

uint64_t CServerSocket::TakeInput(const std::string& group, size_t bytes) {
    const uint64_t now = NowMs();
    const uint64_t wait = rate_.Take(group, bytes, 1, now);
    if (wait > 0) {
        TellRateSpent(group, now);
    }
    return wait;
}

void CServerSocket::TellRateSpent(const std::string& group, uint64_t now) {
    if (LogDue(spent_logged_, group, now)) {
        WriteLogFormat(
            "Peer connections of %s not read for now: they sent more than a peer watchdog does "
            "(%llu bytes or %llu reads, then %llu bytes and %llu reads a second)",
            group.c_str(), static_cast<unsigned long long>(kPeerGroupRate.burst_bytes),
            static_cast<unsigned long long>(kPeerGroupRate.burst_lines),
            static_cast<unsigned long long>(kPeerGroupRate.bytes_per_second),
            static_cast<unsigned long long>(kPeerGroupRate.lines_per_second));
    }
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
    const Origin origin = OriginOf(handle, address);
    if (!MakeRoom(StandingOf(origin.may_be_a_watchdog, false))) {
        platform::TcpSocketClose(handle);
        return;
    }
    auto socket = std::make_unique<CClientSocket>(callback_, this);
    // Without an access list nothing vouches for the peer: it is read at a peer watchdog's rate.
    socket->TakeAccepted(handle, address, rules_.allowed.empty(), origin.group, ++last_order_,
                         origin.may_be_a_watchdog);
    accepted_.push_back(std::move(socket));
}

bool CServerSocket::MakeRoom(foundation::Standing standing) {
    if (accepted_.size() < rules_.max_connections) {
        full_logged_ = false;
        return true;
    }
    std::vector<CClientSocket*> held;
    std::vector<foundation::RoomCandidate> candidates;
    for (const auto& socket : accepted_) {
        held.push_back(socket.get());
        candidates.push_back({socket->group(), socket->order(),
                              StandingOf(socket->may_be_a_watchdog(), socket->heard())});
    }
    size_t of_its_group = 0;
    const std::optional<size_t> chosen =
        foundation::ChooseWhoMakesRoom(candidates, standing, &of_its_group);
    if (!chosen) {
        // Turned away: every place is held by one that stands higher.
        ++untold_;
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
