/*
 * Runs one CServerSocket on a SocketThreadLoop of its own. The constructors put the port,
 * receiver, budget, time limit and scope into a shared ListenerState and then hand the loop three
 * steps: create makes and sets up the socket on the thread, open listens, and close takes the
 * socket away and closes it. Because the steps and posted work hold the ListenerState and not this
 * object, the thread can keep using it after this object is gone. Its lock guards only the socket
 * pointer, and a port of -1 tells Send and Relisten that the listener is stopping.
 */
#include "net/server_socket_thread.h"

#include <cstring>

#include "net/connection_limit.h"

namespace ruzd::net {

CServerSocketThread::CServerSocketThread(CSocketCallback* receiver, int port,
                                         std::shared_ptr<platform::Waitable> after,
                                         std::shared_ptr<BufferBudget> budget,
                                         uint64_t unproven_limit_ms, ListenerScope scope)
    : listener_(std::make_shared<ListenerState>()), loop_("SocketServer") {
    listener_->port.store(port);
    listener_->receiver.callback = receiver;
    listener_->budget = std::move(budget);
    listener_->unproven_limit_ms = unproven_limit_ms;
    listener_->scope = std::move(scope);
    // Called last, so every field of the ListenerState is set before the thread's steps can read
    // it.
    Begin(std::move(after));
}

// This constructor leaves the scope at its defaults, so central_servers_only is true and the
// create step gates its connections by "Central Server Addresses" as well.
CServerSocketThread::CServerSocketThread(SocketReceiveFunction receive, int port,
                                         SocketCloseFunction close,
                                         std::shared_ptr<platform::Waitable> after)
    : listener_(std::make_shared<ListenerState>()), loop_("SocketServer") {
    listener_->port.store(port);
    listener_->receiver.receive = std::move(receive);
    listener_->receiver.close = std::move(close);
    Begin(std::move(after));
}

CServerSocketThread::~CServerSocketThread() {
    StopSocketThread();
}

void CServerSocketThread::Begin(std::shared_ptr<platform::Waitable> after) {
    // The reactor is captured weakly, so the steps give the loop's reactor no extra owner.
    std::weak_ptr<SocketReactor> reactor = loop_.reactor();
    SocketThreadLoop::Steps steps;
    steps.create = [holder = listener_, reactor] {
        auto socket = CServerSocket::Create(reactor.lock(), holder->receiver);
        // "Max Connections" is read from the registry each time the create step makes a socket.
        socket->SetMaxConnections(ReadMaxConnections());
        socket->SetBufferBudget(holder->budget);
        socket->SetUnprovenLimitMs(holder->unproven_limit_ms);
        if (holder->scope.central_servers_only) {
            socket->SetAccessGate(ReadCentralServerAddresses("Command port"), "Command port");
        }
        // Set even when empty. A given policy or owner lookup replaces the socket's own only when
        // one is supplied.
        socket->SetAdmission(holder->scope.admit);
        if (holder->scope.admission) {
            socket->SetAdmissionPolicy(holder->scope.admission);
        }
        if (holder->scope.owner_lookup) {
            socket->SetOwnerLookup(holder->scope.owner_lookup);
        }
        // The socket is published only once it is fully set up, so Get never returns one that is
        // still being configured.
        std::lock_guard guard(holder->lock);
        holder->socket = std::move(socket);
        return true;
    };
    steps.open = [holder = listener_] { holder->Relisten(); };
    // The socket is swapped out under the lock, so Get returns null from then on. Close is called
    // after the lock is released, so nothing Close does runs while the lock is held.
    steps.close = [holder = listener_] {
        std::shared_ptr<CServerSocket> socket;
        {
            std::lock_guard guard(holder->lock);
            socket.swap(holder->socket);
        }
        if (socket) {
            socket->Close();
        }
    };
    loop_.Start(std::move(steps), std::move(after));
}

std::shared_ptr<CServerSocket> CServerSocketThread::ListenerState::Get() const {
    std::lock_guard guard(lock);
    return socket;
}

void CServerSocketThread::ListenerState::Relisten() const {
    const int listen_port = port.load();
    auto server = Get();
    // Nothing happens once StopSocketThread has set the port to -1, before the create step has
    // run, or while already listening.
    if (server && listen_port >= 0 && !server->IsListening()) {
        server->Listen(listen_port, scope.bind_address);
    }
}

bool CServerSocketThread::Send(const uint8_t* data, int length, const CClientSocket* except,
                               bool sender_sends_later) {
    // A port of -1 means StopSocketThread has begun.
    if (listener_->port.load() == -1) {
        return false;
    }
    auto server = listener_->Get();
    if (!server) {
        return false;
    }
    // The relisten runs later on the loop's thread; this send goes ahead on the current state
    // anyway.
    if (!server->IsListening()) {
        loop_.Post([holder = listener_] { holder->Relisten(); });
    }
    return server->SendToAll(data, length, except, sender_sends_later);
}

bool CServerSocketThread::SendString(const char* text, const CClientSocket* except) {
    // Sends the text without its terminating NUL. A null text is refused, and the length is cut to
    // int.
    return text != nullptr && Send(reinterpret_cast<const uint8_t*>(text),
                                   static_cast<int>(std::strlen(text)), except);
}

std::shared_ptr<CServerSocket> CServerSocketThread::Socket() const {
    return listener_->Get();
}

void CServerSocketThread::StopSocketThread() {
    // The port is set to -1 before the loop is stopped, so a concurrent Send or a posted Relisten
    // backs out rather than listening again.
    listener_->port.store(-1);
    loop_.Stop();
}

}  // namespace ruzd::net
