#pragma once

// Who owns the peer of an accepted connection, found without holding up the thread that
// accepted it, which serves the central server's connections as well. Where the kernel's socket
// diagnostics answer, a look-up is one request, made at once on the caller's thread, whatever
// the peer did (a peer gone before it is asked for is simply not found). Where they are missing,
// the socket tables must be read, which takes tens of milliseconds once many sockets linger in
// them: such look-ups wait for a thread of the finder's own, which reads the tables once for
// every look-up waiting then and hands each owner to its caller. A listener hands its accepted
// connections over with FindThenAdmit, which brings each back to the listener's thread with its
// owner, and stops accepting while kMostWaiting of them wait.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "net/peer_origin.h"
#include "platform/socket_owner.h"
#include "platform/thread.h"

namespace ruzd::net {

class SocketReactor;

class PeerOwnerFinder {
public:
    // Called on the finder's thread with the owner found: the caller takes it back to its own.
    using Found = std::function<void(const platform::TcpPeerOwner& owner)>;
    // Takes an accepted connection's descriptor with its peer's owner.
    using Admit = std::function<void(int fd, const platform::TcpPeerOwner& owner)>;

    // The look-ups of one listener that may wait at once; a listener accepts nothing more while
    // it has that many waiting, and the kernel's backlog holds the rest.
    static constexpr size_t kMostWaiting = 64;

    // `lookup`: a look-up of the caller's own (a test's), made at once on the caller's thread;
    // none: the kernel's.
    explicit PeerOwnerFinder(OwnerLookup lookup = {});
    // Ends the thread. The look-ups still waiting are dropped with their `found`, which is
    // never called.
    ~PeerOwnerFinder();
    PeerOwnerFinder(const PeerOwnerFinder&) = delete;
    PeerOwnerFinder& operator=(const PeerOwnerFinder&) = delete;

    // The owner of the peer of the connection with these ends, at once when it can be found
    // cheaply; none when the finder's thread finds it, and then calls `found` with it.
    std::optional<platform::TcpPeerOwner> Find(const platform::TcpEnd& here,
                                               const platform::TcpEnd& peer, Found found);
    // The look-ups waiting for the finder's thread.
    size_t Waiting() const;

    // Hands the accepted connection `fd` with these ends to `admit` with its peer's owner: at
    // once when the owner is found cheaply, else on `reactor`'s thread once the finder's thread
    // found it, the connection waiting unread meanwhile. When the reactor is gone first the
    // descriptor is closed and `admit` never called.
    void FindThenAdmit(int fd, const platform::TcpEnd& here, const platform::TcpEnd& peer,
                       const std::weak_ptr<SocketReactor>& reactor, Admit admit);
    // Whether kMostWaiting connections wait for their admission: their listener accepts no more.
    bool Full() const { return state_->admitting.load() >= kMostWaiting; }

private:
    struct Request {
        platform::TcpConnectionEnds ends;
        Found found;
    };
    // Shared with the thread, which may outlive the finder when a `found` it runs lets the
    // finder go.
    struct State {
        std::mutex lock;
        std::condition_variable wake;
        bool stopping = false;
        std::vector<Request> requests;
        // Taken from the requests and not yet answered.
        size_t answering = 0;
        // Connections handed to FindThenAdmit and not yet admitted.
        std::atomic<size_t> admitting{0};
    };

    static void Run(const std::shared_ptr<State>& state);

    const OwnerLookup lookup_;
    const std::shared_ptr<State> state_ = std::make_shared<State>();
    platform::Thread thread_{"PeerOwners"};
};

}  // namespace ruzd::net
