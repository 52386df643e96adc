/*
 * Builds waiting recordings from a prefix and a count: numbered names, files in the cache folder
 * and matching queue lines, all from the same WaitingRecordingName.
 */
#include "testing/waiting_recordings.h"

#include <cstdio>
#include <fstream>

namespace ruzd::testing {

std::string WaitingRecordingName(const std::string& prefix, int64_t number) {
    char digits[32];
    // At least six digits with leading zeros: 42 becomes "000042", while 1234567 keeps all seven
    // digits.
    std::snprintf(digits, sizeof digits, "%06lld", static_cast<long long>(number));
    return prefix + digits + ".VOX";
}

void PutRecordingsInCache(const std::filesystem::path& folder, const std::string& prefix,
                          int64_t count) {
    const std::filesystem::path cache = folder / "FileCache" / "C" / "REC";
    std::filesystem::create_directories(cache);
    for (int64_t number = 0; number < count; ++number) {
        std::ofstream(cache / WaitingRecordingName(prefix, number), std::ios::binary) << "recorded";
    }
}

std::string QueueLinesOfRecordings(const std::string& prefix, int64_t count) {
    std::string lines;
    for (int64_t number = 0; number < count; ++number) {
        const std::string name = WaitingRecordingName(prefix, number);
        // Tab-separated and ended by CRLF. Number 0 of "WAIT" gives
        // ".\FileCache\C\REC\WAIT000000.VOX", "C:\REC\WAIT000000.VOX", "3", "0".
        lines += ".\\FileCache\\C\\REC\\" + name + "\tC:\\REC\\" + name + "\t3\t0\r\n";
    }
    return lines;
}

}  // namespace ruzd::testing
