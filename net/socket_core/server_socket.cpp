/*
 * Opens an IPv4 listening socket, accepts on the reactor's thread, admits connections in stages
 * and sends to the admitted clients. An accepted descriptor passes the address gate, goes to the
 * peer-owner finder and returns through Admit, which applies the admission check, the policy's
 * room decision, the buffer budget and the receiver before the client joins clients_ and the
 * reactor. lock_ guards clients_ and the swappable settings, which are copied out under it and
 * used after its release. Broadcasts send directly to the active connection and queue one shared
 * copy for the others.
 */
#include "net/socket_core/server_socket.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundation/peer_log_limit.h"
#include "net/connection_limit.h"
#include "net/socket_core/socket_options.h"
#include "net/socket_log.h"
#include "platform/error_output.h"
#include "platform/owned_fd.h"
#include "platform/tcp_socket.h"
#include "platform/text.h"
#include "platform/wsa_error.h"

namespace ruzd::net {
namespace {

// The failure last told on the error output for each port. A listener that cannot open is
// retried (every second for minutes, by the command listener's restarts): the operator hears of
// a failure once, of another reason again, and of the moment the port listens after all.
std::mutex& ToldFailuresLock() {
    static std::mutex lock;
    return lock;
}

// Maps each port to the last error told on the error output for it.
std::map<int, int>& ToldFailures() {
    // Never destroyed: a listener thread may still fail while the process exits.
    static auto* failures = new std::map<int, int>;
    return *failures;
}

// Every failure goes to the socket log, but only a port's first failure or a changed error reaches
// the error output: errors E, E, then F on one port write two lines there.
void TellListenFailure(int port, int error, int system_error) {
    const std::string line = platform::Format("Cannot listen on port %d: error %d (%s)", port,
                                              error, std::strerror(system_error));
    SocketLog("%s", line.c_str());
    {
        std::lock_guard guard(ToldFailuresLock());
        const auto [told, first] = ToldFailures().try_emplace(port, error);
        if (!first && told->second == error) {
            return;
        }
        told->second = error;
    }
    platform::WriteErrorLine(line);
}

// Writes only for a port whose failure was told before, erasing its entry so that a later failure
// is told again.
void TellListening(int port) {
    {
        std::lock_guard guard(ToldFailuresLock());
        if (ToldFailures().erase(port) == 0) {
            return;
        }
    }
    const std::string line = platform::Format("Listening on port %d now", port);
    SocketLog("%s", line.c_str());
    platform::WriteErrorLine(line);
}

}  // namespace

CServerSocket::CServerSocket(const std::shared_ptr<SocketReactor>& reactor, SocketReceiver receiver,
                             bool listen_returns_at_once)
    : reactor_(reactor),
      receiver_(std::move(receiver)),
      listen_returns_at_once_(listen_returns_at_once) {}

// Registers the new server with the reactor before handing it out.
std::shared_ptr<CServerSocket> CServerSocket::Create(const std::shared_ptr<SocketReactor>& reactor,
                                                     SocketReceiver receiver,
                                                     bool listen_returns_at_once) {
    std::shared_ptr<CServerSocket> server(
        new CServerSocket(reactor, std::move(receiver), listen_returns_at_once));
    reactor->Add(server);
    return server;
}

CServerSocket::~CServerSocket() {
    Close();
}

bool CServerSocket::Listen(int port, const std::string& bind_address) {
    // With listen_returns_at_once no socket is opened at all, and a second call while listening
    // changes nothing.
    if (listening_.load() || listen_returns_at_once_) {
        return true;
    }
    in_addr interface_address{};
    // An empty bind address listens on every interface.
    interface_address.s_addr = htonl(INADDR_ANY);
    if (!bind_address.empty() &&
        ::inet_pton(AF_INET, bind_address.c_str(), &interface_address) != 1) {
        last_error_.store(platform::WsaErrorFromErrno(EINVAL));
        SocketLog("Cannot listen on port %d: \"%s\" is not an IPv4 address", port,
                  bind_address.c_str());
        return false;
    }
    // Held from here until the function returns, over socket creation, bind and listen.
    std::lock_guard creation(SocketCreationLock());
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        const int system_error = errno;
        last_error_.store(platform::WsaErrorFromErrno(system_error));
        TellListenFailure(port, last_error_.load(), system_error);
        return false;
    }
    // Connections of an earlier listener on the port may still linger in TIME_WAIT.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr = interface_address;
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, platform::ListenBacklog()) != 0) {
        const int system_error = errno;
        last_error_.store(platform::WsaErrorFromErrno(system_error));
        // The descriptor is closed before the failure is told, so a retry does not keep failed
        // sockets open.
        CloseDescriptor(fd);
        TellListenFailure(port, last_error_.load(), system_error);
        return false;
    }
    TellListening(port);
    SetStreamOptions(fd);
    {
        // Descriptor, port and flag are stored together under lock_, so Close and GetSockName
        // never see them half set.
        std::lock_guard guard(lock_);
        fd_.store(fd);
        port_.store(port);
        listening_.store(true);
    }
    // A loop thread that may be waiting in its poll is woken to see the new listener; on the loop
    // thread itself no wake is needed.
    if (auto reactor = reactor_.lock(); reactor && !reactor->IsLoopThread()) {
        reactor->Wake();
    }
    return true;
}

