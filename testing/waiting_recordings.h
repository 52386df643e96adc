#pragma once

// Recordings the node wrote and the central server has not stored yet, as hours with the central
// server away leave them in the node's working folder: files of a few bytes in the file cache's
// FileCache\C\REC, and the kept queue's lines that name them. The n-th of a prefix is named
// <prefix><n in six digits>.VOX ("WAIT000042.VOX"), its central path C:\REC\<that name>.

#include <cstdint>
#include <filesystem>
#include <string>

namespace ruzd::testing {

// The name of the `number`-th recording of `prefix`.
std::string WaitingRecordingName(const std::string& prefix, int64_t number);

// Makes `count` recordings of `prefix` in the file cache of the node's working folder `folder`.
void PutRecordingsInCache(const std::filesystem::path& folder, const std::string& prefix,
                          int64_t count);

// The kept queue's lines, as the node writes them, of one move (three tries, channel 0) for
// each of those recordings.
std::string QueueLinesOfRecordings(const std::string& prefix, int64_t count);

}  // namespace ruzd::testing
