#pragma once

// A file's new content written beside it a piece at a time and put in its place as one step:
// the pieces go into a scratch file, which Commit flushes to the disk and renames onto the file,
// so that a reader, or the program after a crash or a power cut, finds either the old content
// or the whole new one, never a part of either. A replacement that fails, or is dropped before
// its Commit, leaves the file as it was and takes its scratch file away.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/open_folder.h"

namespace ruzd::platform {

class FileReplacement {
public:
    FileReplacement() = default;
    // Drops a replacement that was not committed.
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Starts replacing `path` with a new scratch file in `scratchFolder` (made when missing; it
    // must lie on the file system of `path`). 0, or the Win32 code of the failure.
    uint32_t Begin(const std::filesystem::path& path, const std::filesystem::path& scratchFolder);
    // Appends to the new content. 0, or the Win32 code of the failure (then dropped).
    uint32_t Write(const void* data, size_t size);
    // Flushes the new content, gives it the permissions of the file it replaces (less the
    // denied ones; 0644 for a new file), renames it
    // onto that file and flushes the folder that holds the name. 0, or the Win32 code of the
    // failure: one before the rename drops the replacement; a failed flush of the folder comes
    // after it, the new content being in place but not sure to outlive a power cut.
    uint32_t Commit();
    // Takes the scratch file away; the file stays as it was.
    void Drop();

    bool IsBegun() const { return fd_ >= 0; }
    // Rights (S_IWGRP | S_IWOTH, say) the new content never gets, whatever the file it replaces
    // had: a file others could write would otherwise stay theirs to change.
    void DenyRights(mode_t rights) { denied_rights_ = rights; }

private:
    std::filesystem::path path_;
    std::string scratch_;
    int fd_ = -1;
    mode_t denied_rights_ = 0;
    // Bytes written since the disk was last asked to start writing them.
    size_t unflushed_ = 0;
};

// A scratch file that a replacement begun before (by a program killed before its Commit or Drop)
// left in its scratch folder, and how its removal went: 0, or the Win32 code of the failure.
struct LeftScratchFile {
    std::string name;
    uint32_t error = 0;
};

// Removes from `scratchFolder` the scratch files that replacements of `path` left: regular files
// of a scratch name alone, looked at and removed inside the folder as it was opened (a link in
// its place is not followed, and a link of a scratch name is left, as is what it leads to).
// Each one found is in `found`. 0, or the Win32 code of a failure to open or list the folder.
// Only for a file no replacement is under way for.
uint32_t RemoveLeftScratchFiles(const std::filesystem::path& path,
                                const std::filesystem::path& scratchFolder,
                                std::vector<LeftScratchFile>& found);

// How a durable rename ended. The rename and the flush of its folder are two steps: a rename
// whose flush failed has happened (the new name is the one to use from now on) but a power cut
// could still bring the old name back, until a later FlushFolder of the folder succeeds.
struct DurableRename {
    enum class Outcome {
        kDurable,        // renamed, and the new name is on the disk
        kNotYetDurable,  // renamed, but the folder could not be flushed (`error` says why)
        kNotRenamed,     // nothing changed (`error` says why)
    };
    Outcome outcome = Outcome::kNotRenamed;
    uint32_t error = 0;  // 0, or the Win32 code of the failure

    bool Renamed() const { return outcome != Outcome::kNotRenamed; }
};

// Renames `from` to `to`, never over a file that is there (kNotRenamed with kErrorFileExists),
// and flushes the folders that hold the names (the one, or both when they differ), so that
// the new name, and the old one's end, outlive a power cut.
DurableRename RenameFileDurably(const std::filesystem::path& from, const std::filesystem::path& to);

// The same for the entry `fromName` of the folder `fromFolder`, to `toName` in `toFolder`,
// neither name followed if it is a link (see open_folder.h).
DurableRename RenameFileDurably(const OpenFolder& fromFolder, const std::string& fromName,
                                const OpenFolder& toFolder, const std::string& toName);

// Flushes the names of `folder` (its renames and new files) to the disk: 0, or the Win32 code
// of the failure.
uint32_t FlushFolder(const std::filesystem::path& folder);

// Flushes the bytes of the file at `path` and the folder that holds its name to the disk, so
// that both outlive a power cut: 0, or the Win32 code of the failure.
uint32_t FlushFileDurably(const std::filesystem::path& path);

}  // namespace ruzd::platform