bool CServerSocket::SendToAll(const uint8_t* data, int length, const CClientSocket* except,
                              bool sender_sends_later) {
    if (length < 0 || (length > 0 && data == nullptr)) {
        return false;
    }
    // Read once, so every client of this broadcast is judged against the same active connection.
    const uint64_t active = active_serial_.load();
    SharedBytes shared;
    size_t queued = 0;
    bool all = true;
    for (const auto& client : Clients()) {
        if (client.get() == except) {
            continue;
        }
        // With no active connection, for an empty message, or for the active connection itself,
        // the bytes go out directly through Send.
        if (active == 0 || client->Serial() == active || length == 0) {
            // Send comes first in the expression so it is still called after an earlier client
            // failed.
            all = client->Send(data, length) && all;
            continue;
        }
        // One copy is made lazily and shared by every queue it waits in.
        if (!shared) {
            shared = std::make_shared<const std::vector<uint8_t>>(data, data + length);
        }
        all = client->Queue(shared) && all;
        ++queued;
    }
    // More than kSenderSendsMax queued clients are flushed by a posted task; fewer are flushed by
    // the sender later when it asked for that, else right away.
    if (queued > kSenderSendsMax) {
        PostFlush();
    } else if (queued > 0 && sender_sends_later) {
        sender_flush_due_.store(true);
    } else if (queued > 0) {
        FlushQueued();
    }
    return all;
}

void CServerSocket::SendQueuedBySender() {
    // exchange clears the mark, so one SendToAll is flushed once however often this is called.
    if (sender_flush_due_.exchange(false)) {
        FlushQueued();
    }
}

void CServerSocket::PostFlush() {
    // At most one flush task is pending at a time.
    if (flush_posted_.exchange(true)) {
        return;
    }
    const std::shared_ptr<SocketReactor> reactor = reactor_.lock();
    if (!reactor) {
        // Reset so a later call can post again if a reactor is found then.
        flush_posted_.store(false);
        return;
    }
    // The task holds a weak pointer, so it neither keeps the server alive nor flushes a destroyed
    // one.
    reactor->Post([weak = weak_from_this()] {
        if (const auto server = weak.lock()) {
            server->FlushQueued();
        }
    });
}

void CServerSocket::FlushQueued() {
    // Cleared first: what is queued from here on is flushed by a post of its own.
    flush_posted_.store(false);
    for (const auto& client : Clients()) {
        client->FlushQueue();
    }
}

bool CServerSocket::SendToAll(const char* text, const CClientSocket* except) {
    if (text == nullptr) {
        return false;
    }
    // The terminating zero is not sent.
    return SendToAll(reinterpret_cast<const uint8_t*>(text), static_cast<int>(std::strlen(text)),
                     except);
}

// Sends to the first client whose peer address matches and whose port matches, any port when port
// is 0; no match at all still returns true.
bool CServerSocket::SendTo(const uint8_t* data, int length, const std::string& address,
                           unsigned port) {
    for (const auto& client : Clients()) {
        std::string peer_address;
        unsigned peer_port = 0;
        if (client->GetPeerName(peer_address, peer_port) && peer_address == address &&
            (port == 0 || port == peer_port)) {
            return client->Send(data, length);
        }
    }
    return true;
}

bool CServerSocket::SendTo(const char* text, const std::string& address, unsigned port) {
    if (text == nullptr) {
        return false;
    }
    return SendTo(reinterpret_cast<const uint8_t*>(text), static_cast<int>(std::strlen(text)),
                  address, port);
}

bool CServerSocket::GetPeerName(std::string& address, unsigned& port) {
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    const int fd = fd_.load();
    if (fd < 0 || ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0) {
        return false;
    }
    DescribeIpv4(peer, address, port);
    return true;
}

