/*
 * Counts bytes and reads in windows that restart at the first read after one ends, so nothing
 * carries over between windows.
 */
#include "watchdog/peer_input_budget.h"

namespace ruzd::watchdog {

bool PeerInputBudget::Take(size_t bytes, uint64_t now_ms) {
    if (now_ms - window_start_ms_ >= kPeerInputWindowMs) {
        window_start_ms_ = now_ms;
        bytes_ = 0;
        reads_ = 0;
    }
    bytes_ += bytes;
    ++reads_;
    return bytes_ <= kPeerInputBytes && reads_ <= kPeerInputReads;
}

}  // namespace ruzd::watchdog
