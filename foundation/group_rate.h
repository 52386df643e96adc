#pragma once

// The rate at which a listener reads the input of one peer group (a network, a local account):
// a bucket of bytes and one of lines, each full at its burst and refilled at its rate, shared by
// every connection of the group. A group whose bucket is empty is not read until it has some
// again: its bytes wait in the system's buffers and its peer's sends stall, so that reconnecting,
// opening more connections or sending more buys it nothing. A read takes what it brought whole,
// so a bucket may go below empty by one read; it never owes more than one burst. Any thread.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace ruzd::foundation {

class GroupRate {
public:
    struct Limits {
        uint64_t burst_bytes = 0;
        uint64_t bytes_per_second = 0;
        uint64_t burst_lines = 0;
        uint64_t lines_per_second = 0;
    };
    // Groups remembered at once; beyond it the full buckets are forgotten (which changes
    // nothing), then the one idle longest.
    static constexpr size_t kRememberedGroups = 4096;

    explicit GroupRate(Limits limits) : limits_(limits) {}

    const Limits& limits() const { return limits_; }
    // How long `group` waits at `now_ms` (a tick that never goes back) before more of its input
    // is read: 0 when it may be read now.
    uint64_t WaitMs(const std::string& group, uint64_t now_ms);
    // Takes what one of the group's connections sent; how long the group waits after it.
    uint64_t Take(const std::string& group, uint64_t bytes, uint64_t lines, uint64_t now_ms);

private:
    // Thousandths of a byte and of a line: a millisecond's refill is the rate itself.
    struct Bucket {
        int64_t bytes = 0;
        int64_t lines = 0;
        uint64_t at_ms = 0;
        // When the group last sent something.
        uint64_t taken_ms = 0;
    };

    Bucket Full(uint64_t now_ms) const;
    void RefillLocked(Bucket& bucket, uint64_t now_ms) const;
    uint64_t WaitLocked(const Bucket& bucket) const;
    void MakeRoomLocked(uint64_t now_ms);

    const Limits limits_;
    std::mutex lock_;
    std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace ruzd::foundation
