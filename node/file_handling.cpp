// What the file-handling worker does with each queued record: opens a voice or record file
// (fetching it into the file cache first when needed), measures it and registers it under the
// central server's virtual handle, answering with message 9; or closes a file and hands it to
// the file cache as written.

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "foundation/debug_channel.h"
#include "foundation/shown_name.h"
#include "net/cache_path.h"
#include "node/file_access.h"
#include "node/kept_queue_lines.h"
#include "node/manager_log.h"
#include "node/own_files.h"
#include "node/queue_records.h"
#include "node/vesmarin_manager.h"
#include "platform/message_box.h"
#include "platform/own_path.h"
#include "platform/text.h"
#include "platform/win_path.h"
#include "platform/windows_name.h"

namespace ruzd::node {

using foundation::kDebugChannelVoice;
using foundation::kDebugNone;
using foundation::ShownName;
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
bool NamesOtherThanRegularFile(const std::filesystem::path& host) {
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

// An open goes step by step; the first step that refuses answers it with -1, and the steps
// after it are not taken.
void CVesmarinManager::OpenQueuedFile(const CFileHandlingParam& record, bool voice) {
    FileOpenWork open{record,
                      voice,
                      voice ? "dx_fileopen" : "rec_fileopen",
                      !voice || (record.flags & kWritingFlags) != 0,
                      record.name,
                      std::nullopt};
    CloseFileOfReopenedHandle(open);
    std::optional<std::string> refusal = NameRefusal(open);
    if (!refusal) {
        refusal = LocateOpenPath(open);
    }
    if (!refusal) {
        refusal = PathRefusal(open);
    }
    if (!refusal && open.writing) {
        refusal = NoteWrittenFile(open);
    }
    if (refusal) {
        RefuseFileOpen(open.openName, static_cast<uint32_t>(record.handle), open.path,
                       refusal->c_str());
        return;
    }
    const int32_t length = RegisterOpenedFile(open, OpenWithLibrary(open));
    if (listener_) {
        messages_.FileOpenResult(*listener_, static_cast<uint32_t>(record.handle), length);
    }
}

// The central server opens a virtual handle whose file is still open: no close can reach that
// file any more, so it is closed now and handed over as its close would, its recording queued
// rather than left open until the node ends.
void CVesmarinManager::CloseFileOfReopenedHandle(const FileOpenWork& open) {
    const uint32_t virtualHandle = static_cast<uint32_t>(open.record.handle);
    VirtualFileTables::OpenFile earlier;
    if (!(open.voice ? virtual_files_.TakeVoiceFile(virtualHandle, &earlier)
                     : virtual_files_.TakeRecordFile(virtualHandle, &earlier))) {
        return;
    }
    WorkerLog(Format("%s vhandle=%u: its file %s is still open, and is closed first", open.openName,
                     virtualHandle, ShownName(earlier.name).c_str()));
    CloseQueuedFile(
        CFileHandlingParam{
            earlier.handle,
            open.voice ? CFileHandlingParam::kCloseVoiceFile : CFileHandlingParam::kCloseRecordFile,
            earlier.name, 0, 0, 0, 0, open.record.channelId, earlier.writes},
        open.voice);
}

// What the name itself rules out, before anything is looked at or fetched for it.
std::optional<std::string> CVesmarinManager::NameRefusal(FileOpenWork& open) {
    const std::string& name = open.record.name;
    // As Windows refuses it: a name no Windows file has could not be stored by the central
    // server, nor found whole in a damaged part of the kept queue.
    if (std::optional<std::string> refusal = platform::WindowsNameRefusal(name)) {
        return refusal;
    }
    std::string mapped = name;
    if (FileMapping(mapped)) {
        return std::nullopt;
    }
    // A name the cache has no place for is not opened as it stands either: it would be taken
    // from the working folder, where the node keeps its own files.
    const std::optional<std::string> cachePath = NotedCachePath(name);
    if (!cachePath) {
        return "has no place inside the file cache";
    }
    if (!open.writing) {
        return std::nullopt;
    }
    // A recording being written, one the central server has not stored yet, or one it refused
    // that is not set aside yet, is all there is of it: a new one of its name would write over
    // it. Asked again, and kept, as the open is noted.
    open.path = *cachePath;
    if (std::optional<std::string> held = move_queue_.WriteRefusal(*cachePath)) {
        return held;
    }
    if (!KeptQueueLines::ReadsBackAsWritten(
            OpenRecordingNote{*cachePath, platform::AsciiUpper(name), open.record.channelId, {}})) {
        return "cannot be kept in the move queue as it is written: its recording could be lost";
    }
    return std::nullopt;
}

// The path the vendor library opens: the file map's, or the file cache's copy (fetched first
// when needed).
std::optional<std::string> CVesmarinManager::LocateOpenPath(FileOpenWork& open) {
    open.path = open.record.name;
    if (!FileMapping(open.path)) {
        FileCache(open.record.channelId, open.path, false, open.record.expectedSize,
                  open.record.expectedCrc, &open.host);
    }
    // Mapped once, here or by the cache: the steps after this one look at the file by its host
    // path. Only the vendor library maps the name again, for its own open.
    if (open.host.empty()) {
        open.host = platform::MapWindowsPath(open.path);
    }
    return std::nullopt;
}

// What the path rules out: the node's own files, a way others may change, and anything but a
// regular file.
std::optional<std::string> CVesmarinManager::PathRefusal(const FileOpenWork& open) {
    if (ReachesNodeOwnFiles(open.host)) {
        return "is one of the node's own files";
    }
    // The vendor library opens the file by its name: a way to it that only the node's account
    // may change stays as checked until then.
    if (const std::optional<std::string> why = platform::PathOthersMayChange(open.host)) {
        return "is not the node's alone: " + *why;
    }
    // The voice library would wait on a FIFO's open, or read a device, without end.
    if (NamesOtherThanRegularFile(open.host)) {
        return "is not a regular file";
    }
    return std::nullopt;
}

// A file of the cache that is to be written is on record before the central server hears of
// its open: a node that ends before its move is queued finds it at the next start.
std::optional<std::string> CVesmarinManager::NoteWrittenFile(FileOpenWork& open) {
    const std::optional<std::string> cachePath = NotedCachePath(open.record.name);
    if (!cachePath || *cachePath != open.path) {
        return std::nullopt;  // mapped elsewhere, or the cache gave no copy: the open fails
    }
    std::optional<OpenRecordingNote::Stamp> stamp;
    if (const int error = MoveFileQueue::StampAt(open.host, stamp); error != 0) {
        stamp.reset();  // whatever there is counts as written to
    }
    std::optional<std::string> refusal =
        move_queue_.NoteOpen(OpenRecordingNote{*cachePath, platform::AsciiUpper(open.record.name),
                                               open.record.channelId, stamp},
                             NowSeconds());
    if (!refusal) {
        open.noted = cachePath;
    }
    return refusal;
}

// The vendor library's open, once more after the file is made writable when an open to read and
// write failed: the file handle, or -1.
int32_t CVesmarinManager::OpenWithLibrary(const FileOpenWork& open) {
    const CFileHandlingParam& record = open.record;
    const auto call = [&] {
        const int32_t handle =
            open.voice ? hardware_->dx_fileopen(0, open.path.c_str(), record.flags, record.mode)
                       : hardware_->rec_fileopen(0, open.path, record.flags, record.mode);
        WorkerLog(Format("%s vhandle=%u flags=%d mode=%d handle=%d", open.openName,
                         static_cast<uint32_t>(record.handle), record.flags, record.mode, handle));
        return handle;
    };
    int32_t handle = call();
    if (handle == -1 && (record.flags & kReadWriteFlag) != 0) {
        WorkerLog("Retry after modify file attributes");
        MakeFileReadWrite(open.path);
        handle = call();
    }
    return handle;
}

// The file opened under `handle` is measured and registered under its virtual handle: its
// length, the open's answer. A failed open (or one whose file cannot be measured) leaves no note.
int32_t CVesmarinManager::RegisterOpenedFile(const FileOpenWork& open, int32_t handle) {
    const uint32_t virtualHandle = static_cast<uint32_t>(open.record.handle);
    if (handle == -1) {
        if (open.noted) {
            move_queue_.EndNote(*open.noted);
        }
        // The next open fetches the file again. The table knows central names only.
        file_cache_.Erase(platform::AsciiUpper(open.record.name));
        return -1;
    }
    const int32_t length = open.voice ? hardware_->dx_fileseek(handle, 0, kSeekEnd)
                                      : hardware_->rec_fileseek(handle, 0, kSeekEnd);
    WorkerLog(Format("%s vhandle=%u handle=%d seek=%d",
                     open.voice ? "local dx_fileseek" : "rec_fileseek", virtualHandle, handle,
                     length));
    if (length != -1) {
        // Only the open that noted the file writes its recording: its close ends the note.
        if (open.voice) {
            virtual_files_.AddVoiceFile(virtualHandle, handle, open.record.name,
                                        open.noted.has_value());
        } else {
            virtual_files_.AddRecordFile(virtualHandle, handle, open.record.name,
                                         open.noted.has_value());
        }
    } else if (virtualHandle != kIndexedVoxHandle) {
        const int32_t result =
            open.voice ? hardware_->dx_fileclose(handle, 0) : hardware_->rec_fileclose(handle, 0);
        WorkerLog(Format("%s RC=%d", open.voice ? "dx_fileclose" : "rec_fileclose", result));
        if (open.noted) {
            move_queue_.EndNote(*open.noted);
        }
    } else {
        // Told to whoever watches the node; the worker goes on with its queue.
        const std::string text =
            "Could not find indexed vox file " + open.path + "\nPelwix cannot be started!";
        WorkerLog(text);
        platform::ShowMessageBoxDetached(text, "Pelwix", platform::kMbOk);
    }
    return length;
}

void CVesmarinManager::RefuseFileOpen(const char* openName, uint32_t virtualHandle,
                                      const std::string& path, const char* reason) {
    WorkerLog(Format("%s vhandle=%u refused: %s %s", openName, virtualHandle,
                     ShownName(path).c_str(), reason));
    if (listener_) {
        messages_.FileOpenResult(*listener_, virtualHandle, -1);
    }
}

void CVesmarinManager::CloseQueuedFile(const CFileHandlingParam& record, bool voice) {
    if (voice) {
        const int32_t result = hardware_->dx_fileclose(record.handle, 0);
        WorkerLog(Format("dx_fileclose RC=%d", result));
        HandOverClosedFile(record.channelId, record.name, true, false, record.wrote);
        return;
    }
    const int32_t result = hardware_->rec_fileclose(record.handle, 0);
    WorkerLog(Format("rec_fileclose iHandle=%d RC=%d", record.handle, result));
    HandOverClosedFile(record.channelId, record.name, false, result == -1, record.wrote);
}

std::optional<std::string> CVesmarinManager::NotedCachePath(const std::string& centralName) {
    std::string mapped = centralName;
    if (FileMapping(mapped)) {
        return std::nullopt;
    }
    return net::CachePathOfCentralPath(platform::AsciiUpper(centralName));
}

void CVesmarinManager::HandOverClosedFile(int32_t channelId, const std::string& name, bool voice,
                                          bool closeFailed, bool wrote) {
    const std::optional<std::string> noted = NotedCachePath(name);
    if (!wrote && noted && move_queue_.Holds(*noted)) {
        // Open to read: the file is a recording that another open writes, or that waits to be
        // stored or set aside, and only its own close, move or FILREM changes its course.
        WorkerLog("The file " + ShownName(name) +
                  " was open to read: it is a recording of its own, left to its course");
        return;
    }
    if (closeFailed) {
        // Its last bytes could not be written (the library's log says how many): what reached
        // the disk still goes to the central server, for a cut recording beats none.
        WorkerLog("ERROR: the recording " + ShownName(name) +
                  " is cut: its close could not write all of it; it is queued as it is");
    }
    // The note stays until the move that the file cache queues (whose line ends it), or until
    // the hand-over ends without one.
    const bool wasNoted = wrote && noted && move_queue_.NoteOf(*noted);
    // Written: whatever copy there is counts.
    std::string path = name;
    if (!FileCache(channelId, path, true, kAnySize, kAnySize) && (!voice || wasNoted)) {
        QueueRecordingWithoutRecord(channelId, name);
    }
    if (wasNoted) {
        move_queue_.EndNote(*noted);
    }
}

}  // namespace ruzd::node