bool CServerSocket::GetSockName(std::string& address, unsigned& port) {
    sockaddr_in local{};
    socklen_t size = sizeof local;
    std::lock_guard guard(lock_);
    const int fd = fd_.load();
    if (fd < 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0) {
        return false;
    }
    DescribeIpv4(local, address, port);
    return true;
}

bool CServerSocket::HasClients() const {
    std::lock_guard guard(lock_);
    return !clients_.empty();
}

// A copy, so callers can call into clients without holding lock_.
std::vector<std::shared_ptr<CClientSocket>> CServerSocket::Clients() const {
    std::lock_guard guard(lock_);
    return clients_;
}

void CServerSocket::Close() {
    std::vector<std::shared_ptr<CClientSocket>> clients;
    {
        std::lock_guard guard(lock_);
        // The clients are taken out and the descriptor replaced by -1 under the lock, so AcceptOne
        // and Admit see the listener closed.
        clients.swap(clients_);
        listening_.store(false);
        CloseDescriptor(fd_.exchange(-1));
    }
    // Destroyed after the lock is released, so a client calling back into locked methods such as
    // Forget is not blocked.
    for (const auto& client : clients) {
        client->Destroy();
    }
    if (auto reactor = reactor_.lock()) {
        reactor->Remove(this);
    }
}

short CServerSocket::PollEvents() const {
    // While accepting is paused the listener asks the reactor for no events.
    return accept_pause_.Paused() ? 0 : POLLIN;
}

void CServerSocket::OnPollEvents(short revents) {
    if ((revents & POLLIN) == 0 || accept_pause_.Paused()) {
        return;
    }
    // A burst of connections is taken in slices, so that the connections already accepted get
    // their turn in between.
    for (int taken = 0; taken < 16 && AcceptOne(); ++taken) {
    }
}

// True means try another accept; false stops this round, when nothing waits, the listener is
// closed, or an accept failed.
bool CServerSocket::AcceptOne() {
    const int listener = fd_.load();
    if (listener < 0) {
        return false;
    }
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    const int fd = ::accept4(listener, reinterpret_cast<sockaddr*>(&peer), &size,
                             SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
        switch (errno) {
            case EINTR:
            case ECONNABORTED:
                return true;
            default:
                // Out of descriptors: accepting pauses rather than failing on every poll.
                if (AcceptPause::IsLackOfDescriptors(errno)) {
                    accept_pause_.Begin(reactor_.lock(), weak_from_this(), port_.load());
                }
                return false;
        }
    }
    accept_pause_.Accepted();
    // A refused peer's descriptor is closed; the round goes on with the next.
    if (RefusedByGate(fd, peer)) {
        return true;
    }
    sockaddr_in own{};
    socklen_t own_size = sizeof own;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&own), &own_size) != 0 ||
        own.sin_family != AF_INET) {
        own = sockaddr_in{};
    }
    const platform::TcpEnd here{ntohl(own.sin_addr.s_addr), ntohs(own.sin_port)};
    const platform::TcpEnd far{ntohl(peer.sin_addr.s_addr), ntohs(peer.sin_port)};
    // Found before the limit is looked at: the peer's socket may be gone by the time the
    // connection has to make room.
    std::string group;
    // A snapshot: SetOwnerLookup may swap finder_ meanwhile, and this call keeps using the one
    // taken here.
    const std::shared_ptr<PeerOwnerFinder> finder = Finder();
    std::shared_ptr<AdmissionPolicy> policy;
    {
        std::lock_guard guard(lock_);
        policy = policy_;
    }
    const bool waits = finder->FindThenAdmit(
        fd, here, far, reactor_,
        [weak = weak_from_this(), peer, here, far](int taken, const platform::TcpPeerOwner& owner) {
            if (const std::shared_ptr<CServerSocket> server = weak.lock()) {
                server->Admit(taken, peer, here, far, owner);
            } else {
                CloseDescriptor(taken);
            }
        },
        &group, std::move(policy));
    // False: the finder has already closed the descriptor, so only the refusal is logged.
    if (!waits) {
        // The line is the peer's network's to pay for, as any line a stranger causes.
        std::string address;
        unsigned port = 0;
        DescribeIpv4(peer, address, port);
        foundation::PeerLogLimit limit(address);
        foundation::ScopedPeerLogLimit peer_lines(&limit);
        SocketLog("Connection from %s:%u turned away: %s", address.c_str(), port,
                  finder->WhyTurnedAway(group).c_str());
    }
    return true;
}

