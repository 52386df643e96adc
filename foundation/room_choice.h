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

}  // namespace ruzd::foundation
