/*
 * Blocking TCP helpers for tests on the loopback interface. FreePort hands out ports below the
 * kernel's outgoing range and claims them across processes with lock files. RawConnection wraps
 * one socket descriptor, with connect variants, sends and deadline-bound reads whose waits
 * continue after EINTR. RawListener accepts with a time limit. ConnectionDrain, OneConnectionSink
 * and EchoServer each run one worker thread and join it in their destructors, shutting the
 * listener first where the worker may wait in Accept.
 */
#include "testing/loopback_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>

namespace ruzd::testing {
namespace {

sockaddr_in LoopbackAddress(unsigned port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// When getsockname fails, the zeroed storage yields port 0.
unsigned PortOf(int fd) {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    // The port lies at the same place in the IPv4 and the IPv6 forms.
    return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
}

// Clamped at 0, so a passed deadline makes poll return at once instead of blocking forever on -1.
int MillisecondsLeft(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<int64_t>(left.count(), 0));
}

// A signal (a fuzzer's timer, a profiler's) ends a wait early with EINTR: the wait goes on
// until input comes or the time is over.
bool WaitForInput(int fd, int milliseconds) {
    // Each retry polls only for the time left before a fixed deadline, so repeated signals do not
    // lengthen the wait. A peer's close also makes the socket readable and counts as input.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        pollfd watched{fd, POLLIN, 0};
        const int ready = ::poll(&watched, 1, MillisecondsLeft(deadline));
        if (ready >= 0 || errno != EINTR) {
            return ready > 0;
        }
    }
}

struct PortRange {
    unsigned begin;
    unsigned end;
};

// The ports below the kernel's range for outgoing connections, at most 12000 of them.
PortRange ClaimablePorts() {
    // Only the first number of the file is read, and 32768 is kept when the file cannot be read. A
    // range starting at 32768 gives ports 20768 to 32767; one starting at 5000 gives 1024 to 4999.
    unsigned low = 32768;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> low;
    low = std::clamp(low, 2048u, 65535u);
    return PortRange{std::max(1024u, low > 12000 ? low - 12000 : 1024u), low};
}

// Binding to every address and releasing at once means a port held on any local address counts as
// taken. The port is not kept.
bool Bindable(unsigned port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

// Takes the port's lock file, held open (and so locked) until the process ends, when the port
// can be bound now.
bool ClaimPort(unsigned port) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "ruzd-test-ports";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const std::string path = (folder / std::to_string(port)).string();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        return false;
    }
    // LOCK_NB fails at once while another open file description holds the lock, whether in another
    // test process or from an earlier claim in this one.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !Bindable(port)) {
        ::close(fd);
        return false;
    }
    return true;
}

}  // namespace

uint16_t FreePort() {
    // The mutex serialises claims and the shared generator among this process's threads.
    static std::mutex lock;
    static std::mt19937 generator(std::random_device{}());
    const std::lock_guard<std::mutex> guard(lock);
    const PortRange range = ClaimablePorts();
    const unsigned count = range.end - range.begin;
    // A random start spreads parallel processes over the range, and the walk wraps. With 12000
    // ports and start 11999, step 1 tries range.begin itself.
    const unsigned start = std::uniform_int_distribution<unsigned>(0, count - 1)(generator);
    for (unsigned step = 0; step < count; ++step) {
        const unsigned port = range.begin + (start + step) % count;
        if (ClaimPort(port)) {
            return static_cast<uint16_t>(port);
        }
    }
    // Every port of the range is taken: the kernel's choice, as a last resort.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = LoopbackAddress(0);
    ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const unsigned port = PortOf(fd);
    ::close(fd);
    return static_cast<uint16_t>(port);
}

// Returns the bytes received and not yet read; SIZE_MAX when the ioctl fails.
size_t UnreadBytes(int fd) {
    int unread = 0;
    return ::ioctl(fd, FIONREAD, &unread) == 0 ? static_cast<size_t>(unread) : SIZE_MAX;
}

// Scans only the IPv4 table, after its header line, for the first row whose local and remote ports
// (hex after the colon; 2371 is port 9073) match. It returns that row's rx_queue, the bytes
// received but unread on that end. Addresses are not compared, and none is returned when no row
// matches.
std::optional<size_t> UnreadBytesAt(unsigned own_port, unsigned peer_port) {
    // "sl local_address rem_address st tx_queue:rx_queue ...", the addresses "0100007F:2371".
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues;
        fields >> slot >> local >> remote >> state >> queues;
        const auto port_of = [](const std::string& end) {
            return std::stoul(end.substr(end.find(':') + 1), nullptr, 16);
        };
        // Rows without the expected colons are skipped rather than parsed.
        if (local.find(':') == std::string::npos || remote.find(':') == std::string::npos ||
            queues.find(':') == std::string::npos) {
            continue;
        }
        if (port_of(local) == own_port && port_of(remote) == peer_port) {
            return static_cast<size_t>(
                std::stoul(queues.substr(queues.find(':') + 1), nullptr, 16));
        }
    }
    return std::nullopt;
}

