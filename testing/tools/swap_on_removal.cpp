// Another account of the machine at the worst moment, preloaded into a program under test
// (LD_PRELOAD): the first time the program removes an entry of one of the folders that
// RUZD_SWAP_FOLDERS names ("<folder>=<target>;..." with absolute paths), that folder is moved
// aside (to "<folder>.swapped") and a symbolic link to <target> put in its place, just before
// the removal goes on. A program that removes by full path then removes in <target>; one that
// removes through the folder's descriptor removes in the folder it opened.

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

struct Swap {
    std::string folder;  // as the variable names it
    std::string resolved;
    std::string target;
    bool done = false;
};

std::string Resolved(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

std::mutex& Lock() {
    static std::mutex lock;
    return lock;
}

std::vector<Swap>& Swaps() {
    static std::vector<Swap>* swaps = [] {
        auto* parsed = new std::vector<Swap>();
        const char* text = getenv("RUZD_SWAP_FOLDERS");
        std::string rest = text != nullptr ? text : "";
        while (!rest.empty()) {
            const size_t end = rest.find(';');
            const std::string entry = rest.substr(0, end);
            rest = end == std::string::npos ? std::string() : rest.substr(end + 1);
            const size_t equals = entry.find('=');
            if (equals != std::string::npos) {
                const std::string folder = entry.substr(0, equals);
                parsed->push_back(Swap{folder, Resolved(folder), entry.substr(equals + 1)});
            }
        }
        return parsed;
    }();
    return *swaps;
}

// The folder that holds the entry `path` names, relative to the folder `dirfd`.
std::string HoldingFolder(int dirfd, const char* path) {
    const std::string text(path);
    const size_t slash = text.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : text.substr(0, slash + 1);
    if (text.empty() || text[0] != '/') {
        std::string base = ".";
        if (dirfd != AT_FDCWD) {
            char link[PATH_MAX];
            const std::string fd = "/proc/self/fd/" + std::to_string(dirfd);
            const ssize_t length = readlink(fd.c_str(), link, sizeof(link) - 1);
            if (length <= 0) {
                return std::string();
            }
            base.assign(link, static_cast<size_t>(length));
        }
        folder = base + "/" + folder;
    }
    return Resolved(folder);
}

void SwapBeforeRemoval(int dirfd, const char* path) {
    std::lock_guard hold(Lock());
    for (Swap& swap : Swaps()) {
        if (swap.done || swap.resolved.empty() || HoldingFolder(dirfd, path) != swap.resolved) {
            continue;
        }
        swap.done = true;
        const std::string aside = swap.folder + ".swapped";
        if (rename(swap.folder.c_str(), aside.c_str()) != 0 ||
            symlink(swap.target.c_str(), swap.folder.c_str()) != 0) {
            perror("swap_on_removal");
        }
    }
}

template <typename Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int unlinkat(int dirfd, const char* path, int flags) {
    static const auto next = Next<int (*)(int, const char*, int)>("unlinkat");
    SwapBeforeRemoval(dirfd, path);
    return next(dirfd, path, flags);
}

extern "C" int unlink(const char* path) {
    static const auto next = Next<int (*)(const char*)>("unlink");
    SwapBeforeRemoval(AT_FDCWD, path);
    return next(path);
}

extern "C" int remove(const char* path) {
    static const auto next = Next<int (*)(const char*)>("remove");
    SwapBeforeRemoval(AT_FDCWD, path);
    return next(path);
}
