// The small texts around the file-transfer connection: time stamps, setup versions, the
// update service's command and names that must stay inside the file cache.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "net/cache_path.h"
#include "net/peer_time.h"
#include "net/setup_version.h"
#include "net/updater_command.h"
#include "platform/win_path.h"
#include "testing/temp_root.h"

namespace ruzd::net {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// sys_days counts whole days since 1970, so At(2026, 12, 8, 8h + 5min + 10s) is midnight of that
// day plus 28800 + 300 + 10 = 29110 seconds.
platform::WallTime At(int y, unsigned m, unsigned d, std::chrono::seconds time) {
    return std::chrono::sys_days(std::chrono::year(y) / m / d) + time;
}

TEST(PeerTime, TimeTextCarriesUtcAndTheOffsetOfUtcMinusLocal) {
    // The 700 ms never reach the text: the seconds are cut, so 10.7 s prints as 10.
    const platform::WallTime utc = At(2026, 12, 8, 8h + 5min + 10s) + 700ms;
    // One hour east of UTC.
    EXPECT_EQ(FormatIsoLocalTime(utc, -60), "2026-12-08T08:05:10-01:00");
    // 330 minutes prints as 330 / 60 = 5 hours and 330 % 60 = 30 minutes, while the clock time
    // itself stays UTC and is not shifted.
    EXPECT_EQ(FormatIsoLocalTime(utc, 330), "2026-12-08T08:05:10+05:30");
    EXPECT_EQ(FormatIsoLocalTime(utc, 0), "2026-12-08T08:05:10+00:00");
}

TEST(PeerTime, TimeTextReadsBackByPosition) {
    // The offset is taken as written: "-01:30" gives -90 minutes, and the clock time is kept as
    // UTC without subtracting it.
    const std::optional<PeerTime> time = ParseIsoTime("2026-12-08T08:05:10-01:30");
    ASSERT_TRUE(time);
    EXPECT_EQ(time->utc, At(2026, 12, 8, 8h + 5min + 10s));
    EXPECT_EQ(time->utcMinusLocalMinutes, -90);
    // A missing offset, a month of 13 and a non-digit where a digit stands are each refused.
    EXPECT_FALSE(ParseIsoTime("2026-12-08T08:05:10"));
    EXPECT_FALSE(ParseIsoTime("2026-13-08T08:05:10+00:00"));
    EXPECT_FALSE(ParseIsoTime("2026-12-08T08:x5:10+00:00"));
    // Dates outside the accepted range are refused, one too early and one too late.
    EXPECT_FALSE(ParseIsoTime("1300-01-31T00:01:33+06:00"));
    EXPECT_FALSE(ParseIsoTime("2262-04-12T00:00:00+00:00"));
    const std::optional<PeerTime> utc = ParseIsoTime("2026-12-08T08:05:10+00:00");
    ASSERT_TRUE(utc);
    EXPECT_EQ(utc->utcMinusLocalMinutes, 0);
    // Formatting and parsing again keep the offset, so 330 survives the round trip.
    EXPECT_EQ(ParseIsoTime(FormatIsoLocalTime(time->utc, 330))->utcMinusLocalMinutes, 330);
}

TEST(PeerTime, HeartbeatStampIsTheFileTimeInTwoTenDigitHalves) {
    // 1 January 1970 is 116444736000000000 in file time.
    const uint64_t epoch = ToFileTime(platform::WallTime{});
    // The stamp is the high 32 bits and then the low 32 bits, each as ten zero-padded digits:
    // 27111902 * 2^32 + 3577643008 = 116444736000000000.
    EXPECT_EQ(epoch, 116444736000000000ULL);
    const std::string stamp = FormatHeartbeatStamp(epoch);
    EXPECT_EQ(stamp, "00271119023577643008");
    EXPECT_EQ(ParseHeartbeatStamp(stamp), epoch);
    // Nineteen digits, or a non-digit among the twenty, are refused.
    EXPECT_FALSE(ParseHeartbeatStamp("0027111902357764300"));
    EXPECT_FALSE(ParseHeartbeatStamp("0027111902357764300x"));
    // A half above 4294967295 cannot be 32 bits, so "9999999999" as the high half is refused.
    EXPECT_FALSE(ParseHeartbeatStamp("99999999990000000000"));
}

TEST(SetupVersion, OnlyAHigherOfferOfTheSameShapeIsNewer) {
    EXPECT_TRUE(IsOfferedSetupNewer("10.6.0.0", "10.6.1.0"));
    EXPECT_TRUE(IsOfferedSetupNewer("10.6.0.0", "11.0.0.0"));
    EXPECT_FALSE(IsOfferedSetupNewer("10.6.0.0", "10.5.9.9"));
    // An offer with three parts is refused even though it looks higher.
    EXPECT_FALSE(IsOfferedSetupNewer("10.6.0.0", "10.6.1"));
    EXPECT_FALSE(IsOfferedSetupNewer("10.6.0.0", "10.6.0.0"));
    // An empty version on either side is never newer.
    EXPECT_FALSE(IsOfferedSetupNewer("10.6.0.0", ""));
    EXPECT_FALSE(IsOfferedSetupNewer("", "10.6.1.0"));
}

TEST(UpdaterCommand, TwoLinesOfFormFeedSeparatedFields) {
    UpdaterCommand command;
    command.updaterPath = "P";
    command.updateArgument = "A";
    command.restartPath = "R";
    command.deleteUpdater = true;
    command.waitForUpdater = true;
    command.sessionId = 1;
    // The third field is "D" only when deleteUpdater is set, and the flags follow in the order
    // session id, delete, wait, then the fixed "/user:system/log"; with no restart arguments set,
    // that field of the second line holds one space.
    EXPECT_EQ(BuildUpdaterCommand(command),
              "P\fS\fD\fL\fA\f/sessionid:1/delete/wait/user:system/log\r"
              "R\fU\fR\fL\f \f/sessionid:1\r");
}

TEST(UpdaterCommand, WithoutRestartOrSessionOrFlags) {
    UpdaterCommand command;
    command.updaterPath = "/tmp/Sobrink.exe";
    command.updateArgument = "Setup 1";
    // With no flags the third field is "-", no session part is written and no restart line
    // follows.
    EXPECT_EQ(BuildUpdaterCommand(command),
              "/tmp/Sobrink.exe\fS\f-\fL\fSetup 1\f/user:system/log\r");
    command.restartPath = "R";
    command.restartArguments = "\"-service\"";
    // A restart line appears once restartPath is set, and its last field stays empty without a
    // session id.
    EXPECT_EQ(BuildUpdaterCommand(command),
              "/tmp/Sobrink.exe\fS\f-\fL\fSetup 1\f/user:system/log\rR\fU\fR\fL\f\"-service\"\f\r");
}

TEST(CachePath, OnlyNamesInsideTheCacheFolderMap) {
    testing::TempRoot root;
    testing::TempDir work;
    const fs::path previous = fs::current_path();
    // ".\FileCache" is relative, so the working folder is moved into the temporary one for the
    // mapping to land there.
    fs::current_path(work.path());
    fs::create_directories(work.path() / "FileCache" / "C" / "VOX");

    const auto mapped = MapPathInsideFolder(".\\FileCache", ".\\FileCache\\C\\VOX\\A.VOX");
    ASSERT_TRUE(mapped);
    EXPECT_EQ(*mapped, work.path() / "FileCache" / "C" / "VOX" / "A.VOX");
    // Case and separators do not matter for the folder part.
    EXPECT_EQ(MapPathInsideFolder(".\\FileCache", "filecache/c/vox/A.VOX"), mapped);

    EXPECT_FALSE(MapPathInsideFolder(".\\FileCache", ".\\FileCache\\..\\evil.exe"));
    EXPECT_FALSE(MapPathInsideFolder(".\\FileCache", ".\\FileCache\\C:\\evil.exe"));
    // The folder must end at a separator: "FileCacheX" merely starts with its name.
    EXPECT_FALSE(MapPathInsideFolder(".\\FileCache", ".\\FileCacheX\\a.vox"));
    // The folder alone, with no name below it, maps to nothing.
    EXPECT_FALSE(MapPathInsideFolder(".\\FileCache", ".\\FileCache\\"));
    EXPECT_FALSE(MapPathInsideFolder(".\\FileCache", "C:\\Windows\\a.vox"));
    EXPECT_FALSE(MapPathInsideFolder(".\\FileCache", "\\\\srv\\share\\a.vox"));
    fs::current_path(previous);
}

TEST(CachePath, ContainedNames) {
    EXPECT_TRUE(IsContainedName("C\\VOX\\A.VOX"));
    // Only a whole ".." component escapes; dots inside a name are allowed.
    EXPECT_TRUE(IsContainedName("a..b.vox"));
    EXPECT_FALSE(IsContainedName(""));
    EXPECT_FALSE(IsContainedName("..\\a.vox"));
    EXPECT_FALSE(IsContainedName("C\\..\\..\\a.vox"));
    EXPECT_FALSE(IsContainedName("C:\\a.vox"));
    EXPECT_FALSE(IsContainedName("\\a.vox"));
    EXPECT_FALSE(IsContainedName("/a.vox"));
}

TEST(CachePath, CentralPathsAndTheirCopiesBothWays) {
    // The drive letter's colon is dropped and every letter upper-cased: "c:\vox\a.vox" becomes
    // C\VOX\A.VOX below the cache.
    EXPECT_EQ(CachePathOfCentralPath("c:\\vox\\a.vox"), ".\\FileCache\\C\\VOX\\A.VOX");
    EXPECT_EQ(CachePathOfCentralPath("\\\\srv\\share\\a.vox"), ".\\FileCache\\SRV\\SHARE\\A.VOX");
    EXPECT_FALSE(CachePathOfCentralPath("C:\\VOX\\..\\..\\A.VOX"));
    EXPECT_FALSE(CachePathOfCentralPath("\\A.VOX"));
    // No central server's file has such a name: its copy would be another name's ("C\VOX\AB").
    EXPECT_FALSE(CachePathOfCentralPath("C:\\VOX\\A:B"));
    EXPECT_FALSE(CachePathOfCentralPath("C:\\VOX\\A*B"));
    // A single-letter first component is read back as a drive and gets its colon again.
    EXPECT_EQ(CentralPathOfCacheName("C\\VOX\\A.VOX"), "C:\\VOX\\A.VOX");
    EXPECT_EQ(CentralPathOfCacheName("SRV\\SHARE\\A.VOX"), "\\\\SRV\\SHARE\\A.VOX");
    // "AB" has two letters, so it is no drive and reads back as a share's path.
    EXPECT_EQ(CentralPathOfCacheName("AB"), "\\\\AB");
}

}  // namespace
}  // namespace ruzd::net
