#pragma once

// Who owns the peer of an accepted connection, found without holding up the thread that
// accepted it, which serves the central server's connections as well. Where the kernel's socket
// diagnostics answer, a look-up is one request, made at once on the caller's thread, whatever
// the peer did (a peer gone before it is asked for is simply not found). Where they are missing,
// the socket tables must be read, which takes tens of milliseconds once many sockets linger in
// them: such look-ups wait for a thread of the finder's own, which reads the tables once for
// every look-up waiting then and hands each owner to its caller.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "net/peer_origin.h"
#include "platform/socket_owner.h"

namespace ruzd::net {

class PeerOwnerFinder {
public:
    // Called on the finder's thread with the owner found: the caller takes it back to its own.
    using Found = std::function<void(const platform::TcpPeerOwner& owner)>;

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
    };

    static void Run(const std::shared_ptr<State>& state);

    const OwnerLookup lookup_;
    const std::shared_ptr<State> state_ = std::make_shared<State>();
    std::thread thread_;
};

}  // namespace ruzd::net
