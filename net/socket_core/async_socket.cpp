/*
 * Implements the event-driven TCP socket on non-blocking POSIX descriptors. Create and then Listen
 * or Connect set up the descriptor, and Watch hands the socket to its reactor, which asks
 * PollEvents what to wait for and then calls OnPollEvents with what happened. The flags
 * listening_, connecting_, connected_ and want_write_ decide both answers: a listener waits for
 * connections, a connecting socket for writability, and a connected one for input (unless its
 * reading waits) and, when asked, for output. Receive records the end of a connection in
 * close_seen_, so OnClose comes after the OnReceive that read it has returned.
 */
#include "net/socket_core/async_socket.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "net/connection_limit.h"
#include "net/socket_core/socket_options.h"
#include "platform/wsa_error.h"

namespace ruzd::net {

AsyncSocket::AsyncSocket(const std::shared_ptr<SocketReactor>& reactor) : reactor_(reactor) {}

AsyncSocket::~AsyncSocket() {
    // Close leaves -1 in fd_, so the destructor passes on only a descriptor the socket still
    // holds.
    CloseDescriptor(fd_.exchange(-1));
}

bool AsyncSocket::Create(uint16_t port, const std::string& address) {
    platform::CriticalSectionLock guard(lock_);
    // A socket that already has a descriptor is refused with kWsaEinval instead of replacing it.
    if (fd_.load() >= 0) {
        last_error_.store(platform::kWsaEinval);
        return false;
    }
    // The creation lock is held until Create returns, so it covers the bind as well as socket().
    std::lock_guard creation(SocketCreationLock());
    // Non-blocking, so calls return EAGAIN instead of waiting; close-on-exec, so child processes
    // do not inherit the descriptor.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        last_error_.store(platform::WsaErrorFromErrno(errno));
        return false;
    }
    // SO_REUSEADDR lets a listener bind its port again while old connections on it still linger in
    // TIME_WAIT.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in local{};
    // An empty address binds to every interface; otherwise ResolveIpv4 fills in the family,
    // address and port.
    if (address.empty()) {
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_ANY);
        local.sin_port = htons(port);
    } else if (!ResolveIpv4(address, port, local)) {
        last_error_.store(platform::kWsaEaddrnotavail);
        CloseDescriptor(fd);
        return false;
    }
    // After any failure once socket() has succeeded, the descriptor is closed and fd_ stays -1, so
    // Create may be tried again.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        last_error_.store(platform::WsaErrorFromErrno(errno));
        CloseDescriptor(fd);
        return false;
    }
    // Options are set and fd_ is published only once the bind has succeeded.
    SetStreamOptions(fd);
    fd_.store(fd);
    return true;
}

bool AsyncSocket::Listen(int backlog) {
    {
        platform::CriticalSectionLock guard(lock_);
        if (::listen(fd_.load(), backlog) != 0) {
            last_error_.store(platform::WsaErrorFromErrno(errno));
            return false;
        }
        // listening_ is set before Watch, so the reactor's first PollEvents asks for POLLIN. Watch
        // runs after the lock is released.
        listening_.store(true);
    }
    Watch();
    return true;
}

bool AsyncSocket::Connect(const std::string& host, uint16_t port) {
    sockaddr_in address{};
    if (!ResolveIpv4(host, port, address)) {
        last_error_.store(platform::kWsaHostNotFound);
        return false;
    }
    {
        platform::CriticalSectionLock guard(lock_);
        // A non-blocking connect usually fails with EINPROGRESS. connecting_ then makes PollEvents
        // wait for POLLOUT, and FinishConnect reads the outcome.
        if (::connect(fd_.load(), reinterpret_cast<const sockaddr*>(&address), sizeof address) ==
            0) {
            connected_.store(true);
        } else if (errno == EINPROGRESS) {
            last_error_.store(platform::kWsaEwouldblock);
            connecting_.store(true);
        } else {
            last_error_.store(platform::WsaErrorFromErrno(errno));
            return false;
        }
    }
    Watch();
    // In the pending case this returns false with kWsaEwouldblock, although the socket is already
    // watched.
    return connected_.load();
}

void AsyncSocket::SetAccessGate(std::shared_ptr<foundation::AddressGate> gate,
                                std::string port_name) {
    gate_ = std::move(gate);
    port_name_ = std::move(port_name);
}

