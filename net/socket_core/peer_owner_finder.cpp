#include "net/socket_core/peer_owner_finder.h"

#include <utility>

#include "net/socket_core/socket_reactor.h"
#include "platform/owned_fd.h"

namespace ruzd::net {

PeerOwnerFinder::PeerOwnerFinder(OwnerLookup lookup) : lookup_(std::move(lookup)) {}

PeerOwnerFinder::~PeerOwnerFinder() {
    std::vector<Request> dropped;
    {
        std::lock_guard guard(state_->lock);
        state_->stopping = true;
        dropped.swap(state_->requests);
    }
    state_->wake.notify_all();
    // The thread is joined as its member goes, after this.
}

std::optional<platform::TcpPeerOwner> PeerOwnerFinder::Find(const platform::TcpEnd& here,
                                                            const platform::TcpEnd& peer,
                                                            Found found) {
    if (lookup_) {
        return lookup_(here, peer);
    }
    if (platform::TcpDiagnosticsAnswer()) {
        return platform::LookUpTcpPeerOwner(here, peer);
    }
    {
        std::lock_guard guard(state_->lock);
        if (state_->stopping) {
            return platform::TcpPeerOwner{};
        }
        state_->requests.push_back({{here, peer}, std::move(found)});
        if (!thread_.started()) {
            thread_.Start([state = state_] { Run(state); });
        }
    }
    state_->wake.notify_one();
    return std::nullopt;
}

size_t PeerOwnerFinder::Waiting() const {
    std::lock_guard guard(state_->lock);
    return state_->requests.size() + state_->answering;
}

void PeerOwnerFinder::FindThenAdmit(int fd, const platform::TcpEnd& here,
                                    const platform::TcpEnd& peer,
                                    const std::weak_ptr<SocketReactor>& reactor, Admit admit) {
    // The descriptor goes with the answer: closed when nobody is left to admit it.
    const auto waiting = std::make_shared<platform::OwnedFd>(fd);
    ++state_->admitting;
    const std::optional<platform::TcpPeerOwner> owner = Find(
        here, peer, [state = state_, reactor, waiting, admit](const platform::TcpPeerOwner& found) {
            const std::shared_ptr<SocketReactor> alive = reactor.lock();
            if (!alive) {
                --state->admitting;
                return;
            }
            alive->Post([state, waiting, admit, found] {
                --state->admitting;
                admit(waiting->release(), found);
            });
        });
    if (owner) {
        --state_->admitting;
        admit(waiting->release(), *owner);
    }
}

void PeerOwnerFinder::Run(const std::shared_ptr<State>& state) {
    std::unique_lock guard(state->lock);
    for (;;) {
        state->wake.wait(guard, [&] { return state->stopping || !state->requests.empty(); });
        if (state->stopping) {
            return;
        }
        std::vector<Request> batch;
        batch.swap(state->requests);
        state->answering = batch.size();
        guard.unlock();
        // One read of the tables for every look-up that waited meanwhile.
        std::vector<platform::TcpConnectionEnds> ends;
        ends.reserve(batch.size());
        for (const Request& request : batch) {
            ends.push_back(request.ends);
        }
        const std::vector<platform::TcpPeerOwner> owners =
            platform::LookUpTcpPeerOwnersInTables(ends);
        for (size_t index = 0; index < batch.size(); ++index) {
            {
                std::lock_guard counted(state->lock);
                if (state->stopping) {
                    return;
                }
                --state->answering;
            }
            batch[index].found(owners[index]);
        }
        guard.lock();
    }
}

}  // namespace ruzd::net
