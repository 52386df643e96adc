#include "foundation/room_choice.h"

#include <map>

namespace ruzd::foundation {

std::optional<size_t> ChooseWhoMakesRoom(const std::vector<RoomCandidate>& candidates,
                                         size_t* of_its_group) {
    struct Held {
        size_t count = 0;
        size_t oldest = 0;
    };
    std::map<std::string, Held> groups;
    for (size_t index = 0; index < candidates.size(); ++index) {
        const auto [found, fresh] = groups.try_emplace(candidates[index].group, Held{0, index});
        Held& held = found->second;
        ++held.count;
        if (candidates[index].order < candidates[held.oldest].order) {
            held.oldest = index;
        }
    }
    std::optional<size_t> chosen;
    size_t most = 0;
    for (const auto& [group, held] : groups) {
        if (held.count > most ||
            (held.count == most && candidates[held.oldest].order < candidates[*chosen].order)) {
            most = held.count;
            chosen = held.oldest;
        }
    }
    if (chosen && of_its_group != nullptr) {
        *of_its_group = most;
    }
    return chosen;
}

}  // namespace ruzd::foundation
