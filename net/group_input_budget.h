#pragma once

// What the connections of one peer group (PeerOrigin::Group: a network and, on this machine, an
// account) sent over a window of time while none of them was the central server's, all of them
// together. Each connection has an allowance of its own; without this a peer that closes and
// reconnects would get a fresh one each time and keep the node busy without end.
//
// Once a group passed its bound, each of its connections, open or new, may send no more than a
// small allowance of its own from then on until the window is over; past it the connection is
// ended, but a new connection is not closed at accept. The central server's first connections
// may share a group with a neighbour (its network, its account) that spent the budget before
// any central server was known, and their handshake and session still start within that
// allowance. Any thread.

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

    struct Limits {
        size_t bytes = 0;
        size_t lines = 0;
    };
    // What one connection sent while its group was spent, kept by the connection (which may
    // start it afresh for a window of its own).
    struct Tally {
        size_t bytes = 0;
        size_t lines = 0;
    };

    // `group` is what the group may send in `window_ms`; `spent` what each of its connections
    // may send of its own (as its Tally counts) once the group is past that.
    GroupInputBudget(Limits group, uint64_t window_ms, Limits spent)
        : group_(group), window_ms_(window_ms), spent_(spent) {}

    // Counts what one of the group's connections sent, and once the group is past either bound
    // in its window, in the connection's `tally` too: false once that is past the spent
    // allowance. Then `say_refusal` tells whether the refusal is the group's first of its
    // window, which is to be said; the others are not.
    bool Charge(const std::string& group, size_t bytes, size_t lines, Tally& tally,
                bool& say_refusal);
    // Why the connections of `group` are refused, its lines called `lines_are` ("lines").
    std::string RefusalText(const std::string& group, const char* lines_are) const;

private:
    struct Window {
        uint64_t start_ms = 0;
        size_t bytes = 0;
        size_t lines = 0;
        bool refusal_said = false;
    };

    // The group's window as of `now`, begun afresh once the last one is over.
    Window& WindowLocked(const std::string& group, uint64_t now);

    const Limits group_;
    const uint64_t window_ms_;
    const Limits spent_;
    std::mutex lock_;
    std::map<std::string, Window> windows_;
};

}  // namespace ruzd::net
