#include "foundation/group_rate.h"

#include <algorithm>
#include <iterator>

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
    return Bucket{Thousandths(limits_.burst_bytes), Thousandths(limits_.burst_lines), now_ms,
                  now_ms};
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

uint64_t GroupRate::WaitMs(const std::string& group, uint64_t now_ms) {
    std::lock_guard guard(lock_);
    const auto found = buckets_.find(group);
    if (found == buckets_.end()) {
        return 0;
    }
    RefillLocked(found->second, now_ms);
    return WaitLocked(found->second);
}

uint64_t GroupRate::Take(const std::string& group, uint64_t bytes, uint64_t lines,
                         uint64_t now_ms) {
    std::lock_guard guard(lock_);
    auto found = buckets_.find(group);
    if (found == buckets_.end()) {
        if (buckets_.size() >= kRememberedGroups) {
            MakeRoomLocked(now_ms);
        }
        found = buckets_.emplace(group, Full(now_ms)).first;
    }
    Bucket& bucket = found->second;
    RefillLocked(bucket, now_ms);
    bucket.taken_ms = now_ms;
    // Never more than a burst owed: one large read must not shut a group out for long.
    bucket.bytes = std::max(bucket.bytes - Thousandths(bytes), -Thousandths(limits_.burst_bytes));
    bucket.lines = std::max(bucket.lines - Thousandths(lines), -Thousandths(limits_.burst_lines));
    return WaitLocked(bucket);
}

void GroupRate::MakeRoomLocked(uint64_t now_ms) {
    const Bucket full = Full(now_ms);
    for (auto it = buckets_.begin(); it != buckets_.end();) {
        RefillLocked(it->second, now_ms);
        const bool refilled = it->second.bytes >= full.bytes && it->second.lines >= full.lines;
        it = refilled ? buckets_.erase(it) : std::next(it);
    }
    if (buckets_.size() < kRememberedGroups) {
        return;
    }
    buckets_.erase(std::min_element(
        buckets_.begin(), buckets_.end(),
        [](const auto& a, const auto& b) { return a.second.taken_ms < b.second.taken_ms; }));
}

}  // namespace ruzd::foundation
