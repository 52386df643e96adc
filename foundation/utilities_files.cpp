/*
 * File and folder helpers for CUtilities that take Windows-style paths, map them through
 * platform::MapWindowsPath and work on them with std::filesystem or the platform file calls. An
 * empty path makes every one of them fail, and filesystem errors come back as false or an empty
 * text rather than being thrown. CreateUniqueFolder and MakeUniqueFileName use FileExists to find
 * a free name: the first by a caller's numbering suffix, the second by a doubling and halving
 * search over " (n)" names.
 */
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "foundation/utilities.h"
#include "platform/crt_folder.h"
#include "platform/file_handle.h"
#include "platform/own_path.h"
#include "platform/win_path.h"

namespace ruzd::foundation {
namespace {

namespace fs = std::filesystem;

constexpr size_t kCopyChunk = 4096;
// Suffix numbers tried, 1 through 99; past that no folder is made.
constexpr int kUniqueFolderTries = 99;
// Far beyond any real run of copies; keeps the doubling from overflowing.
constexpr int64_t kMaxUniqueNumber = int64_t{1} << 40;

// A suffix format with exactly one conversion, and that one an integer conversion, with its
// length modifier dropped so that it takes an int; none for any other format (a text, a second
// number or none at all would read arguments that are not there).
std::optional<std::string> IntegerSuffixFormat(std::string_view format) {
    // The format is rebuilt as it is read: " (%03ld)" ends as " (%03d)", while "%s", "_%d_%d" or a
    // '*' width give none.
    std::string plain;
    int conversions = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        plain.push_back(format[i]);
        if (format[i] != '%') {
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            plain.push_back(format[++i]);
            continue;
        }
        ++i;
        while (i < format.size() &&
               std::string_view("-+ #0'").find(format[i]) != std::string_view::npos) {
            plain.push_back(format[i++]);
        }
        while (i < format.size() && ((format[i] >= '0' && format[i] <= '9') || format[i] == '.')) {
            plain.push_back(format[i++]);
        }
        // Skipped, not copied, as FormatNumber always passes an int.
        while (i < format.size() &&
               std::string_view("hljzt").find(format[i]) != std::string_view::npos) {
            ++i;  // the number is always an int
        }
        if (i >= format.size() ||
            std::string_view("diouxX").find(format[i]) == std::string_view::npos) {
            return std::nullopt;
        }
        plain.push_back(format[i]);
        ++conversions;
    }
    if (conversions != 1) {
        return std::nullopt;
    }
    return plain;
}

std::string FormatNumber(const std::string& format, int number) {
    // Measures with a null buffer first, then writes with room for the NUL; a negative length
    // gives an empty text.
    const int length = std::snprintf(nullptr, 0, format.c_str(), number);
    if (length < 0) {
        return {};
    }
    std::vector<char> text(static_cast<size_t>(length) + 1);
    std::snprintf(text.data(), text.size(), format.c_str(), number);
    return std::string(text.data(), static_cast<size_t>(length));
}

bool Exists(const fs::path& path) {
    std::error_code error;
    return !path.empty() && fs::exists(path, error);
}

// Whether `inner` is `outer` or lies below it.
bool IsWithin(const fs::path& inner, const fs::path& outer) {
    std::error_code error;
    const fs::path a = fs::weakly_canonical(inner, error);
    const fs::path b = fs::weakly_canonical(outer, error);
    // Compares components, not characters: every component of outer must start inner, so
    // /rec/takes lies within /rec but /rec2 does not.
    auto [end_b, end_a] = std::mismatch(b.begin(), b.end(), a.begin(), a.end());
    return end_b == b.end();
}

}  // namespace

bool CUtilities::CopyFileStream(const std::string& source, const std::string& target) {
    if (source.empty() || target.empty()) {
        return false;
    }
    std::error_code error;
    // An error here, such as a target not yet made, reads as a different file and the copy goes
    // on.
    if (fs::equivalent(platform::MapWindowsPath(source), platform::MapWindowsPath(target), error)) {
        return false;  // emptying the target would lose the source
    }
    const int32_t from = platform::OpenFileForReading(source);
    if (from < 0) {
        return false;
    }
    const int32_t to = platform::CreateFileForWriting(target);
    bool copied = to >= 0;
    std::vector<uint8_t> chunk(kCopyChunk);
    while (copied) {
        const std::optional<size_t> read = platform::ReadFileSome(from, chunk.data(), chunk.size());
        // No value is a failed read and ends with false; zero bytes is the source's end and ends
        // with true.
        if (!read || *read == 0) {
            copied = read.has_value();
            break;
        }
        copied = platform::WriteFileWhole(to, chunk.data(), *read);
    }
    platform::CloseFileHandle(from);
    platform::CloseFileHandle(to);
    return copied;
}