bool AsyncSocket::Accept(AsyncSocket& target, sockaddr_in* peer) {
    const int fd = TakeConnection(peer);
    return fd >= 0 && AdoptConnection(target, fd);
}

int AsyncSocket::TakeConnection(sockaddr_in* peer) {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    // accept4 makes the new descriptor non-blocking and close-on-exec in the same call.
    const int fd = ::accept4(fd_.load(), reinterpret_cast<sockaddr*>(&address), &size,
                             SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        last_error_.store(platform::WsaErrorFromErrno(error));
        // With no descriptors left, accept_pause_ makes PollEvents return 0 for the listener, so
        // the reactor stops reporting the same waiting connection again and again.
        if (AcceptPause::IsLackOfDescriptors(error)) {
            unsigned port = 0;
            std::string address;
            GetSockName(address, port);
            accept_pause_.Begin(reactor_.lock(), weak_from_this(), static_cast<int>(port));
        }
        return -1;
    }
    // A successful accept ends any pause.
    accept_pause_.Accepted();
    // The gate is asked with the address in host order. A refused peer is closed at once, logged,
    // and reported as -1 with kWsaEconnrefused.
    if (gate_ && !gate_->Admits(ntohl(address.sin_addr.s_addr))) {
        CloseDescriptor(fd);
        std::string text;
        unsigned port = 0;
        DescribeIpv4(address, text, port);
        LogRefusedPeer(*gate_, ntohl(address.sin_addr.s_addr), text, port_name_.c_str());
        last_error_.store(platform::kWsaEconnrefused);
        return -1;
    }
    if (peer != nullptr) {
        *peer = address;
    }
    return fd;
}

bool AsyncSocket::AdoptConnection(AsyncSocket& target, int fd) {
    // A target that is already open keeps its descriptor; the new one is closed so that it is not
    // lost.
    if (target.fd_.load() >= 0) {
        CloseDescriptor(fd);
        last_error_.store(platform::kWsaEinval);
        return false;
    }
    SetStreamOptions(fd);
    target.fd_.store(fd);
    target.connected_.store(true);
    target.Watch();
    return true;
}

int AsyncSocket::Send(const uint8_t* data, size_t length) {
    platform::CriticalSectionLock guard(lock_);
    // MSG_NOSIGNAL keeps a peer that has gone from raising SIGPIPE. lock_ keeps Close from
    // swapping the descriptor in the middle of a send.
    const ssize_t sent = ::send(fd_.load(), data, length, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0) {
        // EAGAIN is mapped to EWOULDBLOCK, so callers see a single would-block code.
        last_error_.store(platform::WsaErrorFromErrno(errno == EAGAIN ? EWOULDBLOCK : errno));
        return -1;
    }
    return static_cast<int>(sent);
}

int AsyncSocket::Receive(uint8_t* buffer, size_t length) {
    const ssize_t received = ::recv(fd_.load(), buffer, length, MSG_DONTWAIT);
    if (received > 0) {
        return static_cast<int>(received);
    }
    // An interrupted call counts as would-block, not as the end of the connection.
    if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        last_error_.store(platform::kWsaEwouldblock);
        return -1;
    }
    // An orderly close (0) records error 0. close_seen_ tells OnPollEvents to call OnClose once
    // OnReceive returns.
    const int error = received == 0 ? 0 : platform::WsaErrorFromErrno(errno);
    last_error_.store(error);
    close_error_.store(error);
    close_seen_.store(true);
    return received == 0 ? 0 : -1;
}

size_t AsyncSocket::Available() const {
    int count = 0;
    // A failed ioctl or a negative count both give 0.
    if (::ioctl(fd_.load(), FIONREAD, &count) != 0 || count < 0) {
        return 0;
    }
    return static_cast<size_t>(count);
}

bool AsyncSocket::WaitReadable(int timeoutMs) const {
    pollfd watched{fd_.load(), POLLIN, 0};
    return ::poll(&watched, 1, timeoutMs) > 0;
}

void AsyncSocket::Close() {
    reading_.Leave();
    {
        platform::CriticalSectionLock guard(lock_);
        listening_.store(false);
        connecting_.store(false);
        connected_.store(false);
        want_write_.store(false);
        close_seen_.store(false);
        // Every flag is cleared under the lock, so PollEvents asks for nothing afterwards.
        // Clearing close_seen_ means no OnClose follows a Close.
        CloseDescriptor(fd_.exchange(-1));
    }
    if (const auto reactor = reactor_.lock()) {
        reactor->Remove(this);
    }
}

