/*
 * Runs strace as a child program attached to a given pid and judges the attach by its messages
 * file. TracedCalls sends the traced calls to calls.txt and strace's messages to strace.txt in a
 * TempDir it owns, and detaches with SIGINT on Stop or destruction.
 */
#include "testing/traced_calls.h"

#include <sstream>

#include "testing/child_program.h"
#include "testing/eventually.h"

namespace ruzd::testing {

pid_t AttachStrace(pid_t pid, const std::vector<std::string>& options,
                   const std::filesystem::path& messages) {
    ProgramStart start;
    start.program = "/usr/bin/strace";
    start.arguments = {"-f", "-p", std::to_string(pid)};
    start.arguments.insert(start.arguments.end(), options.begin(), options.end());
    start.stderr_file = messages;
    const pid_t strace = StartProgram(start);
    if (strace <= 0) {
        return -1;
    }
    // strace says "Process N attached" for each thread it holds, once it holds it.
    bool ended = false;
    // The result of Eventually is not used; the two checks after it decide between strace having
    // ended and strace still not reporting an attach when time ran out.
    Eventually([&] {
        ended = ExitCodeIfEnded(strace).has_value();
        return ended || ReadWholeFile(messages).find("attached") != std::string::npos;
    });
    if (ended) {
        return -1;  // reaped: strace could not attach
    }
    if (ReadWholeFile(messages).find("attached") == std::string::npos) {
        DetachStrace(strace);
        return -1;
    }
    return strace;
}

void DetachStrace(pid_t strace) {
    if (strace > 0) {
        // An interrupted strace detaches, leaving the program running as it was.
        SendSignal(strace, SIGINT);
        WaitForExitCode(strace);
    }
}

TracedCalls::TracedCalls(pid_t pid, const std::string& syscalls) {
    // folder_ is declared before strace_, so it exists here. The -y option names descriptors by
    // their paths, signal=none keeps signal lines out of the calls, and -o separates the call
    // lines from strace's messages.
    strace_ = AttachStrace(pid,
                           {"-y", "-e", "trace=" + syscalls, "-e", "signal=none", "-o",
                            (folder_.path() / "calls.txt").string()},
                           folder_.path() / "strace.txt");
}

TracedCalls::~TracedCalls() {
    Stop();
}

void TracedCalls::Stop() {
    DetachStrace(strace_);
    // Resetting to -1 makes a later Stop, including the destructor's, skip DetachStrace's signal.
    strace_ = -1;
}

std::string TracedCalls::Output() const {
    return ReadWholeFile(folder_.path() / "strace.txt");
}

std::vector<std::string> TracedCalls::Calls() const {
    std::istringstream text(ReadWholeFile(folder_.path() / "calls.txt"));
    std::vector<std::string> calls;
    for (std::string line; std::getline(text, line);) {
        calls.push_back(line);
    }
    return calls;
}

}  // namespace ruzd::testing
