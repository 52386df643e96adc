#include "testing/shifted_clock.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace ruzd::testing {

ShiftedClock::ShiftedClock(ScopedEnvironment& environment) : file_(folder_.path() / "shift") {
    Shift(std::chrono::seconds(0));
    environment.Set("LD_PRELOAD", std::string(RUZD_TEST_BIN_DIR) + "/libruzd_clock_shim.so");
    environment.Set("RUZD_TEST_CLOCK_SHIFT_FILE", file_.string());
    // The sanitizers' run-time would refuse to start after a library loaded before it.
    const char* options = std::getenv("ASAN_OPTIONS");
    environment.Set("ASAN_OPTIONS", std::string(options != nullptr ? options : "") +
                                        (options != nullptr && *options != '\0' ? ":" : "") +
                                        "verify_asan_link_order=0");
}

void ShiftedClock::Shift(std::chrono::seconds shift) {
    // Written beside and renamed, so that the shim never reads half a number.
    const std::filesystem::path next = file_.string() + ".next";
    std::ofstream(next) << shift.count() << "\n";
    std::filesystem::rename(next, file_);
}

}  // namespace ruzd::testing