// Fills the KeepAlive fields from SO_KEEPALIVE and from the TCP idle time and probe interval that
// apply once keep-alive is on.
KeepAlive KeepAliveOf(int fd) {
    KeepAlive settings;
    socklen_t size = sizeof settings.on;
    ::getsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &settings.on, &size);
    ::getsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &settings.idle, &size);
    ::getsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &settings.interval, &size);
    return settings;
}

// Also false when the option cannot be read.
bool NoDelayOf(int fd) {
    int on = 0;
    socklen_t size = sizeof on;
    return ::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, &size) == 0 && on != 0;
}

// The moved-from object is left with -1, so its Close and destructor do nothing.
RawConnection::RawConnection(RawConnection&& other) noexcept : fd_(other.fd_) {
    other.fd_ = -1;
}

// Any descriptor held before is closed before the other's is taken over.
RawConnection& RawConnection::operator=(RawConnection&& other) noexcept {
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
    return *this;
}

// When socket or connect fails, that call's errno text goes to `reason` if one is given, and an
// invalid connection is returned.
RawConnection RawConnection::Connect(unsigned port, std::string* reason) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = LoopbackAddress(port);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (reason != nullptr) {
            *reason = std::strerror(errno);
        }
        if (fd >= 0) {
            ::close(fd);
        }
        return RawConnection();
    }
    return RawConnection(fd);
}

// SO_REUSEADDR is set before bind so the fixed local port can be bound again while an earlier
// socket on it lingers.
RawConnection RawConnection::ConnectFrom(unsigned local_port, unsigned port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in local = LoopbackAddress(local_port);
    const sockaddr_in remote = LoopbackAddress(port);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(fd, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0) {
        ::close(fd);
        return RawConnection();
    }
    return RawConnection(fd);
}

// inet_pton overwrites the loopback address with `local_address` while the port stays 0. Bad
// address text, a failed bind or a failed connect gives an invalid connection.
RawConnection RawConnection::ConnectFromAddress(const char* local_address, unsigned port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local = LoopbackAddress(0);
    const sockaddr_in remote = LoopbackAddress(port);
    // The local port is chosen at connect, for the four-tuple: thousands of short connections
    // from one address then do not run out of ports while the closed ones wait out TIME_WAIT.
    const int late_port = 1;
    ::setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &late_port, sizeof late_port);
    if (::inet_pton(AF_INET, local_address, &local.sin_addr) != 1 ||
        ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(fd, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0) {
        ::close(fd);
        return RawConnection();
    }
    return RawConnection(fd);
}

// `address` may be any IPv4 dotted text; text that does not parse gives an invalid connection.
RawConnection RawConnection::ConnectTo(const char* address, unsigned port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in remote = LoopbackAddress(port);
    if (fd < 0 || ::inet_pton(AF_INET, address, &remote.sin_addr) != 1 ||
        ::connect(fd, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        return RawConnection();
    }
    return RawConnection(fd);
}

RawConnection RawConnection::ConnectMapped(unsigned port) {
    const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 remote{};
    remote.sin6_family = AF_INET6;
    remote.sin6_port = htons(static_cast<uint16_t>(port));
    if (fd < 0 || ::inet_pton(AF_INET6, "::ffff:127.0.0.1", &remote.sin6_addr) != 1 ||
        ::connect(fd, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        return RawConnection();
    }
    return RawConnection(fd);
}

// Retries every 20 ms until a connection is made, the deadline passes or gave_up returns true, and
// then returns the last attempt, valid or not. The deadline is checked after each attempt, so even
// zero patience makes one attempt.
RawConnection RawConnection::ConnectWhenListening(unsigned port, std::chrono::milliseconds patience,
                                                  const std::function<bool()>& gave_up) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        RawConnection connection = Connect(port);
        if (connection.valid() || std::chrono::steady_clock::now() > deadline ||
            (gave_up && gave_up())) {
            return connection;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Each attempt is a non-blocking connect given 20 ms to complete; a slower one is closed and
// retried while time remains. The result can hold fewer than `count` connections, and a failing
// socket call ends the loop early.
std::vector<RawConnection> ConnectMany(unsigned port, size_t count,
                                       std::chrono::milliseconds patience) {
    constexpr int kAttemptMs = 20;
    std::vector<RawConnection> connections;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (connections.size() < count && std::chrono::steady_clock::now() < deadline) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            break;
        }
        const sockaddr_in address = LoopbackAddress(port);
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        pollfd watched{fd, POLLOUT, 0};
        int error = 0;
        socklen_t size = sizeof error;
        // Becoming writable with SO_ERROR 0 means the connect completed. The socket is then made
        // blocking again, which the other helpers expect.
        if (::poll(&watched, 1, kAttemptMs) == 1 &&
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            connections.emplace_back(fd);
        } else {
            ::close(fd);
        }
    }
    return connections;
}

unsigned RawConnection::LocalPort() const {
    return PortOf(fd_);
}

// Turns Nagle's algorithm off, so small writes leave at once instead of being held back to merge.
bool RawConnection::SendAtOnce() {
    const int on = 1;
    return ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0;
}

// Splits the patience into seconds and microseconds: 2500 ms becomes 2 s and 500000 µs. A blocking
// send then gives up after that long.
bool RawConnection::SetSendPatience(std::chrono::milliseconds patience) {
    const timeval limit{static_cast<time_t>(patience.count() / 1000),
                        static_cast<suseconds_t>(patience.count() % 1000 * 1000)};
    return ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) == 0;
}

