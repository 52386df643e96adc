/*
 * Turns a CServerSocketThread into a stream listener. This object is the thread's callback:
 * OnReceive splits each connection's bytes into frames through peers_ and hands each payload to
 * the owner, and OnClose drops the connection's partial frames and tells the owner. The inner
 * thread lives in thread_, and Restart replaces it with one that listens only after the old one
 * has finished. Receiving runs under WriterLock, and RunWithoutWriterLock lets work on the
 * receiving thread give that lock up for a while. The connection whose serial SetActiveConnection
 * stored is read without a turn limit, while the others get small turns and none while it is
 * leaving.
 */
#include "net/server_stream_socket_thread.h"

#include "net/client_stream_socket.h"
#include "net/connection_limit.h"
#include "net/socket_log.h"

namespace ruzd::net {

CServerStreamSocketThread::CServerStreamSocketThread(
    CStreamSocketCallback* owner, int port, std::shared_ptr<BufferBudget> budget,
    ListenerScope scope, std::shared_ptr<platform::Waitable> listen_after)
    : owner_(owner),
      port_(port),
      budget_(budget ? std::move(budget) : CreateNodeBufferBudget()),
      scope_(std::move(scope)) {
    SetLogger([](const std::string& line) { SocketLog("%s", line.c_str()); });
    auto thread = std::make_shared<CServerSocketThread>(static_cast<CSocketCallback*>(this), port,
                                                        std::move(listen_after), budget_,
                                                        kUnprovenLimitMs, scope_);
    thread_.Exchange(std::move(thread));
}

CServerStreamSocketThread::~CServerStreamSocketThread() {
    Stop();
}

void CServerStreamSocketThread::WaitListening() {
    if (auto thread = Thread()) {
        thread->WaitOpened(SocketThreadLoop::kReadyTimeoutMs);
    }
}

void CServerStreamSocketThread::Stop() {
    // Exchanging with null makes a second Stop find nothing to stop.
    if (auto thread = thread_.Exchange(nullptr)) {
        thread->StopSocketThread();
    }
}

std::shared_ptr<CServerSocketThread> CServerStreamSocketThread::Thread() const {
    return thread_.Get();
}

std::shared_ptr<CServerSocket> CServerStreamSocketThread::Server() const {
    auto thread = Thread();
    return thread ? thread->Socket() : nullptr;
}

bool CServerStreamSocketThread::GetPeerName(std::string& address, unsigned& port) {
    auto server = Server();
    return server && server->GetPeerName(address, port);
}

int CServerStreamSocketThread::Send(const uint8_t* frame, int length) {
    return SendToEveryone(frame, length, false);
}

int CServerStreamSocketThread::SendFromFlush(const uint8_t* frame, int length) {
    // The writer's lock is held: what the connections besides the active one take is sent
    // after it (AfterSend).
    return SendToEveryone(frame, length, true);
}

int CServerStreamSocketThread::SendToEveryone(const uint8_t* frame, int length, bool after_send) {
    auto thread = Thread();
    if (!thread) {
        return 0;
    }
    // A null `except` sends to every accepted connection.
    const bool sent = thread->Send(frame, length, nullptr, after_send);
    auto server = thread->Socket();
    // connected_ follows the listener's state after each send.
    connected_.store(server && server->IsListening());
    return sent ? 1 : 0;
}

void CServerStreamSocketThread::AfterSend() {
    if (auto server = Server()) {
        // Sends what SendFromFlush queued for connections other than the active one.
        server->SendQueuedBySender();
    }
}

int CServerStreamSocketThread::SendTo(const std::string& address, unsigned port,
                                      const uint8_t* frame, int length) {
    auto server = Server();
    if (!server) {
        return 0;
    }
    const bool sent = server->SendTo(frame, length, address, port);
    connected_.store(server->IsListening());
    return sent ? 1 : 0;
}

void CServerStreamSocketThread::Restart() {
    std::shared_ptr<CServerSocketThread> old;
    {
        // Held while the threads are swapped, so no frame is being delivered during the exchange.
        std::lock_guard writer(WriterLock());
        old = Thread();
        // The new listener takes the port once the old thread has let it go.
        auto fresh = std::make_shared<CServerSocketThread>(static_cast<CSocketCallback*>(this),
                                                           port_, old ? old->Finished() : nullptr,
                                                           budget_, kUnprovenLimitMs, scope_);
        thread_.Exchange(std::move(fresh));
    }
    // Stopped after the writer lock is released: the old thread may be waiting for that lock in
    // OnReceive, and StopSocketThread waits for that thread to end.
    if (old) {
        old->StopSocketThread();
    }
    // On the old thread itself StopSocketThread does not wait, so closed peers are dropped only
    // when the old thread has really ended.
    if (!old || !old->IsCurrent()) {
        peers_.DropClosed();
    }
}

bool CServerStreamSocketThread::IsConnected() const {
    if (connected_.load()) {
        return true;
    }
    auto server = Server();
    return server && server->IsListening();
}

bool CServerStreamSocketThread::HasClients() const {
    auto server = Server();
    return server && server->HasClients();
}

bool CServerStreamSocketThread::GetSockName(std::string& address, unsigned& port) {
    auto server = Server();
    return server && server->GetSockName(address, port);
}

void CServerStreamSocketThread::OnReceive(CClientSocket* socket, int count) {
    std::lock_guard writer(WriterLock());
    // Records the thread holding the writer lock, which RunWithoutWriterLock checks. ReceivingEnds
    // clears it on every way out.
    receiving_thread_.store(std::this_thread::get_id());
    struct ReceivingEnds {
        std::atomic<std::thread::id>& thread;
        ~ReceivingEnds() { thread.store(std::thread::id()); }
    } receiving_ends{receiving_thread_};
    connected_.store(true);
    const bool active = socket->Serial() == active_serial_.load();
    // The central server's lines are bounded too, by a budget of their own.
    foundation::ScopedPeerLogLimit limit(active ? &foundation::PeerLogLimit::CentralLimit()
                                                : &socket->LogLimit());
    // Keeps the connection alive while its frames are delivered.
    const std::shared_ptr<CClientSocket> peer = socket->shared_from_this();
    if (count > 0) {
        // Bytes are charged here and frames one at a time in the callback below.
        socket->ChargeInput(static_cast<size_t>(count), 0);
    }
    // A central server that left and connected again is heard on its new connection only once
    // the old one is closed: its commands would be ignored while the old one is still active.
    // The old one's end is near (what it sent before it left, then its close).
    size_t turn = active ? SIZE_MAX : kSmallTurnMessages;
    // A turn of 0 delivers nothing now; the frames wait in peers_.
    if (!active && ActiveConnectionIsLeaving()) {
        turn = 0;
    }
    const StreamPeers::Kept kept = peers_.Receive(
        *socket, count,
        [this, &peer, socket](const uint8_t* payload, int length) {
            // A CNINIT among the frames makes the connection the active one for those after
            // it, which are not counted.
            socket->ChargeInput(0, 1);
            Deliver(peer, payload, length);
        },
        turn);
    // Bytes left undelivered are held on the socket. If whole frames remain, another turn is asked
    // for, so they are read without waiting for new input.
    socket->HoldReceived(kept.bytes);
    if (kept.frames) {
        socket->AskForAnotherTurn();
    }
}

bool CServerStreamSocketThread::ActiveConnectionIsLeaving() {
    const uint64_t serial = active_serial_.load();
    // A serial of 0 means no connection is active.
    if (serial == 0) {
        return false;
    }
    std::shared_ptr<CClientSocket> active = active_socket_.lock();
    // The cached pointer is refreshed by a scan of the clients when it has expired or names
    // another serial. A serial not found caches null, and the result is false.
    if (!active || active->Serial() != serial) {
        active.reset();
        if (const auto server = Server()) {
            for (const auto& client : server->Clients()) {
                if (client->Serial() == serial) {
                    active = client;
                    break;
                }
            }
        }
        active_socket_ = active;
    }
    return active && active->IsLeaving();
}

void CServerStreamSocketThread::SetActiveConnection(uint64_t serial) {
    active_serial_.store(serial);
    auto server = Server();
    if (!server) {
        return;
    }
    server->SetActiveConnection(serial);
    // A serial of 0 only clears the server's active connection. The policy hears of the central
    // server's origin only when a policy was given.
    if (serial == 0 || !scope_.admission) {
        return;
    }
    for (const auto& client : server->Clients()) {
        if (client->Serial() == serial) {
            scope_.admission->NoteCentral(client->Origin());
            break;
        }
    }
}

void CServerStreamSocketThread::RunWithoutWriterLock(const std::function<void()>& work) {
    // Off the receiving thread, or outside OnReceive, the lock is not held by this thread, so
    // `work` runs as it is.
    if (receiving_thread_.load() != std::this_thread::get_id()) {
        work();
        return;
    }
    // Handed back however `work` ends; a nested call finds the lock already let go.
    struct Released {
        CServerStreamSocketThread& listener;
        explicit Released(CServerStreamSocketThread& owner) : listener(owner) {
            // Cleared before unlocking, so the thread no longer counts as the lock's holder.
            listener.receiving_thread_.store(std::thread::id());
            listener.WriterLock().unlock();
        }
        ~Released() {
            // Locks again before the id is restored, so OnReceive's lock_guard finds the lock held
            // when it unlocks it.
            listener.WriterLock().lock();
            listener.receiving_thread_.store(std::this_thread::get_id());
        }
    } released(*this);
    work();
}

void CServerStreamSocketThread::Deliver(const std::shared_ptr<CClientSocket>& peer,
                                        const uint8_t* payload, int length) {
    // Without an owner, payloads are dropped.
    if (owner_ == nullptr) {
        return;
    }
    // Lives only for the duration of the owner's call.
    CClientStreamSocket message(payload, length, peer);
    owner_->OnSocketReceiveInfo(&message);
}

void CServerStreamSocketThread::OnClose(CClientSocket* socket, int error) {
    // IsConnected then falls back to whether the server is listening.
    connected_.store(false);
    std::string address;
    unsigned port = 0;
    // The peer's name is read before the connection's state is dropped.
    socket->GetPeerName(address, port);
    peers_.Drop(*socket);
    {
        foundation::ScopedPeerLogLimit limit(
            socket->Serial() == active_serial_.load() ? nullptr : &socket->LogLimit());
        if (owner_ != nullptr) {
            owner_->OnSocketClose(address, port, error, socket->Serial());
        }
    }
    // Reports what the connection's log limit held back, once its scope has ended.
    socket->LogLimit().ReportSuppressed();
}

}  // namespace ruzd::net
