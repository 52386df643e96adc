#pragma once

// A file's bytes as a test reads and writes them whole.

#include <cstdint>
#include <filesystem>
#include <string>

namespace ruzd::testing {

// The file's bytes; none when it cannot be read.
std::string ReadAll(const std::filesystem::path& path);
// Writes `content` as the file's bytes, its folders made first.
void WriteAll(const std::filesystem::path& path, const std::string& content);
// The bytes of the files directly in `folder` together (a folder that cannot be read holds
// none, a file that goes meanwhile counts nothing).
uint64_t FolderBytes(const std::filesystem::path& folder);

}  // namespace ruzd::testing
