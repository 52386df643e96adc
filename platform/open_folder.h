#pragma once

// A folder held by its descriptor, and reached from another one without following a symbolic
// link: each step opens one name relative to the folder above it with O_NOFOLLOW and
// O_DIRECTORY, and each entry is looked at, removed or renamed relative to the folder that holds
// it. A folder another account may write, whose subfolder it swaps for a link while the
// program is inside, leads no step outside: the descriptor still holds the folder that was
// opened, wherever it has been moved, and a link is never opened. (Only the folder a walk starts
// from is opened by its path: the caller trusts the way to it, see own_path.h.)

#include <sys/types.h>

#include <compare>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/owned_fd.h"

namespace ruzd::platform {

class OpenFolder {
public:
    enum class Kind { kFile, kFolder, kLink, kOther };
    struct Entry {
        std::string name;
        Kind kind;
    };
    // What an entry's name holds: the same identity later is the same file, not one put in its
    // place meanwhile.
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        auto operator<=>(const Identity&) const = default;
    };

    OpenFolder() = default;
    ~OpenFolder();
    OpenFolder(OpenFolder&& other) noexcept;
    OpenFolder& operator=(OpenFolder&& other) noexcept;
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;

    // The folder at `path` (the working folder for an empty one), which must be a real folder:
    // a link in its place is not followed. 0, or the errno (ELOOP or ENOTDIR for a link or a
    // file in its place).
    int Open(const std::filesystem::path& path);
    // The real folder `name` inside `parent`, as Open takes it.
    int OpenInside(const OpenFolder& parent, std::string_view name);
    // The same, made first when it is missing, with no write right for group or others
    // whatever the umask.
    int OpenOrMakeInside(const OpenFolder& parent, std::string_view name);
    // The folder reached from `top` through each of `relative`'s components in turn (made when
    // `make`). 0, or the errno of the first step that failed.
    int OpenBelow(const OpenFolder& top, const std::filesystem::path& relative, bool make);

    // Whether an error of the opens above says that a link or a file is in the folder's place.
    static bool IsLinkOrFileInPlace(int error);

    bool IsOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    // Calls `visit` for each of the folder's entries but "." and ".." as the listing comes, each
    // with its kind as the folder lists it (a link is a link, whatever it leads to); `visit` may
    // remove the entry it is handed, and ends the listing by returning false. 0, or the errno.
    int ForEachEntry(const std::function<bool(const Entry& entry)>& visit) const;
    // What `name` holds now, a link not followed; none when nothing is there or it cannot be
    // looked at, with the errno in `error` when given (ENOENT for nothing).
    std::optional<Identity> IdentityOf(std::string_view name, int* error = nullptr) const;
    // What `name` holds now, as IdentityOf tells it, and held (a descriptor that reads and
    // writes nothing) while `held` lives: as long as it is, no file made in its place can get
    // its identity, which the system would otherwise give again to the next file made once it
    // is removed. None when nothing is there or it cannot be held.
    std::optional<Identity> HoldEntry(std::string_view name, OwnedFd& held) const;
    // Removes the entry `name`, which is no folder (a link goes, never what it leads to). 0, or
    // the errno.
    int RemoveFile(std::string_view name) const;
    // Removes the empty folder `name`. 0, or the errno.
    int RemoveEmptyFolder(std::string_view name) const;
    // Flushes the folder's names (its renames, new and removed entries) to the disk. 0, or the
    // errno.
    int Flush() const;

private:
    void Close();

    int fd_ = -1;
};

}  // namespace ruzd::platform
