#pragma once

// How many descriptors the process may have open (RLIMIT_NOFILE), which bounds what a storm of
// connections may make it hold: a connection is a descriptor.

#include <cstddef>

namespace ruzd::platform {

// The process's limit now (its soft limit; an unlimited one as the most a process may open).
size_t OpenFileLimit();

// Raises the soft limit to the hard one, as far as the system lets: the default soft limit
// (1,024) is kept low for programs that still use select(); these programs do not, and a
// listener's connections waiting to be told apart should find room beside the node's files.
// The limit afterwards.
size_t RaiseOpenFileLimit();

}  // namespace ruzd::platform
