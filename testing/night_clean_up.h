#pragma once

// The night's clean-up of the node's file cache, brought to a test's start: the node runs it at
// 02:00 local time, after it saw the hour after midnight.

#include <chrono>
#include <string>

namespace ruzd::testing {

// A TZ rule in which it is a little before 01:00 now and daylight saving time starts at `at`, at
// 01:00, which it makes 02:00: a node started in that zone sees the hour after midnight that arms
// its clean-up, then at `at` the hour in which the clean-up runs.
std::string ZoneWhereTwoComesAfterMidnightAt(std::chrono::system_clock::time_point at);

}  // namespace ruzd::testing
