// The queue of recordings the node owes the central server, from end to end: the node program on
// the simulated boards, a central server of the test's own on both connections, the kept queue
// a file on disk. An open is answered as soon beside 40,000 recordings in its folder, queued or
// not, as in an empty one, and 120 sent at once are all answered; names a person changed in the
// cache are found as they are now; a recording still open, or waiting to be stored, is never
// written over by a second write open, whichever command and spelling asks; names no Windows file
// has are refused at their open, while an older node's queue still reads as it always did; a queued
// recording outlives the clock set back a day; a damaged queue of many megabytes is set aside
// whole, costing neither memory nor time beyond a bound, and the files it names are left by the
// night's clean-up; and lines that name files outside the file cache are never acted on.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/text.h"
#include "testing/eventually.h"
#include "testing/file_contents.h"
#include "testing/file_peer.h"
#include "testing/night_zone.h"
#include "testing/recording_node.h"
#include "testing/shifted_clock.h"
#include "testing/tormbel_program.h"
#include "testing/traced_calls.h"
#include "testing/waiting_recordings.h"

namespace ruzd::app {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kStopSignal = 15;

using ruzd::testing::ReadAll;

fs::perms PermissionsOf(const fs::path& path) {
    return fs::status(path).permissions() & fs::perms::mask;
}

std::chrono::duration<double, std::milli> Median(std::vector<Clock::duration> times) {
    std::sort(times.begin(), times.end());
    return times.empty() ? Clock::duration{} : times[times.size() / 2];
}

class RecordingQueueEndToEndTest : public testing::RecordingNodeTest {
protected:
    void Stop() {
        node_->Signal(kStopSignal);
        ASSERT_TRUE(node_->WaitForExit());
    }

    // Each open of `count` recordings, sent and answered one after the other, then closed: how
    // long each answer took.
    std::vector<Clock::duration> TimeOpens(const std::string& prefix, uint32_t count) {
        std::vector<Clock::duration> times;
        for (uint32_t vhandle = 100; vhandle < 100 + count; ++vhandle) {
            const Clock::time_point sent = Clock::now();
            SendOpenAs(kRECFOPE, vhandle, "C:\\REC\\" + prefix + std::to_string(vhandle) + ".VOX",
                       kCreateReadWriteBinary);
            EXPECT_EQ(OpenAnswer(vhandle), 0);
            times.push_back(Clock::now() - sent);
            Close(vhandle);
        }
        return times;
    }

    // 120 opens of new recordings sent at once from `first` on: how long until the last was
    // answered.
    std::chrono::duration<double, std::milli> TimeOpensAtOnce(uint32_t first) {
        const Clock::time_point sent = Clock::now();
        for (uint32_t vhandle = first; vhandle < first + 120; ++vhandle) {
            SendOpenAs(kRECFOPE, vhandle, "C:\\REC\\AT" + std::to_string(vhandle) + ".VOX",
                       kCreateReadWriteBinary);
        }
        for (uint32_t vhandle = first; vhandle < first + 120; ++vhandle) {
            EXPECT_EQ(OpenAnswer(vhandle), 0);
        }
        return Clock::now() - sent;
    }