bool CUtilities::DeleteFolder(const std::string& folder) {
    const fs::path path = folder.empty() ? fs::path() : platform::MapWindowsPath(folder);
    std::error_code error;
    if (path.empty() || !fs::is_directory(path, error)) {
        return false;
    }
    fs::directory_iterator items(path, error);
    // The first entry that cannot be removed, or an iteration error, ends with false and leaves
    // the rest of the entries and the folder itself.
    for (; !error && items != fs::directory_iterator(); items.increment(error)) {
        std::error_code removed;
        fs::remove_all(items->path(), removed);
        if (removed) {
            return false;
        }
    }
    return !error && fs::remove(path, error);
}

bool CUtilities::CreateFolderTree(const std::string& folder) {
    const fs::path path = folder.empty() ? fs::path() : platform::MapWindowsPath(folder);
    if (path.empty()) {
        return false;
    }
    return platform::CreateFoldersClosedToOthers(path);
}

std::string CUtilities::CreateUniqueFolder(const std::string& folder,
                                           const std::string& suffix_format) {
    const std::optional<std::string> suffix = IntegerSuffixFormat(suffix_format);
    if (!suffix || folder.empty()) {
        return {};
    }
    if (!FileExists(folder)) {
        return CreateFolderTree(folder) ? folder : std::string();
    }
    for (int number = 1; number <= kUniqueFolderTries; ++number) {
        const std::string candidate = folder + FormatNumber(*suffix, number);
        // Making the folder and reading the error, rather than testing first, lets a name taken
        // meanwhile just read as existing. With "C:\\REC" and "_%02d" the tries are "C:\\REC_01",
        // "C:\\REC_02" and so on, and any other error ends the search.
        const int error = platform::CrtMakeFolder(candidate);
        if (error == 0) {
            return candidate;
        }
        if (error != platform::kCrtErrnoExists) {
            return {};
        }
    }
    return {};
}

bool CUtilities::CopyFolder(const std::string& source, const std::string& target) {
    if (source.empty() || target.empty()) {
        return false;
    }
    const fs::path from = platform::MapWindowsPath(source);
    const fs::path to = platform::MapWindowsPath(target);
    std::error_code error;
    // Both paths are made canonical first, so a target below the source is refused even when it is
    // spelt through "..".
    if (from.empty() || to.empty() || !fs::is_directory(from, error) || IsWithin(to, from)) {
        return false;  // a copy into itself would never end
    }
    fs::create_directories(to, error);
    if (!fs::is_directory(to, error)) {
        return false;
    }
    fs::copy(from, to,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing |
                 fs::copy_options::copy_symlinks,
             error);
    return !error;
}

void CUtilities::MakeUniqueFileName(std::string& path) {
    if (!FileExists(path)) {
        return;
    }
    // The extension starts at a dot in the name only: "C:\\REC\\take.vox" splits into
    // "C:\\REC\\take" and ".vox", but "C:\\a.b\\take" has no extension.
    const size_t separator = path.find_last_of("\\/:");
    const size_t name_start = separator == std::string::npos ? 0 : separator + 1;
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < name_start) {
        dot = path.size();
    }
    const std::string stem = path.substr(0, dot);
    const std::string extension = path.substr(dot);
    auto numbered = [&](int64_t number) {
        return stem + " (" + std::to_string(number) + ")" + extension;
    };
    // Low counts as taken (1 is assumed so) and high is the number probed. With (2) to (4) taken,
    // high goes 2, 4, 8 and the halving settles on 5; with none taken the result is " (2)".
    int64_t low = 1;
    int64_t high = 2;
    while (high < kMaxUniqueNumber && FileExists(numbered(high))) {
        low = high;
        high *= 2;
    }
    // Keeps low taken and high free until they are adjacent; with gaps the result is a free
    // number, not always the lowest.
    while (high > low + 1) {
        const int64_t middle = (low + high) / 2;
        if (FileExists(numbered(middle))) {
            low = middle;
        } else {
            high = middle;
        }
    }
    path = numbered(high);
}

bool CUtilities::FileExists(const std::string& path) {
    return !path.empty() && Exists(platform::MapWindowsPath(path));
}

bool CUtilities::IsFolder(const std::string& path) {
    std::error_code error;
    return !path.empty() && fs::is_directory(platform::MapWindowsPath(path), error);
}

}  // namespace ruzd::foundation
