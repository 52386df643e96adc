/*
 * Attaches strace to a running process so that one system call on one path fails with the given
 * error until the object is destroyed and strace detached. Traced calls go to calls.txt and
 * strace's own messages to strace.txt, both in folder_, where Output and Injected read them.
 */
#include "testing/injected_failure.h"

#include "testing/child_program.h"
#include "testing/traced_calls.h"

namespace ruzd::testing {

InjectedFailure::InjectedFailure(pid_t pid, const std::filesystem::path& path,
                                 const std::string& syscall, const std::string& error) {
    strace_ = AttachStrace(pid,
                           {"-P", path.string(), "-e", "trace=" + syscall, "-e",
                            "inject=" + syscall + ":error=" + error, "-e", "signal=none", "-o",
                            (folder_.path() / "calls.txt").string()},
                           folder_.path() / "strace.txt");
    // A non-positive id from AttachStrace means strace is not running and nothing is injected.
    active_ = strace_ > 0;
}

InjectedFailure::~InjectedFailure() {
    DetachStrace(strace_);
}

std::string InjectedFailure::Output() const {
    return ReadWholeFile(folder_.path() / "strace.txt");
}

size_t InjectedFailure::Injected() const {
    // strace marks each call it made fail.
    const std::string calls = ReadWholeFile(folder_.path() / "calls.txt");
    const std::string mark = "(INJECTED)";
    size_t count = 0;
    // Searching again from at + 1 counts each mark once and finds marks that lie next to each
    // other.
    for (size_t at = calls.find(mark); at != std::string::npos; at = calls.find(mark, at + 1)) {
        ++count;
    }
    return count;
}

}  // namespace ruzd::testing
