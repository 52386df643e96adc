/*
 * Cuts the ".\FileCache\" prefix, compared with case folded, and returns the rest only when
 * IsContainedName accepts it.
 */
#include "node/below_the_cache.h"

#include "net/cache_path.h"
#include "platform/win_path.h"

namespace ruzd::node {

std::optional<std::string> PathBelowTheCache(const std::string& cachePath) {
    const std::string prefix = std::string(net::kFileCacheFolder) + "\\";
    // The "<=" also refuses ".\FileCache\" with nothing after it, so an empty name is never
    // returned.
    if (cachePath.size() <= prefix.size() ||
        platform::FoldWindowsNameCase(cachePath.substr(0, prefix.size())) !=
            platform::FoldWindowsNameCase(prefix)) {
        return std::nullopt;
    }
    std::string below = cachePath.substr(prefix.size());
    if (!net::IsContainedName(below)) {
        return std::nullopt;
    }
    return below;
}

}  // namespace ruzd::node
