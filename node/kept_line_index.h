#pragma once

// The files that lines of the kept move queue the node did not understand may name, looked up
// by a file's keys (platform::WindowsPathKey) at the cost of a search in sorted keys, whatever
// the number of lines. A line names a file when its first field is the file's cache path, when
// the cache path or the central path stands anywhere inside it (junk around it, glued to it or
// not), or when the line was cut short inside its first field, which then begins the file's
// cache path below the cache folder. Keys named exactly may also come from elsewhere (a queue
// file set aside, whose lines are not read here).
//
// Inside a line, a path to find ends with the file's own name after a separator: the index keeps
// each place in a line's key where a component begins, sorted by the text from there on. A file
// is named when one of those places begins with its name and the text before it ends with the
// rest of the path.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ruzd::node {

class KeptLineIndex {
public:
    // A kept line as it stands in the kept file (Windows-1252).
    void AddLine(std::string_view line);
    // The key of a file named exactly.
    void AddNamedKey(std::string key);
    // Sorts what was added; the questions come after it.
    void Build();

    // Whether the lines name the file whose cache path has the key `cacheKey`, the copy of the
    // central path whose key is `centralKey`.
    bool Names(std::string_view cacheKey, std::string_view centralKey) const;

private:
    // A place in a line's key where a component begins.
    struct Start {
        uint32_t line;
        uint32_t offset;
    };
    std::string_view TextFrom(const Start& start) const;
    // Whether `path` stands anywhere inside one of the lines.
    bool InsideALine(std::string_view path) const;
    bool BeginsWithACutField(std::string_view cacheKey) const;

    std::vector<std::string> line_keys_;
    std::vector<Start> starts_;
    std::vector<std::string> named_keys_;
    std::vector<std::string> cut_keys_;
    std::vector<size_t> cut_lengths_;
};

}  // namespace ruzd::node