bool AsyncSocket::GetPeerName(std::string& address, unsigned& port) const {
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    if (::getpeername(fd_.load(), reinterpret_cast<sockaddr*>(&peer), &size) != 0) {
        return false;
    }
    DescribeIpv4(peer, address, port);
    return true;
}

bool AsyncSocket::GetSockName(std::string& address, unsigned& port) const {
    sockaddr_in local{};
    socklen_t size = sizeof local;
    if (::getsockname(fd_.load(), reinterpret_cast<sockaddr*>(&local), &size) != 0) {
        return false;
    }
    DescribeIpv4(local, address, port);
    return true;
}

bool AsyncSocket::GetTcpEnds(platform::TcpEnd& here, platform::TcpEnd& peer) const {
    return TcpEndsOf(fd_.load(), here, peer);
}

bool AsyncSocket::TcpEndsOf(int fd, platform::TcpEnd& here, platform::TcpEnd& peer) {
    return platform::TcpSocketEnds(fd, here, peer);
}

short AsyncSocket::PollEvents() const {
    if (listening_.load()) {
        // A paused listener asks for no events at all, not even errors.
        return accept_pause_.Paused() ? 0 : POLLIN;
    }
    if (connecting_.load()) {
        return POLLOUT;
    }
    if (!connected_.load()) {
        return 0;
    }
    // For example, a connected socket whose reading does not wait and that wants to write asks for
    // POLLIN|POLLOUT. If its reading waits, it asks for POLLOUT only.
    return static_cast<short>((ReadingWaits() ? 0 : POLLIN) | (want_write_.load() ? POLLOUT : 0));
}

void AsyncSocket::OnPollEvents(short revents) {
    // The reactor holds the socket during the call; this keeps it alive across a close.
    const std::shared_ptr<AsyncSocket> self = shared_from_this();
    if (listening_.load()) {
        if ((revents & POLLIN) != 0 && !accept_pause_.Paused()) {
            OnAccept(0);
        }
        return;
    }
    if (connecting_.load()) {
        if ((revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
            FinishConnect();
        }
        return;
    }
    if (!connected_.load()) {
        return;
    }
    // While reading may not happen, an error or hang-up closes the connection unread. Plain input
    // is left in place for a later turn.
    if ((revents & (POLLIN | POLLERR | POLLHUP)) != 0 && !MayReadNow()) {
        // A peer that is gone while its reading waits sends nothing more worth reading.
        if ((revents & (POLLERR | POLLHUP)) != 0) {
            connected_.store(false);
            OnClose(0);
            return;
        }
    } else if ((revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
        OnReceive(0);
        // IsOpen is checked, so a handler that closed the socket itself gets no OnClose.
        if (close_seen_.exchange(false) && IsOpen()) {
            connected_.store(false);
            OnClose(close_error_.load());
            return;
        }
    }
    // Output is served after input, and is skipped if a handler closed the socket in the meantime.
    if ((revents & POLLOUT) != 0 && IsOpen()) {
        OnSend(0);
    }
}

void AsyncSocket::SetWantWrite(bool want) {
    // Only a change from false to true wakes the reactor. From another thread, poll may be blocked
    // without POLLOUT in its set; on the loop thread, the next PollEvents picks the change up.
    if (want_write_.exchange(want) != want && want) {
        if (const auto reactor = reactor_.lock(); reactor && !reactor->IsLoopThread()) {
            reactor->Wake();
        }
    }
}

void AsyncSocket::FinishConnect() {
    int error = 0;
    socklen_t size = sizeof error;
    ::getsockopt(fd_.load(), SOL_SOCKET, SO_ERROR, &error, &size);
    connecting_.store(false);
    if (error != 0) {
        last_error_.store(platform::WsaErrorFromErrno(error));
        // The socket is closed and leaves the reactor before OnConnect reports the error.
        Close();
        OnConnect(platform::WsaErrorFromErrno(error));
        return;
    }
    SetStreamOptions(fd_.load());
    connected_.store(true);
    OnConnect(0);
}

void AsyncSocket::Watch() {
    if (const auto reactor = reactor_.lock()) {
        // shared_from_this requires that the socket is already owned by a shared pointer.
        reactor->Add(shared_from_this());
    }
}

}  // namespace ruzd::net
