/*
 * Implements one nonblocking TCP connection, either connected outward or accepted by a server,
 * driven by its reactor's poll rounds through PollEvents and OnPollEvents. A send first tries the
 * system directly; whatever it refuses goes into queue_, and want_write_ then asks the reactor for
 * POLLOUT so that OnSend drains the queue. Reads go into receive_buffer_, sized by the group rate
 * and by whether the connection is active, and each read is handed to the receiver. End posts
 * OnClose to the reactor. OnClose then either destroys an accepted connection or shuts an outgoing
 * one so that it may connect again. lock_ serialises descriptor system calls and the queue between
 * sending threads and the reactor thread.
 */
#include "net/socket_core/client_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "net/socket_core/server_socket.h"
#include "net/socket_core/socket_options.h"
#include "net/socket_log.h"
#include "platform/tcp_socket.h"
#include "platform/wsa_error.h"

namespace ruzd::net {
namespace {

// fetch_add returns the previous value, so the first serial is 1, the next 2, and concurrent
// callers never draw the same one.
uint64_t NextSerial() {
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1);
}

// MSG_NOSIGNAL turns a send to a closed peer into an EPIPE error rather than a SIGPIPE signal.
// errno is copied at once because later calls may overwrite it, and a partial send still reports
// 0.
ssize_t SendNow(int fd, const uint8_t* data, size_t length, int& error) {
    const ssize_t sent = ::send(fd, data, length, MSG_NOSIGNAL | MSG_DONTWAIT);
    error = sent < 0 ? errno : 0;
    return sent;
}

// Writes several queued blocks in one call; the const_cast only satisfies msghdr's non-const
// field.
ssize_t SendVector(int fd, const iovec* blocks, int count, int& error) {
    msghdr message{};
    message.msg_iov = const_cast<iovec*>(blocks);
    message.msg_iovlen = static_cast<size_t>(count);
    const ssize_t sent = ::sendmsg(fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    error = sent < 0 ? errno : 0;
    return sent;
}

}  // namespace

// An empty weak_ptr counts as expired, so Create's {} makes an outgoing socket and any server
// pointer makes an accepted one.
CClientSocket::CClientSocket(const std::shared_ptr<SocketReactor>& reactor, SocketReceiver receiver,
                             std::weak_ptr<CServerSocket> server, bool thread_owned)
    : serial_(NextSerial()),
      accepted_(!server.expired()),
      thread_owned_(thread_owned),
      reactor_(reactor),
      server_(std::move(server)),
      receiver_(std::move(receiver)),
      receive_buffer_(std::make_unique<uint8_t[]>(kInitialReceiveCapacity)) {
    // An accepted connection is connected from birth; an outgoing one waits for Connect.
    connected_.store(accepted_);
}

std::shared_ptr<CClientSocket> CClientSocket::Create(const std::shared_ptr<SocketReactor>& reactor,
                                                     SocketReceiver receiver, bool thread_owned) {
    // Built with new because the constructor is private, which make_shared could not reach.
    std::shared_ptr<CClientSocket> socket(
        new CClientSocket(reactor, std::move(receiver), {}, thread_owned));
    // Registered while its descriptor is still -1; PollFd reports that until Connect makes one.
    reactor->Add(socket);
    return socket;
}

std::shared_ptr<CClientSocket> CClientSocket::CreateAccepted(
    const std::shared_ptr<SocketReactor>& reactor, SocketReceiver receiver,
    std::weak_ptr<CServerSocket> server, int fd, const sockaddr_in& peer,
    std::shared_ptr<BufferAccount> account, PeerOrigin origin,
    std::shared_ptr<AdmissionPolicy> policy) {
    std::shared_ptr<CClientSocket> socket(
        new CClientSocket(reactor, std::move(receiver), std::move(server), false));
    socket->fd_.store(fd);
    socket->account_ = std::move(account);
    socket->origin_ = std::move(origin);
    // Bind reads origin_.Group(), so origin_ must be moved in first.
    socket->reading_.Bind(policy, socket->origin_.Group(), reactor);
    DescribeIpv4(peer, socket->peer_address_, socket->peer_port_);
    // Uses peer_address_, so it must follow DescribeIpv4.
    socket->log_limit_.SetPeer(socket->peer_address_);
    return socket;
}

CClientSocket::~CClientSocket() {
    // exchange(-1) means a descriptor already closed elsewhere is not closed twice.
    CloseDescriptor(fd_.exchange(-1));
}

bool CClientSocket::Connect(const std::string& host, int port, int local_port) {
    // Checked before taking the lock, so a closing socket refuses without waiting for a sender.
    if (closing_.load()) {
        return false;
    }
    platform::CriticalSectionLock guard(lock_);
    // Host and port are remembered even when no attempt follows, so Send can reconnect with them
    // later.
    host_ = host;
    port_ = port;
    // No second attempt for an accepted, connected or still-connecting socket; the caller gets the
    // current state.
    if (accepted_ || connected_.load() || connecting_.load()) {
        return connected_.load();
    }
    // A descriptor left by a failed resolve is reused; a failed connect has already closed its
    // own.
    if (fd_.load() < 0) {
        std::lock_guard creation(SocketCreationLock());
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            last_error_.store(platform::WsaErrorFromErrno(errno));
            connected_.store(false);
            return false;
        }
        if (local_port != 0) {
            const int on = 1;
            ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
            sockaddr_in local{};
            local.sin_family = AF_INET;
            local.sin_addr.s_addr = htonl(INADDR_ANY);
            local.sin_port = htons(static_cast<uint16_t>(local_port));
            // A failed bind closes the new descriptor, leaving fd_ at -1, so nothing leaks.
            if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
                last_error_.store(platform::WsaErrorFromErrno(errno));
                CloseDescriptor(fd);
                connected_.store(false);
                return false;
            }
        }
        SetStreamOptions(fd);
        fd_.store(fd);
        // Each new descriptor is a new connection, so it draws a fresh serial.
        serial_.store(NextSerial());
    }
    sockaddr_in address{};
    if (!ResolveIpv4(host, port, address)) {
        last_error_.store(platform::kWsaHostNotFound);
        connected_.store(false);
        return false;
    }
    if (::connect(fd_.load(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        OnConnect(0);
    } else if (errno == EINPROGRESS) {
        last_error_.store(platform::kWsaEwouldblock);
        connected_.store(false);
        connecting_.store(true);
        if (auto reactor = reactor_.lock(); reactor && !reactor->IsLoopThread()) {
            reactor->Wake();
        }
    } else {
        last_error_.store(platform::WsaErrorFromErrno(errno));
        connected_.store(false);
        // A fresh socket for the next attempt.
        CloseDescriptorLocked();
    }
    // True only when the connect completed immediately.
    return connected_.load();
}

bool CClientSocket::Send(const uint8_t* data, int length) {
    if (length < 0 || (length > 0 && data == nullptr) || closing_.load()) {
        return false;
    }
    platform::CriticalSectionLock guard(lock_);
    // Checked again under the lock, because Shutdown may have set closing_ after the first check.
    if (closing_.load()) {
        return false;
    }
    if (length == 0) {
        return true;
    }
    if (!connected_.load()) {
        // Only a non-thread-owned outgoing socket that has connected before, and so has a host,
        // reconnects by itself.
        if (!thread_owned_ && !accepted_ && !host_.empty()) {
            Connect(host_, port_, 0);
        }
        if (!connected_.load()) {
            // Queued bytes wait for OnConnect, which drains them once the connection is made.
            queue_.PushBack(data, static_cast<size_t>(length));
            UpdateWriteInterestLocked();
            AccountQueueLocked(true);
            return true;
        }
    }
    // Anything already queued must leave first, so new bytes join the queue rather than overtake
    // it.
    if (!queue_.empty()) {
        queue_.PushBack(data, static_cast<size_t>(length));
        // A socket that waits for room is drained when the room comes: a write now would
        // only hand the system what it refused a moment ago, once for every message.
        if (!want_write_.load()) {
            DrainLocked();
        }
        AccountQueueLocked(true);
        return true;
    }
    int error = 0;
    const ssize_t sent = SendNow(fd_.load(), data, static_cast<size_t>(length), error);
    // Example: length 100 and sent 60 queue the last 40 bytes from data+60; a sent of -1 (for
    // instance EAGAIN) queues all 100 and records the error.
    if (sent < length) {
        if (sent > 0) {
            queue_.PushBack(data + sent, static_cast<size_t>(length - sent));
        } else {
            last_error_.store(platform::WsaErrorFromErrno(error));
            queue_.PushBack(data, static_cast<size_t>(length));
        }
        UpdateWriteInterestLocked();
        AccountQueueLocked(true);
    }
    // True even when everything was queued; a send failure shows only in LastError.
    return true;
}

bool CClientSocket::Queue(const SharedBytes& bytes) {
    if (closing_.load()) {
        return false;
    }
    platform::CriticalSectionLock guard(lock_);
    if (closing_.load()) {
        return false;
    }
    // No send is tried and write interest is untouched, so the bytes wait for FlushQueue, a later
    // Send or a drain.
    queue_.PushBack(bytes);
    AccountQueueLocked(true);
    return true;
}

void CClientSocket::FlushQueue() {
    platform::CriticalSectionLock guard(lock_);
    // A socket that waits for room is drained when the room comes.
    if (connected_.load() && !want_write_.load() && !queue_.empty()) {
        DrainLocked();
    }
}

bool CClientSocket::SendString(const char* text) {
    // strlen sets the length, so the terminating NUL is not sent; a null text is refused.
    return text != nullptr &&
           Send(reinterpret_cast<const uint8_t*>(text), static_cast<int>(std::strlen(text)));
}

bool CClientSocket::GetPeerName(std::string& address, unsigned& port) {
    platform::CriticalSectionLock guard(lock_);
    // A peer port of 0 means the name is not known yet; once found it is cached.
    if (peer_port_ == 0) {
        sockaddr_in peer{};
        socklen_t size = sizeof peer;
        if (fd_.load() < 0 ||
            ::getpeername(fd_.load(), reinterpret_cast<sockaddr*>(&peer), &size) != 0) {
            return false;
        }
        DescribeIpv4(peer, peer_address_, peer_port_);
    }
    address = peer_address_;
    port = peer_port_;
    return true;
}

bool CClientSocket::GetSockName(std::string& address, unsigned& port) {
    platform::CriticalSectionLock guard(lock_);
    sockaddr_in local{};
    socklen_t size = sizeof local;
    if (fd_.load() < 0 ||
        ::getsockname(fd_.load(), reinterpret_cast<sockaddr*>(&local), &size) != 0) {
        return false;
    }
    DescribeIpv4(local, address, port);
    return true;
}

void CClientSocket::Shutdown() {
    // Set before taking the lock, so concurrent Send and Queue calls bail out without waiting for
    // it.
    closing_.store(true);
    platform::CriticalSectionLock guard(lock_);
    queue_.Clear();
    // false records the emptied queue without any chance of ending the connection.
    AccountQueueLocked(false);
    want_write_.store(false);
    connected_.store(false);
    connecting_.store(false);
    if (accepted_) {
        // Its descriptor goes with the object.
        return;
    }
    const int fd = fd_.load();
    if (fd >= 0) {
        ::shutdown(fd, SHUT_RDWR);
        char discard[50];
        while (::recv(fd, discard, sizeof discard, MSG_DONTWAIT) > 0) {
        }
        CloseDescriptorLocked();
    }
}

void CClientSocket::SetActive(bool active) {
    active_.store(active);
    if (active) {
        // It waits for no turn of its group's any more.
        reading_.Leave();
    }
    if (account_) {
        // Counted in the budget only while not active.
        account_->SetCounted(!active);
    }
    // Read at once, whatever its group's rate left it.
    if (auto reactor = reactor_.lock(); reactor && !reactor->IsLoopThread()) {
        reactor->Wake();
    }
}

// Bound only after Bind with a rated policy, so unrated and outgoing connections are never rated.
bool CClientSocket::Rated() const {
    return reading_.Bound() && !active_.load();
}

bool CClientSocket::MayReadNow() {
    return !Rated() || reading_.MayRead();
}

void CClientSocket::ChargeInput(size_t bytes, size_t frames) {
    if (Rated()) {
        reading_.Charge(bytes, frames);
    }
}

void CClientSocket::HoldReceived(size_t bytes) {
    // Hold returns false once the budget is past its limit.
    if (account_ && !account_->Hold(BufferAccount::kReceived, bytes)) {
        EndOverBudget();
    }
}

void CClientSocket::AccountQueueLocked(bool grew) {
    // Every call records the current held bytes, but only growth ends the connection: drains and
    // clears that shrink the queue never do.
    if (account_ && !account_->Hold(BufferAccount::kQueued, queue_.held_bytes()) && grew) {
        EndOverBudget();
    }
}

void CClientSocket::EndOverBudget() {
    if (!active_.load()) {
        End(account_->OverLimitReason());
        return;
    }
    // Why the central server's connection ends is said whatever its own lines have cost.
    foundation::ScopedPeerLogLimit said(nullptr);
    End(account_->OverLimitReason());
}

void CClientSocket::End(const std::string& reason) {
    // exchange lets only the first caller through; later calls return at once.
    if (ending_.exchange(true)) {
        return;
    }
    if (!reason.empty()) {
        std::string address;
        unsigned port = 0;
        // Taken before the locked block below, since GetPeerName takes lock_ itself.
        GetPeerName(address, port);
        // Said, or counted with its reason in its source's summary once its lines are spent.
        foundation::ScopedCloseLine close(reason);
        SocketLog("Connection from %s:%u closed: %s", address.c_str(), port, reason.c_str());
    }
    {
        platform::CriticalSectionLock guard(lock_);
        closing_.store(true);
        queue_.Clear();
        want_write_.store(false);
    }
    if (account_) {
        account_->Hold(BufferAccount::kQueued, 0);
        account_->Hold(BufferAccount::kReceived, 0);
    }
    // Never closed in the middle of a send or of a receive notification: its callers may hold
    // locks that the close's notification takes.
    if (auto reactor = reactor_.lock()) {
        // The weak pointer skips a socket already gone, and IsOpen skips one whose descriptor an
        // earlier close (for instance end of stream seen by OnReceive) already released.
        reactor->Post([weak = weak_from_this()] {
            if (const auto self = weak.lock(); self && self->IsOpen()) {
                self->OnClose(0);
            }
        });
    }
}

bool CClientSocket::IsLeaving() const {
    platform::CriticalSectionLock guard(lock_);
    const int fd = fd_.load();
    // A socket with no descriptor is not open, so it is not reported as leaving.
    if (fd < 0) {
        return false;
    }
    if (closing_.load() || ending_.load()) {
        return true;
    }
    return platform::TcpSocketPeerGone(fd);
}

size_t CClientSocket::QueuedBlocks() const {
    platform::CriticalSectionLock guard(lock_);
    return queue_.blocks();
}

size_t CClientSocket::QueuedBytes() const {
    platform::CriticalSectionLock guard(lock_);
    return queue_.bytes();
}

size_t CClientSocket::QueuedFrontSize() const {
    platform::CriticalSectionLock guard(lock_);
    return queue_.front_size();
}

short CClientSocket::PollEvents() const {
    if (connecting_.load()) {
        // Completion of a nonblocking connect is signalled by writability, so nothing else is
        // asked for until then.
        return POLLOUT;
    }
    // Reading goes on even after an explicit shutdown of an accepted connection, so that its
    // end is noticed and it leaves its server; it waits only while its group has spent its rate.
    const bool write = connected_.load() && want_write_.load();
    return static_cast<short>((ReadingWaits() ? 0 : POLLIN) | (write ? POLLOUT : 0));
}

void CClientSocket::OnPollEvents(short revents) {
    if (connecting_.load()) {
        if ((revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
            FinishConnect();
        }
        return;
    }
    // While a turn is pending, POLLIN is ignored and new bytes stay in the system's buffers.
    if (turn_pending_) {
        // What the receiver kept goes first; the connection is read again once it is handled,
        // and its end is noticed then.
        if (MayReadNow()) {
            GoOnWithKept();
        }
    } else if ((revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
        if (!MayReadNow()) {
            // A peer that is gone while its group waits sends nothing more worth reading.
            if ((revents & (POLLERR | POLLHUP)) != 0) {
                OnClose(0);
                return;
            }
        } else if (!OnReceive()) {
            // The connection closed and its descriptor is gone, so neither EndTurn nor OnSend
            // runs.
            return;
        }
    }
    // The group's others that wait read before its next turn.
    reading_.EndTurn();
    if ((revents & POLLOUT) != 0) {
        OnSend();
    }
}

void CClientSocket::FinishConnect() {
    int error = 0;
    {
        platform::CriticalSectionLock guard(lock_);
        const int fd = fd_.load();
        if (!connecting_.load() || fd < 0) {
            return;
        }
        socklen_t size = sizeof error;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
        if (error == 0) {
            sockaddr_in peer{};
            socklen_t peer_size = sizeof peer;
            if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_size) != 0) {
                // Readiness left over from an earlier descriptor: the connection is still
                // being made.
                return;
            }
        }
        // Cleared before OnConnect so the next PollEvents asks for reading and writing instead.
        connecting_.store(false);
        OnConnect(platform::WsaErrorFromErrno(error));
    }
}

void CClientSocket::OnConnect(int error) {
    platform::CriticalSectionLock guard(lock_);
    last_error_.store(error);
    connected_.store(error == 0);
    if (error != 0) {
        // A failed connection gives up its descriptor, so the next Connect makes a fresh one.
        CloseDescriptorLocked();
        return;
    }
    if (peer_port_ == 0) {
        sockaddr_in peer{};
        socklen_t size = sizeof peer;
        if (::getpeername(fd_.load(), reinterpret_cast<sockaddr*>(&peer), &size) == 0) {
            DescribeIpv4(peer, peer_address_, peer_port_);
        }
    }
    // Whatever was sent while the connection was being made leaves now.
    DrainLocked();
}

bool CClientSocket::OnReceive() {
    const int capacity = receive_capacity_.load();
    const bool small_turns = accepted_ && !active_.load();
    // A connection that was the active one may have a large buffer still; no read takes more
    // than its group has left.
    int wanted = small_turns ? std::min(capacity - 1, kSmallTurnBytes) : capacity - 1;
    if (Rated()) {
        wanted = static_cast<int>(reading_.ReadBytes(static_cast<size_t>(wanted)));
    }
    ssize_t received = 0;
    int error = 0;
    {
        platform::CriticalSectionLock guard(lock_);
        const int fd = fd_.load();
        if (fd < 0) {
            return false;
        }
        // Only the recv holds the lock; the receiver is called outside it, so it may call Send.
        received = ::recv(fd, receive_buffer_.get(), static_cast<size_t>(wanted), MSG_DONTWAIT);
        error = received < 0 ? errno : 0;
    }
    if (received < 0) {
        // Nothing ready is not an error; the next round tries again.
        if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR) {
            return true;
        }
        last_error_.store(platform::WsaErrorFromErrno(error));
        OnClose(last_error_.load());
        return false;
    }
    // A read of 0 bytes is the peer's orderly end of stream.
    if (received == 0) {
        OnClose(0);
        return false;
    }
    if (ending_.load()) {
        // Its close is on the way; nothing more of it is kept.
        return true;
    }
    receive_buffer_[received] = 0;
    receiver_.Receive(this, static_cast<int>(received));
    // Growth happens only after a read that filled the buffer. Example: 2047 bytes into 2048 make
    // the next buffer 4096; after 31 growths it reaches 65536 and stops.
    if (!small_turns && received == capacity - 1 && capacity < kMaxReceiveCapacity) {
        // The old bytes were handed over already; the next read may take more.
        receive_buffer_ =
            std::make_unique<uint8_t[]>(static_cast<size_t>(capacity + kReceiveGrowth));
        receive_capacity_.store(capacity + kReceiveGrowth);
    }
    return true;
}

