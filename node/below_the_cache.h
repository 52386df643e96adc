#pragma once

// The one rule for a path the move queue may act on: it lies below .\FileCache, where the node
// keeps the recordings it writes for the central server. A path elsewhere (the working folder,
// another drive, ".." out of the cache) is no recording of the node's: it is never uploaded,
// made writable, moved aside or given up.

#include <optional>
#include <string>

namespace ruzd::node {

// The part of `cachePath` below .\FileCache ("C\REC\A.VOX" of ".\FileCache\C\REC\A.VOX", the
// folder's name in any case): a name that stays inside it (no ".." component, no ':', no
// leading separator). None for any other path.
std::optional<std::string> PathBelowTheCache(const std::string& cachePath);

}  // namespace ruzd::node
