#include "platform/file_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>
#include <utility>

#include "platform/own_path.h"
#include "platform/owned_fd.h"
#include "platform/win_error.h"
#include "platform/write_whole.h"

namespace ruzd::platform {
namespace {

// A scratch file's name is the replaced file's, a dot and what mkostemp puts in the place of
// kScratchTemplate: as many of kScratchLetters.
constexpr std::string_view kScratchTemplate = "XXXXXX";
constexpr std::string_view kScratchLetters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// Whether `name` is one Begin gives the scratch files of a replacement of a file named
// `fileName`.
bool IsScratchNameOf(std::string_view name, std::string_view fileName) {
    if (fileName.empty() || name.size() != fileName.size() + 1 + kScratchTemplate.size() ||
        name.substr(0, fileName.size()) != fileName || name[fileName.size()] != '.') {
        return false;
    }
    return name.substr(fileName.size() + 1).find_first_not_of(kScratchLetters) ==
           std::string_view::npos;
}

// A large file's bytes go to the disk while the rest is still written, so that the flush of
// its commit does not wait for all of them, and the dirty pages it leaves stay few.
constexpr size_t kWriteBehindBytes = 8 << 20;

int OpenFolderToFlush(const std::filesystem::path& folder) {
    return open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// The rename itself is made durable by flushing the folder that holds the name: 0, or the errno
// of the failure.
int SyncFolder(const std::filesystem::path& folder) {
    const OwnedFd fd(OpenFolderToFlush(folder));
    if (fd.get() < 0) {
        return errno;
    }
    return fsync(fd.get()) == 0 ? 0 : errno;
}

// Renames the entry `from` of the folder `fromFd` to `to` in `toFd`, never over an entry that
// is there (EEXIST): 0, or the errno.
int RenameWithoutReplacing(int fromFd, const char* from, int toFd, const char* to) {
    if (renameat2(fromFd, from, toFd, to, RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL) {
        return errno;
    }
    // A file system that cannot refuse to replace: the name is looked at first, which is as
    // safe within the one program that makes these names.
    struct stat there {};
    if (fstatat(toFd, to, &there, AT_SYMLINK_NOFOLLOW) == 0) {
        return EEXIST;
    }
    return renameat(fromFd, from, toFd, to) == 0 ? 0 : errno;
}

// A rename between two folders changes both: the new name is flushed with the one, the old
// name's end with the other, which a power cut could otherwise bring back beside the new one
// (or, for a file the node then writes anew, in place of what it moved away).
DurableRename FlushBothFolders(int fromFd, int toFd) {
    using Outcome = DurableRename::Outcome;
    struct stat fromStatus {};
    struct stat toStatus {};
    const bool same = fstat(fromFd, &fromStatus) == 0 && fstat(toFd, &toStatus) == 0 &&
                      fromStatus.st_dev == toStatus.st_dev && fromStatus.st_ino == toStatus.st_ino;
    int error = fsync(toFd) == 0 ? 0 : errno;
    if (!same && fsync(fromFd) != 0 && error == 0) {
        error = errno;
    }
    if (error != 0) {
        return {Outcome::kNotYetDurable, WinErrorFromErrno(error)};
    }
    return {Outcome::kDurable, 0};
}

}  // namespace

FileReplacement::~FileReplacement() {
    Drop();
}

uint32_t FileReplacement::Begin(const std::filesystem::path& path,
                                const std::filesystem::path& scratchFolder) {
    Drop();
    CreateFoldersClosedToOthers(scratchFolder);
    std::string scratch =
        (scratchFolder / (path.filename().string() + "." + std::string(kScratchTemplate))).string();
    const int fd = mkostemp(scratch.data(), O_CLOEXEC);
    if (fd < 0) {
        return WinErrorFromErrno(errno);
    }
    path_ = path;
    scratch_ = std::move(scratch);
    fd_ = fd;
    unflushed_ = 0;
    return 0;
}

uint32_t FileReplacement::Write(const void* data, size_t size) {
    if (fd_ < 0) {
        return WinErrorFromErrno(EBADF);
    }
    if (!WriteWhole(fd_, data, size)) {
        const int error = errno;
        Drop();
        return WinErrorFromErrno(error);
    }
    unflushed_ += size;
    if (unflushed_ >= kWriteBehindBytes) {
        // Only a start: the commit's flush still waits for every byte.
        sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
        unflushed_ = 0;
    }
    return 0;
}

uint32_t FileReplacement::Commit() {
    if (fd_ < 0) {
        return WinErrorFromErrno(EBADF);
    }
    // lstat: a link in the file's place is replaced, never followed, and lends its target's
    // rights to nothing.
    struct stat old {};
    const mode_t mode =
        (lstat(path_.c_str(), &old) == 0 && S_ISREG(old.st_mode) ? (old.st_mode & 07777) : 0644) &
        ~denied_rights_;
    int error = fchmod(fd_, mode) == 0 && fsync(fd_) == 0 ? 0 : errno;
    // A file system may report a write it could not make only at the close (NFS, quotas).
    if (close(fd_) != 0 && error == 0) {
        error = errno;
    }
    fd_ = -1;
    if (error == 0 && rename(scratch_.c_str(), path_.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        unlink(scratch_.c_str());
        return WinErrorFromErrno(error);
    }
    // The new content is in place now whatever follows; a failed flush of its name only means
    // that a power cut could still bring the old one back.
    if (const int folder_error = SyncFolder(path_.parent_path()); folder_error != 0) {
        return WinErrorFromErrno(folder_error);
    }
    return 0;
}

DurableRename RenameFileDurably(const std::filesystem::path& from,
                                const std::filesystem::path& to) {
    using Outcome = DurableRename::Outcome;
    if (const int error = RenameWithoutReplacing(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str());
        error != 0) {
        return {Outcome::kNotRenamed, WinErrorFromErrno(error)};
    }
    // The new name is the file's now, whatever the flushes say.
    const OwnedFd fromFolder(OpenFolderToFlush(from.parent_path()));
    if (fromFolder.get() < 0) {
        return {Outcome::kNotYetDurable, WinErrorFromErrno(errno)};
    }
    const OwnedFd toFolder(OpenFolderToFlush(to.parent_path()));
    if (toFolder.get() < 0) {
        return {Outcome::kNotYetDurable, WinErrorFromErrno(errno)};
    }
    return FlushBothFolders(fromFolder.get(), toFolder.get());
}

DurableRename RenameFileDurably(const OpenFolder& fromFolder, const std::string& fromName,
                                const OpenFolder& toFolder, const std::string& toName) {
    using Outcome = DurableRename::Outcome;
    if (const int error = RenameWithoutReplacing(fromFolder.fd(), fromName.c_str(), toFolder.fd(),
                                                 toName.c_str());
        error != 0) {
        return {Outcome::kNotRenamed, WinErrorFromErrno(error)};
    }
    return FlushBothFolders(fromFolder.fd(), toFolder.fd());
}

uint32_t RemoveLeftScratchFiles(const std::filesystem::path& path,
                                const std::filesystem::path& scratchFolder,
                                std::vector<LeftScratchFile>& found) {
    OpenFolder folder;
    if (const int error = folder.Open(scratchFolder); error != 0) {
        return error == ENOENT ? 0 : WinErrorFromErrno(error);
    }
    const std::string fileName = path.filename().string();
    std::vector<std::string> names;
    const int listing = folder.ForEachEntry([&](const OpenFolder::Entry& entry) {
        if (entry.kind == OpenFolder::Kind::kFile && IsScratchNameOf(entry.name, fileName)) {
            names.push_back(entry.name);
        }
        return true;
    });
    for (std::string& name : names) {
        // Removed by its name in the folder: had another file come in its place, a link would go
        // itself, never what it leads to.
        const int error = folder.RemoveFile(name);
        found.push_back({std::move(name), error == 0 ? 0 : WinErrorFromErrno(error)});
    }
    return listing == 0 ? 0 : WinErrorFromErrno(listing);
}

uint32_t FlushFolder(const std::filesystem::path& folder) {
    const int error = SyncFolder(folder);
    return error == 0 ? 0 : WinErrorFromErrno(error);
}

uint32_t FlushFileDurably(const std::filesystem::path& path) {
    // Read-only is enough for fsync(2), and takes nothing from a file another account has
    // made read-only; a link in its place is not followed.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return WinErrorFromErrno(errno);
    }
    int error = fsync(fd) == 0 ? 0 : errno;
    close(fd);
    if (error == 0) {
        error = SyncFolder(path.parent_path());
    }
    return error == 0 ? 0 : WinErrorFromErrno(error);
}

void FileReplacement::Drop() {
    if (fd_ < 0) {
        return;
    }
    close(fd_);
    fd_ = -1;
    unlink(scratch_.c_str());
}

}  // namespace ruzd::platform
