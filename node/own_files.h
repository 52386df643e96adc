#pragma once

// The node's own files, which no name from the central server may reach, however it is spelt:
// the move queue (and the queues set aside beside it), the folder where transfers are written
// before they enter the file cache, the debug folder and the registry. A voice, record or trace
// file of such a name would overwrite the node's state with a recording.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ruzd::node {

// Where the node sets aside what it could not take into the file cache, beside the cache.
inline constexpr std::string_view kFileCacheProblemsFolder = ".\\FileCacheProblems";

// Why the node cannot keep its files where it would, as one sentence (see
// platform::WorkingFolderProblem): its working folder, the debug folder `debugDirectory` (in
// Windows form, as the registry names it), the file cache and the folders beside it, and the
// move queue, each of which another account could otherwise change (a link in the place of the
// debug folder, say, would have the node append its log to any file). None when all is well.
std::optional<std::string> NodeFolderProblem(std::string_view debugDirectory);

// Whether the host path (a Windows path as MapWindowsPath maps it) names one of the node's own
// files, or lies inside one of its own folders. Links are followed and letters compared in either
// case, as the file system would find the file.
bool ReachesNodeOwnFiles(const std::filesystem::path& host);

}  // namespace ruzd::node
