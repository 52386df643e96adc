#include "node/clean_up_guard.h"

#include <string_view>

#include "node/kept_move_queue_file.h"
#include "platform/text.h"
#include "platform/win_path.h"

namespace ruzd::node {
namespace {

// A cut first field names the files it begins only once it reaches below the cache folder: a
// field cut shorter would name every file of the cache.
constexpr std::string_view kCacheFolderPrefix = "FILECACHE\\";

}  // namespace

// Every name is compared by its key: the clean-up finds a file under the one spelling of the
// folder walk, while the central server may have named it with doubled separators, "."
// components, '/' or another case, each of which reaches the same file.
void CleanUpGuard::AddOpen(const std::string& cachePath) {
    open_.insert(platform::WindowsPathKey(cachePath));
}

void CleanUpGuard::AddQueued(const std::string& source) {
    queued_.insert(platform::WindowsPathKey(source));
}

void CleanUpGuard::AddKeptLine(const std::string& line) {
    const std::string text = platform::Cp1252ToUtf8(line);
    std::string first = platform::WindowsPathKey(KeptMoveQueueFile::FirstPathOf(text));
    if (text.find('\t') == std::string::npos && first.size() > kCacheFolderPrefix.size() &&
        first.compare(0, kCacheFolderPrefix.size(), kCacheFolderPrefix) == 0) {
        cut_paths_.push_back(first);
    }
    first_paths_.insert(std::move(first));
    lines_.push_back(platform::WindowsPathKey(text));
}

CleanUpGuard::Reason CleanUpGuard::WhyKept(const std::string& cachePath,
                                           const std::string& centralPath) const {
    const std::string cache = platform::WindowsPathKey(cachePath);
    if (open_.count(cache) != 0) {
        return Reason::kOpen;
    }
    if (queued_.count(cache) != 0) {
        return Reason::kQueued;
    }
    if (first_paths_.count(cache) != 0) {
        return Reason::kNamedByKeptLine;
    }
    // A share's two leading separators are one in a line's key, which runs them together.
    std::string central = platform::WindowsPathKey(centralPath);
    central.erase(0, central.find_first_not_of('\\'));
    for (const std::string& line : lines_) {
        if (line.find(cache) != std::string::npos ||
            (!central.empty() && line.find(central) != std::string::npos)) {
            return Reason::kNamedByKeptLine;
        }
    }
    for (const std::string& cut : cut_paths_) {
        if (cache.compare(0, cut.size(), cut) == 0) {
            return Reason::kNamedByKeptLine;
        }
    }
    return Reason::kNone;
}

}  // namespace ruzd::node
