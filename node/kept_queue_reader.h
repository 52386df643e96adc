#pragma once

// Reads a file of the move queue a piece at a time, so that what a read holds in memory is
// bounded by the line's bound (KeptQueueLines::kMaxLineBytes), whatever the file holds: a damaged
// file may be one line of hundreds of megabytes. Every line (ended by LF, a CR before it dropped;
// empty lines skipped) within the bound is handed over whole, and so is a last line the file ends
// inside; of a longer line only the cache paths it names are kept, found as it goes by.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ruzd::node {

class KeptQueueReader {
public:
    struct Visitor {
        // A whole line, in the file's bytes, without its end.
        std::function<void(std::string_view line)> line;
        // The last line, which the file ends inside: an append cut short.
        std::function<void(std::string_view line)> cutLast;
        // A line over the bound: its length, the lines that name the cache paths found in it
        // (CachePathScanner), and whether there were more than it kept.
        std::function<void(uint64_t bytes, const std::vector<std::string>& paths, bool overflowed)>
            overlong;
    };

    // Reads the regular file at `path`: 0, or the errno of the failure (ENOENT for a missing
    // file, kNotARegularFileError for a FIFO or a device, which is never waited on).
    static int Read(const std::filesystem::path& path, const Visitor& visitor);
};

}  // namespace ruzd::node
