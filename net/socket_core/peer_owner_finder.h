#pragma once

// Who owns the peer of a connection a listener of the node accepted, brought back to the
// listener's thread: the look-up every listener of the node and of the watchdog shares
// (foundation::PeerOwnerLookUp), which answers at once where it can and otherwise reads the
// socket tables once for every look-up waiting, a few times a second at most, on a thread of its
// own. The connection waits unread meanwhile; a listener never stops accepting for it, but a
// group of peers that has PeerOwnerLookUp::kMostWaitingOfAGroup waiting has its newcomers turned
// away.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "foundation/peer_owner_look_up.h"
#include "net/peer_origin.h"
#include "platform/socket_owner.h"

namespace ruzd::net {

class SocketReactor;

class PeerOwnerFinder {
public:
    // Takes an accepted connection's descriptor with its peer's owner.
    using Admit = std::function<void(int fd, const platform::TcpPeerOwner& owner)>;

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
    // first, the descriptor is closed and `admit` never called). False, and the descriptor
    // closed, when the peer's group has too many waiting already: the connection is turned
    // away, and `group` names the group.
    bool FindThenAdmit(int fd, const platform::TcpEnd& here, const platform::TcpEnd& peer,
                       const std::weak_ptr<SocketReactor>& reactor, Admit admit,
                       std::string* group = nullptr);
    // The look-ups waiting.
    size_t Waiting() const { return look_up_.Waiting(); }

private:
    const OwnerLookup lookup_;
    foundation::PeerOwnerLookUp look_up_;
};

}  // namespace ruzd::net
