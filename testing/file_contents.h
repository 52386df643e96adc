#pragma once

// A file's bytes as a test reads and writes them whole.

#include <filesystem>
#include <string>

namespace ruzd::testing {

// The file's bytes; none when it cannot be read.
std::string ReadAll(const std::filesystem::path& path);
// Writes `content` as the file's bytes, its folders made first.
void WriteAll(const std::filesystem::path& path, const std::string& content);

}  // namespace ruzd::testing
