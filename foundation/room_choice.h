#pragma once

// Who makes room when a listener holds as many connections as it may and another comes. A
// connection stands as high as what it has shown (Standing); room is made from the lowest
// standing held, in the group that holds the most connections, youngest first. A group is whoever
// the listener cannot tell apart (a network, a local account): one that opens connections without
// end pushes out its own newest, never the connections that were there before it, and never one
// that stands higher, however many it opens.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ruzd::foundation {

// What a connection has shown, lowest first. Never an address alone, what it says it is, nor how
// many connections it holds.
enum class Standing : uint8_t {
    // Connected, nothing more.
    kNothingShown = 0,
    // Finished what the port asks first (a handshake, a valid command).
    kHandshakeDone = 1,
    // May act for the central server: its address is let in by the list and, from this machine,
    // its account is the central server's or root.
    kMayActForTheCentral = 2,
    // The central server's own connection on the port: never makes room.
    kCentral = 3,
};

// A connection held: its group, its place in the order of acceptance (the smaller, the older)
// and its standing.
struct RoomCandidate {
    std::string group;
    uint64_t order = 0;
    Standing standing = Standing::kNothingShown;
};

// The index of the candidate that makes room for a newcomer standing as `newcomer`: of the
// connections of the lowest standing held, provided it is not above the newcomer's, those of the
// group that holds the most connections (the central server's aside; of groups that hold as many,
// the one whose youngest of that standing is youngest), the youngest. None when every connection
// stands above the newcomer, or is the central server's: the newcomer is turned away.
// `of_its_group`, when given, is set to how many connections its group holds.
std::optional<size_t> ChooseWhoMakesRoom(const std::vector<RoomCandidate>& held, Standing newcomer,
                                         size_t* of_its_group = nullptr);

// "may act for the central server", "finished its handshake", ... for log lines.
const char* StandingText(Standing standing);

// What a listener does with a newcomer (ConnectionRoom::Decide).
struct RoomDecision {
    // Whether the newcomer is taken; when not, it is closed at once (turned away).
    bool taken = true;
    // The held connection that is ended to make room for it.
    std::optional<size_t> leaving;
    // What the listener says, after "<connection> closed: " of the one leaving, or after
    // "<newcomer> turned away: ": "the youngest of 31 connections of loopback uid 65534 (of 32
    // held), one that has shown nothing yet, to make room for a new one", "32 connections held
    // already, none below one that has shown nothing yet". Empty when said already while the
    // limit holds: a peer that opens connections without end must not write a line for each.
    std::string line;
};

// The one rule of every listener that holds a bounded number of connections: who makes room
// (ChooseWhoMakesRoom), and what is said of it, once while the limit holds. Of one listener's
// thread.
class ConnectionRoom {
public:
    // `trusted_text` names the standing kMayActForTheCentral in the lines ("that may act for the
    // central server").
    explicit ConnectionRoom(std::string trusted_text = StandingText(Standing::kMayActForTheCentral))
        : trusted_text_(std::move(trusted_text)) {}

    // What becomes of a newcomer standing as `newcomer` where `held` are held and `limit` may
    // be (0: no limit).
    RoomDecision Decide(const std::vector<RoomCandidate>& held, size_t limit, Standing newcomer);

private:
    const char* Text(Standing standing) const;

    const std::string trusted_text_;
    // Set once the limit was said, until a newcomer finds a free place.
    bool said_ = false;
};

}  // namespace ruzd::foundation
