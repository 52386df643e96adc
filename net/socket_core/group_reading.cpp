#include "net/socket_core/group_reading.h"

#include <algorithm>

#include "net/socket_core/socket_reactor.h"
#include "platform/clock.h"

namespace ruzd::net {
namespace {

uint64_t NextReader() {
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1);
}

}  // namespace

GroupReading::GroupReading() : reader_(NextReader()) {}

GroupReading::~GroupReading() {
    Leave();
}

void GroupReading::Bind(const std::shared_ptr<AdmissionPolicy>& policy, std::string group,
                        std::weak_ptr<SocketReactor> reactor) {
    if (!policy || !policy->Rated()) {
        return;
    }
    policy_ = policy;
    group_ = std::move(group);
    reactor_ = std::move(reactor);
}

bool GroupReading::MayRead() {
    if (!policy_) {
        return true;
    }
    if (in_turn_) {
        return true;
    }
    const foundation::GroupRate::Turn turn = policy_->AskTurn(group_, reader_);
    if (turn.bytes == 0) {
        PauseFor(turn.wait_ms);
        return false;
    }
    in_turn_ = true;
    turn_bytes_left_ = static_cast<size_t>(turn.bytes);
    return true;
}

bool GroupReading::Charge(size_t bytes, size_t lines) {
    if (!policy_) {
        return true;
    }
    const uint64_t wait = policy_->Charge(group_, bytes, lines);
    turn_bytes_left_ -= std::min(bytes, turn_bytes_left_);
    if (wait > 0) {
        in_turn_ = false;
        PauseFor(wait);
    } else if (turn_bytes_left_ == 0) {
        in_turn_ = false;
    }
    return in_turn_;
}

void GroupReading::Leave() {
    if (policy_) {
        policy_->LeaveTurns(group_, reader_);
    }
}

void GroupReading::PauseFor(uint64_t ms) {
    if (ms == 0) {
        return;
    }
    const uint64_t now = platform::CurrentClock().TickMs();
    const uint64_t until = now + ms;
    uint64_t known = until_ms_.load();
    // A pause that ends no later than the one known already needs no round of its own.
    while (known < until && !until_ms_.compare_exchange_weak(known, until)) {
    }
    if (known >= until) {
        return;
    }
    waited_ms_.fetch_add(until - std::max(known, now));
    if (const std::shared_ptr<SocketReactor> reactor = reactor_.lock()) {
        // Nothing to do but end poll's wait: the round after it reads the readiness wanted anew.
        reactor->PostAfter(ms, [] {});
    }
}

uint64_t GroupReading::RemainingMs() const {
    const uint64_t until = until_ms_.load();
    if (until == 0) {
        return 0;
    }
    const uint64_t now = platform::CurrentClock().TickMs();
    return now < until ? until - now : 0;
}

}  // namespace ruzd::net
