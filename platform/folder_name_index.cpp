#include "platform/folder_name_index.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <list>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/folder_names.h"
#include "platform/open_folder.h"

namespace ruzd::platform {
namespace fs = std::filesystem;

namespace {

// The changes of a folder's names; the kernel adds IN_IGNORED when the watch ends (the folder
// removed, its file system unmounted) and IN_Q_OVERFLOW when changes were lost.
constexpr uint32_t kNameChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR;
// Room for hundreds of events at each read.
constexpr size_t kEventBufferBytes = 64 * 1024;

using FolderIdentity = OpenFolder::Identity;

FolderIdentity IdentityOf(const struct stat& found) {
    return FolderIdentity{found.st_dev, found.st_ino};
}

// Whether the kernel tells a watch of every change of the folder open as `fd`: so on the local
// file systems, where every change passes through this kernel. A network file system changed
// from another machine tells nothing.
bool TellsEveryChange(int fd) {
    struct statfs found {};
    if (::fstatfs(fd, &found) != 0) {
        return false;
    }
    switch (found.f_type) {
        case EXT4_SUPER_MAGIC:  // ext2 and ext3 too
        case XFS_SUPER_MAGIC:
        case BTRFS_SUPER_MAGIC:
        case F2FS_SUPER_MAGIC:
        case TMPFS_MAGIC:
        case RAMFS_MAGIC:
        case OVERLAYFS_SUPER_MAGIC:
            return true;
        default:
            return false;
    }
}

// Hands each name of the folder open as `fd` to `take` ("." and ".." aside), and closes `fd`:
// false when the folder could not be read to its end.
template <typename Take>
bool ReadNames(int fd, Take&& take) {
    DIR* folder = ::fdopendir(fd);
    if (folder == nullptr) {
        ::close(fd);
        return false;
    }
    bool whole = true;
    for (;;) {
        errno = 0;
        const struct dirent* entry = ::readdir(folder);
        if (entry == nullptr) {
            whole = errno == 0;
            break;
        }
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..") {
            take(name);
        }
    }
    ::closedir(folder);
    return whole;
}

}  // namespace

class FolderNameIndex::Watched {
public:
    explicit Watched(Limits limits) : limits_(limits), events_(kEventBufferBytes) {}
    ~Watched() { Forget(); }

    std::optional<std::string> Find(const fs::path& folder, std::string_view name) {
        std::lock_guard lock(mutex_);
        if (owner_ != ::getpid()) {
            // Forked: the parent's watches and their queue are not this process's.
            Forget();
            owner_ = ::getpid();
        }
        struct stat found {};
        if (::stat(folder.c_str(), &found) != 0 || !S_ISDIR(found.st_mode)) {
            return std::nullopt;
        }
        // After the look at the folder: a folder removed ended its watch before another could
        // take its inode, so that the end is taken in here.
        TakeInChanges();
        const auto known = folders_.find(IdentityOf(found));
        if (known == folders_.end() || known->second.stale) {
            return ReadFolder(folder, name);
        }
        recent_.splice(recent_.begin(), recent_, known->second.recent);
        known->second.path = folder;
        return known->second.names.Match(name);
    }

    uint64_t FolderReads() const {
        std::lock_guard lock(mutex_);
        return reads_;
    }

private:
    struct Folder {
        int watch = -1;
        FolderNames names;
        // The kernel lost changes, or told of them in a way that does not say what is there now:
        // the names are read again at the next look-up.
        bool stale = false;
        // The name of the folder's last change when it was one moved in, else empty.
        std::string moved_in;
        // Where the folder was looked in last.
        fs::path path;
        std::list<FolderIdentity>::iterator recent;
    };

