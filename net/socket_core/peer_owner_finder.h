#pragma once

// Who owns the peer of a connection a listener of the node accepted, brought back to the
// listener's thread: the look-up every listener of the node and of the watchdog shares
// (foundation::PeerOwnerLookUp), which answers at once where it can and otherwise reads the
// socket tables once for every look-up waiting, a few times a second at most, on a thread of its
// own. The connection waits unread meanwhile, holding its descriptor, among the process's waiting
// (foundation::WaitingConnections); a listener never stops accepting for it, but a group of peers
// that holds its share of those has its newcomers turned away (once none of its waiting has lost
// its peer).
//
// One read answers thousands at once under a storm of connects. They are admitted a slice a
// round of the listener's thread, so that the connections each of them ends to make room are
// closed in between and the listener's others are served in between too; those that stand high
// (that may act for the central server) first; those whose peers have gone meanwhile are closed
// unread. Until admitted they count among the waiting.

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/peer_owner_look_up.h"
#include "net/admission_policy.h"
#include "net/peer_origin.h"
#include "platform/socket_owner.h"

namespace ruzd::net {

class SocketReactor;

class PeerOwnerFinder {
public:
    // Takes an accepted connection's descriptor with its peer's owner.
    using Admit = std::function<void(int fd, const platform::TcpPeerOwner& owner)>;
    // The answered connections a round of the listener's thread admits at most.
    static constexpr size_t kAdmitsPerRound = 32;

    // `lookup`: a look-up of the caller's own (a test's), made at once on the caller's thread;
    // none: the process's (foundation::PeerOwnerLookUp). `reader`: where the tables are read
    // (a test's reader; none: the process's, only where the kernel's diagnostics are missing).
    explicit PeerOwnerFinder(OwnerLookup lookup = {},
                             std::shared_ptr<foundation::OwnerTableReader> reader = nullptr);
    PeerOwnerFinder(const PeerOwnerFinder&) = delete;
    PeerOwnerFinder& operator=(const PeerOwnerFinder&) = delete;

    // Hands the accepted connection `fd` with these ends to `admit` with its peer's owner: at
    // once when the owner is found at once, else on `reactor`'s thread once the tables were
    // read, the connection waiting unread meanwhile (when the reactor or the finder is gone
    // first, or its peer is, the descriptor is closed and `admit` never called); before the
    // others answered with it when it may act for the central server by `policy`. False, and the
    // descriptor closed, when the peer's group has too many waiting already: the connection is
    // turned away, and `group` names the group.
    bool FindThenAdmit(int fd, const platform::TcpEnd& here, const platform::TcpEnd& peer,
                       const std::weak_ptr<SocketReactor>& reactor, Admit admit,
                       std::string* group = nullptr,
                       std::shared_ptr<const AdmissionPolicy> policy = nullptr);
    // How many connections of `group` wait for their owner, of this listener and the others.
    std::string WhyTurnedAway(const std::string& group) const {
        return look_up_.Waiting().WhyTurnedAway(group);
    }

private:
    // The connections answered and not admitted yet, in the order of their answers, those that
    // stand high apart.
    struct Answered : std::enable_shared_from_this<Answered> {
        struct Connection {
            foundation::PeerOwnerLookUp::Answered waited;
            platform::TcpPeerOwner owner;
            Admit admit;
        };
        // Admits a slice of them on the reactor's thread; has the rest admitted in its next round.
        void AdmitSome(const std::weak_ptr<SocketReactor>& reactor);

        std::mutex lock;
        std::deque<Connection> high;
        std::deque<Connection> others;
        bool posted = false;
    };

    const OwnerLookup lookup_;
    const std::shared_ptr<Answered> answered_ = std::make_shared<Answered>();
    foundation::PeerOwnerLookUp look_up_;
};

}  // namespace ruzd::net
