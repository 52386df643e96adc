/*
 * Keeps one connection's place in its group's line of readers at GroupRate. MayRead asks the rate
 * for a turn and keeps its byte allowance. Charge takes what was read from the group and ends the
 * turn once its bytes are spent or the group must wait. PauseFor records when reading may resume
 * and calls the listener's Wake. The pause end and the total waited are atomics read from other
 * threads, while the turn state belongs to the reading thread.
 */
#include "foundation/group_reading.h"

#include <algorithm>
#include <utility>

#include "platform/clock.h"

namespace ruzd::foundation {
namespace {

// A process-wide counter starting at 1 gives each GroupReading a distinct reader number, which
// AskTurn and Leave use to tell a group's readers apart.
uint64_t NextReader() {
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1);
}

uint64_t NowMs() {
    return platform::CurrentClock().TickMs();
}

}  // namespace

GroupReading::GroupReading() : reader_(NextReader()) {}

GroupReading::~GroupReading() {
    Leave();
}

void GroupReading::Bind(std::shared_ptr<GroupRate> rate, std::string group, Wake wake) {
    rate_ = std::move(rate);
    group_ = std::move(group);
    wake_ = std::move(wake);
}

bool GroupReading::MayRead() {
    if (!rate_ || in_turn_) {
        return true;
    }
    const GroupRate::Turn turn = rate_->AskTurn(group_, reader_, NowMs());
    if (turn.bytes == 0) {
        PauseFor(turn.wait_ms);
        return false;
    }
    in_turn_ = true;
    turn_bytes_left_ = static_cast<size_t>(std::min<uint64_t>(turn.bytes, SIZE_MAX));
    return true;
}

bool GroupReading::Charge(size_t bytes, size_t lines) {
    if (!rate_) {
        return true;
    }
    const uint64_t wait = rate_->Take(group_, bytes, lines, NowMs());
    // A read may take more than the turn has left (ReadBytes allows at least one byte, and
    // inflated bytes are charged too), so the allowance stops at zero instead of wrapping.
    turn_bytes_left_ -= std::min(bytes, turn_bytes_left_);
    if (wait > 0) {
        in_turn_ = false;
        PauseFor(wait);
    } else if (turn_bytes_left_ == 0) {
        in_turn_ = false;
    }
    return in_turn_;
}

void GroupReading::Leave() {
    if (rate_) {
        rate_->Leave(group_, reader_);
    }
}

void GroupReading::PauseFor(uint64_t ms) {
    if (ms == 0) {
        return;
    }
    const uint64_t now = NowMs();
    const uint64_t until = now + ms;
    uint64_t known = until_ms_.load();
    // A pause that ends no later than the one known already needs no wake of its own.
    while (known < until && !until_ms_.compare_exchange_weak(known, until)) {
    }
    if (known >= until) {
        return;
    }
    // Only the part beyond the pause already known counts. For example, at now 1000 with 1200
    // known, a pause until 1500 adds 300.
    waited_ms_.fetch_add(until - std::max(known, now));
    if (wake_) {
        wake_(ms);
    }
}

uint64_t GroupReading::RemainingMs() const {
    const uint64_t until = until_ms_.load();
    if (until == 0) {
        return 0;
    }
    const uint64_t now = NowMs();
    return now < until ? until - now : 0;
}

}  // namespace ruzd::foundation
