/*
 * Adjusts a scoped environment so that programs the test starts load a shim library first, and
 * tunes the address sanitizer's options for them.
 */
#include "testing/preloaded_shim.h"

#include <cstdlib>

namespace ruzd::testing {

void PreloadShim(ScopedEnvironment& environment, const std::string& library) {
    environment.Set("LD_PRELOAD", std::string(RUZD_TEST_BIN_DIR) + "/" + library);
    // The sanitizers' run-time would refuse to start after a library loaded before it.
    const char* options = std::getenv("ASAN_OPTIONS");
    // The new option is appended to any existing ones, with a colon only when those are not empty.
    environment.Set("ASAN_OPTIONS", std::string(options != nullptr ? options : "") +
                                        (options != nullptr && *options != '\0' ? ":" : "") +
                                        "verify_asan_link_order=0");
}

void SmallSanitizerQuarantine(ScopedEnvironment& environment) {
    const char* options = std::getenv("ASAN_OPTIONS");
    // The smaller quarantine settings are appended after any options already set.
    environment.Set("ASAN_OPTIONS", std::string(options != nullptr ? options : "") +
                                        ":quarantine_size_mb=8:thread_local_quarantine_size_kb=64");
}

void WithoutSocketDiagnostics(ScopedEnvironment& environment) {
    PreloadShim(environment, "libruzd_no_socket_diag_shim.so");
}

}  // namespace ruzd::testing