std::shared_ptr<PeerOwnerFinder> CServerSocket::Finder() const {
    std::lock_guard guard(lock_);
    return finder_;
}

void CServerSocket::Admit(int fd, const sockaddr_in& peer, const platform::TcpEnd& here,
                          const platform::TcpEnd& far, const platform::TcpPeerOwner& owner) {
    // fd_ is -1 once Close has run.
    if (fd_.load() < 0) {
        // The listener closed while the owner was looked for.
        CloseDescriptor(fd);
        return;
    }
    if (RefusedAtAdmission(fd, here, far, owner)) {
        return;
    }
    PeerOrigin origin = OriginOf(here, far, owner);
    std::shared_ptr<AdmissionPolicy> policy;
    {
        std::lock_guard guard(lock_);
        policy = policy_;
    }
    // policy_ is dereferenced here, so an admission policy must be set before connections are
    // admitted.
    if (TurnAwayOverLimit(fd, peer, origin, *policy)) {
        return;
    }
    SetStreamOptions(fd);
    auto reactor = reactor_.lock();
    if (!reactor) {
        CloseDescriptor(fd);
        return;
    }
    std::shared_ptr<BufferAccount> account;
    {
        std::lock_guard guard(lock_);
        if (budget_) {
            // Without a budget the client gets no account.
            account = budget_->Open();
        }
    }
    auto client =
        CClientSocket::CreateAccepted(reactor, AcceptedReceiver(), weak_from_this(), fd, peer,
                                      std::move(account), std::move(origin), std::move(policy));
    // A client the receiver refuses is destroyed before it joins clients_ or the reactor.
    if (!receiver_.Accept(client.get(), 0)) {
        std::string address;
        unsigned port = 0;
        client->GetPeerName(address, port);
        SocketLog("Connection from %s:%u turned away", address.c_str(), port);
        client->Destroy();
        return;
    }
    {
        std::lock_guard guard(lock_);
        // Joined to clients_ before the reactor polls it, so broadcasts and room decisions count
        // it from the start.
        clients_.push_back(client);
    }
    reactor->Add(client);
    WatchUnproven(reactor, client);
}

void CServerSocket::SetAccessGate(std::shared_ptr<foundation::AddressGate> gate,
                                  std::string port_name) {
    std::lock_guard guard(lock_);
    gate_ = std::move(gate);
    port_name_ = std::move(port_name);
}

bool CServerSocket::RefusedByGate(int fd, const sockaddr_in& peer) {
    std::shared_ptr<foundation::AddressGate> gate;
    std::string port_name;
    {
        std::lock_guard guard(lock_);
        gate = gate_;
        port_name = port_name_;
    }
    const uint32_t address = ntohl(peer.sin_addr.s_addr);
    // No gate admits every address.
    if (!gate || gate->Admits(address)) {
        return false;
    }
    CloseDescriptor(fd);
    std::string text;
    unsigned port = 0;
    DescribeIpv4(peer, text, port);
    LogRefusedPeer(*gate, address, text, port_name.c_str());
    return true;
}

void CServerSocket::SetAdmissionPolicy(std::shared_ptr<AdmissionPolicy> policy) {
    std::lock_guard guard(lock_);
    policy_ = std::move(policy);
}

void CServerSocket::SetOwnerLookup(OwnerLookup lookup) {
    // A new finder is built for each call, outside the lock; connections already waiting keep the
    // old one's answers.
    auto finder = std::make_shared<PeerOwnerFinder>(std::move(lookup));
    std::lock_guard guard(lock_);
    finder_.swap(finder);
}

void CServerSocket::SetAdmission(AdmissionCheck admit) {
    std::lock_guard guard(lock_);
    admit_ = std::move(admit);
}

bool CServerSocket::RefusedAtAdmission(int fd, const platform::TcpEnd& here,
                                       const platform::TcpEnd& far,
                                       const platform::TcpPeerOwner& owner) {
    AdmissionCheck admit;
    {
        std::lock_guard guard(lock_);
        admit = admit_;
    }
    // No check set admits every connection.
    if (!admit) {
        return false;
    }
    // An own end that could not be told (all zero) is no connection the check can judge.
    if (here.port != 0 && admit(here, far, owner)) {
        return false;
    }
    CloseDescriptor(fd);
    return true;
}

void CServerSocket::WatchUnproven(const std::shared_ptr<SocketReactor>& reactor,
                                  const std::shared_ptr<CClientSocket>& client) {
    const uint64_t limit = unproven_limit_ms_.load();
    // A limit of 0 turns the watch off.
    if (limit == 0) {
        return;
    }
    WatchUnprovenAfter(reactor, client, limit, limit, 0);
}

