#pragma once

// What the connections of one peer group (PeerOrigin::Group: a network and, on this machine, an
// account) sent over a window of time while they were not the central server's bound one, all
// of them together. Each connection has an allowance of its own; without this a peer that
// closes and reconnects would get a fresh one each time and keep the node busy without end.
// Once a group passed its bound, its connections are ended and its new ones closed at once
// until the window is over. Any thread.

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace ruzd::net {

class GroupInputBudget {
public:
    // Groups remembered at once; beyond it the one whose window began first is forgotten.
    static constexpr size_t kRememberedGroups = 4096;

    GroupInputBudget(size_t bytes, size_t lines, uint64_t window_ms)
        : bytes_(bytes), lines_(lines), window_ms_(window_ms) {}

    size_t Bytes() const { return bytes_; }
    size_t Lines() const { return lines_; }
    uint64_t WindowMs() const { return window_ms_; }

    // Counts what one of the group's connections sent: false once the group is past either
    // bound in its window.
    bool Charge(const std::string& group, size_t bytes, size_t lines);
    // Whether the group is past its bound in its window.
    bool IsSpent(const std::string& group);
    // Whether a refusal of the group is the first of its window, which is to be said; the
    // others are not.
    bool FirstRefusal(const std::string& group);

private:
    struct Window {
        uint64_t start_ms = 0;
        size_t bytes = 0;
        size_t lines = 0;
        bool refusal_said = false;
    };

    // The group's window as of `now`, begun afresh once the last one is over.
    Window& WindowLocked(const std::string& group, uint64_t now);
    bool SpentLocked(const Window& window) const;

    const size_t bytes_;
    const size_t lines_;
    const uint64_t window_ms_;
    std::mutex lock_;
    std::map<std::string, Window> windows_;
};

}  // namespace ruzd::net