// Loops over partial sends. MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE, and
// any error or zero-byte send gives false.
bool RawConnection::SendAll(const void* data, size_t length) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (length > 0) {
        const ssize_t sent = ::send(fd_, bytes, length, MSG_NOSIGNAL);
        if (sent <= 0) {
            return false;
        }
        bytes += sent;
        length -= static_cast<size_t>(sent);
    }
    return true;
}

// Makes one send that may take only part of the data. EINTR is retried, EAGAIN or EWOULDBLOCK (a
// full buffer under a send time-out or non-blocking mode) gives 0, and other errors give -1.
int64_t RawConnection::SendPart(const void* data, size_t length) {
    ssize_t sent = 0;
    do {
        sent = ::send(fd_, data, length, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0) {
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
    return sent;
}

// One deadline covers the whole read; a time-out, close or error ends it early with the bytes that
// came, so the result may be shorter than `length`. Each recv asks for at most 64 KiB.
std::vector<uint8_t> RawConnection::Read(size_t length, std::chrono::milliseconds patience) {
    std::vector<uint8_t> bytes;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (bytes.size() < length) {
        if (!WaitReadable(deadline)) {
            break;
        }
        uint8_t chunk[65536];
        const size_t want = std::min(sizeof chunk, length - bytes.size());
        const ssize_t got = ::recv(fd_, chunk, want, 0);
        if (got <= 0) {
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    return bytes;
}

std::string RawConnection::ReadText(size_t length) {
    const std::vector<uint8_t> bytes = Read(length);
    return std::string(bytes.begin(), bytes.end());
}

// Makes one recv of at most at_most bytes. A time-out, a close and an error all give an empty
// vector, which callers cannot tell apart.
std::vector<uint8_t> RawConnection::ReadSome(std::chrono::milliseconds patience, size_t at_most) {
    // No patience at all: what came already.
    const bool readable = patience.count() <= 0
                              ? WaitForInput(fd_, 0)
                              : WaitReadable(std::chrono::steady_clock::now() + patience);
    if (!readable) {
        return {};
    }
    std::vector<uint8_t> bytes(at_most);
    ssize_t got = 0;
    do {
        got = ::recv(fd_, bytes.data(), bytes.size(), 0);
    } while (got < 0 && errno == EINTR);
    bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return bytes;
}

// Discards incoming data until recv reports a close or error (true), or until nothing arrives
// before kPatience runs out (false).
bool RawConnection::WaitClosed() {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    for (;;) {
        if (!WaitReadable(deadline)) {
            return false;
        }
        uint8_t chunk[4096];
        if (::recv(fd_, chunk, sizeof chunk, 0) <= 0) {
            return true;
        }
    }
}

// MSG_PEEK leaves any data in place. recv returns 0 only when nothing is left and the peer has
// closed, so pending data gives false.
bool RawConnection::ClosedWithin(std::chrono::milliseconds patience) {
    if (!WaitForInput(fd_, static_cast<int>(patience.count()))) {
        return false;
    }
    uint8_t byte = 0;
    return ::recv(fd_, &byte, 1, MSG_PEEK) == 0;
}

// True only when poll times out with nothing readable; data, a close or a poll error give false.
bool RawConnection::StaysQuiet(std::chrono::milliseconds quiet) {
    pollfd watched{fd_, POLLIN, 0};
    return ::poll(&watched, 1, static_cast<int>(quiet.count())) == 0;
}

// A linger of zero seconds makes close send a reset and drop unsent data instead of closing in the
// normal way.
void RawConnection::Reset() {
    linger hard{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    Close();
}

// Repeated calls do nothing once the descriptor is -1.
void RawConnection::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

// No time left gives false without polling.
bool RawConnection::WaitReadable(std::chrono::steady_clock::time_point deadline) {
    const int left = MillisecondsLeft(deadline);
    return left > 0 && WaitForInput(fd_, left);
}

// The worker counts every byte read from all the connections in bytes_. Setting an fd to -1 makes
// poll skip it, and the 50 ms poll limit bounds how long the destructor's join waits after stop_
// is set.
ConnectionDrain::ConnectionDrain(std::vector<RawConnection> connections)
    : connections_(std::move(connections)) {
    worker_ = std::thread([this] {
        std::vector<pollfd> watched;
        for (const RawConnection& connection : connections_) {
            watched.push_back(pollfd{connection.descriptor(), POLLIN, 0});
        }
        std::vector<uint8_t> chunk(65536);
        while (!stop_.load()) {
            // Now and then a look at the stop flag; a closed connection is watched no more.
            if (::poll(watched.data(), watched.size(), 50) <= 0) {
                continue;
            }
            for (pollfd& one : watched) {
                if (one.revents == 0) {
                    continue;
                }
                const ssize_t got = ::recv(one.fd, chunk.data(), chunk.size(), MSG_DONTWAIT);
                if (got > 0) {
                    bytes_.fetch_add(static_cast<uint64_t>(got));
                } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
                    one.fd = -1;
                }
            }
        }
    });
}

ConnectionDrain::~ConnectionDrain() {
    stop_.store(true);
    worker_.join();
}

// SO_REUSEADDR lets the port be bound while old connections on it linger. Port 0 lets the kernel
// choose, and port_ reads the choice back. On failure fd_ is -1.
RawListener::RawListener(unsigned port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in address = LoopbackAddress(port);
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd_, 16) != 0) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    port_ = PortOf(fd_);
}

// Waits up to `patience` for a pending connection before accept4, so the accept does not block
// after a time-out.
RawConnection RawListener::Accept(std::chrono::milliseconds patience) {
    if (!WaitForInput(fd_, static_cast<int>(patience.count()))) {
        return RawConnection();
    }
    return RawConnection(::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC));
}

// Shutting the listening socket down ends a worker's long wait in Accept, which the destructors
// below rely on before joining.
void RawListener::Shutdown() {
    ::shutdown(fd_, SHUT_RDWR);
}

void RawListener::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

// The worker accepts one connection, collects text until ReadSome returns empty (a close, an error
// or silence), then fulfils received_. With no connection, received_ is never set.
OneConnectionSink::OneConnectionSink(unsigned port) : listener_(port) {
    if (!listener_.valid()) {
        return;
    }
    worker_ = std::thread([this] {
        RawConnection connection = listener_.Accept(std::chrono::hours(1));
        if (!connection.valid()) {
            return;
        }
        std::string text;
        for (std::vector<uint8_t> chunk; !(chunk = connection.ReadSome()).empty();) {
            text.append(chunk.begin(), chunk.end());
        }
        received_.set_value(text);
    });
}

OneConnectionSink::~OneConnectionSink() {
    listener_.Shutdown();
    if (worker_.joinable()) {
        worker_.join();
    }
}

// prepare runs on the worker thread before Accept. The echo then returns chunks of up to 2048
// bytes until silence for kPatience, a close or a failed send.
EchoServer::EchoServer(std::function<void()> prepare) {
    worker_ = std::thread([this, prepare = std::move(prepare)] {
        if (prepare) {
            prepare();
        }
        RawConnection connection = listener_.Accept(std::chrono::hours(1));
        connection.SendAtOnce();
        for (;;) {
            const std::vector<uint8_t> got = connection.ReadSome(kPatience, 2048);
            if (got.empty() || !connection.SendAll(got)) {
                break;
            }
        }
    });
}

// Returns the worker thread's CPU time from its per-thread clock, or 0 when that clock cannot be
// read. It needs worker_ not yet joined.
double EchoServer::CpuSeconds() {
    clockid_t clock{};
    timespec used{};
    if (pthread_getcpuclockid(worker_.native_handle(), &clock) != 0 ||
        ::clock_gettime(clock, &used) != 0) {
        return 0;
    }
    return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) * 1e-9;
}

EchoServer::~EchoServer() {
    listener_.Shutdown();
    worker_.join();
}

// Makes `count` connections through a local listener and closes both ends of each, leaving the
// connecting ends lingering in TIME_WAIT. It returns false on the first connection or accept that
// fails.
bool LeaveLingeringConnections(size_t count) {
    RawListener listener;
    if (!listener.valid()) {
        return false;
    }
    for (size_t made = 0; made < count; ++made) {
        RawConnection connection = RawConnection::Connect(listener.port());
        RawConnection accepted = listener.Accept();
        if (!connection.valid() || !accepted.valid()) {
            return false;
        }
        // The side that closes first lingers.
        connection.Close();
    }
    return true;
}

}  // namespace ruzd::testing
