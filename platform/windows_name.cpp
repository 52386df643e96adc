/*
 * Applies the Windows naming rules to path text: which bytes separate components, whether a path
 * starts with a drive, why a path can name no file, and how Windows stores a component without its
 * trailing dots and spaces. The refusal check and the stored form both walk components through
 * ForEachComponent, which skips the drive and empty components, so they see the same pieces.
 */
#include "platform/windows_name.h"

namespace ruzd::platform {
namespace {

// The characters besides control bytes that Windows refuses in a name, ':' aside.
constexpr std::string_view kRefusedCharacters = "\"*<>?|";

bool IsDotOrSpace(char c) {
    return c == '.' || c == ' ';
}

// The length of the drive ("C:") the path begins with; 0 when it has none.
size_t DriveLength(std::string_view path) {
    return HasWindowsDrive(path) ? 2 : 0;
}

// Calls `visit` with each component of `path` after its drive, empty ones (a doubled
// separator) left out, with its offset in `path`.
template <typename Visit>
void ForEachComponent(std::string_view path, Visit visit) {
    // Starting past the drive makes "C:REC." yield "REC." at offset 2, so the drive's rest is a
    // component too.
    size_t start = DriveLength(path);
    while (start < path.size()) {
        size_t end = start;
        while (end < path.size() && !IsWindowsSeparator(path[end])) {
            ++end;
        }
        if (end > start) {
            visit(path.substr(start, end - start), start);
        }
        start = end + 1;
    }
}

}  // namespace

bool IsWindowsSeparator(char c) {
    return c == '\\' || c == '/';
}

bool HasWindowsDrive(std::string_view path) {
    const bool letter = path.size() >= 2 &&
                        ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z'));
    return letter && path[1] == ':';
}

bool IsWindowsNameByte(char c) {
    // The unsigned cast keeps bytes from 0x80 up, such as UTF-8 sequences, allowed rather than
    // reading them as negative.
    return static_cast<unsigned char>(c) >= 0x20 && c != ':' &&
           kRefusedCharacters.find(c) == std::string_view::npos;
}

std::optional<std::string> WindowsNameRefusal(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) {
        return "holds a NUL";
    }
    for (const char c : path) {
        if (static_cast<unsigned char>(c) < 0x20) {
            return "holds a control character";
        }
    }
    if (const size_t at = path.find_first_of(kRefusedCharacters); at != std::string_view::npos) {
        return std::string("holds '") + path[at] + "', which no Windows name holds";
    }
    // The search starts past the drive, so "C:\A" passes while "C:\A:B" and any ':' in a share
    // path are refused.
    if (path.find(':', DriveLength(path)) != std::string_view::npos) {
        return "holds ':' past the drive, which no Windows name holds";
    }
    std::optional<std::string> refusal;
    ForEachComponent(path, [&refusal](std::string_view component, size_t) {
        if (!refusal && component != "." && component != ".." &&
            component.find_first_not_of(". ") == std::string_view::npos) {
            refusal = "has a component of dots and spaces alone, which names no file";
        }
    });
    return refusal;
}

std::string_view StoredWindowsName(std::string_view component) {
    size_t end = component.size();
    while (end > 0 && IsDotOrSpace(component[end - 1])) {
        --end;
    }
    // A component of dots and spaces alone, such as ".." or "...", would strip to nothing, so it
    // stays whole.
    return end == 0 ? component : component.substr(0, end);
}

std::string StoredWindowsPath(std::string_view path) {
    std::string stored;
    stored.reserve(path.size());
    size_t copied = 0;
    // Text between components (the drive and the separators) is copied as it stands: for
    // "C:\REC.\A.VOX. " the pieces appended are "C:\", "REC", "\", "A.VOX", then the empty tail.
    ForEachComponent(path, [&](std::string_view component, size_t offset) {
        stored.append(path.substr(copied, offset - copied));
        stored.append(StoredWindowsName(component));
        copied = offset + component.size();
    });
    stored.append(path.substr(copied));
    return stored;
}

}  // namespace ruzd::platform
