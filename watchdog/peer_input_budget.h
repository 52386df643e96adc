#pragma once

// What one connection on the peer port may send while no access list (-V) vouches for its
// address: as much as a peer watchdog sends, with room to spare, and no more. A peer watchdog
// sends "HEARTBEAT" (9 bytes) at each of its heartbeats (every 20 s, at most each second with
// -G1), its alarm text (some 50 bytes and its computer's name) at a time-out, and, on a new
// connection, the at most 11 texts it queued meanwhile; each text in one send, which comes in
// one read. Every byte counts, whatever it says, and every read, so that neither a bulk of
// garbage or of valid texts nor a dribble of single bytes costs more than a few reads a window.

#include <cstddef>
#include <cstdint>

namespace ruzd::watchdog {

// The window on the clock's tick, and what a connection may send within one.
inline constexpr uint64_t kPeerInputWindowMs = 10000;
inline constexpr size_t kPeerInputBytes = 8192;
inline constexpr uint32_t kPeerInputReads = 64;

class PeerInputBudget {
public:
    explicit PeerInputBudget(uint64_t now_ms) : window_start_ms_(now_ms) {}

    // Counts a read of `bytes` at `now_ms` (a tick that never goes back); false when it goes
    // beyond the window's bytes or reads.
    bool Take(size_t bytes, uint64_t now_ms);

private:
    uint64_t window_start_ms_;
    size_t bytes_ = 0;
    uint32_t reads_ = 0;
};

}  // namespace ruzd::watchdog
