#include "node/cache_path_scanner.h"

#include <optional>

#include "net/cache_path.h"
#include "node/kept_queue_lines.h"
#include "platform/text.h"
#include "platform/windows_name.h"

namespace ruzd::node {
namespace {

constexpr std::string_view kCacheFolderName = "FILECACHE";

bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

void CachePathScanner::Feed(std::string_view bytes) {
    for (const char c : bytes) {
        Take(c);
    }
}

void CachePathScanner::End() {
    EndCachePath(false);
    EndCentralPath(false);
}

void CachePathScanner::Take(char c) {
    // A name goes on while the bytes are those a Windows name holds (a separator among them). It
    // ends whole at the end of its field or line; any other byte (one no Windows name holds, an
    // escape of the line format that stands for ';', a tab or a control byte inside a name an
    // older node kept, a NUL of the damage) cuts it there, and what it begins is kept.
    const bool continues = platform::IsWindowsNameByte(c);
    if (in_cache_path_) {
        if (continues && cache_path_.size() < kMaxNameBytes) {
            cache_path_ += c;
        } else {
            EndCachePath(KeptQueueLines::EndsAField(c));
        }
    }
    if (in_central_path_) {
        if (continues && central_path_.size() < kMaxNameBytes) {
            central_path_ += c;
        } else {
            EndCentralPath(KeptQueueLines::EndsAField(c));
        }
    }
    if (!in_cache_path_) {
        if (matched_ == kCacheFolderName.size()) {
            if (platform::IsWindowsSeparator(c)) {
                in_cache_path_ = true;
                cache_path_.clear();
            }
            matched_ = 0;
        } else if (Upper(c) == kCacheFolderName[matched_]) {
            ++matched_;
        } else {
            // No proper start of the name recurs inside it: a miss can only start it anew.
            matched_ = Upper(c) == kCacheFolderName[0] ? 1 : 0;
        }
    }
    if (!in_central_path_ && platform::IsWindowsSeparator(c) && last_ == ':' &&
        IsLetter(before_last_)) {
        in_central_path_ = true;
        central_path_ = std::string(1, Upper(before_last_)) + ":\\";
    }
    // A share's path ("\\SRV\SHARE\A.VOX", whose copy is ".\FileCache\SRV\SHARE\A.VOX"), begun
    // by two backslashes outside another path: a separator doubled inside one is no new name.
    if (!in_central_path_ && !in_cache_path_ && c == '\\' && last_ == '\\' &&
        before_last_ != '\\') {
        in_central_path_ = true;
        central_path_ = "\\\\";
    }
    before_last_ = last_;
    last_ = c;
}

void CachePathScanner::EndCachePath(bool whole) {
    if (!in_cache_path_) {
        return;
    }
    in_cache_path_ = false;
    if (!cache_path_.empty()) {
        Emit(std::string(net::kFileCacheFolder) + "\\" + cache_path_, whole);
    }
}

void CachePathScanner::EndCentralPath(bool whole) {
    if (!in_central_path_) {
        return;
    }
    in_central_path_ = false;
    // A drive alone names no file, and would keep every copy of its drive.
    constexpr size_t kDriveAndSeparator = 3;
    if (central_path_.size() <= kDriveAndSeparator) {
        return;
    }
    // The path of a file is UTF-8 inside the node.
    if (const std::optional<std::string> cachePath =
            net::CachePathOfCentralPath(platform::Cp1252ToUtf8(central_path_))) {
        Emit(platform::Utf8ToCp1252(*cachePath), whole);
    }
}

void CachePathScanner::Emit(std::string path, bool whole) {
    if (paths_.size() >= kMaxPaths) {
        overflowed_ = true;
        return;
    }
    if (whole) {
        path += '\t';
    }
    paths_.push_back(std::move(path));
}

}  // namespace ruzd::node
