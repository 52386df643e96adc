#include "net/socket_core/peer_owner_finder.h"

#include <utility>

#include "net/socket_core/socket_reactor.h"
#include "platform/owned_fd.h"

namespace ruzd::net {

PeerOwnerFinder::PeerOwnerFinder(OwnerLookup lookup,
                                 std::shared_ptr<foundation::OwnerTableReader> reader)
    : lookup_(std::move(lookup)), look_up_(std::move(reader)) {}

bool PeerOwnerFinder::FindThenAdmit(int fd, const platform::TcpEnd& here,
                                    const platform::TcpEnd& peer,
                                    const std::weak_ptr<SocketReactor>& reactor, Admit admit,
                                    std::string* group) {
    if (lookup_) {
        admit(fd, lookup_(here, peer));
        return true;
    }
    // The descriptor goes with the answer: closed when nobody is left to admit it.
    auto waiting = std::make_shared<platform::OwnedFd>(fd);
    platform::TcpPeerOwner owner;
    switch (look_up_.Find(
        here, peer, owner,
        [reactor, waiting, admit](const platform::TcpPeerOwner& found) {
            if (const std::shared_ptr<SocketReactor> alive = reactor.lock()) {
                alive->Post([waiting, admit, found] { admit(waiting->release(), found); });
            }
        },
        group)) {
        case foundation::PeerOwnerLookUp::Answer::kFound:
            admit(waiting->release(), owner);
            return true;
        case foundation::PeerOwnerLookUp::Answer::kWaiting:
            return true;
        case foundation::PeerOwnerLookUp::Answer::kTurnedAway:
            return false;
    }
    return false;
}

}  // namespace ruzd::net
