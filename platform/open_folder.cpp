/*
 * Wraps one folder descriptor and does every open, look, listing and removal relative to it with
 * the *at calls. Opens pass O_DIRECTORY and O_NOFOLLOW, so a link or a file in a folder's place
 * makes the open fail. Each name is checked by IsOneName before it reaches the kernel. Each Open*
 * method first closes what the object held, OpenBelow excepted, and moves hand the descriptor
 * over, so exactly one object closes it.
 */
#include "platform/open_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace ruzd::platform {
namespace {

// O_CLOEXEC keeps these descriptors out of any program started by exec.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// One name inside a folder: no separator, and neither "." nor "..", either of which would
// step somewhere the name does not say.
bool IsOneName(std::string_view name) {
    // An embedded NUL would cut the C string short and name another entry.
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

// DT_UNKNOWN falls to kOther here; ForEachEntry then resolves it with fstatat.
OpenFolder::Kind KindOf(unsigned char type) {
    switch (type) {
        case DT_REG:
            return OpenFolder::Kind::kFile;
        case DT_DIR:
            return OpenFolder::Kind::kFolder;
        case DT_LNK:
            return OpenFolder::Kind::kLink;
        default:
            return OpenFolder::Kind::kOther;
    }
}

OpenFolder::Kind KindOfMode(mode_t mode) {
    if (S_ISREG(mode)) {
        return OpenFolder::Kind::kFile;
    }
    if (S_ISDIR(mode)) {
        return OpenFolder::Kind::kFolder;
    }
    if (S_ISLNK(mode)) {
        return OpenFolder::Kind::kLink;
    }
    return OpenFolder::Kind::kOther;
}

}  // namespace

OpenFolder::~OpenFolder() {
    Close();
}

// The source is left at -1, so its destructor closes nothing.
OpenFolder::OpenFolder(OpenFolder&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

OpenFolder& OpenFolder::operator=(OpenFolder&& other) noexcept {
    // Without this check, self-assignment would close the descriptor it is about to keep.
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

void OpenFolder::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

int OpenFolder::Open(const std::filesystem::path& path) {
    Close();
    // A failed open leaves fd_ at -1, so the object is closed afterwards.
    fd_ = ::open(path.empty() ? "." : path.c_str(), kFolderFlags);
    return fd_ >= 0 ? 0 : errno;
}

bool OpenFolder::IsLinkOrFileInPlace(int error) {
    // O_NOFOLLOW meeting a link gives ELOOP, and O_DIRECTORY meeting a non-folder gives ENOTDIR.
    return error == ELOOP || error == ENOTDIR;
}

int OpenFolder::OpenInside(const OpenFolder& parent, std::string_view name) {
    Close();
    // Close ran first, so a rejected name leaves the object closed.
    if (!IsOneName(name)) {
        return EINVAL;
    }
    fd_ = ::openat(parent.fd_, std::string(name).c_str(), kFolderFlags);
    return fd_ >= 0 ? 0 : errno;
}

int OpenFolder::OpenOrMakeInside(const OpenFolder& parent, std::string_view name) {
    Close();
    if (!IsOneName(name)) {
        return EINVAL;
    }
    const std::string text(name);
    // mkdirat makes the name itself and follows no link in its place.
    const bool made = ::mkdirat(parent.fd_, text.c_str(), 0755) == 0;
    // On EEXIST whatever holds the name is opened, and the flags refuse it if it is a link or a
    // file.
    if (!made && errno != EEXIST) {
        return errno;
    }
    fd_ = ::openat(parent.fd_, text.c_str(), kFolderFlags);
    if (fd_ < 0) {
        return errno;
    }
    struct stat status {};
    const mode_t open_bits = S_IWGRP | S_IWOTH;
    // Only a folder this call made is narrowed; one that was there keeps its mode. With umask 002,
    // mkdir gives 0775 and fchmod turns it into 0755.
    if (made && ::fstat(fd_, &status) == 0 && (status.st_mode & open_bits) != 0) {
        ::fchmod(fd_, status.st_mode & 07777 & ~open_bits);
    }
    return 0;
}

int OpenFolder::OpenBelow(const OpenFolder& top, const std::filesystem::path& relative, bool make) {
    OpenFolder at;
    // Starting from a duplicate leaves `top` open and owned by its caller, while `at` is replaced
    // step by step.
    at.fd_ = ::fcntl(top.fd_, F_DUPFD_CLOEXEC, 0);
    if (at.fd_ < 0) {
        return errno;
    }
    for (const std::filesystem::path& part : relative) {
        // A trailing separator yields an empty component, and both it and "." are skipped. A ".."
        // component, or the root of an absolute path, fails with EINVAL in IsOneName.
        if (part.empty() || part == ".") {
            continue;
        }
        OpenFolder next;
        const int error =
            make ? next.OpenOrMakeInside(at, part.string()) : next.OpenInside(at, part.string());
        if (error != 0) {
            return error;
        }
        // The move closes the previous step's descriptor. On an error this object keeps what it
        // held before.
        at = std::move(next);
    }
    *this = std::move(at);
    return 0;
}

int OpenFolder::ForEachEntry(const std::function<bool(const Entry& entry)>& visit) const {
    // The listing reads through a descriptor of its own, which closedir closes.
    const int listing = ::openat(fd_, ".", kFolderFlags);
    if (listing < 0) {
        return errno;
    }
    DIR* folder = ::fdopendir(listing);
    if (folder == nullptr) {
        const int error = errno;
        ::close(listing);
        return error;
    }
    int error = 0;
    for (;;) {
        // readdir returns null both at the end and on an error; only a cleared errno tells the two
        // apart.
        errno = 0;
        const dirent* entry = ::readdir(folder);
        if (entry == nullptr) {
            error = errno;
            break;
        }
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") {
            continue;
        }
        Kind kind = KindOf(entry->d_type);
        if (entry->d_type == DT_UNKNOWN) {
            // Some file systems leave the type to a look at the entry itself.
            struct stat status {};
            // AT_SYMLINK_NOFOLLOW reports a link as kLink, just as DT_LNK would have.
            if (::fstatat(fd_, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
                continue;  // gone meanwhile
            }
            kind = KindOfMode(status.st_mode);
        }
        // A false from `visit` ends the listing with 0.
        if (!visit(Entry{std::string(name), kind})) {
            break;
        }
    }
    ::closedir(folder);
    return error;
}

std::optional<OpenFolder::Identity> OpenFolder::HoldEntry(std::string_view name,
                                                          OwnedFd& held) const {
    if (!IsOneName(name)) {
        return std::nullopt;
    }
    // O_PATH opens no file for reading or writing, and none through a link.
    OwnedFd entry(::openat(fd_, std::string(name).c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    // With O_PATH, O_NOFOLLOW opens a link itself instead of failing, so a link is held and its
    // own identity returned.
    if (entry.get() < 0 || ::fstat(entry.get(), &status) != 0) {
        return std::nullopt;
    }
    // `held` is replaced only on success.
    held.reset(entry.release());
    return Identity{status.st_dev, status.st_ino};
}

std::optional<OpenFolder::Identity> OpenFolder::IdentityOf(std::string_view name,
                                                           int* error) const {
    struct stat status {};
    int failure = 0;
    if (!IsOneName(name)) {
        failure = EINVAL;
    } else if (::fstatat(fd_, std::string(name).c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        failure = errno;
    }
    // `error` is written on every call, 0 on success, so a caller can tell ENOENT from other
    // failures.
    if (error != nullptr) {
        *error = failure;
    }
    if (failure != 0) {
        return std::nullopt;
    }
    return Identity{status.st_dev, status.st_ino};
}

int OpenFolder::RemoveFile(std::string_view name) const {
    if (!IsOneName(name)) {
        return EINVAL;
    }
    // With flags 0, unlinkat refuses a folder and removes a link as itself.
    return ::unlinkat(fd_, std::string(name).c_str(), 0) == 0 ? 0 : errno;
}

int OpenFolder::RemoveEmptyFolder(std::string_view name) const {
    if (!IsOneName(name)) {
        return EINVAL;
    }
    // This fails while the folder still holds any entry.
    return ::unlinkat(fd_, std::string(name).c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
}

int OpenFolder::Flush() const {
    return ::fsync(fd_) == 0 ? 0 : errno;
}

}  // namespace ruzd::platform
