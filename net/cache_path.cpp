/*
 * Checks and translates the path names that arrive from the wire so that each one can only address
 * something below the cache folder. Normalise makes two spellings of a folder comparable.
 * MapPathInsideFolder and CacheNameOfCentralPath both end by passing the remaining relative name
 * through IsContainedName before it is used. CentralPathOfCacheName turns a cache name back into a
 * drive path or a share path.
 */
#include "net/cache_path.h"

#include <string>

#include "platform/text.h"
#include "platform/win_path.h"
#include "platform/windows_name.h"

namespace ruzd::net {
namespace {

// Separators as '\', runs of them as one, and leading ".\" dropped.
std::string Normalise(std::string_view path) {
    // Example: "./FileCache//A/" becomes ".\FileCache\A\" in the loop, then "FileCache\A" once the
    // prefix and the trailing separator are stripped. A leading separator is kept, so "\\SRV"
    // collapses to "\SRV".
    std::string text;
    for (char c : path) {
        if (platform::IsWindowsSeparator(c)) {
            if (!text.empty() && text.back() == '\\') {
                continue;
            }
            c = '\\';
        }
        text += c;
    }
    // Stripped repeatedly, so ".\.\FileCache" also becomes "FileCache".
    while (text.size() >= 2 && text[0] == '.' && text[1] == '\\') {
        text.erase(0, 2);
    }
    while (!text.empty() && text.back() == '\\') {
        text.pop_back();
    }
    return text;
}

}  // namespace

std::optional<std::filesystem::path> MapPathInsideFolder(std::string_view folder,
                                                         std::string_view windowsPath) {
    const std::string base = Normalise(folder);
    const std::string path = Normalise(windowsPath);
    // Example: the folder ".\FileCache" gives the base "FileCache" (9 characters). The path
    // "filecache/C/A.VOX" passes with '\' at index 9 and the rest "C\A.VOX". The folder alone, or
    // "FileCacheX\A", is refused.
    if (path.size() <= base.size() + 1 || path[base.size()] != '\\' ||
        platform::FoldWindowsNameCase(path.substr(0, base.size())) !=
            platform::FoldWindowsNameCase(base)) {
        return std::nullopt;
    }
    const std::string_view rest = std::string_view(path).substr(base.size() + 1);
    if (!IsContainedName(rest)) {
        return std::nullopt;
    }
    return platform::MapWindowsPathWithin(platform::MapWindowsPath(folder), rest);
}

bool HasNul(std::string_view name) {
    return name.find('\0') != std::string_view::npos;
}

bool IsContainedName(std::string_view name) {
    if (name.empty() || platform::IsWindowsSeparator(name.front()) ||
        name.find(':') != std::string_view::npos || name.find('\0') != std::string_view::npos) {
        return false;
    }
    size_t start = 0;
    // Runs to start == size so that the last component, even an empty one, is checked. "A\..\B"
    // yields "A", ".." and "B" and is refused, while "..." passes.
    while (start <= name.size()) {
        size_t end = start;
        while (end < name.size() && !platform::IsWindowsSeparator(name[end])) {
            ++end;
        }
        if (name.substr(start, end - start) == "..") {
            return false;
        }
        start = end + 1;
    }
    return true;
}

std::optional<std::string> CacheNameOfCentralPath(std::string_view centralPath) {
    // A name no Windows file has is no central server's file; and a ':' past the drive would
    // give the copy of another name ("C:\A:B" that of "C:\AB").
    if (platform::WindowsNameRefusal(centralPath)) {
        return std::nullopt;
    }
    // Upper-casing makes "c:\vox\a.vox" and "C:\VOX\A.VOX" share one copy.
    std::string name = platform::AsciiUpper(centralPath);
    if (name.starts_with("\\\\")) {
        name.erase(0, 2);
    } else if (name.size() >= 2 && name[1] == ':') {
        name.erase(1, 1);
    }
    // Whatever remains must still pass here. A root-relative "\VOX\A" would be left whole and then
    // fail on its leading separator.
    if (!IsContainedName(name)) {
        return std::nullopt;
    }
    return name;
}

std::optional<std::string> CachePathOfCentralPath(std::string_view centralPath) {
    std::optional<std::string> name = CacheNameOfCentralPath(centralPath);
    if (!name) {
        return std::nullopt;
    }
    return std::string(kFileCacheFolder) + "\\" + *name;
}

std::string CentralPathOfCacheName(std::string_view cacheName) {
    // Example: "SRV\SHARE\A" has 'R' at index 1 and becomes "\\SRV\SHARE\A". "C\VOX" becomes
    // "C:\VOX".
    if (cacheName.size() < 3 || cacheName[1] != '\\') {
        return "\\\\" + std::string(cacheName);
    }
    return std::string(cacheName.substr(0, 1)) + ":" + std::string(cacheName.substr(1));
}

}  // namespace ruzd::net
