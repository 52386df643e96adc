#pragma once

// Who a connection of the node's ports is to the node, and how fast it is read: one policy for
// the command port, the file port and the window link, so that a peer is met by the same rule
// wherever it knocks. A connection stands as high as what it has shown (foundation::Standing):
// the central server's own connection on its port; then one that may act for the central server
// (MayActForTheCentral); then one that finished the port's handshake (on the file port the
// handshake, on the command port a valid command taken); then the rest. Never an address alone,
// what a peer says it is (`STARTS`), nor how many connections it holds.
//
// Standing decides who makes room at "Max Connections" (foundation::ConnectionRoom, the rule the
// watchdog's peer port keeps too, as it keeps the same origin and standing). The rate decides how
// fast each peer group (PeerOrigin::Group) is read, over both ports together: every connection but
// the central server's own is read from its group's bucket, a group whose bucket is empty is not
// read until it has some again, and the connections of a group take turns (foundation::GroupRate,
// net/socket_core/group_reading.h).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/group_rate.h"
#include "foundation/peer_standing.h"
#include "foundation/room_choice.h"
#include "net/peer_origin.h"

namespace ruzd::net {

using foundation::ConnectionRoom;
using foundation::RoomDecision;
using foundation::Standing;

// A connection a listener holds, as the policy weighs it when room is made.
struct HeldConnection {
    const PeerOrigin* origin = nullptr;
    // Its place in the order of acceptance: the smaller, the older.
    uint64_t order = 0;
    // The central server's own connection on its port.
    bool central = false;
    // It finished the port's handshake.
    bool handshake_done = false;
};

class AdmissionPolicy {
public:
    // What one peer group may send the node, over both ports: a burst of 64 KB and 1,024 lines
    // (frames on the command port), then 4 KB and 64 lines a second. A central server waiting for
    // its session sends a handshake, a `STARTS`, a CNINIT and a keep-alive now and then, some
    // hundred bytes; whatever it sends once it is the central server is not counted.
    static constexpr foundation::GroupRate::Limits kNodeRate{64 << 10, 4 << 10, 1024, 64};

    // The node's ports: every group read at kNodeRate.
    static std::shared_ptr<AdmissionPolicy> ForTheNode();
    // A listener whose peers are read as fast as they send (the window link, whose peers are the
    // node's own account and root): standing alone decides who makes room.
    static std::shared_ptr<AdmissionPolicy> Unrated();

    // `rate` bounds every group (none: no bound); `node_user` is the node's account, whose
    // connections of this machine may act for the central server until a central server was
    // known.
    AdmissionPolicy(std::optional<foundation::GroupRate::Limits> rate, uint32_t node_user);

    // Whether a connection of `origin` may act for the central server: one of another machine
    // ("Central Server Addresses" let its address in, and an empty list lets in any), and one of
    // this machine of the central server's account (that of the last CNINIT taken; before any,
    // the node's own) or root, known as such.
    bool MayActForTheCentral(const PeerOrigin& origin) const;
    // The standing of a connection of `origin`; `central`: the central server's own connection
    // on its port; `handshake_done`: it finished the port's handshake.
    Standing StandingOf(const PeerOrigin& origin, bool central, bool handshake_done) const;
    // A central server's CNINIT was taken on a command connection of `origin`: this machine's
    // connections of its account may act for it, also once its session has ended.
    void NoteCentral(const PeerOrigin& origin);

    // What becomes of a newcomer of `newcomer` at a listener that holds `held` and may hold
    // `limit` (0: any number): taken, taken once one of `held` is ended for it, or turned away;
    // `room` keeps what the listener said of it.
    RoomDecision MakeRoom(ConnectionRoom& room, const std::vector<HeldConnection>& held,
                          size_t limit, const PeerOrigin& newcomer) const;

    // Whether groups are read at a rate at all.
    bool Rated() const { return rate_ != nullptr; }
    // The rate every group is read at (none when not rated): its connections take turns on it
    // (GroupReading).
    const std::shared_ptr<foundation::GroupRate>& Rate() const { return rate_; }

private:
    const std::shared_ptr<foundation::GroupRate> rate_;
    foundation::PeerStanding standing_;
};

}  // namespace ruzd::net
