#include "platform/error_output.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>

#include "platform/running_program.h"
#include "platform/write_whole.h"

namespace ruzd::platform {

namespace {

std::string ErrorLine(std::string_view text) {
    std::string line = RunningProgramBaseName();
    if (line.empty()) {
        line = "ruzd";  // its program file could not be read
    }
    line += ": ";
    line += text;
    line += '\n';
    return line;
}

// Whether stderr takes more bytes within `patience_ms`. A pipe is writable while a page of it
// is free, which holds a whole error line, so that the write that follows does not wait.
bool ErrorOutputWritable(int patience_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(patience_ms);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd output{STDERR_FILENO, POLLOUT, 0};
        const int ready = ::poll(&output, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
        if (ready > 0) {
            return (output.revents & POLLOUT) != 0 &&
                   (output.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0;
        }
        if (ready == 0 || errno != EINTR || left.count() <= 0) {
            return false;
        }
    }
}

}  // namespace

void WriteErrorLine(std::string_view text) {
    const std::string line = ErrorLine(text);
    WriteWhole(STDERR_FILENO, line.data(), line.size());
}

bool WriteErrorLineWithin(std::string_view text, int patience_ms) {
    const std::string line = ErrorLine(text);
    return ErrorOutputWritable(patience_ms) && WriteWhole(STDERR_FILENO, line.data(), line.size());
}

}  // namespace ruzd::platform
