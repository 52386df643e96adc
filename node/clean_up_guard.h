#pragma once

// What the nightly clean-up of the file cache must leave, whatever the file cache's table knows:
// the files open for writing (noted), the files of queued moves, and the files that lines of
// the kept move queue that were not understood still name. Names are compared by their keys
// (platform::WindowsPathKey), every spelling of one file alike. A line not understood names a file
// when its first field is the file's cache path, when the cache path or the central path stands
// anywhere inside it (junk around it), or when the line was cut short inside its first field, which
// then begins the file's cache path.

#include <set>
#include <string>
#include <vector>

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

    // Why the file at `cachePath`, the copy of `centralPath`, is to be left; kNone when it may go.
    Reason WhyKept(const std::string& cachePath, const std::string& centralPath) const;

private:
    std::set<std::string> open_;
    std::set<std::string> queued_;
    // Keys of the open files and queued moves. Of the kept lines: the keys of their first
    // fields, of the lines themselves, and of the first fields of lines cut short there.
    std::set<std::string> first_paths_;
    std::vector<std::string> lines_;
    std::vector<std::string> cut_paths_;
};

}  // namespace ruzd::node
