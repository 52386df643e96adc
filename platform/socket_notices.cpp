/*
 * Delivers socket readiness as messages in the owning thread's queue, one message per readiness,
 * much as WSAAsyncSelect does, from one poll thread shared by the process. Register, Arm, ArmAfter
 * and Remove change a map of registrations under one mutex, then write to an eventfd so the poll
 * thread rebuilds its poll set at once. On each pass the thread arms delayed events that are due
 * and polls the armed sockets, waking no later than the next delayed event. It then takes the lock
 * again and turns each readiness into posted messages, disarming each event it posts until the
 * owner arms it again.
 */
#include "platform/socket_notices.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/thread.h"
#include "platform/wsa_error.h"

namespace ruzd::platform {
namespace {

struct Registration {
    uint32_t owner_thread = 0;
    uint32_t message = 0;
    uint32_t armed = 0;
    uint32_t serial = 0;
    // Until the connect notice has gone, writability means the connection's outcome.
    bool connecting = false;
    // Events armed again at `rearm_at`.
    uint32_t delayed = 0;
    // Bytes wait for the owner's next read (its read notice is on its way, or it has not armed
    // one): the socket stays readable meanwhile, so it is not watched for its peer's end until
    // the owner arms the read again, which the watcher would otherwise find at once, and again,
    // at full speed.
    bool data_waits = false;
    std::chrono::steady_clock::time_point rearm_at{};
};

// The pending error of a socket whose connection attempt has ended.
int PendingError(int socket) {
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) != 0) {
        error = errno;
    }
    return error == 0 ? 0 : WsaErrorFromErrno(error);
}

class Watcher {
public:
    // The poll thread starts only when the eventfd could be made, and started() reports exactly
    // that.
    Watcher() : wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        if (wake_fd_ >= 0) {
            thread_ = std::thread([this] { Run(); });
        }
    }

    // The watcher serves the whole process and is never destroyed.
    ~Watcher() = delete;

    bool started() const { return wake_fd_ >= 0; }

    uint32_t Register(int socket, uint32_t message, uint32_t events) {
        std::lock_guard lock(lock_);
        // operator[] makes or reuses the entry, so registering a socket again resets every field
        // and gives it a new serial.
        Registration& entry = sockets_[socket];
        entry.owner_thread = CurrentThreadId();
        entry.message = message;
        entry.armed = events;
        // The serial skips 0 when the counter wraps, so 0 stays free as RegisterSocketNotices'
        // failure value.
        entry.serial = ++last_serial_ == 0 ? ++last_serial_ : last_serial_;
        // While connecting is set, writability is read as the connect outcome, never as kFdWrite.
        entry.connecting = (events & kFdConnect) != 0;
        entry.delayed = 0;
        entry.data_waits = false;
        Wake();
        return entry.serial;
    }

    void Arm(int socket, uint32_t events) {
        std::lock_guard lock(lock_);
        const auto it = sockets_.find(socket);
        if (it != sockets_.end()) {
            it->second.armed |= events;
            if ((events & kFdRead) != 0) {
                // Arming the read means the owner has read, so the peer's end may be watched for
                // again.
                it->second.data_waits = false;
            }
            Wake();
        }
    }

    void ArmAfter(int socket, uint32_t events, uint32_t delay_ms) {
        std::lock_guard lock(lock_);
        const auto it = sockets_.find(socket);
        if (it != sockets_.end()) {
            it->second.delayed |= events;
            // A later call moves rearm_at for every delayed event of the socket, those delayed
            // earlier included.
            it->second.rearm_at =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(delay_ms);
            Wake();
        }
    }

    void Remove(int socket) {
        std::lock_guard lock(lock_);
        sockets_.erase(socket);
        Wake();
    }

