#include "net/socket_core/read_pause.h"

#include "net/socket_core/socket_reactor.h"
#include "platform/clock.h"

namespace ruzd::net {

void ReadPause::PauseFor(uint64_t ms, const std::shared_ptr<SocketReactor>& reactor) {
    if (ms == 0) {
        return;
    }
    const uint64_t until = platform::CurrentClock().TickMs() + ms;
    uint64_t known = until_ms_.load();
    // A pause that ends no later than the one known already needs no round of its own.
    while (known < until && !until_ms_.compare_exchange_weak(known, until)) {
    }
    if (known >= until || !reactor) {
        return;
    }
    // Nothing to do but end poll's wait: the round after it reads the readiness wanted anew.
    reactor->PostAfter(ms, [] {});
}

bool ReadPause::Paused() const {
    return RemainingMs() != 0;
}

uint64_t ReadPause::RemainingMs() const {
    const uint64_t until = until_ms_.load();
    if (until == 0) {
        return 0;
    }
    const uint64_t now = platform::CurrentClock().TickMs();
    return now < until ? until - now : 0;
}

}  // namespace ruzd::net
