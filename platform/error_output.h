#pragma once

// A line for whoever watches the program's error output (the operator's terminal, a service
// manager's journal), beside the debug log that keeps every detail.

#include <string_view>

namespace ruzd::platform {

// Writes "<program>: <text>" and a line end to stderr in one write, so that the lines of several
// threads never mix.
void WriteErrorLine(std::string_view text);

// The same for a program on its way out, which must not hang on its last line: the line is
// written only once stderr has room for it within `patience_ms` (a pipe that nobody reads
// would hold the writer for ever), and not at all to a pipe whose reader is gone. Whether the
// line was written.
bool WriteErrorLineWithin(std::string_view text, int patience_ms);

}  // namespace ruzd::platform
