#pragma once

// Who makes room when a listener holds as many connections as it may and another comes: the
// oldest connection of the group that holds the most. A group is whoever the listener cannot
// tell apart (a network, a local account): one that opens connections without end pushes out
// its own, never those of the others, however few they hold.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ruzd::foundation {

// A connection that may be closed to make room: its group and its place in the order of
// acceptance (the smaller, the older).
struct RoomCandidate {
    std::string group;
    uint64_t order = 0;
};

// The index of the candidate that makes room: the oldest of the group that holds the most of
// them (of groups that hold as many, the one whose oldest is oldest); none when there is none.
// `of_its_group`, when given, is set to how many candidates its group holds.
std::optional<size_t> ChooseWhoMakesRoom(const std::vector<RoomCandidate>& candidates,
                                         size_t* of_its_group = nullptr);

}  // namespace ruzd::foundation
