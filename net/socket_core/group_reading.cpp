#include "net/socket_core/group_reading.h"

#include <utility>

#include "net/socket_core/socket_reactor.h"

namespace ruzd::net {

void GroupReading::Bind(const std::shared_ptr<AdmissionPolicy>& policy, std::string group,
                        std::weak_ptr<SocketReactor> reactor) {
    if (!policy || !policy->Rated()) {
        return;
    }
    foundation::GroupReading::Bind(policy->Rate(), std::move(group),
                                   [reactor = std::move(reactor)](uint64_t ms) {
                                       if (const auto alive = reactor.lock()) {
                                           // Nothing to do but end poll's wait: the round after
                                           // it asks for reading again.
                                           alive->PostAfter(ms, [] {});
                                       }
                                   });
}

}  // namespace ruzd::net
