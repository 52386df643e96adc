#include "testing/shifted_clock.h"

#include <fstream>
#include <string>

#include "testing/preloaded_shim.h"

namespace ruzd::testing {

ShiftedClock::ShiftedClock(ScopedEnvironment& environment) : file_(folder_.path() / "shift") {
    Shift(std::chrono::seconds(0));
    PreloadShim(environment, "libruzd_clock_shim.so");
    environment.Set("RUZD_TEST_CLOCK_SHIFT_FILE", file_.string());
}

void ShiftedClock::Shift(std::chrono::seconds shift) {
    // Written beside and renamed, so that the shim never reads half a number.
    const std::filesystem::path next = file_.string() + ".next";
    std::ofstream(next) << shift.count() << "\n";
    std::filesystem::rename(next, file_);
}

}  // namespace ruzd::testing
