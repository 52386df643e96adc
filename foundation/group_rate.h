#pragma once

// The rate at which a listener reads the input of one peer group (a network, a local account):
// a bucket of bytes and one of lines, each full at its burst and refilled at its rate, shared by
// every connection of the group. A group whose bucket is empty is not read until it has some
// again: its bytes wait in the system's buffers and its peer's sends stall, so that reconnecting,
// opening more connections or sending more buys it nothing.
//
// A read takes no more than its group has left (kLeastReadBytes at least), so that a group owes
// about a second of its rate at most: a peer that sent a burst of junk and connects again is
// heard within a second or two. The connections of a group that waits take turns (AskTurn): the
// one that waited longest reads first, so that a new connection of the group is heard after a
// turn of each of the others, however much they still hold.
//
// A group is remembered while its bucket is not full: one that spent some of it never gets its
// burst back by being forgotten. Past kRememberedGroups a new group starts with an empty bucket
// (its rate, without a burst); past kMostGroups the groups not remembered share one bucket.
// Any thread.

#include <cstddef>
#include <cstdint>
#include <deque>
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
    // The least a read takes when its group may be read at all: a frame or a line of a peer
    // that waits for its session, so that a group's read is never a byte at a time.
    static constexpr uint64_t kLeastReadBytes = 2048;
    // Groups given a bucket of their own with its burst; beyond it the full buckets are
    // forgotten (which changes nothing), and a new group that still finds no room starts empty.
    static constexpr size_t kRememberedGroups = 4096;
    // Groups remembered at most; the others share one bucket.
    static constexpr size_t kMostGroups = 16 * kRememberedGroups;
    // How long a reader whose group may be read, but whose turn it is not, waits before it asks
    // again; and how late the one whose turn it is may come before it loses its place.
    static constexpr uint64_t kTurnRetryMs = 20;
    static constexpr uint64_t kTurnGraceMs = 1000;

    explicit GroupRate(Limits limits) : limits_(limits) {}

    const Limits& limits() const { return limits_; }

    // What a reader of a group may do now: read up to `bytes` (0: nothing), or ask again in
    // `wait_ms`.
    struct Turn {
        uint64_t bytes = 0;
        uint64_t wait_ms = 0;
    };
    // The turn of `reader` (a number no other reader of the group has) at `now_ms` (a tick that
    // never goes back): a read when the group may be read and no reader of it waited longer;
    // otherwise it waits, in the group's line of readers.
    Turn AskTurn(const std::string& group, uint64_t reader, uint64_t now_ms);
    // `reader` no longer waits for a turn (its connection closed).
    void Leave(const std::string& group, uint64_t reader);
    // How long `group` waits at `now_ms` before more of its input is read: 0 when it may be read
    // now.
    uint64_t WaitMs(const std::string& group, uint64_t now_ms);
    // Takes what one of the group's connections sent; how long the group waits after it.
    uint64_t Take(const std::string& group, uint64_t bytes, uint64_t lines, uint64_t now_ms);

    // The groups remembered now.
    size_t RememberedGroups() const;

private:
    struct Waiter {
        uint64_t reader = 0;
        // When it is to ask again.
        uint64_t due_ms = 0;
    };
    // Thousandths of a byte and of a line: a millisecond's refill is the rate itself.
    struct Bucket {
        int64_t bytes = 0;
        int64_t lines = 0;
        uint64_t at_ms = 0;
        // The readers that wait for a turn, the longest waiting first.
        std::deque<Waiter> waiting;
    };

    Bucket Full(uint64_t now_ms) const;
    void RefillLocked(Bucket& bucket, uint64_t now_ms) const;
    uint64_t WaitLocked(const Bucket& bucket) const;
    // The bucket of `group`, made when it is new (null then, without `make`).
    Bucket* FindLocked(const std::string& group, uint64_t now_ms, bool make);
    // Forgets the buckets that are full, whose readers wait for nothing.
    void ForgetFullLocked(uint64_t now_ms);

    const Limits limits_;
    mutable std::mutex lock_;
    std::unordered_map<std::string, Bucket> buckets_;
    // Shared by the groups past kMostGroups.
    Bucket others_;
    bool others_used_ = false;
    // The full buckets are looked for once this many are remembered, at most once a second.
    size_t forget_at_ = kRememberedGroups;
    uint64_t next_forget_ms_ = 0;
};

}  // namespace ruzd::foundation
