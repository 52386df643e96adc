/*
 * Ranks a connection from what it has shown: central first, then origins the trusted account may
 * stand for, then handshake done; NoteCentral replaces the trusted account.
 */
#include "foundation/peer_standing.h"

namespace ruzd::foundation {

Standing PeerStanding::Of(const PeerOrigin& origin, bool central, bool handshake_done) const {
    if (central) {
        return Standing::kCentral;
    }
    if (MayActForTheCentral(origin)) {
        return Standing::kMayActForTheCentral;
    }
    return handshake_done ? Standing::kHandshakeDone : Standing::kNothingShown;
}

void PeerStanding::NoteCentral(const PeerOrigin& origin) {
    // A remote origin or an unknown account leaves the trusted account unchanged.
    if (origin.this_machine && origin.uid) {
        trusted_user_.store(*origin.uid);
    }
}

}  // namespace ruzd::foundation
