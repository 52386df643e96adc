#include "net/group_input_budget.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/clock.h"
#include "platform/text.h"

namespace ruzd::net {

GroupInputBudget::Window& GroupInputBudget::WindowLocked(const std::string& group, uint64_t now) {
    auto found = windows_.find(group);
    if (found == windows_.end()) {
        if (windows_.size() >= kRememberedGroups) {
            // Many groups at once: the oldest window goes, which is the likeliest to be over.
            windows_.erase(std::min_element(windows_.begin(), windows_.end(),
                                            [](const auto& left, const auto& right) {
                                                return left.second.start_ms < right.second.start_ms;
                                            }));
        }
        found = windows_.emplace(group, Window{now}).first;
    } else if (now - found->second.start_ms >= window_ms_) {
        found->second = Window{now};
    }
    return found->second;
}

namespace {

size_t SaturatingAdd(size_t total, size_t more) {
    return total + std::min(more, SIZE_MAX - total);
}

}  // namespace

bool GroupInputBudget::Charge(const std::string& group, size_t bytes, size_t lines, Tally& tally,
                              bool& say_refusal) {
    const uint64_t now = platform::CurrentClock().TickMs();
    std::lock_guard<std::mutex> guard(lock_);
    Window& window = WindowLocked(group, now);
    window.bytes = SaturatingAdd(window.bytes, bytes);
    window.lines = SaturatingAdd(window.lines, lines);
    if (window.bytes <= group_.bytes && window.lines <= group_.lines) {
        return true;
    }
    // Counted from the moment the connection finds its group spent: one of the central
    // server's, open already, has the allowance whole for what it says next.
    tally.bytes = SaturatingAdd(tally.bytes, bytes);
    tally.lines = SaturatingAdd(tally.lines, lines);
    if (tally.bytes <= spent_.bytes && tally.lines <= spent_.lines) {
        return true;
    }
    say_refusal = !std::exchange(window.refusal_said, true);
    return false;
}

std::string GroupInputBudget::RefusalText(const std::string& group, const char* lines_are) const {
    // Short enough for a stranger's line, which is cut at 200 bytes.
    return platform::Format(
        "the connections of %s sent more than %zu bytes or %zu %s in %llu s "
        "(said once)",
        group.c_str(), group_.bytes, group_.lines, lines_are,
        static_cast<unsigned long long>(window_ms_ / 1000));
}

}  // namespace ruzd::net
