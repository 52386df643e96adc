#pragma once

// How one connection of a peer group is read at the group's rate (GroupRate), on every listener
// of the node and of the watchdog alike: in turns, the group's connections one after the other,
// the one that waited longest first, each turn taking no more than the group has left. While the
// group waits, or another of its connections has the turn, the connection is not read: its bytes
// wait in the system's buffers and its peer's sends stall, and its listener is told when it may
// ask again (Wake), to look at it then.
//
// The time the connection's reading waited is kept: its listener's timers (a handshake's, a first
// command's, a silent peer's) give it back, as a peer whose bytes wait for its group has not been
// heard yet.
//
// MayRead, Charge and EndTurn on the thread that reads the connection; the rest on any thread.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/group_rate.h"

namespace ruzd::foundation {

class GroupReading {
public:
    // Reading pauses for `ms` on the process clock (platform::CurrentClock): the connection is to
    // be looked at again once they are over.
    using Wake = std::function<void(uint64_t ms)>;

    GroupReading();
    // Leaves the group's line of readers.
    ~GroupReading();
    GroupReading(const GroupReading&) = delete;
    GroupReading& operator=(const GroupReading&) = delete;

    // Read at `rate` as one of `group` from now on (none: as fast as it sends); set before the
    // connection is read.
    void Bind(std::shared_ptr<GroupRate> rate, std::string group, Wake wake);
    bool Bound() const { return rate_ != nullptr; }

    // Whether the connection may be read now: in a turn of its own, begun now or going on. When
    // it may not, its reading pauses until it may ask again.
    bool MayRead();
    // The bytes the turn may still take: at least one after MayRead said yes.
    size_t TurnBytesLeft() const { return in_turn_ ? turn_bytes_left_ : 0; }
    // What a read of up to `wanted` bytes may take: no more than the turn has left, and at least
    // the one byte that tells whether the peer closed.
    size_t ReadBytes(size_t wanted) const {
        return std::min(wanted, std::max<size_t>(TurnBytesLeft(), 1));
    }
    // Takes what the connection sent (`bytes` read, or inflated; `lines` handled) from its group:
    // whether the turn goes on. It is over once its bytes are taken or once the group waits, and
    // then reading pauses until it may ask again.
    bool Charge(size_t bytes, size_t lines);
    // The turn is over: the next read of the connection waits for the group's others that wait.
    void EndTurn() { in_turn_ = false; }
    // The connection closes, or is read as fast as it sends from now on: it leaves the group's
    // line of readers.
    void Leave();

    // Whether reading waits now, and how long still (0: not).
    bool Paused() const { return RemainingMs() != 0; }
    uint64_t RemainingMs() const;
    // How long in all reading has waited for the group so far.
    uint64_t WaitedMs() const { return waited_ms_.load(); }

private:
    // Reading waits `ms` from now (0: not at all).
    void PauseFor(uint64_t ms);

    const uint64_t reader_;
    std::shared_ptr<GroupRate> rate_;
    std::string group_;
    Wake wake_;
    bool in_turn_ = false;
    size_t turn_bytes_left_ = 0;
    std::atomic<uint64_t> until_ms_{0};
    std::atomic<uint64_t> waited_ms_{0};
};

}  // namespace ruzd::foundation
