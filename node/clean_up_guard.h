#pragma once

// What the nightly clean-up of the file cache must leave, whatever the file cache's table knows:
// the files open for writing (noted), the files of queued moves, and the files that lines of
// the kept move queue that were not understood still name (see KeptLineIndex). Names are
// compared by their keys (platform::WindowsPathKey), every spelling of one file alike.
//
// Filling the guard only takes what it is handed (the kept lines are shared, not copied), so
// that the queue's lock, which the opens take too, is held for no more than that; the keys are
// made, and the lines indexed, at the first question, once.

#include <memory>
#include <string>
#include <vector>

#include "node/kept_line_index.h"

namespace ruzd::node {

class CleanUpGuard {
public:
    // Why a file is left.
    enum class Reason {
        kNone,
        kOpen,            // it is open for writing
        kQueued,          // its move to the central server is queued
        kNamedByKeptLine  // a queue line that was not understood names it
    };

    void AddOpen(const std::string& cachePath);
    void AddQueued(const std::string& source);
    // A kept line as it stands in the kept file (Windows-1252).
    void AddKeptLine(const std::string& line);
    // Kept lines as they stand, shared with whoever keeps them; they must not change any more.
    void AddKeptLines(std::shared_ptr<const std::vector<std::string>> lines);
    // The key (platform::WindowsPathKey) of a file that kept lines read elsewhere name.
    void AddNamedKey(std::string key);

    // Why the file at `cachePath`, the copy of `centralPath`, is to be left; kNone when it may go.
    Reason WhyKept(const std::string& cachePath, const std::string& centralPath) const;

private:
    // Makes the keys and the index of what was added, once.
    void Index() const;

    std::vector<std::string> open_;
    std::vector<std::string> queued_;
    std::vector<std::string> kept_lines_;
    std::vector<std::shared_ptr<const std::vector<std::string>>> shared_lines_;
    std::vector<std::string> named_keys_;

    mutable bool indexed_ = false;
    // The keys of the open files and of the queued moves, sorted.
    mutable std::vector<std::string> open_keys_;
    mutable std::vector<std::string> queued_keys_;
    mutable KeptLineIndex kept_;
};

}  // namespace ruzd::node
