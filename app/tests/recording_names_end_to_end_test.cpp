// The names of recordings from end to end: the node program on the simulated boards, a central
// server of the test's own on both connections, the file cache and the kept queue files on disk.
// The opens take exactly the names a Windows central server and the kept queue can hold: a name
// no Windows file has is refused, and one with trailing dots or spaces is the recording of the
// name without them. Recordings an older node made under names no Windows file has still arrive,
// and behind a damaged queue the night's clean-up leaves them.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "node/kept_queue_lines.h"
#include "platform/text.h"
#include "testing/eventually.h"
#include "testing/file_contents.h"
#include "testing/recording_node.h"
#include "testing/tormbel_program.h"

namespace ruzd::app {
namespace {

namespace fs = std::filesystem;
using ruzd::testing::ReadAll;
using ruzd::testing::WriteAll;

constexpr int kKillSignal = 9;
constexpr int kStopSignal = 15;

class RecordingNamesEndToEndTest : public testing::RecordingNodeTest {
protected:
    // The names of the files below the file cache, each once.
    std::vector<std::string> CacheFileNames() const {
        std::vector<std::string> names;
        std::error_code error;
        for (fs::recursive_directory_iterator it(Folder() / "FileCache", error), end;
             !error && it != end; it.increment(error)) {
            if (it->is_regular_file()) {
                names.push_back(it->path().filename().string());
            }
        }
        return names;
    }
};

// RECFOPE and DXFOPE (to write or to read) of names no Windows file has: each of " * < > ? |,
// ':' past the drive (in a share's path too), a component of dots alone. Each open is refused,
// said once with its reason, and makes no file and no note. A name with trailing dots and spaces
// is the recording of the name without them: one file, which a second write open of any of its
// spellings may not take while it is open, uploaded under the name the central server stores it
// by. An older node's queue that names a recording with '*' and one it made with a trailing dot
// still reads, and both arrive.
TEST_F(RecordingNamesEndToEndTest, NamesNoWindowsFileHasAreRefusedAndTrailingDotsNameOneRecording) {
    fs::create_directories(Recording(""));
    WriteAll(Recording("OLD*1.VOX"), "an older node's star");
    WriteAll(Recording("OLD.VOX."), "an older node's dot");
    WriteAll(Queue(),
             ".\\FileCache\\C\\REC\\OLD*1.VOX\tC:\\REC\\OLD*1.VOX\t3\t0\r\n"
             ".\\FileCache\\C\\REC\\OLD.VOX.\tC:\\REC\\OLD.VOX.\t3\t0\r\n");
    Start(1);
    TakeUploadAs(".\\FileCache\\C\\REC\\OLD*1.VOX", "C:\\REC\\OLD*1.VOX", "an older node's star");
    TakeUploadAs(".\\FileCache\\C\\REC\\OLD.VOX.", "C:\\REC\\OLD.VOX.", "an older node's dot");

    const std::string holds = "', which no Windows name holds";
    const std::map<std::string, std::string> refused = {
        {"C:\\REC\\Q\"1.VOX", "holds '\"" + holds},
        {"C:\\REC\\Q*1.VOX", "holds '*" + holds},
        {"C:\\REC\\Q<1.VOX", "holds '<" + holds},
        {"C:\\REC\\Q>1.VOX", "holds '>" + holds},
        {"C:\\REC\\Q?1.VOX", "holds '?" + holds},
        {"C:\\REC\\Q|1.VOX", "holds '|" + holds},
        {"C:\\REC\\Q:1.VOX", "holds ':' past the drive" + holds.substr(1)},
        {"\\\\SRV\\SHARE\\Q:1.VOX", "holds ':' past the drive" + holds.substr(1)},
        {"C:\\REC\\...\\Q1.VOX", "has a component of dots and spaces alone, which names no file"},
    };
    uint32_t vhandle = 10;
    for (const auto& [name, why] : refused) {
        EXPECT_EQ(OpenAs(kRECFOPE, ++vhandle, name, kCreateReadWriteBinary), -1) << name;
        EXPECT_EQ(OpenAs(kDXFOPE, ++vhandle, name, kTruncateReadWriteBinary), -1) << name;
        EXPECT_EQ(OpenAs(kDXFOPE, ++vhandle, name, kReadBinary), -1) << name;
    }
    for (const auto& [name, why] : refused) {
        const std::string line = name + " " + why;
        EXPECT_TRUE(ruzd::testing::Eventually([&] { return CountInLog(line) == 3; }))
            << name << ": " << CountInLog(line);
    }
    for (const std::string& name : CacheFileNames()) {
        EXPECT_NE(name[0], 'Q') << name;
    }
    EXPECT_FALSE(fs::exists(Folder() / "FileCache" / "SRV"));
    EXPECT_EQ(ruzd::testing::CountOf(ReadAll(Queue()), "\topen\t"), 0u);

    const std::string voice(30000, 'v');
    ASSERT_EQ(OpenAs(kRECFOPE, 100, "C:\\REC\\DOT.VOX. ", kCreateReadWriteBinary), 0);
    WriteAll(Recording("DOT.VOX"), voice);
    for (const std::string spelling :
         {"C:\\REC\\DOT.VOX", "c:\\rec\\dot.vox.", "C:\\REC. \\DOT.VOX .."}) {
        EXPECT_EQ(OpenAs(kRECFOPE, ++vhandle, spelling, kTruncateReadWriteBinary), -1) << spelling;
        EXPECT_EQ(OpenAs(kDXFOPE, ++vhandle, spelling, kCreateReadWriteBinary), -1) << spelling;
    }
    EXPECT_EQ(ReadAll(Recording("DOT.VOX")), voice);
    Close(100);
    TakeUploadAs(".\\FileCache\\C\\REC\\DOT.VOX", "C:\\REC\\DOT.VOX", voice);
    std::vector<std::string> left = CacheFileNames();
    EXPECT_EQ(std::count(left.begin(), left.end(), "DOT.VOX. "), 0);
    EXPECT_EQ(std::count(left.begin(), left.end(), "DOT.VOX."), 0);
}

// Recordings of an older node whose names hold a byte no Windows name holds (" * < > ? |), a ';'
// (which its queue wrote as 0x07) or a trailing dot, named only in lines of a damaged queue
// (runs of NULs make each longer than a line may be), never uploaded: the node sets the queue
// aside and keeps the names its damaged part held, and the night's clean-up after a restart
// leaves every one of those recordings as it was, while it removes the files nothing names.
TEST_F(RecordingNamesEndToEndTest, BehindADamagedQueueTheCleanUpLeavesAnOlderNodesOddNames) {
    const std::vector<std::string> names = {"Q\"1.VOX", "Q*1.VOX", "Q<1.VOX", "Q>1.VOX",
                                            "Q?1.VOX",  "Q|1.VOX", "A;B.VOX", "DOT.VOX."};
    fs::create_directories(Recording(""));
    std::string queue;
    for (const std::string& name : names) {
        WriteAll(Recording(name), "recorded as " + name);
        std::string field = name;
        std::replace(field.begin(), field.end(), ';', '\x07');
        queue += std::string(5000, '\0') + ".\\FileCache\\C\\REC\\" + field + "\tC:\\REC\\" +
                 field + "\t3\t0\r\n";
    }
    WriteAll(Recording("OTHER.VOX"), "nothing names it");
    fs::create_directories(Folder() / "FileCache" / "C" / "VOX");
    WriteAll(Folder() / "FileCache" / "C" / "VOX" / "COPY.VOX", "a copy");
    WriteAll(Queue(), queue);

    node_ = StartNode({"-debug", "-d", "-w1"});
    EXPECT_TRUE(node_->WaitForLog("is set aside whole as .\\MoveFileQueue.damaged-1.txt"));
    node_->Signal(kStopSignal);
    ASSERT_TRUE(node_->WaitForExit());
    EXPECT_EQ(ReadAll(Folder() / "MoveFileQueue.damaged-1.txt"), queue);

    StartThroughTheCleanUp();
    for (const std::string& name : names) {
        EXPECT_EQ(ReadAll(Recording(name)), "recorded as " + name) << name;
    }
    EXPECT_FALSE(fs::exists(Recording("OTHER.VOX")));
    EXPECT_FALSE(fs::exists(Folder() / "FileCache" / "C" / "VOX" / "COPY.VOX"));
}

// The longest names the queue's line holds, written over files that are there (copies of the
// central server's), whose size and time the note keeps: a note holds the name twice (its cache
// path and its central path), 74 bytes more at its widest stamp. A name whose note fits with no
// stamp but not with the widest is refused at its open, its file left as it was; one that fits
// is on record whole, so that a kill while it is open loses none of it, nor damages the queue.
TEST_F(RecordingNamesEndToEndTest, NamesAtTheQueueLinesBoundAreRefusedOrSurviveAKill) {
    constexpr size_t kWidestNote = 74;
    constexpr size_t kNoStamp = 37;
    // A name of `length` bytes, in folders of 200 bytes each, led by `letter`, and its file.
    const auto longName = [](char letter, size_t length) {
        std::string name(1, letter);
        while (name.size() < length) {
            name += name.size() % 201 == 200 ? '\\' : letter;
        }
        name.back() = 'V';
        return name;
    };
    const auto fileOf = [this](std::string name) {
        std::replace(name.begin(), name.end(), '\\', '/');
        return Recording(name);
    };
    const std::string copy = "a copy of the central server's";
    const std::string kept = longName('K', (node::KeptQueueLines::kMaxLineBytes - kWidestNote) / 2);
    const std::string refused = longName('R', (node::KeptQueueLines::kMaxLineBytes - kNoStamp) / 2);
    WriteAll(fileOf(kept), copy);
    WriteAll(fileOf(refused), copy);
    Start(1);
    EXPECT_EQ(OpenAs(kRECFOPE, 5, "C:\\REC\\" + refused, kTruncateReadWriteBinary), -1);
    EXPECT_TRUE(node_->WaitForLog("cannot be kept in the move queue as it is written"));
    EXPECT_EQ(ReadAll(fileOf(refused)), copy);
    ASSERT_EQ(OpenAs(kRECFOPE, 6, "C:\\REC\\" + kept, kTruncateReadWriteBinary), 0);
    const std::string voice(30000, 'k');
    WriteAll(fileOf(kept), voice);
    node_->Signal(kKillSignal);
    node_->WaitForExit();

    Start(10);
    EXPECT_TRUE(node_->WaitForLog("' was open when the node stopped: it is queued as it stands"));
    const std::optional<testing::FilePeer::Upload> upload = files_->ReadUpload();
    ASSERT_TRUE(upload);
    EXPECT_EQ(upload->localPath, ".\\FileCache\\C\\REC\\" + kept);
    EXPECT_EQ(upload->targetPath, "C:\\REC\\" + kept);
    EXPECT_TRUE(testing::IsWhole(files_->ReadUploadBytes(*upload), voice));
    files_->AnswerUpload(*upload, true);
    // Stored: its move ends on disk, and the log says so, the long names shown by their start
    // and length on a line short enough to hold the outcome.
    EXPECT_TRUE(ruzd::testing::Eventually(
        [&] { return ruzd::testing::CountOf(ReadAll(Queue()), "\tdone\r\n") == 1; }));
    EXPECT_TRUE(node_->WaitForLog(platform::Format("(%zu bytes)' succeeded", kept.size() + 7)));
    EXPECT_EQ(CountInLog("is damaged"), 0u);
}

}  // namespace
}  // namespace ruzd::app
