/*
 * Names, finds and talks to window endpoints: Unix stream sockets in the root's run folder named
 * "window.<encoded class>.<pid>.<serial>". EncodeClassName and EndpointName build such a name,
 * ParseEndpointName reads one back, and ListEndpoints gathers the parsable ones. Listen binds an
 * owner's socket, while Connect, Exchange and RemoveIfOwnerDead reach it from the other side.
 * WriteAll and ReadAll never block in send or recv; they wait with poll against one Deadline, so a
 * whole Exchange, from connect to the last title byte, shares a single time limit.
 */
#include "platform/window_endpoint.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/root.h"
#include "platform/tcp_socket.h"
#include "platform/text.h"
#include "platform/unix_socket_address.h"
#include "platform/win_path.h"

namespace ruzd::platform::window_endpoint {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPrefix = "window.";

// '.' is not among the bytes kept, so an encoded class never holds the dot that ParseEndpointName
// splits at.
bool KeptAsIs(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

std::optional<uint64_t> ParseNumber(std::string_view digits) {
    // At most 19 digits: 9,999,999,999,999,999,999 still lies below 2^64 (about 1.8e19), so the
    // loop below cannot overflow.
    if (digits.empty() || digits.size() > 19) {
        return std::nullopt;
    }
    uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value;
}

int RemainingMs(Deadline deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // A past deadline gives 0 rather than a negative count, so poll returns at once instead of
    // waiting without limit.
    return static_cast<int>(std::max<int64_t>(0, left.count()));
}

// Waits until the socket is ready for `events`; false at the deadline (errno ETIMEDOUT).
bool WaitReady(int fd, short events, Deadline deadline) {
    for (;;) {
        pollfd entry{fd, events, 0};
        // The time left is recomputed on each pass, so a poll interrupted by a signal resumes with
        // only what remains.
        const int result = ::poll(&entry, 1, RemainingMs(deadline));
        if (result > 0) {
            return true;
        }
        if (result == 0) {
            errno = ETIMEDOUT;
            return false;
        }
        if (errno != EINTR) {
            return false;
        }
    }
}

}  // namespace

Deadline DeadlineAfter(uint32_t timeout_ms) {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
}

std::optional<std::string> EncodeClassName(std::string_view class_name) {
    const std::string folded = AsciiLower(FoldWindowsNameCase(class_name));
    if (folded.empty()) {
        return std::nullopt;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    // Other bytes become '%' and two upper-case hex digits: '.' (0x2E) gives "%2E" and '%' itself
    // "%25", so distinct folded names stay distinct.
    for (char c : folded) {
        if (KeptAsIs(c)) {
            encoded += c;
        } else {
            const auto byte = static_cast<unsigned char>(c);
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0x0F];
        }
    }
    // The limit applies to the encoded text, which can be up to three times the folded name's
    // length.
    if (encoded.size() > kMaxEncodedClassBytes) {
        return std::nullopt;
    }
    return encoded;
}

std::string EndpointName(std::string_view encoded_class, pid_t pid, uint64_t serial) {
    return std::string(kPrefix) + std::string(encoded_class) + "." + std::to_string(pid) + "." +
           std::to_string(serial);
}

std::optional<EndpointParts> ParseEndpointName(std::string_view file_name) {
    if (!file_name.starts_with(kPrefix)) {
        return std::nullopt;
    }
    const std::string_view rest = file_name.substr(kPrefix.size());
    const size_t first = rest.find('.');
    const size_t second = first == std::string_view::npos ? first : rest.find('.', first + 1);
    // Requires exactly two dots after the prefix and a non-empty class; an empty pid or serial is
    // refused by ParseNumber.
    if (first == 0 || second == std::string_view::npos ||
        rest.find('.', second + 1) != std::string_view::npos) {
        return std::nullopt;
    }
    const auto pid = ParseNumber(rest.substr(first + 1, second - first - 1));
    const auto serial = ParseNumber(rest.substr(second + 1));
    // A pid of 0 or above 0x7FFFFFFF is refused: the cast must give a positive pid_t, and
    // RemoveIfOwnerDead passes it to kill, where 0 or a negative value would address process
    // groups rather than one process.
    if (!pid || !serial || *pid == 0 || *pid > 0x7FFFFFFF) {
        return std::nullopt;
    }
    return EndpointParts{std::string(rest.substr(0, first)), static_cast<pid_t>(*pid), *serial};
}

std::vector<std::string> ListEndpoints() {
    std::vector<std::string> names;
    std::error_code error;
    // With the error_code form, a missing or unreadable run folder yields an empty list; the sort
    // gives callers a stable order.
    for (const fs::directory_entry& entry : fs::directory_iterator(RootSubdir("run"), error)) {
        std::string name = entry.path().filename().string();
        if (ParseEndpointName(name)) {
            names.push_back(std::move(name));
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

int Listen(const std::string& name) {
    const UnixSocketAddress address(RootSubdir("run"), name);
    if (!address.valid()) {
        errno = ENAMETOOLONG;
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    // An old socket file under this name would make bind fail with EADDRINUSE, so it is removed
    // first.
    Remove(name);
    if (::bind(fd, address.get(), address.size()) != 0 || ::listen(fd, ListenBacklog()) != 0) {
        // errno is saved across close so the caller still sees why bind or listen failed.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

int Connect(const std::string& name, Deadline deadline) {
    const UnixSocketAddress address(RootSubdir("run"), name);
    if (!address.valid()) {
        errno = ENAMETOOLONG;
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    for (;;) {
        // The deadline is checked only after an attempt, so even DeadlineAfter(0) makes exactly
        // one try; otherwise it retries every 5 ms.
        if (::connect(fd, address.get(), address.size()) == 0) {
            return fd;
        }
        // A full backlog means a live owner that has fallen behind: try again until the deadline.
        if (errno != EAGAIN && errno != EINTR) {
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            errno = ETIMEDOUT;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
}

void RemoveIfOwnerDead(const std::string& name) {
    const auto parts = ParseEndpointName(name);
    if (!parts) {
        return;
    }
    // Only a refused connection and a vanished owner together make the file stale: a live
    // process may be just about to listen on its new endpoint.
    const int fd = Connect(name, DeadlineAfter(0));
    if (fd >= 0) {
        ::close(fd);
        return;
    }
    // kill with signal 0 only probes the pid: ESRCH means no such process, while EPERM means one
    // exists, so its file is kept.
    if (errno == ECONNREFUSED && ::kill(parts->pid, 0) != 0 && errno == ESRCH) {
        Remove(name);
    }
}

void Remove(const std::string& name) {
    std::error_code ignored;
    fs::remove(RootSubdir("run") / name, ignored);
}

bool WriteAll(int fd, const void* data, size_t size, Deadline deadline) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE, which by
        // default would end the process.
        const ssize_t written = ::send(fd, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (written > 0) {
            bytes += written;
            size -= static_cast<size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitReady(fd, POLLOUT, deadline)) {
                return false;
            }
            continue;
        }
        return false;
    }
    return true;
}

bool ReadAll(int fd, void* data, size_t size, Deadline deadline) {
    auto* bytes = static_cast<uint8_t*>(data);
    while (size > 0) {
        const ssize_t got = ::recv(fd, bytes, size, MSG_DONTWAIT);
        if (got > 0) {
            bytes += got;
            size -= static_cast<size_t>(got);
            continue;
        }
        if (got == 0) {
            // A return of 0 means the peer closed before the full size arrived; it is reported as
            // ECONNRESET.
            errno = ECONNRESET;
            return false;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!WaitReady(fd, POLLIN, deadline)) {
                return false;
            }
            continue;
        }
        return false;
    }
    return true;
}

bool Exchange(const std::string& name, const Request& request, Deadline deadline, Reply& reply,
              std::string* title) {
    const int fd = Connect(name, deadline);
    if (fd < 0) {
        return false;
    }
    // Request and Reply travel as raw structs of their own size, so both ends must share their
    // layout.
    bool ok = WriteAll(fd, &request, sizeof request, deadline) &&
              ReadAll(fd, &reply, sizeof reply, deadline);
    if (ok && reply.magic != kMagic) {
        errno = EPROTO;
        ok = false;
    }
    if (ok && title != nullptr) {
        // When a title is asked for, reply.value is the count of title bytes that follow the
        // Reply, accepted from 0 to kMaxTitleBytes; a count of 0 reads nothing.
        if (reply.value < 0 || static_cast<uint64_t>(reply.value) > kMaxTitleBytes) {
            errno = EPROTO;
            ok = false;
        } else {
            title->assign(static_cast<size_t>(reply.value), '\0');
            ok = ReadAll(fd, title->data(), title->size(), deadline);
        }
    }
    const int error = errno;
    ::close(fd);
    errno = error;
    return ok;
}

}  // namespace ruzd::platform::window_endpoint
