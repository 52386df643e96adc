#pragma once

// The files the nightly clean-up left for the move queue's sake, named once in a run of the
// node: a line per file, and beyond kLinesPerReason files of one reason in one clean-up, a count.

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "node/clean_up_guard.h"

namespace ruzd::node {

class CleanUpKeptNames {
public:
    static constexpr size_t kLinesPerReason = 20;

    // A file left for `reason`; to be named unless it was named in this run already.
    void Add(CleanUpGuard::Reason reason, const std::string& cachePath);
    // The lines naming the files added since the last call.
    std::vector<std::string> TakeLines();

private:
    std::set<std::string> named_;  // folded
    std::map<CleanUpGuard::Reason, std::vector<std::string>> unsaid_;
};

}  // namespace ruzd::node
