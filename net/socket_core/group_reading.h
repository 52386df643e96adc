#pragma once

// How an accepted connection of the node's ports other than the central server's own is read
// at its peer group's rate (AdmissionPolicy): the foundation's turns (foundation::GroupReading),
// which the watchdog's peer port reads by too, with the connection's reactor looking at it again
// once a pause is over (its poll events leave reading out meanwhile).

#include <memory>
#include <string>

#include "foundation/group_reading.h"
#include "net/admission_policy.h"

namespace ruzd::net {

class SocketReactor;

class GroupReading : public foundation::GroupReading {
public:
    // Read at the rate of `group` under `policy` (when it is rated) from now on; `reactor`
    // watches the connection. Until then, and without a rated policy, it is read as fast as it
    // sends. Set before the connection is read.
    void Bind(const std::shared_ptr<AdmissionPolicy>& policy, std::string group,
              std::weak_ptr<SocketReactor> reactor);
};

}  // namespace ruzd::net
