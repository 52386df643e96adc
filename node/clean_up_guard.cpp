#include "node/clean_up_guard.h"

#include <string_view>

#include "node/kept_move_queue_file.h"
#include "platform/text.h"
#include "platform/win_path.h"

namespace ruzd::node {
namespace {

// A cut first field names the files it begins only once it reaches below the cache folder: a
// field cut shorter would name every file of the cache.
constexpr std::string_view kCacheFolderPrefix = ".\\FILECACHE\\";

// The path without a leading ".\", so that a line naming it either way is found.
std::string_view WithoutDotPrefix(std::string_view path) {
    if (path.size() > 2 && path[0] == '.' && (path[1] == '\\' || path[1] == '/')) {
        path.remove_prefix(2);
    }
    return path;
}

}  // namespace

void CleanUpGuard::AddOpen(const std::string& cachePath) {
    open_.insert(platform::FoldWindowsNameCase(cachePath));
}

void CleanUpGuard::AddQueued(const std::string& source) {
    queued_.insert(platform::FoldWindowsNameCase(source));
}

void CleanUpGuard::AddKeptLine(const std::string& line) {
    const std::string text = platform::Cp1252ToUtf8(line);
    std::string first = platform::FoldWindowsNameCase(KeptMoveQueueFile::FirstPathOf(text));
    if (text.find('\t') == std::string::npos && first.size() > kCacheFolderPrefix.size() &&
        first.compare(0, kCacheFolderPrefix.size(), kCacheFolderPrefix) == 0) {
        cut_paths_.push_back(first);
    }
    first_paths_.insert(std::move(first));
    lines_.push_back(platform::FoldWindowsNameCase(text));
}

CleanUpGuard::Reason CleanUpGuard::WhyKept(const std::string& cachePath,
                                           const std::string& centralPath) const {
    const std::string cache = platform::FoldWindowsNameCase(cachePath);
    if (open_.count(cache) != 0) {
        return Reason::kOpen;
    }
    if (queued_.count(cache) != 0) {
        return Reason::kQueued;
    }
    if (first_paths_.count(cache) != 0) {
        return Reason::kNamedByKeptLine;
    }
    const std::string_view inner = WithoutDotPrefix(cache);
    const std::string central = platform::FoldWindowsNameCase(centralPath);
    for (const std::string& line : lines_) {
        if (line.find(inner) != std::string::npos ||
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
