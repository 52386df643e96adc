/*
 * Keeps per-thread state for the debug log: the limit of the connection whose bytes the thread
 * handles, and the reason of a close it is telling. Each is set by a scope object that restores
 * the previous value on exit, so scopes nest. A limit stores its peer as an address without a
 * port, under a lock because other threads read it, and ReportSuppressed hands that address to the
 * pinned debug file.
 */
#include "foundation/peer_log_limit.h"

#include <algorithm>

#include "foundation/debug_log.h"

namespace ruzd::foundation {
namespace {

thread_local PeerLogLimit* t_current_limit = nullptr;
thread_local const std::string* t_close_reason = nullptr;

// "10.1.2.3:4567" -> "10.1.2.3". A text with more than one colon is an IPv6 address, kept whole.
std::string AddressOf(std::string peer) {
    // Exactly one colon means an IPv4 address with its port; text with no colon is kept as given.
    if (std::count(peer.begin(), peer.end(), ':') == 1) {
        peer.erase(peer.find(':'));
    }
    return peer;
}

}  // namespace

void PeerLogLimit::SetPeer(std::string peer) {
    std::string address = AddressOf(std::move(peer));
    std::lock_guard guard(lock_);
    peer_ = std::move(address);
}

std::string PeerLogLimit::Peer() const {
    std::lock_guard guard(lock_);
    return peer_;
}

PeerLogLimit& PeerLogLimit::CentralLimit() {
    // Never destroyed: a connection's thread may still write while the process exits.
    static auto* limit = new PeerLogLimit({}, true);
    return *limit;
}

void PeerLogLimit::ReportSuppressed() {
    const PinnedDebugFile log;
    if (log.get() != nullptr) {
        log->EndPeerConnection(Peer(), central_);
    }
}

ScopedPeerLogLimit::ScopedPeerLogLimit(PeerLogLimit* limit) : previous_(t_current_limit) {
    t_current_limit = limit;
}

ScopedPeerLogLimit::~ScopedPeerLogLimit() {
    t_current_limit = previous_;
}

PeerLogLimit* ScopedPeerLogLimit::Current() {
    return t_current_limit;
}

std::shared_ptr<PeerLogLimit> ScopedPeerLogLimit::CarryCurrent() {
    PeerLogLimit* const current = t_current_limit;
    if (current == nullptr) {
        return nullptr;
    }
    if (current->IsCentral()) {
        // Owns nothing: the central server's limit is never destroyed.
        return std::shared_ptr<PeerLogLimit>(std::shared_ptr<void>(),
                                             &PeerLogLimit::CentralLimit());
    }
    // A new limit names the same address and so pays from the same ledger budget, and the
    // shared_ptr keeps it alive for as long as the carried work holds it.
    return std::make_shared<PeerLogLimit>(current->Peer());
}

ScopedCloseLine::ScopedCloseLine(std::string reason)
    : reason_(std::move(reason)), previous_(t_close_reason) {
    t_close_reason = &reason_;
}

ScopedCloseLine::~ScopedCloseLine() {
    t_close_reason = previous_;
}

const std::string* ScopedCloseLine::Current() {
    return t_close_reason;
}

}  // namespace ruzd::foundation
