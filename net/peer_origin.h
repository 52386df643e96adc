#pragma once

// Who a peer of the node's ports is, as far as the node can tell at accept. Its address says
// little: any local account may bind any of the 16 million loopback addresses, and a remote peer
// may hold many addresses of its network. So a peer is known by its network (all of loopback
// one, an IPv4 address by its /24, an IPv6 one by its /64, as the log budget's sources are) and,
// for a socket of this machine, by the account that owns it, which the kernel's socket table
// tells.
//
// Two uses. The group is the unit of the admission policy (AdmissionPolicy): a listener at its
// "Max Connections" makes room from the group that holds the most connections, and reads each
// group at its rate, so that one network, or one local account, cannot crowd the central server
// out however many connections it opens. And on this machine only a connection of the central
// server's own account, or of root, may act for it: another account that reaches the same
// address gets none of its powers.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/socket_owner.h"

namespace ruzd::net {

// Finds the owner of the peer of a connection accepted here (platform::LookUpTcpPeerOwner; tests
// put their own in its place).
using OwnerLookup = std::function<platform::TcpPeerOwner(const platform::TcpEnd& here,
                                                         const platform::TcpEnd& peer)>;

struct PeerOrigin {
    static constexpr uint32_t kRootUser = 0;

    // The peer's network ("loopback", "10.1.2.0/24"); empty when not known.
    std::string network;
    // Whether the peer is a socket of this machine: a loopback one, one of the address it
    // reached, or one the socket table holds.
    bool this_machine = false;
    // This machine's peer: the account that owns its socket, when the table told.
    std::optional<uint32_t> uid;

    // The group whose connections make room together and share one rate: the network, and on
    // this machine also the account (the peers whose account is not known are one group of
    // their own).
    std::string Group() const;
    // Whether a connection of this origin may act for the central server whose command
    // connection is of `central`: from another machine, one from another machine (its address
    // is checked apart); from this machine, one of the same account or of root, known as such.
    bool MayActFor(const PeerOrigin& central) const;
    // Whether a command connection of this origin may take the node's session, the node running
    // as `nodeUser`: one from another machine may (its address is checked apart); on this
    // machine only the node's own account and root, known as such. Any local account reaches
    // the loopback address a central server on this machine uses, and the session's account is
    // the one whose file connection gets the recordings.
    bool MayTakeTheSession(uint32_t nodeUser) const;
    // "uid 65534", "an account that cannot be told"; empty for another machine's peer.
    std::string AccountText() const;
};

// The origin of the peer of a connection whose own end is `here` and whose peer's end is `peer`,
// whose owner was found to be `owner`.
PeerOrigin OriginOf(const platform::TcpEnd& here, const platform::TcpEnd& peer,
                    const platform::TcpPeerOwner& owner);
// The same, `lookup` asked for the peer's owner.
PeerOrigin LearnPeerOrigin(const platform::TcpEnd& here, const platform::TcpEnd& peer,
                           const OwnerLookup& lookup);

}  // namespace ruzd::net
