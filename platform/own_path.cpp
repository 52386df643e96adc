#include "platform/own_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/other_writers.h"
#include "platform/owned_fd.h"
#include "platform/root.h"

namespace ruzd::platform {
namespace {

namespace fs = std::filesystem;

// Absolute, without "." or ".." and without a trailing separator, so that paths compare by
// their components.
fs::path Clean(const fs::path& path) {
    std::error_code ignored;
    fs::path clean = fs::absolute(path, ignored).lexically_normal();
    if (!clean.has_filename() && clean != clean.root_path()) {
        clean = clean.parent_path();
    }
    return clean;
}

fs::path WorkingFolder() {
    std::error_code ignored;
    return Clean(fs::current_path(ignored));
}

// The components of `path` below `base`; none when `path` lies neither at nor below it.
std::optional<std::vector<fs::path>> Below(const fs::path& base, const fs::path& path) {
    auto at = path.begin();
    for (const fs::path& part : base) {
        if (at == path.end() || *at != part) {
            return std::nullopt;
        }
        ++at;
    }
    return std::vector<fs::path>(at, path.end());
}

// The checked folder the way to `path` starts from: the deeper of the working folder and the
// platform root that holds it.
struct Way {
    fs::path base;
    std::vector<fs::path> parts;
};

std::optional<Way> WayTo(const fs::path& path) {
    std::optional<Way> way;
    for (const fs::path& base : {WorkingFolder(), Clean(Root())}) {
        std::optional<std::vector<fs::path>> parts = Below(base, path);
        if (parts && (!way || parts->size() < way->parts.size())) {
            way = Way{base, std::move(*parts)};
        }
    }
    return way;
}

// "it" for the subject of the sentence, else the part by its kind and path.
std::string Named(const fs::path& part, const fs::path& subject, bool folder) {
    if (part == subject) {
        return "it";
    }
    return std::string(folder ? "its folder " : "its file ") + part.string();
}

// What of the way another account could change, as a phrase about `subject`; a file at its end
// counts by a link in its place alone, unless `judge_file` asks for its writers too.
std::optional<std::string> WayProblem(const Way& way, const fs::path& subject, bool folder,
                                      bool judge_file) {
    struct stat found {};
    // The checked folder itself, through the links that lead to it: its own place was chosen by
    // whoever started the program.
    if (::stat(way.base.c_str(), &found) == 0) {
        if (const std::optional<std::string> why = OtherWriters(found)) {
            return "another account may write " + Named(way.base, subject, true) + " (" + *why +
                   ")";
        }
    }
    fs::path at = way.base;
    for (size_t i = 0; i < way.parts.size(); ++i) {
        at /= way.parts[i];
        const bool is_folder = folder || i + 1 < way.parts.size();
        // lstat: a link is judged as itself, never by what it leads to.
        if (::lstat(at.c_str(), &found) != 0) {
            return std::nullopt;  // nothing there yet: what the program makes there is its own
        }
        if (S_ISLNK(found.st_mode)) {
            return Named(at, subject, is_folder) + " is a symbolic link";
        }
        if (is_folder && !S_ISDIR(found.st_mode)) {
            return std::nullopt;  // the open fails on it by itself
        }
        if (!is_folder && !judge_file) {
            return std::nullopt;
        }
        if (const std::optional<std::string> why = OtherWriters(found)) {
            return "another account may write " + Named(at, subject, is_folder) + " (" + *why + ")";
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> PathOthersMayChange(const fs::path& path, bool folder) {
    const fs::path clean = Clean(path);
    const std::optional<Way> way = WayTo(clean);
    if (!way) {
        return "it lies outside the working folder and the platform root";
    }
    return WayProblem(*way, clean, folder, false);
}

std::optional<std::string> WorkingFolderProblem(const std::vector<fs::path>& folders,
                                                const std::vector<fs::path>& files) {
    const fs::path working = WorkingFolder();
    const auto judge = [&working](const fs::path& path, bool folder) -> std::optional<std::string> {
        const fs::path clean = Clean(path);
        const std::optional<Way> way = WayTo(clean);
        if (!way) {
            return "Cannot use the " + std::string(folder ? "folder " : "file ") + clean.string() +
                   ": it lies outside the working folder and the platform root";
        }
        const bool in_working = way->base == working;
        const fs::path& subject = in_working ? working : clean;
        const std::optional<std::string> why = WayProblem(*way, subject, folder, true);
        if (!why) {
            return std::nullopt;
        }
        return "Cannot use the " +
               std::string(in_working ? "working folder " : (folder ? "folder " : "file ")) +
               subject.string() + ": " + *why;
    };
    if (std::optional<std::string> problem = judge(working, true)) {
        return problem;
    }
    for (const fs::path& folder : folders) {
        if (std::optional<std::string> problem = judge(folder, true)) {
            return problem;
        }
    }
    for (const fs::path& file : files) {
        if (std::optional<std::string> problem = judge(file, false)) {
            return problem;
        }
    }
    return std::nullopt;
}

bool CreateFoldersClosedToOthers(const fs::path& folder) {
    if (folder.empty()) {
        return false;
    }
    struct stat found {};
    if (::stat(folder.c_str(), &found) == 0 && S_ISDIR(found.st_mode)) {
        return true;  // the common case, at every mapping of a drive's path
    }
    fs::path at;
    for (const fs::path& part : folder.lexically_normal()) {
        at /= part;
        if (part.empty()) {
            continue;
        }
        if (::mkdir(at.c_str(), 0755) != 0) {
            if (errno == EEXIST) {
                continue;
            }
            return false;
        }
        // Made here: closed to others whatever the umask let mkdir give it.
        const OwnedFd made(::open(at.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat found {};
        const mode_t open_bits = S_IWGRP | S_IWOTH;
        if (made.get() >= 0 && ::fstat(made.get(), &found) == 0 &&
            (found.st_mode & open_bits) != 0) {
            ::fchmod(made.get(), found.st_mode & 07777 & ~open_bits);
        }
    }
    std::error_code error;
    return fs::is_directory(folder, error);
}

}  // namespace ruzd::platform
