#pragma once

// The accepted connections a process holds while the owners of their peers are looked up in the
// socket tables (PeerOwnerLookUp). A waiting connection costs a descriptor and a few bytes, and
// every read of the tables answers all of them at once: so they are bounded by what they hold,
// the process's descriptors, not by a count a storm of connects reaches between two reads. Half
// of the descriptors the process may open may wait, so that the rest of it (its files, its
// recordings, the central server's connections) never lacks one; a group (a network: before the
// look-up all of loopback is one, the central server's own account among every other) half of
// that, so that another group always finds room.
//
// A connection stays among the waiting until its listener takes it (Wait::Take), which may be a
// while after its answer when many were answered at once: the bound holds those too. One whose
// peer has gone by then (closed or reset) is closed unread: nobody is left to answer.
//
// A group that holds its share makes room among its waiting, never by ending one that may be
// anyone's: a connection whose peer is gone already (it closed or reset its end) is ended for
// the newcomer. That is what a stream of connects leaves behind; a connection whose peer stays
// waits until the read that answers it, so no newcomer ends the wait of a peer that waits for
// its answer, the central server's among them. The waiting are looked at in a round, a few for
// each newcomer, from where the last look ended: making room costs a few system calls a
// newcomer however many wait.
//
// Any thread.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/owned_fd.h"

namespace ruzd::foundation {

class WaitingConnections : public std::enable_shared_from_this<WaitingConnections> {
public:
    struct Limits {
        // Connections that may wait in all, and of one group.
        size_t most = 0;
        size_t most_of_a_group = 0;
    };
    // Half of `open_file_limit`, and a quarter for one group.
    static Limits LimitsFor(size_t open_file_limit);
    // The process's, bounded by its open-file limit when it is first asked for (the programs
    // raise it at start). Never destroyed: a listener may look up while the process exits.
    static std::shared_ptr<WaitingConnections> Process();

    explicit WaitingConnections(Limits limits);
    WaitingConnections(const WaitingConnections&) = delete;
    WaitingConnections& operator=(const WaitingConnections&) = delete;

    struct Entry;
    // The wait of one connection. Dropped while it waits, it closes its descriptor.
    class Wait {
    public:
        // Ends the wait: the connection's descriptor, which the caller owns from then on; none
        // when its wait was ended to make room, or its peer has gone meanwhile (closed then).
        std::optional<int> Take();

        Wait(std::shared_ptr<WaitingConnections> room, std::shared_ptr<Entry> entry)
            : room_(std::move(room)), entry_(std::move(entry)) {}
        ~Wait();
        Wait(const Wait&) = delete;
        Wait& operator=(const Wait&) = delete;

    private:
        friend class WaitingConnections;
        const std::shared_ptr<WaitingConnections> room_;
        const std::shared_ptr<Entry> entry_;
    };

    // Has the accepted connection `fd` wait as one of `group`: its wait, which owns `fd` from now
    // on; none when the group holds its share (or all hold theirs) and none of the group's
    // waiting connections has lost its peer, and `fd` is left to the caller.
    std::shared_ptr<Wait> Enter(const std::string& group, int fd);
    const Limits& limits() const { return limits_; }
    size_t Waiting() const;
    size_t WaitingOf(const std::string& group) const;
    // Why a newcomer of `group` was turned away, as every listener says it: "256 connections of
    // loopback wait for their owner to be found already".
    std::string WhyTurnedAway(const std::string& group) const;
    // How many waits were ended, their peers gone: to make room, or when taken.
    uint64_t Ended() const;

    // A waiting connection as its group's line holds it, under the lock.
    struct Entry {
        Entry(std::string group_name, int fd) : group(std::move(group_name)), connection(fd) {}
        const std::string group;
        platform::OwnedFd connection;
        // Answered, ended or dropped.
        bool over = false;
    };

private:
    struct Group {
        // The group's waits in the order they came (some over already), and where the next
        // look for a peer that is gone begins.
        std::deque<std::shared_ptr<Entry>> line;
        size_t next_look = 0;
        size_t waiting = 0;
    };

    // The waiting connections a newcomer has looked at at most, and the waits it passes over.
    static constexpr size_t kLooksForRoom = 8;
    static constexpr size_t kStepsForRoom = 64;

    // The wait of `entry` is over: it counts no more, and its group is forgotten once nothing
    // of it waits.
    void OverLocked(Entry& entry);
    // Ends the wait of one connection of `group` whose peer is gone, if there is one.
    bool EndOneGoneLocked(Group& group);
    // The group that holds the most waits.
    Group* FullestLocked();

    const Limits limits_;
    mutable std::mutex lock_;
    std::unordered_map<std::string, Group> groups_;
    size_t waiting_ = 0;
    uint64_t ended_ = 0;
};

}  // namespace ruzd::foundation
