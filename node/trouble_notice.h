#pragma once

// When a trouble that lasts was last said, so that it is said once an hour at most while it
// lasts rather than at every pass.

#include <cstdint>
#include <optional>

namespace ruzd::node {

struct TroubleNotice {
    // A trouble that lasts is said again after this long at the soonest.
    static constexpr int64_t kSayAgainSeconds = 3600;

    std::optional<int64_t> said;

    // True when it is to be said now, which then counts as said. A clock that went back says it.
    bool Due(int64_t now) {
        if (said && now >= *said && now - *said < kSayAgainSeconds) {
            return false;
        }
        said = now;
        return true;
    }
};

}  // namespace ruzd::node
