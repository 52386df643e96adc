#include "platform/open_file_limit.h"

#include <sys/resource.h>

#include <cstdio>

namespace ruzd::platform {
namespace {

// The most descriptors a process may open at all (fs.nr_open), for a limit that says unlimited.
size_t MostOpenFiles() {
    size_t most = 1 << 20;
    if (std::FILE* file = std::fopen("/proc/sys/fs/nr_open", "re")) {
        unsigned long read = 0;
        if (std::fscanf(file, "%lu", &read) == 1 && read > 0) {
            most = static_cast<size_t>(read);
        }
        std::fclose(file);
    }
    return most;
}

size_t Counted(rlim_t limit) {
    return limit == RLIM_INFINITY ? MostOpenFiles() : static_cast<size_t>(limit);
}

}  // namespace

size_t OpenFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return 1024;
    }
    return Counted(limit.rlim_cur);
}

size_t RaiseOpenFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) != 0 && limit.rlim_max == RLIM_INFINITY) {
            // The kernel takes no more than fs.nr_open.
            raised.rlim_cur = static_cast<rlim_t>(MostOpenFiles());
            ::setrlimit(RLIMIT_NOFILE, &raised);
        }
    }
    return OpenFileLimit();
}

}  // namespace ruzd::platform
