#pragma once

// How an accepted connection other than the central server's own is read at its peer group's
// rate (AdmissionPolicy), on every listener alike: in turns, the group's connections one after
// the other, the one that waited longest first, each turn taking no more than the group has left.
// While the group waits, or another of its connections has the turn, the connection is not
// watched for reading: its bytes wait in the system's buffers, its peer's sends stall, and its
// reactor looks at it again once it may ask again.
//
// The time a connection's reading waited is kept: its listener's timers (a handshake's, a first
// command's) give it back, as a peer whose bytes wait for its group has not been heard yet.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "net/admission_policy.h"

namespace ruzd::net {

class SocketReactor;

class GroupReading {
public:
    GroupReading();
    // Leaves the group's line of readers.
    ~GroupReading();
    GroupReading(const GroupReading&) = delete;
    GroupReading& operator=(const GroupReading&) = delete;

    // Read at the rate of `group` under `policy` (when it is rated) from now on; `reactor` watches
    // the connection. Until then, and without a rated policy, it is read as fast as it sends. Set
    // before the connection is read.
    void Bind(const std::shared_ptr<AdmissionPolicy>& policy, std::string group,
              std::weak_ptr<SocketReactor> reactor);
    bool Bound() const { return policy_ != nullptr; }

    // On the reactor's thread, for a bound connection held to its rate now.
    //
    // Whether it may be read now: in a turn of its own, begun now or going on. When it may not,
    // its reading pauses until it may ask again.
    bool MayRead();
    // The bytes the turn may still take: at least one after MayRead said yes.
    size_t TurnBytesLeft() const { return in_turn_ ? turn_bytes_left_ : 0; }
    // Takes what the connection sent (`bytes` read, or inflated; `lines` handled) from its group:
    // whether the turn goes on. It is over once its bytes are taken or once the group waits, and
    // then reading pauses until it may ask again.
    bool Charge(size_t bytes, size_t lines);
    // The turn is over: the next read of the connection waits for the group's others that wait.
    void EndTurn() { in_turn_ = false; }
    // The connection closes: it leaves the group's line of readers. Any thread.
    void Leave();

    // Whether reading waits now, and how long still (0: not). Any thread.
    bool Paused() const { return RemainingMs() != 0; }
    uint64_t RemainingMs() const;
    // How long in all reading has waited for the group so far. Any thread.
    uint64_t WaitedMs() const { return waited_ms_.load(); }

private:
    // Reading waits `ms` from now on the process clock (0: not at all); the reactor runs a round
    // once the pause is over, which watches the connection for reading again.
    void PauseFor(uint64_t ms);

    const uint64_t reader_;
    std::shared_ptr<AdmissionPolicy> policy_;
    std::string group_;
    std::weak_ptr<SocketReactor> reactor_;
    bool in_turn_ = false;
    size_t turn_bytes_left_ = 0;
    std::atomic<uint64_t> until_ms_{0};
    std::atomic<uint64_t> waited_ms_{0};
};

}  // namespace ruzd::net
