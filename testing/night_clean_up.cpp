/*
 * Builds a POSIX TZ rule whose standard time puts `at` at 01:00 local time, with daylight saving
 * time starting there. Derives the zone's offset from the time of day of `at`, and the start day
 * from the local date.
 */
#include "testing/night_clean_up.h"

#include <cstdint>
#include <ctime>

#include "platform/text.h"

namespace ruzd::testing {

std::string ZoneWhereTwoComesAfterMidnightAt(std::chrono::system_clock::time_point at) {
    const int64_t utc =
        std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count();
    constexpr int64_t kDay = 86400;
    // Seconds west of Greenwich, as TZ counts them: 01:00 local standard time at `at`.
    int64_t west = ((utc - 3600) % kDay + kDay) % kDay;
    // An offset of more than half a day west is taken as the matching offset east, so it stays
    // within ±12 hours. For example, `at` at 13:30 UTC gives 45000, then -41400 (11:30 east),
    // which makes it 01:00 the next day.
    if (west > kDay / 2) {
        west -= kDay;
    }
    const std::time_t local = static_cast<std::time_t>(utc - west);
    std::tm date{};
    gmtime_r(&local, &date);
    const auto offset = [](int64_t seconds) {
        const int64_t size = seconds < 0 ? -seconds : seconds;
        return platform::Format(
            "%c%02lld:%02lld:%02lld", seconds < 0 ? '-' : '+', static_cast<long long>(size / 3600),
            static_cast<long long>(size / 60 % 60), static_cast<long long>(size % 60));
    };
    // tm_yday counts from 0 and the rule's plain day numbers do too, so daylight saving time
    // starts on the local date of `at`. It ends two days later, wrapped at 365.
    return platform::Format("<TST>%s<TDT>%s,%d/01:00:00,%d/01:00:00", offset(west).c_str(),
                            offset(west - 3600).c_str(), date.tm_yday, (date.tm_yday + 2) % 365);
}

}  // namespace ruzd::testing
