#include "net/admission_policy.h"

#include "platform/clock.h"
#include "platform/process_identity.h"

namespace ruzd::net {

std::shared_ptr<AdmissionPolicy> AdmissionPolicy::ForTheNode() {
    return std::make_shared<AdmissionPolicy>(kNodeRate, platform::EffectiveUserId());
}

std::shared_ptr<AdmissionPolicy> AdmissionPolicy::Unrated() {
    return std::make_shared<AdmissionPolicy>(std::nullopt, platform::EffectiveUserId());
}

AdmissionPolicy::AdmissionPolicy(std::optional<foundation::GroupRate::Limits> rate,
                                 uint32_t node_user)
    : rate_(rate ? std::make_unique<foundation::GroupRate>(*rate) : nullptr),
      central_user_(node_user) {}

bool AdmissionPolicy::MayActForTheCentral(const PeerOrigin& origin) const {
    return origin.MayTakeTheSession(central_user_.load());
}

Standing AdmissionPolicy::StandingOf(const PeerOrigin& origin, bool central,
                                     bool handshake_done) const {
    if (central) {
        return Standing::kCentral;
    }
    if (MayActForTheCentral(origin)) {
        return Standing::kMayActForTheCentral;
    }
    return handshake_done ? Standing::kHandshakeDone : Standing::kNothingShown;
}

void AdmissionPolicy::NoteCentral(const PeerOrigin& origin) {
    // Another machine's central server has no account here: this machine's stay as they were.
    if (origin.this_machine && origin.uid) {
        central_user_.store(*origin.uid);
    }
}

foundation::GroupRate::Turn AdmissionPolicy::AskTurn(const std::string& group, uint64_t reader) {
    if (!rate_) {
        return {UINT64_MAX, 0};
    }
    return rate_->AskTurn(group, reader, platform::CurrentClock().TickMs());
}

uint64_t AdmissionPolicy::Charge(const std::string& group, size_t bytes, size_t lines) {
    return rate_ ? rate_->Take(group, bytes, lines, platform::CurrentClock().TickMs()) : 0;
}

void AdmissionPolicy::LeaveTurns(const std::string& group, uint64_t reader) {
    if (rate_) {
        rate_->Leave(group, reader);
    }
}

}  // namespace ruzd::net
