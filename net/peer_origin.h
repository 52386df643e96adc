#pragma once

// Who a peer of the node's ports is: the rule every listener of the node and the watchdog share
// (foundation/peer_origin.h), and the seam through which tests tell a listener who holds a peer.

#include <functional>

#include "foundation/peer_origin.h"
#include "platform/socket_owner.h"

namespace ruzd::net {

using foundation::OriginOf;
using foundation::PeerOrigin;

// Finds the owner of the peer of a connection accepted here (platform::LookUpTcpPeerOwner; tests
// put their own in its place).
using OwnerLookup = std::function<platform::TcpPeerOwner(const platform::TcpEnd& here,
                                                         const platform::TcpEnd& peer)>;

// The origin of the peer of a connection whose own end is `here` and whose peer's end is `peer`,
// `lookup` asked for the peer's owner.
PeerOrigin LearnPeerOrigin(const platform::TcpEnd& here, const platform::TcpEnd& peer,
                           const OwnerLookup& lookup);

}  // namespace ruzd::net