// Ends a connection that has proven nothing after limit_ms of its own time, not counting time its
// bytes waited for the group's rate. With a 10000 ms limit, a fire that finds 3000 ms waited
// re-arms after 3000 ms with 3000 credited; if the waited time is still 3000 then, the connection
// ends.
void CServerSocket::WatchUnprovenAfter(const std::shared_ptr<SocketReactor>& reactor,
                                       const std::shared_ptr<CClientSocket>& client,
                                       uint64_t after_ms, uint64_t limit_ms, uint64_t credited_ms) {
    reactor->PostAfter(after_ms, [weak_server = weak_from_this(), weak = client->weak_from_this(),
                                  limit_ms, credited_ms] {
        const auto server = weak_server.lock();
        const auto held = weak.lock();
        // Already gone, closing, proven or the active connection: nothing to end.
        if (!server || !held || !held->IsOpen() || held->IsClosing() || held->IsProven() ||
            held->Serial() == server->active_serial_.load()) {
            return;
        }
        // The time its bytes waited for its group's rate is not its own: its command may have
        // come long ago, and waits behind what the group sent before it.
        const uint64_t waited = held->RateWaitedMs();
        if (waited > credited_ms) {
            if (const auto reactor = server->reactor_.lock()) {
                server->WatchUnprovenAfter(reactor, held, waited - credited_ms, limit_ms, waited);
            }
            return;
        }
        // The line is the peer's to pay for: a flood of silent connections must not write
        // one for each.
        foundation::ScopedPeerLogLimit peer_lines(&held->LogLimit());
        // Whole seconds rounded down: 1500 ms reads "1 s".
        held->End("no valid command within " + std::to_string(limit_ms / 1000) + " s");
    });
}

void CServerSocket::SetBufferBudget(std::shared_ptr<BufferBudget> budget) {
    std::lock_guard guard(lock_);
    budget_ = std::move(budget);
}

void CServerSocket::SetActiveConnection(uint64_t serial) {
    active_serial_.store(serial);
    for (const auto& client : Clients()) {
        // A serial of 0 makes no client active.
        client->SetActive(serial != 0 && client->Serial() == serial);
    }
}

bool CServerSocket::TurnAwayOverLimit(int fd, const sockaddr_in& peer, const PeerOrigin& origin,
                                      const AdmissionPolicy& policy) {
    const uint64_t active = active_serial_.load();
    std::shared_ptr<CClientSocket> leaving;
    RoomDecision decision;
    {
        std::lock_guard guard(lock_);
        // Those ending already make room by themselves.
        std::vector<std::shared_ptr<CClientSocket>> held_clients;
        std::vector<HeldConnection> held;
        for (const auto& client : clients_) {
            // The two vectors stay index-aligned, so decision.leaving picks the client whose entry
            // the policy chose.
            if (!client->IsClosing()) {
                held_clients.push_back(client);
                held.push_back({&client->Origin(), client->Serial(), client->Serial() == active,
                                client->IsProven()});
            }
        }
        decision = policy.MakeRoom(room_, held, max_connections_.load(), origin);
        if (decision.leaving) {
            leaving = held_clients[*decision.leaving];
        }
    }
    // Ended outside lock_, after the decision is made.
    if (leaving) {
        leaving->End(decision.line);
    }
    // Taken: the caller goes on to admit the descriptor.
    if (decision.taken) {
        return false;
    }
    CloseDescriptor(fd);
    // An empty line means the refusal is not logged.
    if (!decision.line.empty()) {
        std::string address;
        unsigned port = 0;
        DescribeIpv4(peer, address, port);
        SocketLog("Connection from %s:%u turned away: %s", address.c_str(), port,
                  decision.line.c_str());
    }
    return true;
}

void CServerSocket::Forget(const CClientSocket* socket) {
    std::lock_guard guard(lock_);
    // Only the first match is removed; an unknown socket changes nothing.
    auto found = std::find_if(clients_.begin(), clients_.end(),
                              [socket](const auto& held) { return held.get() == socket; });
    if (found != clients_.end()) {
        clients_.erase(found);
    }
}

SocketReceiver CServerSocket::AcceptedReceiver() const {
    // A receiver with a receive function hands accepted clients receive and close without the
    // callback; otherwise they get only the callback.
    if (receiver_.receive) {
        return SocketReceiver{nullptr, receiver_.receive, receiver_.close};
    }
    return SocketReceiver{receiver_.callback, {}, {}};
}

}  // namespace ruzd::net
