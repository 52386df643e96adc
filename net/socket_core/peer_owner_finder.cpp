#include "net/socket_core/peer_owner_finder.h"

#include <utility>

#include "platform/thread.h"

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
    if (!thread_.joinable()) {
        return;
    }
    if (thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach();
    } else {
        thread_.join();
    }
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
        if (!thread_.joinable()) {
            thread_ = std::thread([state = state_] { Run(state); });
        }
    }
    state_->wake.notify_one();
    return std::nullopt;
}

size_t PeerOwnerFinder::Waiting() const {
    std::lock_guard guard(state_->lock);
    return state_->requests.size() + state_->answering;
}

void PeerOwnerFinder::Run(const std::shared_ptr<State>& state) {
    platform::SetCurrentThreadSystemName("PeerOwners");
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
