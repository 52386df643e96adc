// What the file-handling worker does with each queued record: opens a voice or record file
// (fetching it into the file cache first when needed), measures it and registers it under the
// central server's virtual handle, answering with message 9; or closes a file and hands it to
// the file cache as written.

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "foundation/debug_channel.h"
#include "net/cache_path.h"
#include "node/file_access.h"
#include "node/manager_log.h"
#include "node/own_files.h"
#include "node/queue_records.h"
#include "node/vesmarin_manager.h"
#include "platform/message_box.h"
#include "platform/own_path.h"
#include "platform/text.h"
#include "platform/win_path.h"

namespace ruzd::node {

using foundation::kDebugChannelVoice;
using foundation::kDebugNone;
using platform::Format;

namespace {

constexpr int32_t kReadWriteFlag = 2;  // _O_RDWR
// The open flags that let a voice file be written: _O_WRONLY, _O_RDWR, _O_APPEND, _O_CREAT,
// _O_TRUNC.
constexpr int32_t kWritingFlags = 0x1 | 0x2 | 0x8 | 0x100 | 0x200;
constexpr int32_t kSeekEnd = 2;
// The indexed vox file, without which the node cannot work.
constexpr uint32_t kIndexedVoxHandle = 1;
constexpr int32_t kAnySize = -1;

void WorkerLog(const std::string& text) {
    ManagerLog(kDebugChannelVoice, kDebugNone, text);
}

// Whether something other than a regular file (a FIFO, a device, a folder) is in the place of
// the file; looked at without opening it.
bool NamesOtherThanRegularFile(const std::string& path) {
    const std::filesystem::path host = platform::MapWindowsPath(path);
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(host, error);
    return !host.empty() && std::filesystem::exists(status) &&
           !std::filesystem::is_regular_file(status);
}

}  // namespace

void CVesmarinManager::WorkFileHandlingParam(const CFileHandlingParam& record) {
    switch (record.kind) {
        case CFileHandlingParam::kOpenVoiceFile:
        case CFileHandlingParam::kOpenRecordFile:
            OpenQueuedFile(record, record.kind == CFileHandlingParam::kOpenVoiceFile);
            break;
        case CFileHandlingParam::kCloseVoiceFile:
        case CFileHandlingParam::kCloseRecordFile:
            CloseQueuedFile(record, record.kind == CFileHandlingParam::kCloseVoiceFile);
            break;
        default:
            WorkerLog("FileHandlingThread Unknown Command " + std::to_string(record.kind));
            break;
    }
}

void CVesmarinManager::OpenQueuedFile(const CFileHandlingParam& record, bool voice) {
    const uint32_t virtualHandle = static_cast<uint32_t>(record.handle);
    const char* openName = voice ? "dx_fileopen" : "rec_fileopen";
    // The central server opens a virtual handle whose file is still open: no close can reach
    // that file any more, so it is closed now and handed over as its close would, its
    // recording queued rather than left open until the node ends.
    VirtualFileTables::OpenFile earlier;
    if (voice ? virtual_files_.TakeVoiceFile(virtualHandle, &earlier)
              : virtual_files_.TakeRecordFile(virtualHandle, &earlier)) {
        WorkerLog(Format("%s vhandle=%u: its file %s is still open, and is closed first", openName,
                         virtualHandle, earlier.name.c_str()));
        CloseQueuedFile(CFileHandlingParam{earlier.handle,
                                           voice ? CFileHandlingParam::kCloseVoiceFile
                                                 : CFileHandlingParam::kCloseRecordFile,
                                           earlier.name, 0, 0, 0, 0, record.channelId},
                        voice);
    }
    const bool writing = !voice || (record.flags & kWritingFlags) != 0;
    std::string path = record.name;
    if (net::HasNul(path)) {
        RefuseFileOpen(openName, virtualHandle, net::VisibleName(path), "holds a NUL");
        return;
    }
    if (!FileMapping(path)) {
        // A name the cache has no place for is not opened as it stands either: it would be
        // taken from the working folder, where the node keeps its own files.
        if (!net::CacheNameOfCentralPath(path)) {
            RefuseFileOpen(openName, virtualHandle, path, "has no place inside the file cache");
            return;
        }
        // A recording the central server has not stored yet is all there is of it: a new one of
        // its name would write over it before it reaches the central server.
        if (const std::optional<std::string> cachePath = NotedCachePath(record.name);
            writing && cachePath && move_queue_.AwaitsStore(*cachePath)) {
            RefuseFileOpen(openName, virtualHandle, *cachePath,
                           "waits to be stored by the central server: a new recording may not "
                           "take its place");
            return;
        }
        FileCache(record.channelId, path, false, record.expectedSize, record.expectedCrc);
    }
    if (ReachesNodeOwnFiles(path)) {
        RefuseFileOpen(openName, virtualHandle, path, "is one of the node's own files");
        return;
    }
    // The vendor library opens the file by its name: a way to it that only the node's account
    // may change stays as checked until then.
    if (const std::optional<std::string> why =
            platform::PathOthersMayChange(platform::MapWindowsPath(path))) {
        RefuseFileOpen(openName, virtualHandle, path, ("is not the node's alone: " + *why).c_str());
        return;
    }
    // The voice library would wait on a FIFO's open, or read a device, without end.
    if (NamesOtherThanRegularFile(path)) {
        RefuseFileOpen(openName, virtualHandle, path, "is not a regular file");
        return;
    }
    // A file that is to be written is on record before the central server hears of its open:
    // a node that ends before its move is queued finds it at the next start.
    std::optional<std::string> noted;
    if (writing) {
        noted = NotedCachePath(record.name);
        if (noted && *noted != path) {
            noted.reset();  // the cache did not give its copy: the open below fails
        }
    }
    if (noted) {
        std::optional<OpenRecordingNote::Stamp> stamp;
        if (const int error = MoveFileQueue::StampOf(*noted, stamp); error != 0) {
            stamp.reset();  // whatever there is counts as written to
        }
        if (!move_queue_.NoteOpen(OpenRecordingNote{*noted, platform::AsciiUpper(record.name),
                                                    record.channelId, stamp},
                                  NowSeconds())) {
            RefuseFileOpen(openName, virtualHandle, path,
                           "cannot be noted in the move queue: a recording nothing on disk names "
                           "could be lost");
            return;
        }
    }
    const auto open = [&] {
        const int32_t handle =
            voice ? hardware_->dx_fileopen(0, path.c_str(), record.flags, record.mode)
                  : hardware_->rec_fileopen(0, path, record.flags, record.mode);
        WorkerLog(Format("%s vhandle=%u flags=%d mode=%d handle=%d", openName, virtualHandle,
                         record.flags, record.mode, handle));
        return handle;
    };
    int32_t handle = open();
    if (handle == -1 && (record.flags & kReadWriteFlag) != 0) {
        WorkerLog("Retry after modify file attributes");
        MakeFileReadWrite(path);
        handle = open();
    }

    int32_t length = -1;
    if (handle == -1) {
        if (noted) {
            move_queue_.DropOpen(*noted);
        }
        // The next open fetches the file again. The table knows central names only.
        file_cache_.Erase(platform::AsciiUpper(record.name));
    } else {
        length = voice ? hardware_->dx_fileseek(handle, 0, kSeekEnd)
                       : hardware_->rec_fileseek(handle, 0, kSeekEnd);
        WorkerLog(Format("%s vhandle=%u handle=%d seek=%d",
                         voice ? "local dx_fileseek" : "rec_fileseek", virtualHandle, handle,
                         length));
        if (length != -1) {
            if (voice) {
                virtual_files_.AddVoiceFile(virtualHandle, handle, record.name);
            } else {
                virtual_files_.AddRecordFile(virtualHandle, handle, record.name);
            }
        } else if (virtualHandle != kIndexedVoxHandle) {
            const int32_t result =
                voice ? hardware_->dx_fileclose(handle, 0) : hardware_->rec_fileclose(handle, 0);
            WorkerLog(Format("%s RC=%d", voice ? "dx_fileclose" : "rec_fileclose", result));
            if (noted) {
                move_queue_.DropOpen(*noted);
            }
        } else {
            // Told to whoever watches the node; the worker goes on with its queue.
            const std::string text =
                "Could not find indexed vox file " + path + "\nPelwix cannot be started!";
            WorkerLog(text);
            platform::ShowMessageBoxDetached(text, "Pelwix", platform::kMbOk);
        }
    }
    if (listener_) {
        messages_.FileOpenResult(*listener_, virtualHandle, length);
    }
}

void CVesmarinManager::RefuseFileOpen(const char* openName, uint32_t virtualHandle,
                                      const std::string& path, const char* reason) {
    WorkerLog(
        Format("%s vhandle=%u refused: %s %s", openName, virtualHandle, path.c_str(), reason));
    if (listener_) {
        messages_.FileOpenResult(*listener_, virtualHandle, -1);
    }
}

void CVesmarinManager::CloseQueuedFile(const CFileHandlingParam& record, bool voice) {
    if (voice) {
        const int32_t result = hardware_->dx_fileclose(record.handle, 0);
        WorkerLog(Format("dx_fileclose RC=%d", result));
        HandOverClosedFile(record.channelId, record.name, true, false);
        return;
    }
    const int32_t result = hardware_->rec_fileclose(record.handle, 0);
    WorkerLog(Format("rec_fileclose iHandle=%d RC=%d", record.handle, result));
    HandOverClosedFile(record.channelId, record.name, false, result == -1);
}

std::optional<std::string> CVesmarinManager::NotedCachePath(const std::string& centralName) {
    std::string mapped = centralName;
    if (FileMapping(mapped)) {
        return std::nullopt;
    }
    return net::CachePathOfCentralPath(platform::AsciiUpper(centralName));
}

void CVesmarinManager::HandOverClosedFile(int32_t channelId, const std::string& name, bool voice,
                                          bool closeFailed) {
    if (closeFailed) {
        // Its last bytes could not be written (the library's log says how many): what reached
        // the disk still goes to the central server, for a cut recording beats none.
        WorkerLog("ERROR: the recording " + name +
                  " is cut: its close could not write all of it; it is queued as it is");
    }
    // The note stays until the move that the file cache queues (in the same write of the
    // queue) or until the hand-over ends without one.
    const std::optional<std::string> noted = NotedCachePath(name);
    const bool wasNoted = noted && move_queue_.BeginClose(*noted);
    // Written: whatever copy there is counts.
    std::string path = name;
    if (!FileCache(channelId, path, true, kAnySize, kAnySize) && (!voice || wasNoted)) {
        QueueRecordingWithoutRecord(channelId, name);
    }
    if (wasNoted) {
        move_queue_.EndClose(*noted, NowSeconds());
    }
}

}  // namespace ruzd::node
