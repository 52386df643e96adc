#include "foundation/peer_origin.h"

#include "foundation/peer_log_source.h"

namespace ruzd::foundation {

std::string PeerOrigin::Group() const {
    if (!this_machine) {
        return network;
    }
    return network + (uid ? " uid " + std::to_string(*uid) : std::string(" unknown account"));
}

bool PeerOrigin::MayActFor(const PeerOrigin& central) const {
    if (!central.this_machine) {
        return !this_machine;
    }
    // An account that could not be told is nobody's: it may stand for no one.
    return this_machine && uid && (*uid == kRootUser || (central.uid && *uid == *central.uid));
}

bool PeerOrigin::MayTakeTheSession(uint32_t user) const {
    if (!this_machine) {
        return true;
    }
    return uid && (*uid == kRootUser || *uid == user);
}

std::string PeerOrigin::AccountText() const {
    if (!this_machine) {
        return {};
    }
    return uid ? "uid " + std::to_string(*uid) : std::string("an account that cannot be told");
}

std::string NetworkOf(uint32_t address) {
    return PeerLogSourceOfIpv4(address);
}

bool IsAtThisMachine(const platform::TcpEnd& here, const platform::TcpEnd& peer) {
    return peer.address == here.address || platform::IsAddressOfThisMachine(peer.address);
}

PeerOrigin GonePeerOrigin() {
    return PeerOrigin{std::string(kUnknownPeerSource), true, std::nullopt};
}

PeerOrigin OriginOf(const platform::TcpEnd& here, const platform::TcpEnd& peer,
                    const platform::TcpPeerOwner& owner) {
    PeerOrigin origin;
    origin.network = NetworkOf(peer.address);
    // A peer on the address it reached, or on any other of this machine's, is this machine's,
    // whatever the kernel could say: a look-up that failed trusts nobody.
    origin.this_machine =
        owner.place == platform::TcpPeerPlace::kThisMachine || IsAtThisMachine(here, peer);
    // A peer of this machine gone before it was looked up (reset at once) tells no account:
    // it joins the group of the accounts that cannot be told, which stands for no one and
    // makes room first, rather than being closed here. Its connection ends by itself at its
    // first read, and one whose reset came a moment after its look-up is no different.
    if (origin.this_machine && owner.place == platform::TcpPeerPlace::kThisMachine) {
        origin.uid = owner.uid;
    }
    return origin;
}

}  // namespace ruzd::foundation
