/*
 * Hands an accepted descriptor with its peer's owner to an admit callback: at once from a caller's
 * own lookup, at once when the shared look-up answers directly, or later on the reactor's thread.
 * Late answers arrive on the look-up's thread and are queued in the shared Answered object, split
 * into a high deque and an others deque. The first answer since the last round posts an AdmitSome
 * task, and AdmitSome reposts itself while answers remain.
 */
#include "net/socket_core/peer_owner_finder.h"

#include <optional>
#include <utility>
#include <vector>

#include "net/socket_core/socket_reactor.h"
#include "platform/owned_fd.h"

namespace ruzd::net {

PeerOwnerFinder::PeerOwnerFinder(OwnerLookup lookup,
                                 std::shared_ptr<foundation::OwnerTableReader> reader)
    : lookup_(std::move(lookup)), look_up_(std::move(reader)) {}

bool PeerOwnerFinder::FindThenAdmit(int fd, const platform::TcpEnd& here,
                                    const platform::TcpEnd& peer,
                                    const std::weak_ptr<SocketReactor>& reactor, Admit admit,
                                    std::string* group,
                                    std::shared_ptr<const AdmissionPolicy> policy) {
    // A caller's own lookup answers on this thread, so the connection is admitted here and never
    // queued.
    if (lookup_) {
        admit(fd, lookup_(here, peer));
        return true;
    }
    platform::TcpPeerOwner owner;
    switch (look_up_.Find(
        fd, here, peer, owner,
        [answered = answered_, reactor, admit, policy, here, peer](
            foundation::PeerOwnerLookUp::Answered waited, const platform::TcpPeerOwner& found) {
            const bool high = policy && policy->MayActForTheCentral(OriginOf(here, peer, found));
            bool post = false;
            {
                std::lock_guard guard(answered->lock);
                (high ? answered->high : answered->others)
                    .push_back({std::move(waited), found, admit});
                // Only an answer that finds no round pending posts one; later answers join the
                // deques that round drains.
                post = !std::exchange(answered->posted, true);
            }
            if (!post) {
                return;
            }
            if (const std::shared_ptr<SocketReactor> alive = reactor.lock()) {
                alive->Post([answered, reactor] { answered->AdmitSome(reactor); });
            }
        },
        group)) {
        case foundation::PeerOwnerLookUp::Answer::kFound:
            admit(fd, owner);
            return true;
        case foundation::PeerOwnerLookUp::Answer::kWaiting:
            return true;
        case foundation::PeerOwnerLookUp::Answer::kTurnedAway:
            break;
    }
    // Turned away: the descriptor is handed to an owner so that it is closed on return.
    platform::OwnedFd closed(fd);
    return false;
}

void PeerOwnerFinder::Answered::AdmitSome(const std::weak_ptr<SocketReactor>& reactor) {
    std::vector<Connection> slice;
    bool more = false;
    {
        std::lock_guard guard(lock);
        for (std::deque<Connection>* line : {&high, &others}) {
            // High first, kAdmitsPerRound in all: with 40 high and 10 others, this round takes 32
            // high, and the next takes 8 high and then 10 others.
            while (!line->empty() && slice.size() < kAdmitsPerRound) {
                slice.push_back(std::move(line->front()));
                line->pop_front();
            }
        }
        more = !high.empty() || !others.empty();
        // Left true while AdmitSome is about to repost itself, so answers arriving meanwhile do
        // not post a second round.
        posted = more;
    }
    for (Connection& connection : slice) {
        if (const std::optional<int> fd = connection.waited->Take()) {
            connection.admit(*fd, connection.owner);
        }
    }
    if (!more) {
        return;
    }
    // Posted now, it runs once the listener's thread has gone round its connections, and the
    // closes the slice's admissions posted with them.
    if (const std::shared_ptr<SocketReactor> alive = reactor.lock()) {
        alive->Post([self = shared_from_this(), reactor] { self->AdmitSome(reactor); });
    }
}

}  // namespace ruzd::net
