// The manager's file cache: local copies of the central server's voice files under
// ".\FileCache", each remembered by the size, modification time and CRC-32 of its copy, fetched
// over the file-transfer connection when missing or outdated; copies the node wrote go back to
// the central server through the move queue.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <system_error>

#include "foundation/app_hooks.h"
#include "foundation/crc32.h"
#include "foundation/debug_channel.h"
#include "foundation/shown_name.h"
#include "net/cache_path.h"
#include "net/file_request_table.h"
#include "node/file_access.h"
#include "node/manager_log.h"
#include "node/vesmarin_manager.h"
#include "platform/file_replacement.h"
#include "platform/folder_tree.h"
#include "platform/own_path.h"
#include "platform/read_only_file.h"
#include "platform/regular_file.h"
#include "platform/text.h"
#include "platform/win_error.h"
#include "platform/win_path.h"
#include "platform/windows_name.h"

namespace ruzd::node {

using foundation::kDebugChannelGeneral;
using foundation::kDebugNone;

namespace fs = std::filesystem;

namespace {

// A check younger than this trusts the record without looking at the disk.
constexpr int64_t kTrustedCheckSeconds = 3600;
// An expected size of 0 (the caller will write the file) keeps a copy checked this recently.
constexpr int64_t kFreshCopySeconds = 60;
constexpr int32_t kAnySize = -1;
constexpr int32_t kMoveRetries = 3;
constexpr size_t kErrorTextLimit = 255;

void CacheLog(const std::string& text) {
    ManagerLog(kDebugChannelGeneral, kDebugNone, text);
}

int64_t ModificationTime(const fs::path& hostPath) {
    std::error_code error;
    const fs::file_time_type time = fs::last_write_time(hostPath, error);
    if (error) {
        return 0;
    }
    return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

bool IsReadOnly(const fs::path& hostPath) {
    std::error_code error;
    const fs::file_status status = fs::status(hostPath, error);
    return !error && (status.permissions() & fs::perms::owner_write) == fs::perms::none;
}

bool SizeMatches(int32_t expectedSize, int64_t size) {
    return static_cast<int64_t>(static_cast<uint32_t>(expectedSize)) == size;
}

// A recording's bytes reach the disk before its move is queued: a power cut must not leave a
// queued move for a file the disk never got. A flush that fails is said, and the move queued all
// the same, for what did reach the disk is still worth moving.
void FlushRecording(const std::string& cachePath) {
    if (const uint32_t error = platform::FlushFileDurably(platform::MapWindowsPath(cachePath));
        error != 0) {
        CacheLog("ERROR: the recording " + cachePath + " could not be flushed to the disk: " +
                 platform::WinErrorText(error).substr(0, kErrorTextLimit) +
                 "; it is queued as it is");
    }
}

}  // namespace

bool CVesmarinManager::FileCache(int32_t channelId, std::string& path, bool written,
                                 int32_t expectedSize, int32_t expectedCrc, fs::path* hostPath) {
    CacheLog("FileCache " + foundation::ShownName(path));
    const std::string centralPath = platform::AsciiUpper(path);
    const std::optional<std::string> cachePath = net::CachePathOfCentralPath(centralPath);
    if (!cachePath) {
        CacheLog("FileCache refused: " + foundation::ShownName(centralPath) +
                 " has no place inside the file cache");
        return false;
    }
    // Mapped once: the copy is looked at by this path, and the caller handed it with the copy's.
    const fs::path host = platform::MapWindowsPath(*cachePath);
    const auto handBack = [&] {
        path = *cachePath;
        if (hostPath != nullptr) {
            *hostPath = host;
        }
    };
    // The copy is looked at, made writable, removed and replaced by its name: through a link
    // another account put on the way, each would reach a file elsewhere. The caller is handed
    // the cache's path all the same, which its own open refuses on the same grounds.
    if (!written) {
        if (const std::optional<std::string> why = platform::PathOthersMayChange(host)) {
            CacheLog("FileCache refused: " + *cachePath + " is not the node's alone: " + *why);
            handBack();
            return false;
        }
    }
    const int64_t now = NowSeconds();
    {
        std::lock_guard cacheLock(file_cache_.Lock());
        // Before anything is noted, opened or queued: see RemoveUnlessTakenMeanwhile.
        MarkLookedAtDuringCleanUp(*cachePath);
        const std::optional<CFileDateSizeCRC> found = file_cache_.Find(centralPath);
        if (!found && written) {
            CacheLog("CRC Data on read state unknown");
            return false;
        }
        // The hour's hit touches no disk.
        if (found && !written && SizeMatches(expectedSize, found->size) &&
            found->crc32 == static_cast<uint32_t>(expectedCrc) &&
            now - found->checked < kTrustedCheckSeconds) {
            handBack();
            return true;
        }
        const CacheCheck check =
            CheckCachedCopy(channelId, centralPath, *cachePath, host, written, &expectedSize,
                            expectedCrc, found.value_or(CFileDateSizeCRC::Fresh(now)), now);
        if (check == CacheCheck::kRefused) {
            return false;
        }
        if (check == CacheCheck::kAccepted) {
            if (!written) {
                handBack();
            }
            return true;
        }
    }
    // The lock is let go before the network is asked, which may take up to its time-out.
    if (written) {
        return false;
    }
    if (!CreatePathDirectories(host)) {
        CacheLog("Could not create the folders of " + *cachePath);
    }
    if (expectedSize == 0) {
        // The caller creates the file.
        handBack();
        return true;
    }
    if (!file_listener_ || !file_listener_->HasCentralSocket()) {
        CacheLog("No Connected File Socket for File Cache");
        return false;
    }
    // The central server's figures go with the request: the copy it then sends is taken in any
    // case (the second pass below expects nothing), and one unlike them is logged.
    std::optional<net::ExpectedFile> expected;
    if (expectedSize != kAnySize) {
        expected = net::ExpectedFile{static_cast<uint32_t>(expectedSize),
                                     static_cast<uint32_t>(expectedCrc)};
    }
    std::string answer = *cachePath;
    if (!file_listener_->RequestFile(centralPath, answer, expected)) {
        CacheLog("Request File Failed " + answer);
        return false;
    }
    path = centralPath;
    return FileCache(channelId, path, false, kAnySize, kAnySize, hostPath);
}

bool CVesmarinManager::QueueRecordingWithoutRecord(int32_t channelId,
                                                   const std::string& centralPath) {
    std::string mapped = centralPath;
    if (FileMapping(mapped)) {
        return false;  // written outside the cache, where the moves do not look
    }
    const std::string upper = platform::AsciiUpper(centralPath);
    const std::optional<std::string> cachePath = net::CachePathOfCentralPath(upper);
    if (!cachePath) {
        return false;
    }
    // Only a file that is not there is no recording: one that cannot be looked at is queued,
    // and its move keeps it while it cannot be read.
    std::error_code error;
    const fs::file_status status = fs::status(platform::MapWindowsPath(*cachePath), error);
    if (status.type() == fs::file_type::not_found || (!error && !fs::is_regular_file(status))) {
        return false;
    }
    CacheLog("FileCache refused the recording " + *cachePath +
             ": it is queued for the central server without its CRC record");
    FlushRecording(*cachePath);
    QueueMoveFile(channelId, *cachePath, upper, kMoveRetries);
    return true;
}

// The copy on disk against the record; under the cache lock. The copy is closed again before
// the caller asks for a new one.
CVesmarinManager::CacheCheck CVesmarinManager::CheckCachedCopy(
    int32_t channelId, const std::string& centralPath, const std::string& cachePath,
    const fs::path& hostPath, bool written, int32_t* expectedSize, int32_t expectedCrc,
    CFileDateSizeCRC record, int64_t now) {
    std::error_code error;
    if (hostPath.empty() || !fs::exists(hostPath, error)) {
        if (!written) {
            file_cache_.Set(centralPath, CFileDateSizeCRC::Fresh(now));
        }
        return CacheCheck::kFetch;
    }
    int64_t length = 0;
    {
        platform::ReadOnlyFile copy;
        if (const uint32_t openError = copy.Open(cachePath); openError != 0) {
            CacheLog("Could not open file " + cachePath + ": " +
                     platform::WinErrorText(openError).substr(0, kErrorTextLimit));
            return CacheCheck::kRefused;
        }
        length = static_cast<int64_t>(copy.Size().value_or(0));
    }
    const int64_t modified = ModificationTime(hostPath);
    const auto checksum = [&](uint32_t* crc) {
        const uint32_t crcError = foundation::GetFileCrc32(cachePath, *crc);
        if (crcError != 0) {
            CacheLog("Could not read file " + cachePath + ": " +
                     platform::WinErrorText(crcError).substr(0, kErrorTextLimit));
        }
        return crcError == 0;
    };

    if (written) {
        if (length == record.size && modified == record.modified) {
            return CacheCheck::kAccepted;
        }
        if (!checksum(&record.crc32)) {
            return CacheCheck::kRefused;
        }
        record.size = length;
        record.modified = modified;
        record.checked = now;
        file_cache_.Set(centralPath, record);
        // Queued all the same: the queue is kept on disk and waits for the connection, and a
        // recording not queued now would never reach the central server.
        if (!file_listener_ || !file_listener_->HasCentralSocket()) {
            CacheLog("No Connected File Socket for File Cache");
        }
        FlushRecording(cachePath);
        QueueMoveFile(channelId, cachePath, centralPath, kMoveRetries);
        return CacheCheck::kAccepted;
    }

    if (IsReadOnly(hostPath)) {
        CacheLog("remove file attribute read only from " + cachePath);
        MakeFileReadWrite(cachePath);
    }
    if (move_queue_.Holds(cachePath)) {
        // The node's own recording, which the central server has not stored: neither removed
        // for a size it was not expected to have nor replaced by the central server's copy.
        CacheLog("FileCache: " + cachePath +
                 " is taken as it is: it is a recording the central server has not stored yet");
        *expectedSize = kAnySize;
    }
    if (*expectedSize == 0 && now - record.checked < kFreshCopySeconds) {
        *expectedSize = kAnySize;
    }
    if (*expectedSize != kAnySize && !SizeMatches(*expectedSize, length)) {
        if (*expectedSize == 0) {
            fs::remove(hostPath, error);
            file_cache_.Set(centralPath, CFileDateSizeCRC::Fresh(now));
        }
        return CacheCheck::kFetch;
    }
    if (!checksum(&record.crc32)) {
        return CacheCheck::kRefused;
    }
    record.size = length;
    record.modified = modified;
    if (record.crc32 != static_cast<uint32_t>(expectedCrc) && *expectedSize != kAnySize) {
        return CacheCheck::kFetch;
    }
    record.checked = now;
    file_cache_.Set(centralPath, record);
    return CacheCheck::kAccepted;
}

bool CVesmarinManager::CreatePathDirectories(const fs::path& hostPath) {
    // Folders no other account may write: none could put a link in the place of a recording
    // the vendor library opens by its name later.
    return platform::CreateFoldersClosedToOthers(hostPath.parent_path());
}

bool CVesmarinManager::PutCentralCopy(const std::string& cachePath,
                                      const std::function<void()>& putInPlace) {
    return move_queue_.ReplaceUnlessHeld(cachePath, putInPlace);
}

void CVesmarinManager::RemoveFileFromCache(const std::string& name) {
    CacheLog("RemoveFileFromCache " + foundation::ShownName(name));
    // The name as Windows stores it, as the opens take it: the table's key of the copy.
    const std::string centralPath = platform::AsciiUpper(platform::StoredWindowsPath(name));
    std::optional<std::string> cachePath = net::CachePathOfCentralPath(centralPath);
    if (!cachePath) {
        CacheLog("RemoveFileFromCache refused: " + foundation::ShownName(name) +
                 " has no place inside the file cache");
        return;
    }
    cachePath = platform::AsciiUpper(*cachePath);
    const fs::path hostPath = platform::MapWindowsPath(*cachePath);
    if (hostPath.empty()) {
        return;
    }
    std::error_code error;
    const bool regular = fs::is_regular_file(hostPath, error);
    // Removed by its name: through a link another account put on the way, another file would go.
    if (regular) {
        if (const std::optional<std::string> why = platform::PathOthersMayChange(hostPath)) {
            CacheLog("RemoveFileFromCache refused: " + *cachePath +
                     " is not the node's alone: " + *why);
            return;
        }
    }
    // A recording the node wrote ends with its file; one open for writing is left alone. The
    // queue decides under its lock, so that no open of the name is noted meanwhile.
    std::lock_guard cacheLock(file_cache_.Lock());
    bool removed = false;
    std::string refusal;
    const auto remove = [&] {
        if (!regular) {
            return fs::symlink_status(hostPath, error).type() == fs::file_type::not_found;
        }
        MakeFileReadWrite(*cachePath);
        if (!fs::remove(hostPath, error)) {
            CacheLog("remove(" + *cachePath + ") failed, error=" + std::to_string(error.value()));
            return false;
        }
        removed = true;
        return true;
    };
    if (move_queue_.RemoveAtCentralWord(*cachePath, remove, NowSeconds(), refusal) ==
        MoveFileQueue::Removal::kRefused) {
        CacheLog("RemoveFileFromCache refused: " + *cachePath + " " + refusal);
        return;
    }
    if (!removed) {
        return;
    }
    // Under the table's key, so that the next open does not trust the removed copy.
    file_cache_.Set(centralPath, CFileDateSizeCRC::Fresh(NowSeconds()));
    CacheLog("file removed: " + *cachePath);
}

void CVesmarinManager::RecursiveRemoveFileNotInMapFile2CRCFromDir(const std::string& folder) {
    std::map<std::string, CFileDateSizeCRC> table;
    {
        std::lock_guard cacheLock(file_cache_.Lock());
        if (const std::string reason = move_queue_.IncompleteReason(); !reason.empty()) {
            // The recordings of moves that the kept queue does not hold are in there, unknown:
            // a restart now would know them only from what is on disk.
            CacheLog("The move queue is not whole on disk (" + reason +
                     "): nothing is removed from " + folder);
            return;
        }
        table = file_cache_.Snapshot();
        looked_at_during_clean_up_.emplace();
    }
    CacheLog("Clean-up: removing from " + folder +
             " the files the file cache does not know, unless the move queue names them");
    struct WalkEnd {
        CVesmarinManager& manager;
        ~WalkEnd() {
            std::lock_guard cacheLock(manager.file_cache_.Lock());
            manager.looked_at_during_clean_up_.reset();
        }
    } walkEnd{*this};

    // Only copies of the central server's files go: a file the table does not know is one
    // unless the queue has it open, queued or named in a line it could not read. What the
    // table and the queue held as the walk began decides which files are looked at again, as
    // each is removed.
    const CleanUpGuard guard = move_queue_.Guard();
    // The table knows central names as the central server spelt them; the walk finds each file
    // under one spelling only.
    std::set<std::string> known;
    for (const auto& [name, record] : table) {
        if (const std::optional<std::string> cachePath = net::CachePathOfCentralPath(name)) {
            known.insert(platform::WindowsPathKey(*cachePath));
        }
    }
    // Through folder descriptors: a folder swapped for a link during the walk leads no removal
    // out of the cache. A stop ends the walk where it is.
    size_t removed = 0;
    platform::WalkFolderTree(platform::MapWindowsPath(folder), [&](const platform::TreeFile& file) {
        if (foundation::CurrentApp().IsClosing()) {
            return false;
        }
        std::string name = file.relative;
        std::replace(name.begin(), name.end(), '/', '\\');
        const std::string cachePath = platform::JoinWindowsPath(folder, name);
        if (known.count(platform::WindowsPathKey(cachePath)) != 0) {
            return true;
        }
        const std::string centralPath = net::CentralPathOfCacheName(platform::AsciiUpper(name));
        if (const CleanUpGuard::Reason why = guard.WhyKept(cachePath, centralPath);
            why != CleanUpGuard::Reason::kNone) {
            clean_up_kept_names_.Add(why, cachePath);
            return true;
        }
        removed += RemoveUnlessTakenMeanwhile(file, cachePath) ? 1 : 0;
        return true;
    });
    for (const std::string& line : clean_up_kept_names_.TakeLines()) {
        CacheLog(line);
    }
    CacheLog(platform::Format("Clean-up: %zu files removed from %s", removed, folder.c_str()));
}

void CVesmarinManager::MarkLookedAtDuringCleanUp(const std::string& cachePath) {
    if (looked_at_during_clean_up_) {
        looked_at_during_clean_up_->insert(platform::WindowsPathKey(cachePath));
    }
}

// Every open of a cache file, and every close that queues one, begins here (FileCache), looking
// at the file under the cache lock, which marks it while a clean-up walks; only then is it
// noted, handed to the vendor library or queued. The walk removes a file under the same lock,
// unless it is marked: an open that came first keeps its file, one that comes after finds no
// file rather than losing what it wrote into one removed under it. The queue's own lock is not
// taken: what the queue held as the walk began is in its guard, and what it takes in since
// comes through here.
bool CVesmarinManager::RemoveUnlessTakenMeanwhile(const platform::TreeFile& file,
                                                  const std::string& cachePath) {
    std::lock_guard cacheLock(file_cache_.Lock());
    if (looked_at_during_clean_up_ &&
        looked_at_during_clean_up_->count(platform::WindowsPathKey(cachePath)) != 0) {
        return false;
    }
    const int error = file.RemoveIfUnchanged();
    // A file gone meanwhile, or another put in its place, is no failure of the clean-up.
    if (error != 0 && error != platform::kNoSuchFileError &&
        error != platform::kOtherFileInPlaceError) {
        CacheLog("remove(" + cachePath + ") failed, error=" + std::to_string(error));
    }
    return error == 0;
}

void CVesmarinManager::PruneFileCacheTable(const std::set<std::string>& openFileNames) {
    std::lock_guard cacheLock(file_cache_.Lock());
    for (const auto& [name, record] : file_cache_.Snapshot()) {
        if (openFileNames.count(name) == 0) {
            file_cache_.Erase(name);
        }
    }
}

}  // namespace ruzd::node
