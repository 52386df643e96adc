#pragma once

// Shims of the tests' own, loaded before the C library (LD_PRELOAD) into the programs a test
// starts from now on: they change what a program sees of the machine without changing the
// machine.

#include <string>

#include "testing/scoped_environment.h"

namespace ruzd::testing {

// Loads `library` (a file name beside the tests' programs) into the programs started
// afterwards, which inherit `environment`.
void PreloadShim(ScopedEnvironment& environment, const std::string& library);

// A sanitized program keeps what it frees for a while before reusing it (AddressSanitizer's
// quarantine, 256 MB): kept small in the programs started afterwards, so that their memory tells
// what they hold.
void SmallSanitizerQuarantine(ScopedEnvironment& environment);

// The programs run as on a kernel without socket diagnostics (testing/no_socket_diag_shim.cpp):
// who holds a peer's socket is read from the socket tables.
void WithoutSocketDiagnostics(ScopedEnvironment& environment);

}  // namespace ruzd::testing
