#pragma once

// A connection whose peer group is out of its rate is not read for a while: its descriptor is
// not watched for reading, its bytes wait in the system's buffers (its peer's sends stall), and
// its reactor looks at it again once the pause is over.

#include <atomic>
#include <cstdint>
#include <memory>

namespace ruzd::net {

class SocketReactor;

class ReadPause {
public:
    // Reading waits `ms` from now on the process clock (0: not at all); `reactor` runs a round
    // once the pause is over, which watches the connection for reading again. Any thread.
    void PauseFor(uint64_t ms, const std::shared_ptr<SocketReactor>& reactor);
    // Whether reading waits now.
    bool Paused() const;
    // How long reading still waits: 0 when it does not.
    uint64_t RemainingMs() const;

private:
    std::atomic<uint64_t> until_ms_{0};
};

}  // namespace ruzd::net
