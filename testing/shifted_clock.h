#pragma once

// The wall clock of the programs a test starts from now on, moved while they run: they run with
// the tests' clock shim (testing/clock_shim.cpp) loaded, which reads the shift this object sets.
// Their monotonic clocks go on as the machine's; the machine's clock is never set.

#include <chrono>
#include <filesystem>

#include "testing/scoped_environment.h"
#include "testing/temp_root.h"

namespace ruzd::testing {

class ShiftedClock {
public:
    // Sets the environment in `environment`, which the programs started afterwards inherit.
    explicit ShiftedClock(ScopedEnvironment& environment);

    // The programs' wall clock is `shift` away from the machine's from now on (within a tenth of
    // a second).
    void Shift(std::chrono::seconds shift);

private:
    TempDir folder_;
    std::filesystem::path file_;
};

}  // namespace ruzd::testing
