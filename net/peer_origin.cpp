/*
 * Learns a peer's origin by asking `lookup` for the peer's owner, or, without one, using an empty
 * owner.
 */
#include "net/peer_origin.h"

namespace ruzd::net {

PeerOrigin LearnPeerOrigin(const platform::TcpEnd& here, const platform::TcpEnd& peer,
                           const OwnerLookup& lookup) {
    return OriginOf(here, peer, lookup ? lookup(here, peer) : platform::TcpPeerOwner{});
}

}  // namespace ruzd::net
