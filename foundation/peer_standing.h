#pragma once

// How high a connection stands with a listener, from what it has shown and nothing else: the
// trusted peer's own connection (the central server's, on the node's ports); then one that may
// act for it (from another machine, any the listener let in; from this machine, one of the
// trusted account or of root, known as such); then one that finished the port's handshake; then
// the rest. Never an address alone, what a peer says it is, nor how many connections it holds.
// The node's listeners and the watchdog's peer port ask the same rule; the node's trusted
// account is its own until a central server's session names another (NoteCentral), the
// watchdog's is its own. Any thread.

#include <atomic>
#include <cstdint>

#include "foundation/peer_origin.h"
#include "foundation/room_choice.h"

namespace ruzd::foundation {

class PeerStanding {
public:
    // `trusted_user`: the account whose connections of this machine may act for the trusted
    // peer until NoteCentral names another.
    explicit PeerStanding(uint32_t trusted_user) : trusted_user_(trusted_user) {}

    // Whether a connection of `origin` may act for the trusted peer: one of another machine
    // (the listener's list let its address in), and one of this machine of the trusted account
    // or root, known as such.
    bool MayActForTheCentral(const PeerOrigin& origin) const {
        return origin.MayTakeTheSession(trusted_user_.load());
    }
    // The standing of a connection of `origin`; `central`: the trusted peer's own connection
    // on its port; `handshake_done`: it finished the port's handshake.
    Standing Of(const PeerOrigin& origin, bool central, bool handshake_done) const;
    // The trusted peer was found on a connection of `origin` (a central server's CNINIT taken):
    // this machine's connections of its account may act for it from now on. Another machine's
    // has no account here: this machine's stay as they were.
    void NoteCentral(const PeerOrigin& origin);

private:
    std::atomic<uint32_t> trusted_user_;
};

}  // namespace ruzd::foundation
