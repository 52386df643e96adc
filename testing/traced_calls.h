#pragma once

// The system calls of a running program in the order it made them, as strace records them:
// strace attaches to the program (every thread and child of it) and writes down each call of
// the kinds asked for, its descriptors named by their paths, until the object goes.

#include <filesystem>
#include <string>
#include <vector>

#include "testing/child_program.h"
#include "testing/temp_root.h"

namespace ruzd::testing {

// Starts strace attached to `pid` with `options` (its messages in the file `messages`); its pid
// once it holds the program, or -1 when it could not attach.
pid_t AttachStrace(pid_t pid, const std::vector<std::string>& options,
                   const std::filesystem::path& messages);
// Lets the program go, and waits until strace has.
void DetachStrace(pid_t strace);

class TracedCalls {
public:
    // Each call of `syscalls` ("fsync,rename") that process `pid` makes from now on.
    TracedCalls(pid_t pid, const std::string& syscalls);
    ~TracedCalls();
    TracedCalls(const TracedCalls&) = delete;
    TracedCalls& operator=(const TracedCalls&) = delete;

    // Whether strace holds the program; what it said when it does not.
    bool active() const { return strace_ > 0; }
    std::string Output() const;
    // Lets the program go: every call made until now is written down.
    void Stop();
    // The calls written down so far, a line each, led by the thread's id:
    // "4711 fsync(7</w/FileCache/C/REC/A.VOX>) = 0".
    std::vector<std::string> Calls() const;

private:
    TempDir folder_;
    pid_t strace_ = -1;
};

}  // namespace ruzd::testing
