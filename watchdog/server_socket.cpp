/*
 * Listens on the peer port and turns each accepted connection into a CClientSocket held by
 * accepted_, which owns and destroys it. OnAccept refuses addresses outside the access list, then
 * finds the peer's origin either at once or through a look-up whose answer comes back to this
 * thread as a socket task; Admit then asks MakeRoom for a place before handing the handle over.
 * Log lines about refused, closed and turned-away connections share one burst budget (lines_) and
 * an interval per address or group. Those held back are counted in untold_ and reported later by
 * TellUntold.
 */
#include "watchdog/server_socket.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/peer_origin.h"
#include "foundation/room_choice.h"
#include "platform/clock.h"
#include "platform/process_identity.h"
#include "platform/socket_owner.h"
#include "platform/tcp_socket.h"
#include "platform/thread.h"
#include "watchdog/tormbel_log.h"

namespace ruzd::watchdog {

namespace {
// A peer's texts are a few hundred bytes: the system keeps little more for each connection
// than a group's burst, however fast a stranger sends.
constexpr int kPeerReceiveBufferBytes = static_cast<int>(kPeerGroupRate.burst_bytes);

// Lines telling of refused and closed connections, over all addresses: a burst, then one every
// few seconds.
constexpr uint32_t kLinesBurst = 10;
// With a burst of 10 and a line each 6000 ms, a flood of refusals writes at most 10 lines at once,
// then roughly one each 6 s.
constexpr uint64_t kLineEveryMs = 6000;

uint64_t NowMs() {
    return platform::CurrentClock().TickMs();
}

}  // namespace

// thread_id_ is the constructing thread; look-up answers are posted there, so the server has to be
// made on the thread that dispatches its socket notices.
CServerSocket::CServerSocket(ReceiveCallback callback, PeerRules rules)
    : callback_(std::move(callback)),
      rules_(std::move(rules)),
      lines_(kLinesBurst, kLineEveryMs, NowMs()),
      look_up_(rules_.owner_tables),
      thread_id_(platform::CurrentThreadId()) {}

// Clearing here destroys every accepted socket while the server's other members are still whole.
CServerSocket::~CServerSocket() {
    accepted_.clear();
}

// The receive buffer is limited before listening, so that accepted connections take it too; on any
// failure the error is kept in last_error_ and the handle closed.
bool CServerSocket::Listen(int port) {
    if (!CreateHandle() || !LimitReceiveBuffer(kPeerReceiveBufferBytes) ||
        !ListenOn(static_cast<uint16_t>(port))) {
        last_error_ = platform::SocketLastError();
        CloseHandle();
        return false;
    }
    listening_ = true;
    return true;
}

// Every socket is sent to even after an earlier failure, because Send is evaluated before the
// running result; true only when all sends succeed, and true with none accepted.
bool CServerSocket::SendToAll(const void* data, size_t size) {
    bool all = true;
    for (const auto& socket : accepted_) {
        all = socket->Send(data, size) && all;
    }
    return all;
}

// Only a socket still in accepted_ is used, so a pointer to one already removed is compared but
// never dereferenced.
bool CServerSocket::RemoveReceived(CClientSocket* socket) {
    for (const auto& accepted : accepted_) {
        if (accepted.get() == socket) {
            return socket->RemoveReceived();
        }
    }
    return false;
}

// accepted_ holds sockets by unique_ptr, so this deletes the socket; the caller must not touch it
// afterwards.
void CServerSocket::Remove(CClientSocket* socket) {
    accepted_.remove_if([socket](const auto& accepted) { return accepted.get() == socket; });
}

// Logs only when the group still has to wait at this moment.
void CServerSocket::TellIfRateSpent(const std::string& group) {
    const uint64_t now = NowMs();
    if (rate_->WaitMs(group, now) > 0) {
        TellRateSpent(group, now);
    }
}

// Keyed by group in spent_logged_, so each group is told of at most once per interval, within the
// shared budget.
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

// A line is granted only when the shared budget has one and this key's interval has passed;
// otherwise it is counted in untold_. The budget is taken only after both checks pass.
bool CServerSocket::LogDue(foundation::OncePerInterval& logged, const std::string& address,
                           uint64_t now) {
    if (!lines_.HasLine(now) || !logged.Due(address, now)) {
        ++untold_;
        return false;
    }
    lines_.Take();
    return true;
}

// Reports the held-back count in one line when a line is available and resets it; otherwise the
// count keeps growing until a later call.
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
    // A limit of zero keeps silent peers open, though the untold count is still reported.
    if (rules_.silent_limit_ms == 0) {
        return;
    }
    // With a 60000 ms limit, a socket heard at tick 1000 whose reading has waited 5000 ms since is
    // closed from tick 66000 on. Removal deletes the socket.
    accepted_.remove_if([&](const std::unique_ptr<CClientSocket>& socket) {
        if (!socket->SilentFor(rules_.silent_limit_ms, now)) {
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

// A lack of descriptors is logged once and then stays quiet until the next successful accept.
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
    // When the ends cannot be read, the peer has gone; it is admitted with GonePeerOrigin rather
    // than closed.
    platform::TcpEnd here;
    platform::TcpEnd peer;
    if (!platform::TcpSocketEnds(handle, here, peer)) {
        // A peer gone already tells nothing: it stands for no one.
        Admit(handle, address, foundation::GonePeerOrigin());
        return;
    }
    // Found off this thread where the socket tables must be read: this thread keeps the time.
    platform::TcpPeerOwner owner;
    std::string group;
    // Find either answers at once into owner, reports that it waits and later calls the callback,
    // or turns the connection away with the group it counted it under in group.
    switch (look_up_.Find(
        handle, here, peer, owner,
        [this, alive = std::weak_ptr<char>(alive_), thread = thread_id_, address, here, peer](
            foundation::PeerOwnerLookUp::Answered waited, const platform::TcpPeerOwner& found) {
            // The connection goes with the answer: closed when nobody is left to admit it.
            PostSocketTask(thread, [this, alive, waited, address, here, peer, found] {
                // Run on this server's thread, which alone ends the server.
                if (!alive.lock()) {
                    // The weak_ptr no longer locks once alive_ is gone, and then nothing of this
                    // server is touched.
                    return;
                }
                // Take gives the waiting handle, or nothing when there is no connection left to
                // admit.
                if (const std::optional<int> taken = waited->Take()) {
                    Admit(*taken, address, foundation::OriginOf(here, peer, found));
                }
            });
        },
        &group)) {
        case foundation::PeerOwnerLookUp::Answer::kFound:
            Admit(handle, address, foundation::OriginOf(here, peer, owner));
            return;
        // The handle now stays with the look-up: it is neither closed nor admitted here.
        case foundation::PeerOwnerLookUp::Answer::kWaiting:
            return;
        case foundation::PeerOwnerLookUp::Answer::kTurnedAway:
            platform::TcpSocketClose(handle);
            if (LogDue(room_logged_, address, NowMs())) {
                WriteLogFormat("Peer connection from %s turned away: %s", address.c_str(),
                               look_up_.Waiting().WhyTurnedAway(group).c_str());
            }
            return;
    }
}

// ++last_order_ runs only after MakeRoom agrees, so admitted sockets are numbered 1, 2, 3 and so
// on, the oldest smallest; rate_ is passed only when the access list is empty.
void CServerSocket::Admit(int handle, const std::string& address,
                          const foundation::PeerOrigin& origin) {
    if (!MakeRoom(origin)) {
        platform::TcpSocketClose(handle);
        return;
    }
    auto socket = std::make_unique<CClientSocket>(callback_, this);
    // Without an access list nothing vouches for the peer: it is read at a peer watchdog's rate.
    socket->TakeAccepted(handle, address, origin, rules_.allowed.empty() ? rate_ : nullptr,
                         ++last_order_);
    accepted_.push_back(std::move(socket));
}

// held and candidates are built in step, so decision.leaving indexes both. With an empty
// decision.line nothing is logged and a refusal only adds to untold_; a leaving socket is logged
// by its address, a turned-away newcomer by its group. The leaver is removed whether or not the
// newcomer is taken.
bool CServerSocket::MakeRoom(const foundation::PeerOrigin& newcomer) {
    std::vector<CClientSocket*> held;
    std::vector<foundation::RoomCandidate> candidates;
    for (const auto& socket : accepted_) {
        held.push_back(socket.get());
        // One that may be a peer watchdog stands as one that may act for the trusted peer; one
        // that spoke, as one that finished its handshake.
        candidates.push_back({socket->group(), socket->order(),
                              standing_.Of(socket->origin(), false, socket->heard())});
    }
    const foundation::RoomDecision decision =
        room_.Decide(candidates, rules_.max_connections, standing_.Of(newcomer, false, false));
    CClientSocket* const leaving = decision.leaving ? held[*decision.leaving] : nullptr;
    if (decision.line.empty()) {
        untold_ += decision.taken ? 0 : 1;
    } else if (leaving != nullptr) {
        if (LogDue(room_logged_, leaving->peer_address(), NowMs())) {
            WriteLogFormat("Peer connection from %s closed: %s", leaving->peer_address().c_str(),
                           decision.line.c_str());
        }
    } else if (LogDue(room_logged_, newcomer.Group(), NowMs())) {
        WriteLogFormat("Peer connection of %s turned away: %s", newcomer.Group().c_str(),
                       decision.line.c_str());
    }
    // Remove deletes the leaving socket, so this comes after its address was logged.
    if (leaving != nullptr) {
        Remove(leaving);
    }
    return decision.taken;
}

}  // namespace ruzd::watchdog
