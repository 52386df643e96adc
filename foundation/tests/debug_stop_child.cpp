// Starts the debug log in C:\Debug of the platform root, has four threads write numbered lines
// through copies of the log, as the node's handlers write theirs, and a fifth hold a copy with a
// line begun and never ended; stops the log while they all run and leaves main. As the stop
// begins it prints how many lines each writer had ended, "<writer> <count>" a line.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "foundation/debug_log.h"

namespace {

using ruzd::foundation::GetDebugFile;

constexpr int kWriters = 4;
constexpr int kLinesBeforeTheStop = 200;

std::array<std::atomic<int>, kWriters> g_ended{};
std::atomic<bool> g_holding{false};

void Write(int writer) {
    for (int line = 0;; ++line) {
        const auto log = GetDebugFile();
        if (!log) {
            return;  // stopped
        }
        log->BeginLine(ruzd::foundation::kDebugChannelVoice, writer + 1,
                       ruzd::foundation::kDebugNone)
            .Append("line ")
            .Append(line)
            .EndLine();
        g_ended[writer].store(line + 1);
    }
}

void HoldForever() {
    const auto log = GetDebugFile();
    log->BeginLine(ruzd::foundation::kDebugChannelVoice, 9, ruzd::foundation::kDebugNone)
        .Append("never ended");
    g_holding.store(true);
    for (;;) {
        std::this_thread::sleep_for(std::chrono::hours(1));
    }
}

}  // namespace

int main() {
    ruzd::foundation::StartDebugLog("C:\\Debug\\Tav", 5, true, 0);
    for (int writer = 0; writer < kWriters; ++writer) {
        std::thread(Write, writer).detach();
    }
    std::thread(HoldForever).detach();
    const auto all_busy = [] {
        for (const auto& ended : g_ended) {
            if (ended.load() < kLinesBeforeTheStop) {
                return false;
            }
        }
        return g_holding.load();
    };
    while (!all_busy()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (int writer = 0; writer < kWriters; ++writer) {
        std::printf("%d %d\n", writer + 1, g_ended[writer].load());
    }
    std::fflush(stdout);
    ruzd::foundation::StopDebugLog();
    return 0;
}
