#include "net/peer_origin.h"

#include <utility>

#include "foundation/peer_log_source.h"

namespace ruzd::net {

namespace {

std::string DottedAddress(uint32_t address) {
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 255) + "." +
           std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
}

bool IsLoopback(uint32_t address) {
    return (address >> 24) == 127;
}

}  // namespace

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
    // An account the table could not tell is nobody's: it may stand for no one.
    return this_machine && uid && (*uid == kRootUser || (central.uid && *uid == *central.uid));
}

bool PeerOrigin::MayTakeTheSession(uint32_t nodeUser) const {
    if (!this_machine) {
        return true;
    }
    return uid && (*uid == kRootUser || *uid == nodeUser);
}

std::string PeerOrigin::AccountText() const {
    if (!this_machine) {
        return {};
    }
    return uid ? "uid " + std::to_string(*uid) : std::string("an account that cannot be told");
}

PeerOrigin OriginOf(const platform::TcpEnd& here, const platform::TcpEnd& peer,
                    const platform::TcpPeerOwner& owner) {
    PeerOrigin origin;
    origin.network = foundation::PeerLogSource(DottedAddress(peer.address));
    // A peer on the address it reached is this machine's, whatever the kernel could say.
    origin.this_machine = owner.place == platform::TcpPeerPlace::kThisMachine ||
                          IsLoopback(peer.address) || peer.address == here.address;
    // A peer of this machine gone before it was looked up (reset at once) tells no account:
    // it joins the group of the accounts that cannot be told, which stands for no one and
    // makes room first, rather than being closed here. Its connection ends by itself at its
    // first read, and one whose reset came a moment after its look-up is no different.
    if (origin.this_machine && owner.place == platform::TcpPeerPlace::kThisMachine) {
        origin.uid = owner.uid;
    }
    return origin;
}

PeerOrigin LearnPeerOrigin(const platform::TcpEnd& here, const platform::TcpEnd& peer,
                           const OwnerLookup& lookup) {
    return OriginOf(here, peer, lookup ? lookup(here, peer) : platform::TcpPeerOwner{});
}

}  // namespace ruzd::net
