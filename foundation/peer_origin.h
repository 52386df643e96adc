#pragma once

// Who a peer of a listener of this machine is, as far as the listener can tell at accept: one
// rule for the node's ports, its window link and the watchdog's peer port. An address says
// little: any local account may bind any of the 16 million loopback addresses, and a remote peer
// may hold many addresses of its network. So a peer is known by its network (all of loopback
// one, an IPv4 address by its /24, an IPv6 one by its /64, as the log budget's sources are) and,
// for a socket of this machine, by the account that owns it, which the kernel tells
// (platform/socket_owner.h).
//
// Two uses. The group is the unit of admission: a listener at its most connections makes room
// from the group that holds the most (room_choice.h), and reads each group at its rate, so that
// one network, or one local account, cannot crowd out the peer that matters however many
// connections it opens. And on this machine only a connection of the trusted account, or of
// root, known as such, may stand for it (peer_standing.h): another account that reaches the same
// address gets none of its powers, and neither does one whose account could not be told.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/socket_owner.h"

namespace ruzd::foundation {

struct PeerOrigin {
    static constexpr uint32_t kRootUser = 0;

    // The peer's network ("loopback", "10.1.2.0/24"); empty when not known.
    std::string network;
    // Whether the peer is a socket of this machine: one from a loopback address or another
    // address of this machine's, or one the kernel found here.
    bool this_machine = false;
    // This machine's peer: the account that owns its socket, when the kernel told.
    std::optional<uint32_t> uid;

    // The group whose connections make room together and share one rate: the network, and on
    // this machine also the account (the peers whose account is not known are one group of
    // their own).
    std::string Group() const;
    // Whether a connection of this origin may act for the trusted peer whose own connection is
    // of `central`: from another machine, one from another machine (its address is checked
    // apart); from this machine, one of the same account or of root, known as such.
    bool MayActFor(const PeerOrigin& central) const;
    // Whether a connection of this origin may stand for the account `user`: one from another
    // machine may (its address is checked apart); on this machine only `user` and root, known
    // as such.
    bool MayTakeTheSession(uint32_t user) const;
    // "uid 65534", "an account that cannot be told"; empty for another machine's peer.
    std::string AccountText() const;
};

// The network of the IPv4 address `address` (host byte order): "loopback", "10.1.2.0/24".
std::string NetworkOf(uint32_t address);

// Whether the peer's end `peer` of a connection whose own end is `here` is at an address of this
// machine: the one it reached, or any other of this machine's.
bool IsAtThisMachine(const platform::TcpEnd& here, const platform::TcpEnd& peer);

// The origin of a peer whose connection's ends could not be read, gone already: it tells nothing
// and stands for no one.
PeerOrigin GonePeerOrigin();

// The origin of the peer of a connection whose own end is `here` and whose peer's end is `peer`,
// whose owner was found to be `owner`. A peer at an address of this machine is this machine's,
// whatever the kernel could tell of it: one whose account is not known stands for no one.
PeerOrigin OriginOf(const platform::TcpEnd& here, const platform::TcpEnd& peer,
                    const platform::TcpPeerOwner& owner);

}  // namespace ruzd::foundation
