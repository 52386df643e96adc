#include "node/clean_up_guard.h"

#include <algorithm>
#include <utility>

#include "platform/win_path.h"

namespace ruzd::node {
namespace {

std::vector<std::string> SortedKeys(const std::vector<std::string>& paths) {
    std::vector<std::string> keys;
    keys.reserve(paths.size());
    for (const std::string& path : paths) {
        keys.push_back(platform::WindowsPathKey(path));
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

bool Contains(const std::vector<std::string>& sorted, const std::string& key) {
    return std::binary_search(sorted.begin(), sorted.end(), key);
}

}  // namespace

void CleanUpGuard::AddOpen(const std::string& cachePath) {
    open_.push_back(cachePath);
}

void CleanUpGuard::AddQueued(const std::string& source) {
    queued_.push_back(source);
}

void CleanUpGuard::AddKeptLine(const std::string& line) {
    kept_lines_.push_back(line);
}

void CleanUpGuard::AddKeptLines(std::shared_ptr<const std::vector<std::string>> lines) {
    if (lines) {
        shared_lines_.push_back(std::move(lines));
    }
}

void CleanUpGuard::AddNamedKey(std::string key) {
    named_keys_.push_back(std::move(key));
}

void CleanUpGuard::Index() const {
    if (indexed_) {
        return;
    }
    indexed_ = true;
    open_keys_ = SortedKeys(open_);
    queued_keys_ = SortedKeys(queued_);
    for (const std::string& line : kept_lines_) {
        kept_.AddLine(line);
    }
    for (const auto& lines : shared_lines_) {
        for (const std::string& line : *lines) {
            kept_.AddLine(line);
        }
    }
    for (const std::string& key : named_keys_) {
        kept_.AddNamedKey(key);
    }
    kept_.Build();
}

// Every name is compared by its key: the clean-up finds a file under the one spelling of the
// folder walk, while the central server may have named it with doubled separators, "."
// components, '/' or another case, each of which reaches the same file.
CleanUpGuard::Reason CleanUpGuard::WhyKept(const std::string& cachePath,
                                           const std::string& centralPath) const {
    Index();
    const std::string cache = platform::WindowsPathKey(cachePath);
    if (Contains(open_keys_, cache)) {
        return Reason::kOpen;
    }
    if (Contains(queued_keys_, cache)) {
        return Reason::kQueued;
    }
    // A share's two leading separators are one in a line's key, which runs them together.
    std::string central = platform::WindowsPathKey(centralPath);
    central.erase(0, central.find_first_not_of('\\'));
    return kept_.Names(cache, central) ? Reason::kNamedByKeptLine : Reason::kNone;
}

}  // namespace ruzd::node
