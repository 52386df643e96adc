#include "platform/bounded_file_lock.h"

#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "platform/owned_fd.h"

namespace ruzd::platform {

namespace {

bool TryLock(int fd, int operation) {
    for (;;) {
        if (::flock(fd, operation | LOCK_NB) == 0) {
            return true;
        }
        if (errno != EINTR) {
            return false;
        }
    }
}

// A watch on the closes of the file behind `fd`: a holder lets go of its flock when it closes
// its descriptor, so a close is when the lock is worth trying again. Invalid when the system
// gives no watch (-1); the wait then only tries by the clock.
int WatchCloses(int fd) {
    OwnedFd watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (watch.get() >= 0 &&
        ::inotify_add_watch(watch.get(), ("/proc/self/fd/" + std::to_string(fd)).c_str(),
                            IN_CLOSE) < 0) {
        return -1;
    }
    return watch.release();
}

void WaitForAClose(int watch, std::chrono::milliseconds most) {
    if (watch < 0) {
        std::this_thread::sleep_for(most);
        return;
    }
    pollfd ready{.fd = watch, .events = POLLIN, .revents = 0};
    if (::poll(&ready, 1, static_cast<int>(most.count())) > 0) {
        std::array<char, 4096> events;
        while (::read(watch, events.data(), events.size()) > 0) {
        }
    }
}

}  // namespace

bool LockFileWithin(int fd, int operation, uint32_t timeout_ms) {
    if (TryLock(fd, operation)) {
        return true;
    }
    if (errno != EWOULDBLOCK) {
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    // A wait by the clock alone loses to a holder that takes the lock again and again: it finds
    // the lock free only by chance. Woken by each close, it tries while the holder is between
    // two turns. The watch is set before the next try, so no close between them goes unseen.
    const OwnedFd watch(WatchCloses(fd));
    // A holder that lets go without a close (LOCK_UN) is still seen within the longest pause.
    auto pause = std::chrono::milliseconds(1);
    // Others who may open the file could close it without end: the tries stay this far apart,
    // which a holder's turn, flushed to the disk, outlasts.
    constexpr auto kFewestBetweenTries = std::chrono::microseconds(500);
    for (;;) {
        const auto tried = std::chrono::steady_clock::now();
        if (TryLock(fd, operation)) {
            return true;
        }
        if (errno != EWOULDBLOCK) {
            return false;
        }
        if (tried >= deadline) {
            errno = EWOULDBLOCK;
            return false;
        }
        WaitForAClose(
            watch.get(),
            std::min(pause, std::chrono::ceil<std::chrono::milliseconds>(deadline - tried)));
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
        std::this_thread::sleep_until(std::min(tried + kFewestBetweenTries, deadline));
    }
}

}  // namespace ruzd::platform
