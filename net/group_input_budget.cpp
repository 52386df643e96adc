#include "net/group_input_budget.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/clock.h"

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

bool GroupInputBudget::SpentLocked(const Window& window) const {
    return window.bytes > bytes_ || window.lines > lines_;
}

bool GroupInputBudget::Charge(const std::string& group, size_t bytes, size_t lines) {
    const uint64_t now = platform::CurrentClock().TickMs();
    std::lock_guard<std::mutex> guard(lock_);
    Window& window = WindowLocked(group, now);
    window.bytes += std::min(bytes, SIZE_MAX - window.bytes);
    window.lines += std::min(lines, SIZE_MAX - window.lines);
    return !SpentLocked(window);
}

bool GroupInputBudget::IsSpent(const std::string& group) {
    const uint64_t now = platform::CurrentClock().TickMs();
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = windows_.find(group);
    if (found == windows_.end()) {
        return false;
    }
    return SpentLocked(WindowLocked(group, now));
}

bool GroupInputBudget::FirstRefusal(const std::string& group) {
    const uint64_t now = platform::CurrentClock().TickMs();
    std::lock_guard<std::mutex> guard(lock_);
    Window& window = WindowLocked(group, now);
    return !std::exchange(window.refusal_said, true);
}

}  // namespace ruzd::net
