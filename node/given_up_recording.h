#pragma once

// Where a recording goes once the central server has refused it until its move was given up:
// out of the file cache, whose night's clean-up would delete it and where a new recording of
// its name would write over it, into a folder of its own that only the operator empties. It
// keeps the path it had below .\FileCache (.\FileCache\C\REC\A.VOX becomes
// .\FileCacheProblems\C\REC\A.VOX), or takes a free name beside it ("A-2.VOX", ...); it is
// never written over another file.

#include <string>
#include <string_view>

#include "node/move_file_queue.h"
#include "node/own_files.h"

namespace ruzd::node {

// Moves the recording at `cachePath` (a path below .\FileCache) into .\FileCacheProblems by one
// rename made durable, through folders of the node's own (no symbolic link on the way).
// kSetAside with its new Windows path in `text` (and a word when the rename may not outlive a
// power cut yet); kGone when no file is at `cachePath` (with the name under which a recording of
// its name was set aside before in `text`, when one was: a node that ended right after the
// rename finds it there); kKept with the reason in `text` when it
// could not be moved, which leaves it where it was.
MoveFileQueue::SetAsideResult SetAsideGivenUpRecording(const std::string& cachePath,
                                                       std::string& text);

}  // namespace ruzd::node