    // The folder read whole, and kept with a watch when its changes can be followed.
    std::optional<std::string> ReadFolder(const fs::path& path, std::string_view name) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            return std::nullopt;
        }
        struct stat found {};
        if (::fstat(fd, &found) != 0) {
            ::close(fd);
            return std::nullopt;
        }
        ++reads_;
        const FolderIdentity identity = IdentityOf(found);
        // The watch comes before the read, so that a change the read misses comes as an event.
        const auto known = folders_.find(identity);
        const int watch = known != folders_.end() ? known->second.watch : AddWatch(fd);
        FolderNames names;
        bool fits = true;
        CaseMatch match(name);
        const bool whole = ReadNames(fd, [&](std::string_view entry) {
            match.Offer(entry);
            fits = fits && names.Size() < limits_.names;
            if (watch >= 0 && fits) {
                names.Add(std::string(entry));
            }
        });
        if (watch >= 0 && whole && fits) {
            Keep(identity, watch, std::move(names), path);
        } else if (watch >= 0) {
            // Not kept: read again at the next look-up.
            ::inotify_rm_watch(inotify_, watch);
            if (known != folders_.end()) {
                Drop(identity);
            }
        }
        return match.Best();
    }

    // A watch of the folder open as `fd`, -1 when its changes cannot be followed.
    int AddWatch(int fd) {
        if (inotify_ < 0) {
            inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        }
        if (inotify_ < 0 || !TellsEveryChange(fd)) {
            return -1;
        }
        // Through the descriptor: the watch is on the folder read, whatever lies at its path now.
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        const int watch = ::inotify_add_watch(inotify_, self.c_str(), kNameChanges);
        if (watch >= 0) {
            if (const auto stale = watches_.find(watch); stale != watches_.end()) {
                Drop(stale->second);  // an ended watch whose end was not seen yet
            }
        }
        return watch;
    }

    void Keep(const FolderIdentity& identity, int watch, FolderNames names, const fs::path& path) {
        auto [it, added] = folders_.try_emplace(identity);
        Folder& folder = it->second;
        if (added) {
            recent_.push_front(identity);
            folder.recent = recent_.begin();
        } else {
            recent_.splice(recent_.begin(), recent_, folder.recent);
            names_ -= folder.names.Size();
        }
        folder.watch = watch;
        folder.stale = false;
        folder.moved_in.clear();
        folder.path = path;
        names_ += names.Size();
        folder.names = std::move(names);
        watches_[watch] = identity;
        LetGoBeyondLimits();
    }

    void LetGoBeyondLimits() {
        while (!recent_.empty() && (folders_.size() > limits_.folders || names_ > limits_.names)) {
            const FolderIdentity last = recent_.back();
            ::inotify_rm_watch(inotify_, folders_.at(last).watch);
            Drop(last);
        }
    }

    void Drop(const FolderIdentity& identity) {
        const auto it = folders_.find(identity);
        names_ -= it->second.names.Size();
        watches_.erase(it->second.watch);
        recent_.erase(it->second.recent);
        folders_.erase(it);
    }

    // Every change the kernel told of since the last look-up.
    void TakeInChanges() {
        if (inotify_ < 0) {
            return;
        }
        for (;;) {
            const ssize_t got = ::read(inotify_, events_.data(), events_.size());
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                if (got < 0 && errno != EAGAIN) {
                    Forget();  // the queue cannot be read: nothing it told can be trusted
                }
                break;
            }
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events_.data() + at);
                TakeIn(*event);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        LetGoBeyondLimits();
    }

    void TakeIn(const inotify_event& event) {
        if ((event.mask & IN_Q_OVERFLOW) != 0) {
            for (auto& [identity, folder] : folders_) {
                MakeStale(folder);
            }
            return;
        }
        const auto watch = watches_.find(event.wd);
        if (watch == watches_.end()) {
            return;  // a watch let go
        }
        const FolderIdentity identity = watch->second;
        Folder& folder = folders_.at(identity);
        if ((event.mask & IN_IGNORED) != 0) {
            Drop(identity);
            return;
        }
        if (folder.stale || event.len == 0) {
            return;
        }
        std::string name(event.name);
        // Two files swapped (rename with RENAME_EXCHANGE) are told as two moves: a name moved in
        // and, right after it, the same name moved out, while it is still there. Two renames one
        // after the other are told alike, and only the folder says which it was: what it holds
        // now is taken, any later change coming as a notice of its own.
        const bool movedInThenOut = (event.mask & IN_MOVED_FROM) != 0 && !folder.moved_in.empty() &&
                                    folder.moved_in == name;
        folder.moved_in = (event.mask & IN_MOVED_TO) != 0 ? name : std::string();
        if (movedInThenOut) {
            const std::optional<bool> there = StillThere(folder, identity, name);
            if (!there) {
                MakeStale(folder);
            } else if (!*there) {
                names_ -= folder.names.Remove(name) ? 1 : 0;
            }
        } else if ((event.mask & (IN_CREATE | IN_MOVED_TO)) != 0) {
            names_ += folder.names.Add(std::move(name)) ? 1 : 0;
        } else if ((event.mask & (IN_DELETE | IN_MOVED_FROM)) != 0) {
            names_ -= folder.names.Remove(name) ? 1 : 0;
        }
    }

    // Whether the folder of `identity`, where it was looked in last, holds `name` now; none when
    // another folder lies there now, or it cannot be told.
    static std::optional<bool> StillThere(const Folder& folder, const FolderIdentity& identity,
                                          const std::string& name) {
        const int fd = ::open(folder.path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            return std::nullopt;
        }
        std::optional<bool> there;
        struct stat found {};
        if (::fstat(fd, &found) == 0 && IdentityOf(found) == identity) {
            if (::fstatat(fd, name.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0) {
                there = true;
            } else if (errno == ENOENT) {
                there = false;
            }
        }
        ::close(fd);
        return there;
    }

    // Its names are let go, to be read again at the next look-up.
    void MakeStale(Folder& folder) {
        names_ -= folder.names.Size();
        folder.names.Clear();
        folder.moved_in.clear();
        folder.stale = true;
    }

    // Lets every folder go, and the watches with the queue.
    void Forget() {
        if (inotify_ >= 0) {
            ::close(inotify_);
            inotify_ = -1;
        }
        folders_.clear();
        watches_.clear();
        recent_.clear();
        names_ = 0;
    }

    const Limits limits_;
    mutable std::mutex mutex_;
    pid_t owner_ = 0;
    int inotify_ = -1;
    std::vector<char> events_;
    std::map<FolderIdentity, Folder> folders_;
    std::unordered_map<int, FolderIdentity> watches_;
    // The folders, the one looked in last first.
    std::list<FolderIdentity> recent_;
    size_t names_ = 0;
    uint64_t reads_ = 0;
};

FolderNameIndex::FolderNameIndex(Limits limits) : watched_(std::make_unique<Watched>(limits)) {}

FolderNameIndex::~FolderNameIndex() = default;

std::optional<std::string> FolderNameIndex::Find(const fs::path& folder, std::string_view name) {
    return watched_->Find(folder, name);
}

uint64_t FolderNameIndex::FolderReads() const {
    return watched_->FolderReads();
}

FolderNameIndex& FolderNameIndex::Shared() {
    static FolderNameIndex index;
    return index;
}

}  // namespace ruzd::platform