    // How many times the node listed the folder of recordings (each getdents64 on it) while
    // `act` ran.
    size_t ListingsOfRecordingsDuring(const std::function<void()>& act) {
        testing::TracedCalls traced(node_->pid(), "getdents64");
        EXPECT_TRUE(traced.active()) << traced.Output();
        act();
        traced.Stop();
        const std::vector<std::string> calls = traced.Calls();
        return std::count_if(calls.begin(), calls.end(), [](const std::string& call) {
            return call.find("/FileCache/C/REC>") != std::string::npos;
        });
    }
};

// An open's answer costs the same beside 40,000 recordings waiting in its folder (the central
// server away for hours) as in an empty folder, with their moves queued or not: a new name is
// found without reading the folder, also after opens in a hundred other folders, and the queue's
// file takes one line per change, never the whole queue again. 120 opens sent together are all
// answered within a few seconds, and every one of them is on record.
TEST_F(RecordingQueueEndToEndTest, AnOpenIsAnsweredAsSoonWhateverWaitsInItsFolderAndTheQueue) {
    Start(1);
    DropFileConnection();
    const auto empty = Median(TimeOpens("EMPTY", 30));
    Stop();

    testing::PutRecordingsInCache(Folder(), "WAIT", 40000);
    fs::remove(Queue());
    Start(10);
    DropFileConnection();
    const auto crowded = Median(TimeOpens("CROWDED", 30));
    const auto crowdedAtOnce = TimeOpensAtOnce(200);
    // The folder was listed at its first open; the node knows its names since, also after
    // recordings in a hundred other folders by turns (a folder for each agent, there already).
    EXPECT_EQ(ListingsOfRecordingsDuring([&] { TimeOpens("TRACED", 5); }), 0u);
    for (const std::string call : {"FIRST", "SECOND"}) {
        for (uint32_t agent = 0; agent < 100; ++agent) {
            EXPECT_EQ(OpenAs(kRECFOPE, 300 + agent,
                             "C:\\REC\\AGENT" + std::to_string(agent) + "\\" + call + ".VOX",
                             kCreateReadWriteBinary),
                      0);
            Close(300 + agent);
        }
    }
    EXPECT_EQ(ListingsOfRecordingsDuring([&] { TimeOpens("AGENTS", 5); }), 0u);
    Stop();

    const std::string queue = testing::QueueLinesOfRecordings("WAIT", 40000);
    testing::WriteAll(Queue(), queue);
    Start(20);
    DropFileConnection();
    const auto queued = Median(TimeOpens("BUSY", 30));
    const auto queuedAtOnce = TimeOpensAtOnce(400);
    EXPECT_EQ(ListingsOfRecordingsDuring([&] { TimeOpensAtOnce(600); }), 0u);

    // Three times and 10 ms, and 3 s for the 120, on the release build (./bench.sh). The
    // sanitizers and a busy machine stretch every open by a share of its own and the 120 by far
    // more, so the times are held to looser bounds here; that no open lists the folder is
    // counted above instead, whatever the machine's load.
    for (const auto& [median, what] : {std::pair{crowded, "in its folder"}, {queued, "queued"}}) {
        EXPECT_LE(median.count(), 4 * empty.count() + 50)
            << "median " << median.count() << " ms with 40,000 recordings " << what << " against "
            << empty.count() << " ms";
    }
    EXPECT_LT(crowdedAtOnce.count(), 20000.0);
    EXPECT_LT(queuedAtOnce.count(), 20000.0);
    // The 40,000 lines are as they were: the opens appended theirs after them.
    EXPECT_EQ(ReadAll(Queue()).compare(0, queue.size(), queue), 0);
    EXPECT_EQ(testing::CountOf(ReadAll(Queue()), "\topen\t"), 120u + 120u + 30u);
    std::cout << "open answers, median: " << empty.count() << " ms empty, " << crowded.count()
              << " ms beside 40,000 recordings, " << queued.count()
              << " ms with them queued; 120 at once: " << crowdedAtOnce.count() << " ms, "
              << queuedAtOnce.count() << " ms queued\n";
}

// Names in the file cache are found as a person left them while the node runs: a recording put
// there by hand in another case is opened, and so it is after it was renamed to yet another; a
// folder removed and made again is taken as it is now; and once a recording is removed by hand,
// a new one of its name takes the central server's spelling, not the removed one's.
TEST_F(RecordingQueueEndToEndTest, NamesAPersonChangesInTheCacheAreFoundAsTheyAreNow) {
    Start(1);
    DropFileConnection();
    testing::WriteAll(Recording("hand.vox"), "by hand");
    EXPECT_EQ(OpenToPlay(60, "C:\\REC\\HAND.VOX"), 7);
    fs::rename(Recording("hand.vox"), Recording("Hand.Vox"));
    EXPECT_EQ(OpenToPlay(61, "C:\\REC\\HAND.VOX"), 7);

    fs::remove_all(Folder() / "FileCache" / "C" / "REC");
    testing::WriteAll(Recording("again.vox"), "again");
    EXPECT_EQ(OpenToPlay(62, "C:\\REC\\HAND.VOX"), -1);
    EXPECT_EQ(OpenToPlay(63, "C:\\REC\\AGAIN.VOX"), 5);

    fs::remove(Recording("again.vox"));
    EXPECT_EQ(OpenAs(kRECFOPE, 64, "C:\\REC\\AGAIN.VOX", kCreateReadWriteBinary), 0);
    EXPECT_TRUE(fs::exists(Recording("AGAIN.VOX")));
    EXPECT_FALSE(fs::exists(Recording("again.vox")));
}

// A recording still open (40,000 bytes written) is neither truncated nor replaced by a second
// write open of its name, by RECFOPE or by DXFOPE, however the name is spelt: both are refused,
// and the first recording reaches the central server whole. A read open of it, closed while it
// is written, changes nothing of that. Once it is stored, the name may be recorded again.
TEST_F(RecordingQueueEndToEndTest, ASecondWriteOpenOfARecordingStillOpenIsRefused) {
    Start(1);
    const std::string voice(40000, 'v');
    ASSERT_EQ(OpenAs(kRECFOPE, 20, "C:\\REC\\TWICE.VOX", kCreateReadWriteBinary), 0);
    std::ofstream(Recording("TWICE.VOX"), std::ios::binary) << voice;
    EXPECT_EQ(OpenAs(kRECFOPE, 21, "C:\\REC\\TWICE.VOX", kTruncateReadWriteBinary), -1);
    EXPECT_EQ(OpenAs(kDXFOPE, 22, "c:\\rec\\\\twice.vox", kTruncateReadWriteBinary), -1);
    EXPECT_EQ(OpenAs(kRECFOPE, 23, "C:/REC/./TWICE.VOX", kCreateReadWriteBinary), -1);
    EXPECT_EQ(ReadAll(Recording("TWICE.VOX")), voice);
    EXPECT_TRUE(testing::Eventually(
        [&] { return CountInLog("waits to be stored by the central server") == 3; }));
    // A read open takes it as it stands, and its close leaves it to its writer: a write open is
    // refused for the recording open for writing as before, and so is FILREM.
    EXPECT_EQ(OpenAs(kDXFOPE, 24, "C:\\REC\\TWICE.VOX", kReadBinary), 40000);
    CloseVoiceFile(24);
    EXPECT_EQ(OpenAs(kRECFOPE, 26, "C:\\REC\\TWICE.VOX", kTruncateReadWriteBinary), -1);
    EXPECT_TRUE(node_->WaitForLog(
        "vhandle=26 refused: .\\FileCache\\C\\REC\\TWICE.VOX is open for writing"));
    files_->SendText("FILREM C:\\REC\\TWICE.VOX\r");
    EXPECT_TRUE(node_->WaitForLog(
        "RemoveFileFromCache refused: .\\FILECACHE\\C\\REC\\TWICE.VOX is open for writing"));
    EXPECT_TRUE(testing::IsWhole(ReadAll(Recording("TWICE.VOX")), voice));

    Close(20);
    TakeUpload("TWICE.VOX", voice);
    EXPECT_EQ(OpenAs(kRECFOPE, 25, "C:\\REC\\TWICE.VOX", kTruncateReadWriteBinary), 0);
}

// Names that hold a control character (0x07, 0x0C, a line end) are refused at RECFOPE and DXFOPE,
// as Windows refuses them: nothing is created and nothing noted. An older node's queue, whose
// lines wrote ';' as 0x07, reads as it always did, and its recording arrives, also after the
// queue was written anew and read again.
TEST_F(RecordingQueueEndToEndTest, NamesWithControlCharactersAreRefusedAndOlderQueuesStillRead) {
    fs::create_directories(Recording(""));
    std::ofstream(Recording("OLD;ER.VOX"), std::ios::binary) << "an older node's";
    std::ofstream(Queue(), std::ios::binary) << ".\\FileCache\\C\\REC\\OLD\x07"
                                                "ER.VOX\tC:\\REC\\OLD\x07"
                                                "ER.VOX\t3\t0\r\n";
    Start(1);
    uint32_t vhandle = 30;
    for (const std::string name : {"BEL\x07X.VOX", "FF\x0CX.VOX", "NL\nX.VOX", "CR\rX.VOX"}) {
        EXPECT_EQ(OpenAs(kRECFOPE, ++vhandle, "C:\\REC\\" + name, kCreateReadWriteBinary), -1);
        EXPECT_EQ(OpenAs(kDXFOPE, ++vhandle, "C:\\REC\\" + name, kCreateReadWriteBinary), -1);
        EXPECT_FALSE(fs::exists(Recording(name)));
    }
    EXPECT_TRUE(testing::Eventually([&] { return CountInLog("holds a control character") == 8; }));
    EXPECT_TRUE(node_->WaitForLog("refused: C:\\REC\\NL\\x0AX.VOX holds a control character"));
    TakeUpload("OLD;ER.VOX", "an older node's");

    // A recording of such a name queued now is written as an older node wrote it, and read back
    // as it was after a restart.
    DropFileConnection();
    Record(40, "SEMI;COLON.VOX", "kept");
    ASSERT_TRUE(
        node_->WaitForLog("Adding file to be moved: '.\\FileCache\\C\\REC\\SEMI;COLON.VOX'"));
    node_->Signal(kStopSignal);
    ASSERT_TRUE(node_->WaitForExit());
    EXPECT_EQ(ReadAll(Queue()),
              ".\\FileCache\\C\\REC\\SEMI\x07"
              "COLON.VOX\tC:\\REC\\SEMI\x07"
              "COLON.VOX\t3\t8\r\n");
    Start(10);
    TakeUpload("SEMI;COLON.VOX", "kept");
    EXPECT_EQ(CountInLog("File not found"), 0u);
}

// The clock set back a day (the node's wall clock only: its monotonic clock goes on) while a
// recording waits for the central server's file connection: the step is said, and the recording
// arrives as soon as the connection comes, not a day later.
TEST_F(RecordingQueueEndToEndTest, AQueuedRecordingArrivesWithTheClockSetBackADay) {
    testing::ShiftedClock clock(environment_);
    Start(1);
    DropFileConnection();
    Record(5, "LATE.VOX", "recorded before the clock went back");
    ASSERT_TRUE(node_->WaitForLog("Adding file to be moved: '.\\FileCache\\C\\REC\\LATE.VOX'"));
    clock.Shift(std::chrono::hours(-24));
    // A day back, give or take the second the clock was read in.
    EXPECT_TRUE(node_->WaitForLog("Moving file: the clock was set -86"));
    const Clock::time_point connected = Clock::now();
    files_ = testing::FilePeer::Authorised(file_port_);
    ASSERT_TRUE(files_);
    TakeUpload("LATE.VOX", "recorded before the clock went back");
    EXPECT_LT(Clock::now() - connected, std::chrono::seconds(60));
}

// A kept queue damaged beyond any queue (a line of megabytes of NULs, never ended, as a disk may
// leave it; a line over the bound that names a recording) beside a good line: the node sets the
// file aside whole, once, under a name of its own, holding no more memory than a bound (not the
// file's size, nor a multiple of it); its opens are answered in their usual time, the good line's
// recording arrives, and the night's clean-up leaves the recording the damaged line names.
TEST_F(RecordingQueueEndToEndTest, ADamagedQueueIsSetAsideWholeAndCostsNoMoreThanItsBound) {
    // A baseline of the same node: its memory and an open's answer with nothing queued.
    Start(1);
    DropFileConnection();
    const auto usual = Median(TimeOpens("USUAL", 10));
    const size_t baseline = node_->PeakResidentBytes();
    node_->Signal(kStopSignal);
    ASSERT_TRUE(node_->WaitForExit());

    std::ofstream(Recording("GOOD.VOX"), std::ios::binary) << "good";
    std::ofstream(Recording("NAMED.VOX"), std::ios::binary) << "named";
    fs::create_directories(Folder() / "FileCache" / "C" / "VOX");
    std::ofstream(Folder() / "FileCache" / "C" / "VOX" / "COPY.VOX", std::ios::binary) << "copy";
    constexpr size_t kDamagedBytes = 24 << 20;
    {
        std::ofstream queue(Queue(), std::ios::binary);
        queue << ".\\FileCache\\C\\REC\\GOOD.VOX\tC:\\REC\\GOOD.VOX\t3\t0\r\n"
              << std::string(8000, 'x') << ".\\FileCache\\C\\REC\\NAMED.VOX\tjunk\r\n"
              << std::string(kDamagedBytes, '\0');
    }
    const uintmax_t damagedSize = fs::file_size(Queue());
    // Long enough for a loaded machine to start the node, read the file and tick in the hour
    // before.
    const auto cleanUp = std::chrono::system_clock::now() + std::chrono::seconds(20);
    environment_.Set("TZ", testing::ZoneWhereTwoComesAfterMidnightAt(cleanUp));
    Start(10);
    EXPECT_TRUE(node_->WaitForLog("is set aside whole as .\\MoveFileQueue.damaged-1.txt"));
    EXPECT_EQ(fs::file_size(Folder() / "MoveFileQueue.damaged-1.txt"), damagedSize);
    EXPECT_EQ(CountInLog("is set aside whole"), 1u);
    TakeUpload("GOOD.VOX", "good");
    DropFileConnection();
    const auto damaged = Median(TimeOpens("AFTER", 10));
    EXPECT_LT(damaged.count(), std::max(1000.0, 3 * usual.count()));
    // Well under half the damaged file: reading it costs no more than its bound.
    EXPECT_LT(node_->PeakResidentBytes(), baseline + kDamagedBytes / 2)
        << node_->PeakResidentBytes() << " against " << baseline;

    ASSERT_TRUE(node_->WaitForLog("open file handles")) << "no clean-up";
    EXPECT_FALSE(fs::exists(Folder() / "FileCache" / "C" / "VOX" / "COPY.VOX"));
    EXPECT_EQ(ReadAll(Recording("NAMED.VOX")), "named");
    EXPECT_TRUE(node_->WaitForLog("Clean-up: .\\FileCache\\C\\REC\\NAMED.VOX is left"));
}

// Lines of the kept queue that name files outside .\FileCache (in the working folder, on another
// drive, ".." out of the cache, a note of an open file there, a move given up there): none is
// uploaded, made writable, changed or set aside; each is said once and kept as a line not
// understood. A move given up whose recording was set aside before a kill says where it is. The
// good line's recording arrives, and the next recording after it.
TEST_F(RecordingQueueEndToEndTest, QueueLinesNamingFilesOutsideTheCacheAreNeverActedOn) {
    const std::map<std::string, fs::path> secrets = {
        {".\\secret1.txt", Folder() / "secret1.txt"},
        {"C:\\SECRET2.TXT", root_.path() / "drives" / "c" / "SECRET2.TXT"},
        {".\\FileCache\\..\\secret3.txt", Folder() / "secret3.txt"},
        {".\\secret4.txt", Folder() / "secret4.txt"},
        {".\\secret5.txt", Folder() / "secret5.txt"}};
    for (const auto& [name, path] : secrets) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << "secret of " << name;
        fs::permissions(path, fs::perms::owner_read);
    }
    fs::create_directories(Recording(""));
    std::ofstream(Recording("GOOD.VOX"), std::ios::binary) << "good";
    fs::create_directories(Folder() / "FileCacheProblems" / "C" / "REC");
    std::ofstream(Folder() / "FileCacheProblems" / "C" / "REC" / "ASIDE.VOX") << "set aside";
    const std::string outside =
        ".\\secret1.txt\tC:\\REC\\S1.VOX\t3\t0\r\n"
        "C:\\SECRET2.TXT\tC:\\REC\\S2.VOX\t3\t0\r\n"
        ".\\FileCache\\..\\secret3.txt\tC:\\REC\\S3.VOX\t3\t0\r\n"
        ".\\secret4.txt\tC:\\REC\\S4.VOX\topen\t0\t-\t-\r\n"
        ".\\secret5.txt\tC:\\REC\\S5.VOX\t-1\t0\r\n";
    std::ofstream(Queue(), std::ios::binary)
        << outside << ".\\FileCache\\C\\REC\\ASIDE.VOX\tC:\\REC\\ASIDE.VOX\t-1\t0\r\n"
        << ".\\FileCache\\C\\REC\\GOOD.VOX\tC:\\REC\\GOOD.VOX\t3\t0\r\n";
    Start(1);
    TakeUpload("GOOD.VOX", "good");
    EXPECT_TRUE(node_->WaitForLog(
        "Moving file: '.\\FileCache\\C\\REC\\ASIDE.VOX' is no longer in the file cache: a "
        "recording of its name set aside earlier is in .\\FileCacheProblems\\C\\REC\\ASIDE.VOX"));
    Record(5, "NEXT.VOX", "next");
    TakeUpload("NEXT.VOX", "next");
    for (const auto& [name, path] : secrets) {
        EXPECT_EQ(ReadAll(path), "secret of " + name);
        EXPECT_EQ(PermissionsOf(path), fs::perms::owner_read) << name;
        EXPECT_EQ(testing::CountOf(node_->DebugLog(),
                                   "a queue line names a file outside .\\FileCache: it is kept as "
                                   "a line not understood, and never acted on: " +
                                       name + "\\x09"),
                  1u)
            << name;
    }
    EXPECT_EQ(CountInLog("given up but could not be moved"), 0u);
    EXPECT_EQ(CountInLog("secret5.txt' is given up"), 0u);
    EXPECT_FALSE(fs::exists(Folder() / "FileCacheProblems" / "secret5.txt"));
    node_->Signal(kStopSignal);
    ASSERT_TRUE(node_->WaitForExit());
    EXPECT_EQ(ReadAll(Queue()), outside);
}

}  // namespace
}  // namespace ruzd::app
