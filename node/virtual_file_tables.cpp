/*
 * Keeps two separate tables of open files, one for voice files and one for record files, and each
 * table maps a virtual handle to a file handle and a file handle to its name and write flag. The
 * public voice and record methods pass their own table to shared helpers, and every helper reads
 * or changes the tables while holding lock_. Callers register a file with Add, look it up by
 * virtual handle or by file handle, and remove it with Take, TakeAll or ForgetAll.
 */
#include "node/virtual_file_tables.h"

#include <utility>

#include "platform/text.h"

namespace ruzd::node {

void VirtualFileTables::Add(Files& files, uint32_t virtualHandle, int32_t fileHandle,
                            const std::string& name, bool writes) {
    std::lock_guard hold(lock_);
    // Re-adding an existing virtual handle or file handle overwrites its entry rather than
    // failing.
    files.byVirtualHandle[virtualHandle] = fileHandle;
    files.byHandle[fileHandle] = OpenFile{fileHandle, name, writes};
}

bool VirtualFileTables::GetHandle(const Files& files, uint32_t virtualHandle,
                                  int32_t* fileHandle) const {
    std::lock_guard hold(lock_);
    const auto it = files.byVirtualHandle.find(virtualHandle);
    if (it == files.byVirtualHandle.end()) {
        return false;
    }
    *fileHandle = it->second;
    return true;
}

// Looks up by file handle, not by virtual handle, so callers usually resolve a virtual handle
// through GetHandle first.
bool VirtualFileTables::GetName(const Files& files, int32_t fileHandle, std::string* name) const {
    std::lock_guard hold(lock_);
    const auto it = files.byHandle.find(fileHandle);
    if (it == files.byHandle.end()) {
        return false;
    }
    *name = it->second.name;
    return true;
}

bool VirtualFileTables::Take(Files& files, uint32_t virtualHandle, OpenFile* file) {
    std::lock_guard hold(lock_);
    const auto it = files.byVirtualHandle.find(virtualHandle);
    if (it == files.byVirtualHandle.end()) {
        return false;
    }
    OpenFile taken;
    taken.handle = it->second;
    // The virtual handle is removed even if no byHandle entry exists; in that case the result
    // carries only the handle, with a default name and write flag.
    files.byVirtualHandle.erase(it);
    if (const auto opened = files.byHandle.find(taken.handle); opened != files.byHandle.end()) {
        taken = std::move(opened->second);
        files.byHandle.erase(opened);
    }
    // A null file still removes the entry and returns true, so this also serves as a plain close.
    if (file != nullptr) {
        *file = std::move(taken);
    }
    return true;
}

std::vector<std::pair<uint32_t, VirtualFileTables::OpenFile>> VirtualFileTables::TakeAll(
    Files& files) {
    std::lock_guard hold(lock_);
    std::vector<std::pair<uint32_t, OpenFile>> taken;
    // Drains the table by repeatedly taking its first entry until none is left, pairing each
    // virtual handle with the file it referred to.
    while (!files.byVirtualHandle.empty()) {
        const uint32_t virtualHandle = files.byVirtualHandle.begin()->first;
        OpenFile file;
        Take(files, virtualHandle, &file);
        taken.emplace_back(virtualHandle, std::move(file));
    }
    return taken;
}

void VirtualFileTables::AddVoiceFile(uint32_t virtualHandle, int32_t fileHandle,
                                     const std::string& name, bool writes) {
    Add(voice_, virtualHandle, fileHandle, name, writes);
}
void VirtualFileTables::AddRecordFile(uint32_t virtualHandle, int32_t fileHandle,
                                      const std::string& name, bool writes) {
    Add(record_, virtualHandle, fileHandle, name, writes);
}
bool VirtualFileTables::GetVoiceFileHandle(uint32_t virtualHandle, int32_t* fileHandle) const {
    return GetHandle(voice_, virtualHandle, fileHandle);
}
bool VirtualFileTables::GetRecordFileHandle(uint32_t virtualHandle, int32_t* fileHandle) const {
    return GetHandle(record_, virtualHandle, fileHandle);
}
bool VirtualFileTables::GetVoiceFileName(int32_t fileHandle, std::string* name) const {
    return GetName(voice_, fileHandle, name);
}
bool VirtualFileTables::GetRecordFileName(int32_t fileHandle, std::string* name) const {
    return GetName(record_, fileHandle, name);
}
bool VirtualFileTables::TakeVoiceFile(uint32_t virtualHandle, OpenFile* file) {
    return Take(voice_, virtualHandle, file);
}
bool VirtualFileTables::TakeRecordFile(uint32_t virtualHandle, OpenFile* file) {
    return Take(record_, virtualHandle, file);
}

std::vector<std::pair<uint32_t, VirtualFileTables::OpenFile>>
VirtualFileTables::TakeAllVoiceFiles() {
    return TakeAll(voice_);
}
std::vector<std::pair<uint32_t, VirtualFileTables::OpenFile>>
VirtualFileTables::TakeAllRecordFiles() {
    return TakeAll(record_);
}

std::set<std::string> VirtualFileTables::OpenFileNamesUpper() const {
    std::lock_guard hold(lock_);
    std::set<std::string> names;
    // Both tables feed one set, so a name open in both appears once.
    for (const Files* files : {&voice_, &record_}) {
        for (const auto& [handle, file] : files->byHandle) {
            // Names are uppercased before insertion, so "a.wav" and "A.WAV" collapse into the
            // single entry "A.WAV".
            names.insert(platform::AsciiUpper(file.name));
        }
    }
    return names;
}

void VirtualFileTables::ForgetAll() {
    std::lock_guard hold(lock_);
    // Unlike TakeAll, this discards the entries without handing them back to the caller.
    voice_ = Files{};
    record_ = Files{};
}

}  // namespace ruzd::node
