#pragma once

// What a peer that is not the node's active central server may cost in debug log. Whatever a
// stranger sends, the lines it causes are paid for in the log's PeerLogLedger, from the budget
// of its address's network and from the one all strangers share: a few lines at once, then one
// line every few seconds, each cut short, and the rest counted and reported as one line "N more
// lines from <source> suppressed" at most once a minute. Without it, a flood of small frames (or
// of lines deflated a thousandfold, or of connections that each send one command, each from an
// address of its own) writes the disk full far faster than it arrives.
//
// A connection holds one limit naming its peer; while a thread handles that connection's bytes
// it puts the limit in place with ScopedPeerLogLimit, and the debug log asks the peer's budget
// before every line that thread ends. The central server's connections put the central server's
// limit in place instead (CentralLimit): no peer, trusted or not, writes without a bound. Work a
// peer's command hands to another thread (a worker's queued record, a task posted for later)
// takes the limit along (ScopedPeerLogLimit::CarryCurrent) and puts it in place while it runs:
// the lines a command causes are the command's peer's on whatever thread they are written.

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

namespace ruzd::foundation {

class PeerLogLimit {
public:
    // The longest line (its header included) a limited peer gets written; the central server's.
    static constexpr size_t kMaxLineBytes = 200;
    static constexpr size_t kMaxCentralLineBytes = 1024;

    explicit PeerLogLimit(std::string peer = {}, bool central = false) : central_(central) {
        SetPeer(std::move(peer));
    }

    // The limit of the lines the central server's commands cause, on either port: a budget of
    // its own (PeerLogLedger::kCentralSource).
    static PeerLogLimit& CentralLimit();
    bool IsCentral() const { return central_; }
    // The longest line (its header included) the peer gets written.
    size_t MaxLineBytes() const { return central_ ? kMaxCentralLineBytes : kMaxLineBytes; }
    PeerLogLimit(const PeerLogLimit&) = delete;
    PeerLogLimit& operator=(const PeerLogLimit&) = delete;

    // The peer's address ("10.1.2.3"); an "address:port" is taken too, and its port dropped:
    // every connection of an address pays from its network's budget.
    void SetPeer(std::string peer);
    // The address, as the ledger is asked for it.
    std::string Peer() const;

    // At the end of the connection: writes the summary of the refused lines of the address's
    // network, if one is due.
    void ReportSuppressed();

private:
    const bool central_;
    mutable std::mutex lock_;
    std::string peer_;
};

// The limit of the calling thread's lines while it lives (none: the lines are not limited);
// scopes nest.
class ScopedPeerLogLimit {
public:
    explicit ScopedPeerLogLimit(PeerLogLimit* limit);
    ~ScopedPeerLogLimit();
    ScopedPeerLogLimit(const ScopedPeerLogLimit&) = delete;
    ScopedPeerLogLimit& operator=(const ScopedPeerLogLimit&) = delete;

    // The limit in place on the calling thread, or none.
    static PeerLogLimit* Current();
    // The limit in place on the calling thread, for work handed to another thread to put in
    // place there while it runs (null: none). A stranger's connection, which holds its limit, may
    // be gone by then: its limit is carried as a copy naming the same peer, which pays from the
    // same budget. The central server's is the process's and is carried as it is.
    static std::shared_ptr<PeerLogLimit> CarryCurrent();

private:
    PeerLogLimit* previous_;
};

// While it lives, the lines the calling thread writes tell that a connection closed, and why
// (`reason`, a few words): one that its peer's budget refuses is counted as a close, with its
// reason, in its source's summary, so that a close is said whatever the lines before it cost.
class ScopedCloseLine {
public:
    explicit ScopedCloseLine(std::string reason);
    ~ScopedCloseLine();
    ScopedCloseLine(const ScopedCloseLine&) = delete;
    ScopedCloseLine& operator=(const ScopedCloseLine&) = delete;

    // The reason of the close the calling thread tells now, or none.
    static const std::string* Current();

private:
    const std::string reason_;
    const std::string* previous_;
};

}  // namespace ruzd::foundation
