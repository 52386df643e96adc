/*
 * Picks which held connection leaves for a newcomer and words the log line. ChooseWhoMakesRoom
 * finds the lowest non-central standing and groups non-central connections by name. It then takes
 * the youngest lowest-standing member of the largest group. ConnectionRoom::Decide applies a limit
 * and writes its line only once, until a free place appears.
 */
#include "foundation/room_choice.h"

#include <map>

namespace ruzd::foundation {

std::optional<size_t> ChooseWhoMakesRoom(const std::vector<RoomCandidate>& held, Standing newcomer,
                                         size_t* of_its_group) {
    std::optional<Standing> lowest;
    for (const RoomCandidate& candidate : held) {
        if (candidate.standing != Standing::kCentral && (!lowest || candidate.standing < *lowest)) {
            lowest = candidate.standing;
        }
    }
    // A newcomer never costs a connection that stands higher than itself.
    if (!lowest || *lowest > newcomer) {
        return std::nullopt;
    }
    struct Group {
        size_t count = 0;
        std::optional<size_t> youngest;  // of the lowest standing
    };
    std::map<std::string, Group> groups;
    for (size_t index = 0; index < held.size(); ++index) {
        const RoomCandidate& candidate = held[index];
        if (candidate.standing == Standing::kCentral) {
            continue;
        }
        Group& group = groups[candidate.group];
        // The count covers every non-central standing, yet only a group with a lowest-standing
        // member can be chosen.
        ++group.count;
        if (candidate.standing == *lowest &&
            (!group.youngest || candidate.order > held[*group.youngest].order)) {
            group.youngest = index;
        }
    }
    std::optional<size_t> chosen;
    size_t most = 0;
    for (const auto& [name, group] : groups) {
        if (!group.youngest) {
            continue;
        }
        // The largest group wins, and on equal counts the younger candidate does: counts 3 and 3
        // with youngest orders 10 and 12 pick order 12.
        if (!chosen || group.count > most ||
            (group.count == most && held[*group.youngest].order > held[*chosen].order)) {
            most = group.count;
            chosen = group.youngest;
        }
    }
    if (chosen && of_its_group != nullptr) {
        *of_its_group = most;
    }
    return chosen;
}

const char* StandingText(Standing standing) {
    switch (standing) {
        case Standing::kNothingShown:
            return "that has shown nothing yet";
        case Standing::kHandshakeDone:
            return "that finished its handshake";
        case Standing::kMayActForTheCentral:
            return "that may act for the central server";
        case Standing::kCentral:
            return "of the central server";
    }
    // Reached only for a value outside the enum.
    return "";
}

RoomDecision ConnectionRoom::Decide(const std::vector<RoomCandidate>& held, size_t limit,
                                    Standing newcomer) {
    RoomDecision decision;
    if (limit == 0 || held.size() < limit) {
        // Room is free, so the next time the limit is reached its line is written again.
        said_ = false;
        return decision;
    }
    size_t of_its_group = 0;
    decision.leaving = ChooseWhoMakesRoom(held, newcomer, &of_its_group);
    decision.taken = decision.leaving.has_value();
    // Later decisions while the limit holds carry an empty line, so a flooding peer causes one
    // line, not one per connection.
    if (said_) {
        return decision;
    }
    said_ = true;
    const std::string count = std::to_string(held.size());
    if (decision.leaving) {
        const RoomCandidate& leaving = held[*decision.leaving];
        decision.line = "the youngest of " + std::to_string(of_its_group) + " connections of " +
                        leaving.group + " (of " + count + " held), one " + Text(leaving.standing) +
                        ", to make room for a new one";
    } else {
        decision.line = count + " connections held already, none below one " + Text(newcomer);
    }
    return decision;
}

const char* ConnectionRoom::Text(Standing standing) const {
    // Only kMayActForTheCentral uses the listener's own wording.
    return standing == Standing::kMayActForTheCentral ? trusted_text_.c_str()
                                                      : StandingText(standing);
}

}  // namespace ruzd::foundation
