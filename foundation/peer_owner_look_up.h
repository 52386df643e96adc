#pragma once

// Who owns the peer of an accepted connection, found at a cost no stranger can grow, without
// holding up the thread that accepted it (which serves the central server, or keeps the
// watchdog's time). One mechanism for every listener of the node and of the watchdog:
// - a peer whose address is none of this machine's holds no socket here: nothing is asked;
// - where the kernel's socket diagnostics answer, one exact request, made at once on the
//   caller's thread, whatever the peer did;
// - where they are missing, the socket tables must be read, whose length any local account can
//   grow (its own connections linger there in TIME-WAIT by the ten thousand). Those look-ups
//   wait for the process's one table reader (OwnerTableReader), which reads the tables once for
//   every look-up of every listener waiting then, and no sooner than a pause after its last
//   read: its cost stays a few reads a second however fast strangers connect.
// A connection waits for its answer unread, holding its descriptor and nothing more: the waiting
// are bounded by the process's descriptors (WaitingConnections), and a listener never stops
// accepting for everyone while they wait: a group of peers (a network; the account is what the
// look-up tells) that holds its share makes room among its waiting whose peers are gone, or has
// its newcomer turned away, while other groups' are taken.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/waiting_connections.h"
#include "platform/socket_owner.h"
#include "platform/thread.h"

namespace ruzd::foundation {

class OwnerTableReader {
public:
    using Read = std::function<std::vector<platform::TcpPeerOwner>(
        const std::vector<platform::TcpConnectionEnds>& connections)>;
    // A tick in milliseconds that never goes back.
    using Tick = std::function<uint64_t()>;
    // Called on the reader's thread with the owner found.
    using Found = std::function<void(const platform::TcpPeerOwner& owner)>;

    // The pause between the end of one read and the start of the next: at least kPauseMs, and
    // kPausePerReadMs times the processor time the read took. So at most a few reads a second,
    // and the reader a fifth of a processor at most however long strangers make the tables
    // (their own connections linger there by the hundred thousand, which the kernel spells out
    // at each read): a look-up then waits longer, never the node more. A machine too busy to
    // run the reader at once does not lengthen the pause.
    static constexpr uint64_t kPauseMs = 200;
    static constexpr uint64_t kPausePerReadMs = 4;

    // The process's reader, which reads the kernel's tables (never destroyed: a listener may
    // look up while the process exits).
    static std::shared_ptr<OwnerTableReader> Process();

    // `read` reads the tables for the connections (by default the kernel's); `tick` paces the
    // reads (by default the system's monotonic clock).
    explicit OwnerTableReader(Read read = platform::LookUpTcpPeerOwnersInTables, Tick tick = {});
    // Ends the thread; look-ups still waiting are dropped, their `found` never called.
    ~OwnerTableReader();
    OwnerTableReader(const OwnerTableReader&) = delete;
    OwnerTableReader& operator=(const OwnerTableReader&) = delete;

    // Has the owner of the peer of `ends` found at the next read, and `found` called with it.
    void Ask(const platform::TcpConnectionEnds& ends, Found found);
    // How often the tables were read so far.
    uint64_t Reads() const;

private:
    struct Request {
        platform::TcpConnectionEnds ends;
        Found found;
    };
    void Run();

    const Read read_;
    const Tick tick_;
    mutable std::mutex lock_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::vector<Request> requests_;
    uint64_t reads_ = 0;
    // When the last read ended, on the tick, and the pause after it; none before the first.
    bool read_before_ = false;
    uint64_t last_read_end_ms_ = 0;
    uint64_t pause_ms_ = kPauseMs;
    platform::Thread thread_{"PeerOwners"};
};

class PeerOwnerLookUp {
public:
    // A connection that waited, with its peer's owner: it is still among the waiting, and counts
    // against its group's share, until the listener takes it (WaitingConnections::Wait::Take).
    using Answered = std::shared_ptr<WaitingConnections::Wait>;
    // Called on the table reader's thread with the connection that waited and its peer's owner.
    using Found = std::function<void(Answered connection, const platform::TcpPeerOwner& owner)>;

    enum class Answer {
        kFound,       // the owner is known at once
        kWaiting,     // the connection waits: `found` is called with it and its owner
        kTurnedAway,  // the peer's group holds its share of the waiting already
    };

    // `reader`: where the tables are read for this listener: a reader of the caller's own (a
    // test's), asked for every peer of this machine; none: the process's, asked only where the
    // kernel's diagnostics are missing. `waiting`: where the connections wait (none: the
    // process's).
    explicit PeerOwnerLookUp(std::shared_ptr<OwnerTableReader> reader = nullptr,
                             std::shared_ptr<WaitingConnections> waiting = nullptr);
    // Look-ups still waiting are dropped: their `found` is not called from now on, and their
    // connections are closed.
    ~PeerOwnerLookUp();
    PeerOwnerLookUp(const PeerOwnerLookUp&) = delete;
    PeerOwnerLookUp& operator=(const PeerOwnerLookUp&) = delete;

    // Finds the owner of the peer of the accepted connection `fd` with these ends: into `owner`
    // at once (kFound), or later through `found` (kWaiting: `fd` waits among the waiting, which
    // own it until it is taken), or not at all (kTurnedAway). The caller keeps `fd` but while it
    // waits. `group` is set to the group of a peer that waits or is turned away (its network).
    Answer Find(int fd, const platform::TcpEnd& here, const platform::TcpEnd& peer,
                platform::TcpPeerOwner& owner, Found found, std::string* group = nullptr);
    // Where the connections wait.
    const WaitingConnections& Waiting() const { return *waiting_; }

private:
    struct Stop {
        std::mutex lock;
        bool stopped = false;
    };

    const bool own_reader_;
    const std::shared_ptr<OwnerTableReader> reader_;
    const std::shared_ptr<WaitingConnections> waiting_;
    const std::shared_ptr<Stop> stop_ = std::make_shared<Stop>();
};

}  // namespace ruzd::foundation
