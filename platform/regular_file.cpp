/*
 * Opens, reads, writes and checks the program's own files by name or descriptor, and refuses any
 * path that does not name a regular file. OpenRegularFile is the single gate for opening by name:
 * ReadRegularFile, WriteRegularFile and OpenRegularFileToRead all go through it and turn its -1
 * into an errno value. ReadToEnd, RegularFileSize and ReadRegularFileAt then work on a descriptor
 * it returned. Every call reports failure as an errno value, where 0 means success.
 */
#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/owned_fd.h"
#include "platform/write_whole.h"

namespace ruzd::platform {

// The header spells these errno values as numbers, and these checks fail the build wherever the
// platform's own values differ.
static_assert(kNotARegularFileError == ENXIO);
static_assert(kNoSuchFileError == ENOENT);
static_assert(kIsAFolderError == EISDIR);
static_assert(kSymbolicLinkError == ELOOP);

int OpenRegularFile(const std::filesystem::path& path, int flags, mode_t mode) {
    // Any write access, or O_CREAT or O_TRUNC, counts as a change: O_RDONLY|O_CREAT is one, and so
    // is O_WRONLY|O_APPEND through the access mode. Only a plain read may follow a link in the
    // file's place.
    const bool changes = (flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC)) != 0;
    // O_NONBLOCK makes the open itself return at once on a FIFO; it is taken off again for a
    // regular file, where it changes nothing anyway.
    OwnedFd fd(::open(path.c_str(),
                      flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (changes ? O_NOFOLLOW : 0),
                      mode));
    // `fd` owns the descriptor, so each early return below closes it.
    if (fd.get() < 0) {
        return -1;
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) {
        return -1;
    }
    if (!S_ISREG(status.st_mode)) {
        // A FIFO or a socket gives kNotARegularFileError, and a folder opened to read gives
        // EISDIR.
        errno = S_ISDIR(status.st_mode) ? EISDIR : kNotARegularFileError;
        return -1;
    }
    // A caller that asked for O_NONBLOCK keeps it, because only the flag added above is taken off.
    if ((flags & O_NONBLOCK) == 0) {
        const int status_flags = ::fcntl(fd.get(), F_GETFL);
        if (status_flags < 0 || ::fcntl(fd.get(), F_SETFL, status_flags & ~O_NONBLOCK) != 0) {
            return -1;
        }
    }
    return fd.release();
}

std::string OpenErrorText(int error) {
    if (error == kNotARegularFileError) {
        return "not a regular file";
    }
    if (error == EISDIR) {
        return "a folder, not a regular file";
    }
    if (error == kSymbolicLinkError) {
        return "a symbolic link, not a regular file";
    }
    return std::strerror(error);
}

int ReadRegularFile(const std::filesystem::path& path, std::string& content) {
    content.clear();
    const OwnedFd fd(OpenRegularFile(path, O_RDONLY));
    if (fd.get() < 0) {
        // Falls back to EIO so that a failure never comes back as 0 when errno was left unset.
        return errno != 0 ? errno : EIO;
    }
    return ReadToEnd(fd.get(), content);
}

int ReadToEnd(int fd, std::string& content) {
    content.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int error = errno;
            // Bytes read before the failure are dropped, so a caller never takes part of a file
            // for all of it.
            content.clear();
            return error;
        }
        if (got == 0) {
            return 0;
        }
        content.append(buffer, static_cast<size_t>(got));
    }
}

int WriteRegularFile(const std::filesystem::path& path, std::string_view content, mode_t mode) {
    const int fd = OpenRegularFile(path, O_WRONLY | O_CREAT | O_TRUNC, mode);
    if (fd < 0) {
        return errno != 0 ? errno : EIO;
    }
    int error = WriteWhole(fd, content.data(), content.size()) ? 0 : (errno != 0 ? errno : EIO);
    // A close failure counts only when the write succeeded, so the first error is the one
    // returned.
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    return error;
}

int CheckRegularFile(const std::filesystem::path& path) {
    struct stat status {};
    // stat follows symbolic links, unlike an open that changes the file.
    if (::stat(path.c_str(), &status) != 0) {
        return errno;
    }
    if (!S_ISREG(status.st_mode)) {
        return S_ISDIR(status.st_mode) ? EISDIR : kNotARegularFileError;
    }
    return 0;
}

int OpenRegularFileToRead(const std::filesystem::path& path, int& error) {
    const int fd = OpenRegularFile(path, O_RDONLY);
    error = fd < 0 ? (errno != 0 ? errno : EIO) : 0;
    return fd;
}

int RegularFileSize(int fd, uint64_t& size) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        return errno;
    }
    size = static_cast<uint64_t>(status.st_size);
    return 0;
}

int ReadRegularFileAt(int fd, uint64_t offset, void* buffer, size_t size, size_t& read) {
    read = 0;
    char* bytes = static_cast<char*>(buffer);
    // Reading 100 bytes at offset 950 of a 1000-byte file stops at the end with `read` set to 50
    // and returns 0.
    while (read < size) {
        const ssize_t got =
            ::pread(fd, bytes + read, size - read, static_cast<off_t>(offset + read));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (got == 0) {
            break;
        }
        read += static_cast<size_t>(got);
    }
    return 0;
}

}  // namespace ruzd::platform
