/*
 * Collects the files a clean-up left, grouped by reason, and turns them into report lines: a file
 * is named at most once in a run, matched by its case-folded path, and each reason gets at most
 * kLinesPerReason lines plus one count line.
 */
#include "node/clean_up_kept_names.h"

#include "platform/text.h"
#include "platform/win_path.h"

namespace ruzd::node {
namespace {

const char* WhyText(CleanUpGuard::Reason reason) {
    switch (reason) {
        case CleanUpGuard::Reason::kOpen:
            return "it is open for writing, and its move is queued once it is closed";
        case CleanUpGuard::Reason::kQueued:
            return "its move to the central server is queued";
        case CleanUpGuard::Reason::kNamedByKeptLine:
            return "a line of the move queue that was not understood names it";
        case CleanUpGuard::Reason::kNone:
            break;
    }
    return "";
}

}  // namespace

void CleanUpKeptNames::Add(CleanUpGuard::Reason reason, const std::string& cachePath) {
    // A file already in named_ is dropped even when the reason differs, because the set holds only
    // the folded path.
    if (reason == CleanUpGuard::Reason::kNone ||
        !named_.insert(platform::FoldWindowsNameCase(cachePath)).second) {
        return;
    }
    unsaid_[reason].push_back(cachePath);
}

std::vector<std::string> CleanUpKeptNames::TakeLines() {
    std::vector<std::string> lines;
    for (const auto& [reason, paths] : unsaid_) {
        for (size_t i = 0; i < paths.size() && i < kLinesPerReason; ++i) {
            lines.push_back("Clean-up: " + paths[i] + " is left: " + WhyText(reason));
        }
        // With 25 files of one reason there are 20 naming lines, then one line saying 5 more are
        // left.
        if (paths.size() > kLinesPerReason) {
            lines.push_back(platform::Format("Clean-up: %zu more files are left: %s",
                                             paths.size() - kLinesPerReason, WhyText(reason)));
        }
    }
    // named_ is kept, so later clean-ups in this run do not name these files again.
    unsaid_.clear();
    return lines;
}

}  // namespace ruzd::node
