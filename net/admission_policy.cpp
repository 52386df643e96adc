/*
 * Builds the node's admission policy and answers its questions through two parts: a shared
 * per-group rate, made only when limits are given, and a peer standing keyed to the node's
 * account. MakeRoom turns what a listener holds into room candidates, each with its group,
 * acceptance order and standing, and leaves the choice to the listener's ConnectionRoom.
 */
#include "net/admission_policy.h"

#include "platform/process_identity.h"

namespace ruzd::net {

std::shared_ptr<AdmissionPolicy> AdmissionPolicy::ForTheNode() {
    // The node's account is the effective user id at the moment the policy is made.
    return std::make_shared<AdmissionPolicy>(kNodeRate, platform::EffectiveUserId());
}

std::shared_ptr<AdmissionPolicy> AdmissionPolicy::Unrated() {
    return std::make_shared<AdmissionPolicy>(std::nullopt, platform::EffectiveUserId());
}

AdmissionPolicy::AdmissionPolicy(std::optional<foundation::GroupRate::Limits> rate,
                                 uint32_t node_user)
    : rate_(rate ? std::make_shared<foundation::GroupRate>(*rate) : nullptr),
      standing_(node_user) {}

bool AdmissionPolicy::MayActForTheCentral(const PeerOrigin& origin) const {
    return standing_.MayActForTheCentral(origin);
}

Standing AdmissionPolicy::StandingOf(const PeerOrigin& origin, bool central,
                                     bool handshake_done) const {
    return standing_.Of(origin, central, handshake_done);
}

void AdmissionPolicy::NoteCentral(const PeerOrigin& origin) {
    standing_.NoteCentral(origin);
}

RoomDecision AdmissionPolicy::MakeRoom(ConnectionRoom& room,
                                       const std::vector<HeldConnection>& held, size_t limit,
                                       const PeerOrigin& newcomer) const {
    std::vector<foundation::RoomCandidate> candidates;
    candidates.reserve(held.size());
    for (const HeldConnection& connection : held) {
        // Each held connection's origin is dereferenced, so every entry of `held` must carry one.
        candidates.push_back(
            {connection.origin->Group(), connection.order,
             StandingOf(*connection.origin, connection.central, connection.handshake_done)});
    }
    // The newcomer is weighed as neither central nor past a handshake: it has shown nothing yet,
    // so only what its origin allows counts for it.
    return room.Decide(candidates, limit, StandingOf(newcomer, false, false));
}

}  // namespace ruzd::net
