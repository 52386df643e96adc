#include "foundation/group_rate.h"

#include <algorithm>

namespace ruzd::foundation {

namespace {

int64_t Thousandths(uint64_t units) {
    return static_cast<int64_t>(std::min<uint64_t>(units, INT64_MAX / 1000) * 1000);
}

// The milliseconds until `owed` thousandths are refilled at `per_second` a second.
uint64_t MsToRefill(int64_t owed, uint64_t per_second) {
    if (owed <= 0) {
        return 0;
    }
    if (per_second == 0) {
        return UINT64_MAX;
    }
    return (static_cast<uint64_t>(owed) + per_second - 1) / per_second;
}

}  // namespace

GroupRate::Bucket GroupRate::Full(uint64_t now_ms) const {
    Bucket full;
    full.bytes = Thousandths(limits_.burst_bytes);
    full.lines = Thousandths(limits_.burst_lines);
    full.at_ms = now_ms;
    return full;
}

void GroupRate::RefillLocked(Bucket& bucket, uint64_t now_ms) const {
    if (now_ms <= bucket.at_ms) {
        return;
    }
    const uint64_t elapsed = std::min<uint64_t>(now_ms - bucket.at_ms, INT64_MAX / 1000000);
    const auto refill = [elapsed](int64_t& tokens, uint64_t per_second, uint64_t burst) {
        const int64_t added =
            static_cast<int64_t>(std::min<uint64_t>(elapsed * per_second, INT64_MAX / 4));
        tokens = std::min(tokens + added, Thousandths(burst));
    };
    refill(bucket.bytes, limits_.bytes_per_second, limits_.burst_bytes);
    refill(bucket.lines, limits_.lines_per_second, limits_.burst_lines);
    bucket.at_ms = now_ms;
}

uint64_t GroupRate::WaitLocked(const Bucket& bucket) const {
    // Read again once both have something: one more thousandth than owed.
    return std::max(MsToRefill(1 - bucket.bytes, limits_.bytes_per_second),
                    MsToRefill(1 - bucket.lines, limits_.lines_per_second));
}

GroupRate::Bucket* GroupRate::FindLocked(const std::string& group, uint64_t now_ms, bool make) {
    const auto found = buckets_.find(group);
    if (found != buckets_.end()) {
        return &found->second;
    }
    if (make && buckets_.size() >= forget_at_ && now_ms >= next_forget_ms_) {
        ForgetFullLocked(now_ms);
        // Looked for again once as many more came: a new group costs little however many are
        // remembered.
        forget_at_ = std::clamp(2 * buckets_.size(), kRememberedGroups, kMostGroups);
        next_forget_ms_ = now_ms + 1000;
    }
    if (buckets_.size() >= kMostGroups) {
        if (!others_used_ && make) {
            others_ = Full(now_ms);
            others_used_ = true;
        }
        return others_used_ ? &others_ : nullptr;
    }
    if (!make) {
        return nullptr;
    }
    Bucket fresh = Full(now_ms);
    if (buckets_.size() >= kRememberedGroups) {
        // Its rate, and no burst: the groups that spent theirs must not be forgotten for it.
        fresh.bytes = 0;
        fresh.lines = 0;
    }
    return &buckets_.emplace(group, std::move(fresh)).first->second;
}

void GroupRate::ForgetFullLocked(uint64_t now_ms) {
    const Bucket full = Full(now_ms);
    // A reader that did not come back for its turn has nothing more to read, or is gone.
    const auto gone = [now_ms](const Waiter& waiter) {
        return now_ms > waiter.due_ms + kTurnGraceMs;
    };
    for (auto it = buckets_.begin(); it != buckets_.end();) {
        Bucket& bucket = it->second;
        RefillLocked(bucket, now_ms);
        const bool forgotten = bucket.bytes >= full.bytes && bucket.lines >= full.lines &&
                               std::all_of(bucket.waiting.begin(), bucket.waiting.end(), gone);
        it = forgotten ? buckets_.erase(it) : std::next(it);
    }
}

GroupRate::Turn GroupRate::AskTurn(const std::string& group, uint64_t reader, uint64_t now_ms) {
    std::lock_guard guard(lock_);
    Bucket& bucket = *FindLocked(group, now_ms, true);
    RefillLocked(bucket, now_ms);
    std::deque<Waiter>& waiting = bucket.waiting;
    // The reader whose turn it is and that does not come for it loses its place: its
    // connection has nothing more to read, or is gone.
    while (!waiting.empty() && waiting.front().reader != reader &&
           now_ms > waiting.front().due_ms + kTurnGraceMs) {
        waiting.pop_front();
    }
    const uint64_t wait = WaitLocked(bucket);
    if (wait == 0 && (waiting.empty() || waiting.front().reader == reader)) {
        if (!waiting.empty()) {
            waiting.pop_front();
        }
        return {std::max<uint64_t>(static_cast<uint64_t>(bucket.bytes / 1000), kLeastReadBytes), 0};
    }
    // Once the group may be read again, or once the reader before it had its turn.
    const uint64_t retry = wait > 0 ? wait : kTurnRetryMs;
    const auto known = std::find_if(waiting.begin(), waiting.end(),
                                    [reader](const Waiter& w) { return w.reader == reader; });
    if (known == waiting.end()) {
        waiting.push_back({reader, now_ms + retry});
    } else {
        known->due_ms = now_ms + retry;
    }
    return {0, retry};
}

void GroupRate::Leave(const std::string& group, uint64_t reader) {
    std::lock_guard guard(lock_);
    Bucket* bucket = FindLocked(group, 0, false);
    if (bucket == nullptr) {
        return;
    }
    std::deque<Waiter>& waiting = bucket->waiting;
    waiting.erase(std::remove_if(waiting.begin(), waiting.end(),
                                 [reader](const Waiter& w) { return w.reader == reader; }),
                  waiting.end());
}

uint64_t GroupRate::WaitMs(const std::string& group, uint64_t now_ms) {
    std::lock_guard guard(lock_);
    Bucket* bucket = FindLocked(group, now_ms, false);
    if (bucket == nullptr) {
        return 0;
    }
    RefillLocked(*bucket, now_ms);
    return WaitLocked(*bucket);
}

uint64_t GroupRate::Take(const std::string& group, uint64_t bytes, uint64_t lines,
                         uint64_t now_ms) {
    std::lock_guard guard(lock_);
    Bucket& bucket = *FindLocked(group, now_ms, true);
    RefillLocked(bucket, now_ms);
    // Never more than about a second owed: what a read may take beyond what the group had left
    // is bounded by it, and whatever took more must not shut the group out for long.
    const int64_t most_bytes =
        Thousandths(std::max<uint64_t>(limits_.bytes_per_second, kLeastReadBytes));
    const int64_t most_lines = Thousandths(std::max<uint64_t>(limits_.lines_per_second, 1));
    bucket.bytes = std::max(bucket.bytes - Thousandths(bytes), -most_bytes);
    bucket.lines = std::max(bucket.lines - Thousandths(lines), -most_lines);
    return WaitLocked(bucket);
}

size_t GroupRate::RememberedGroups() const {
    std::lock_guard guard(lock_);
    return buckets_.size();
}

}  // namespace ruzd::foundation
