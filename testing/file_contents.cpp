/*
 * Reads and writes whole files for tests and sums a folder's file sizes. ReadAll copies the file's
 * bytes through stream iterators in binary mode. WriteAll creates the parent folders before it
 * writes. FolderBytes lists the folder without entering subfolders, and a failed listing or a
 * failed size read adds nothing.
 */
#include "testing/file_contents.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace ruzd::testing {

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

uint64_t FolderBytes(const std::filesystem::path& folder) {
    uint64_t total = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::error_code ignored;
        const uintmax_t size = entry.file_size(ignored);
        total += ignored ? 0 : size;
    }
    return total;
}

}  // namespace ruzd::testing