void CClientSocket::GoOnWithKept() {
    // Cleared first, so the receiver may ask for another turn during this notification.
    turn_pending_ = false;
    if (ending_.load() || fd_.load() < 0) {
        // Its close is on the way; nothing more of it is handled.
        return;
    }
    receiver_.Receive(this, 0);
}

void CClientSocket::OnSend() {
    platform::CriticalSectionLock guard(lock_);
    if (connected_.load()) {
        DrainLocked();
    }
}

void CClientSocket::OnClose(int error) {
    // Set first, so sends the receiver makes from its Close notification are refused.
    closing_.store(true);
    reading_.Leave();
    receiver_.Close(this, error);
    if (accepted_) {
        if (auto server = server_.lock()) {
            server->Forget(this);
        }
        Destroy();
        return;
    }
    // For an outgoing socket, Shutdown closes the descriptor; clearing closing_ afterwards lets a
    // later Connect or Send start over.
    Shutdown();
    // An outgoing connection may be made again.
    closing_.store(false);
}

void CClientSocket::Destroy() {
    closing_.store(true);
    reading_.Leave();
    {
        platform::CriticalSectionLock guard(lock_);
        queue_.Clear();
        AccountQueueLocked(false);
        want_write_.store(false);
        connected_.store(false);
        CloseDescriptorLocked();
    }
    if (account_) {
        account_->Hold(BufferAccount::kReceived, 0);
    }
    if (auto reactor = reactor_.lock()) {
        // Removed last, after the descriptor is closed and the accounts are emptied.
        reactor->Remove(this);
    }
}

void CClientSocket::DrainLocked() {
    const int fd = fd_.load();
    if (fd >= 0) {
        const int error = queue_.Drain([fd](const iovec* blocks, int count, int& error) {
            return SendVector(fd, blocks, count, error);
        });
        // Only the error is kept; bytes the system refused stay queued for the next POLLOUT.
        if (error != 0) {
            last_error_.store(platform::WsaErrorFromErrno(error));
        }
    }
    UpdateWriteInterestLocked();
    AccountQueueLocked(false);
}

void CClientSocket::UpdateWriteInterestLocked() {
    const bool want = !queue_.empty();
    // The reactor is woken only when interest turns on from another thread. Example: want_write_
    // false and a non-empty queue make exchange return false, which differs from true, so it
    // wakes; turning off needs no wake because the next round recomputes PollEvents.
    if (want_write_.exchange(want) != want && want) {
        if (auto reactor = reactor_.lock(); reactor && !reactor->IsLoopThread()) {
            reactor->Wake();
        }
    }
}

void CClientSocket::CloseDescriptorLocked() {
    CloseDescriptor(fd_.exchange(-1));
}

}  // namespace ruzd::net
