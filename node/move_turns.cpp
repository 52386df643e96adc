#include "node/move_turns.h"

#include "foundation/shown_name.h"
#include "foundation/trace.h"
#include "platform/text.h"

namespace ruzd::node {

// --- CMoveFileToCentral ---

bool CMoveFileToCentral::RetryLater(int64_t now) {
    if (retriesLeft < 1) {
        return false;
    }
    --retriesLeft;
    nextTry = now + kRetryDelaySeconds;
    return true;
}

std::string CMoveFileToCentral::DisplayText() const {
    return platform::Format("'%s' to '%s', Retries = %d", foundation::ShownName(source).c_str(),
                            foundation::ShownName(target).c_str(), retriesLeft);
}

// --- MoveTurns ---

bool MoveTurns::Due(const CMoveFileToCentral& move, int64_t now) {
    return now > move.nextTry || PutOffByClock(move, now);
}

bool MoveTurns::PutOffByClock(const CMoveFileToCentral& move, int64_t now) {
    return move.nextTry - now > CMoveFileToCentral::kRetryDelaySeconds;
}

bool MoveTurns::BeginPass() {
    if (pass_running_) {
        return false;
    }
    pass_running_ = true;
    return true;
}

bool MoveTurns::NoticeDue(const std::string& source, Trouble trouble, int64_t now) {
    return notices_[{source, trouble}].Due(now);
}

void MoveTurns::ForgetNotices(const std::string& source) {
    for (auto it = notices_.lower_bound({source, Trouble{}});
         it != notices_.end() && it->first.first == source;) {
        it = notices_.erase(it);
    }
}

void MoveTurns::CheckClock(int64_t now, uint64_t tickMs,
                           const std::function<size_t(int64_t now)>& stranded) {
    // More than a late timer or a slow pass can make of it, as the window's clock takes it.
    constexpr int64_t kStepSeconds = 2;
    const std::optional<std::pair<int64_t, uint64_t>> last = last_clock_;
    last_clock_ = {now, tickMs};
    if (!last) {
        return;
    }
    const int64_t ticked = static_cast<int64_t>((tickMs - last->second + 500) / 1000);
    const int64_t step = now - last->first - ticked;
    if (step >= -kStepSeconds && step <= kStepSeconds) {
        return;
    }
    // A move is due once its next try lies further off than a try is ever put off: no step of
    // the clock holds one back for longer than that.
    foundation::Trace(
        foundation::kTraceCallId, 0,
        "Moving file: the clock was set %+lld seconds: %zu queued moves whose next try it put "
        "further off than %lld seconds are due at once",
        static_cast<long long>(step), stranded(now),
        static_cast<long long>(CMoveFileToCentral::kRetryDelaySeconds));
}

}  // namespace ruzd::node