private:
    void Wake() {
        const uint64_t one = 1;
        (void)!::write(wake_fd_, &one, sizeof one);
    }

    static short PollEventsOf(const Registration& entry) {
        short events = 0;
        // For example, armed = kFdClose with data_waits set gives no POLLIN, so a socket holding
        // unread bytes is not reported over and over.
        if ((entry.armed & (kFdRead | kFdAccept)) != 0 ||
            ((entry.armed & kFdClose) != 0 && !entry.data_waits)) {
            events |= POLLIN | POLLRDHUP;
        }
        // During a connect only kFdConnect asks for POLLOUT; after it, only kFdWrite does.
        if ((entry.armed & (entry.connecting ? kFdConnect : kFdWrite)) != 0) {
            events |= POLLOUT;
        }
        return events;
    }

    // Arms the delayed events that are due; the milliseconds until the next one is, or -1 for
    // none. Called under the lock.
    int ArmDueEvents() {
        const auto now = std::chrono::steady_clock::now();
        int next_ms = -1;
        for (auto& [socket, entry] : sockets_) {
            if (entry.delayed == 0) {
                continue;
            }
            if (entry.rearm_at <= now) {
                entry.armed |= entry.delayed;
                entry.delayed = 0;
                continue;
            }
            // Rounding up keeps a wait of, say, 2.3 ms at 3 ms rather than 2, so poll does not
            // return before the event is due.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(entry.rearm_at - now);
            const int left_ms = static_cast<int>(left.count());
            next_ms = next_ms < 0 ? left_ms : std::min(next_ms, left_ms);
        }
        return next_ms;
    }

    void Run() {
        SetCurrentThreadSystemName("SocketNotices");
        std::vector<pollfd> entries;
        for (;;) {
            // The eventfd always sits at index 0, which is why the notice loop below starts at 1.
            entries.assign(1, pollfd{wake_fd_, POLLIN, 0});
            int timeout_ms = -1;
            {
                std::lock_guard lock(lock_);
                timeout_ms = ArmDueEvents();
                for (const auto& [socket, entry] : sockets_) {
                    const short events = PollEventsOf(entry);
                    if (events != 0) {
                        entries.push_back(pollfd{socket, events, 0});
                    }
                }
            }
            if (::poll(entries.data(), entries.size(), timeout_ms) < 0) {
                // A failed poll, such as one interrupted by a signal, starts the pass over with a
                // freshly built set.
                continue;
            }
            if (entries[0].revents != 0) {
                // Without draining the counter, the eventfd would stay readable and poll would
                // return at once forever.
                uint64_t count;
                (void)!::read(wake_fd_, &count, sizeof count);
            }
            // Notice looks each socket up again, because Remove may have erased it between the
            // poll and this lock.
            std::lock_guard lock(lock_);
            for (size_t i = 1; i < entries.size(); ++i) {
                if (entries[i].revents != 0) {
                    Notice(entries[i].fd, entries[i].revents);
                }
            }
        }
    }

    void Post(int socket, Registration& entry, uint32_t event, int error) {
        // The event is disarmed before posting, so the same readiness is posted only once until
        // the owner arms it again.
        entry.armed &= ~event;
        PostThreadMessage(entry.owner_thread, entry.message, static_cast<uintptr_t>(socket),
                          EncodeSocketNotice(SocketNotice{event, error, entry.serial}));
    }

    // Turns one readiness into the notices it means; called under the lock.
    void Notice(int socket, short revents) {
        const auto it = sockets_.find(socket);
        if (it == sockets_.end()) {
            return;
        }
        Registration& entry = it->second;
        if (entry.connecting) {
            // POLLERR or POLLHUP also ends the attempt; PendingError then reads the outcome from
            // SO_ERROR.
            if ((revents & (POLLOUT | POLLERR | POLLHUP)) != 0 && (entry.armed & kFdConnect) != 0) {
                entry.connecting = false;
                const int error = PendingError(socket);
                Post(socket, entry, kFdConnect, error);
                if (error != 0) {
                    // A failed connect clears every armed event, so the socket gives no further
                    // notices.
                    entry.armed = 0;
                    return;
                }
            }
            // A connection on its way has nothing to read yet.
            return;
        }
        if ((revents & POLLOUT) != 0 && (entry.armed & kFdWrite) != 0) {
            Post(socket, entry, kFdWrite, 0);
        }
        if ((revents & (POLLIN | POLLRDHUP | POLLHUP | POLLERR)) == 0) {
            return;
        }
        // On a listener, readability means a connection waits; nothing is peeked.
        if ((entry.armed & kFdAccept) != 0) {
            Post(socket, entry, kFdAccept, 0);
            return;
        }
        char byte;
        // Peeking one byte leaves the data in place: more than 0 means bytes wait, 0 means the
        // peer's orderly end, and below 0 means an error.
        const ssize_t waiting = ::recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (waiting > 0) {
            if ((entry.armed & kFdRead) != 0) {
                Post(socket, entry, kFdRead, 0);
            }
            // This is set even when kFdRead is not armed, so the close stays unwatched until the
            // owner arms a read.
            entry.data_waits = true;
            return;
        }
        // A readiness that has vanished by the time of the peek posts nothing and keeps every
        // event armed.
        if (waiting < 0 && (errno == EAGAIN || errno == EINTR)) {
            return;
        }
        // The peer has closed (or the connection broke): the close is told once, and nothing
        // else is asked of the socket after it.
        if ((entry.armed & kFdClose) != 0) {
            Post(socket, entry, kFdClose, waiting < 0 ? WsaErrorFromErrno(errno) : 0);
        }
        entry.armed &= ~(kFdRead | kFdClose);
    }

    std::mutex lock_;
    std::map<int, Registration> sockets_;
    uint32_t last_serial_ = 0;
    int wake_fd_;
    std::thread thread_;
};

Watcher& TheWatcher() {
    // The watcher is made on first use and never deleted, so its thread and lock outlive static
    // destructors at exit.
    static Watcher* watcher = [] {
        auto* made = new Watcher();
        return made;
    }();
    return *watcher;
}

}  // namespace

SocketNotice DecodeSocketNotice(intptr_t lparam) {
    // lParam layout: bits 0–15 hold the event, 16–31 the error, 32–63 the serial.
    const auto bits = static_cast<uint64_t>(lparam);
    return SocketNotice{static_cast<uint32_t>(bits & 0xFFFF),
                        static_cast<int>((bits >> 16) & 0xFFFF), static_cast<uint32_t>(bits >> 32)};
}

intptr_t EncodeSocketNotice(const SocketNotice& notice) {
    // For example, kFdRead with error 0 and serial 5 encodes as 0x0000000500000001.
    const uint64_t bits = (static_cast<uint64_t>(notice.serial) << 32) |
                          ((static_cast<uint64_t>(notice.error) & 0xFFFF) << 16) |
                          (notice.event & 0xFFFF);
    return static_cast<intptr_t>(bits);
}

uint32_t RegisterSocketNotices(int socket, uint32_t message, uint32_t events) {
    Watcher& watcher = TheWatcher();
    // When the eventfd could not be made, nothing is registered and 0 tells the caller.
    if (!watcher.started()) {
        return 0;
    }
    // The caller's message queue is ensured before the socket is registered, ahead of any message
    // posted to it.
    EnsureMessageQueue();
    return watcher.Register(socket, message, events);
}

void ArmSocketNotices(int socket, uint32_t events) {
    TheWatcher().Arm(socket, events);
}

void ArmSocketNoticesAfter(int socket, uint32_t events, uint32_t delay_ms) {
    TheWatcher().ArmAfter(socket, events, delay_ms);
}

void RemoveSocketNotices(int socket) {
    TheWatcher().Remove(socket);
}

}  // namespace ruzd::platform
