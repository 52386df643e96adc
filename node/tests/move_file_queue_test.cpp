// The queue of moves to the central server on its own: the retries, the pass's budget, the
// nested timer, the queue kept across a restart, a kept queue that cannot be read or written,
// moves that got no answer or could not read their recording, and moves given up, whose
// recordings go to .\FileCacheProblems.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "foundation/debug_log.h"
#include "node/given_up_recording.h"
#include "node/kept_queue_lines.h"
#include "node/move_file_queue.h"
#include "platform/clock.h"
#include "platform/syslog_sender.h"
#include "testing/debug_files.h"
#include "testing/event_store.h"
#include "testing/file_contents.h"
#include "testing/os_for_tests.h"
#include "testing/small_tmpfs.h"
#include "testing/temp_root.h"

namespace ruzd::node {
namespace {

constexpr int64_t kStart = 1000000;

namespace fs = std::filesystem;
using MoveResult = MoveFileQueue::MoveResult;
using ::testing::HasSubstr;
using ::testing::Optional;
using ::testing::StartsWith;

using ruzd::testing::ReadAll;
using ruzd::testing::WriteAll;

// Every line the debug log of the platform root `root` holds.
std::string LogText(const ruzd::testing::TempRoot& root) {
    std::string text;
    for (const std::string& line :
         ruzd::testing::DebugLines(root.path() / "drives" / "c" / "Debug")) {
        text += line + "\n";
    }
    return text;
}

// The debug log in the platform root `root`, each line in its file once written.
void StartDebugLog(const ruzd::testing::TempRoot& root) {
    fs::create_directories(root.path() / "drives" / "c" / "Debug");
    foundation::StartDebugLog("C:\\Debug\\Node", 0, true, 0);
    foundation::StopDebugMessageThread();
}

size_t CountOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

MoveResult Failing(const CMoveFileToCentral&, std::string&) {
    return MoveResult::kFailed;
}

// What the kept file at `path` says the queue holds, as a file written whole would say it: its
// moves, notes, lines not understood and kept texts, each the latest of its name.
std::string QueueSays(const std::string& windowsPath = ".\\MoveFileQueue.txt") {
    KeptMoveQueueFile::Contents contents;
    EXPECT_EQ(KeptMoveQueueFile::Read(windowsPath, 0, contents), 0);
    std::string text;
    for (const CMoveFileToCentral& move : contents.moves) {
        text += KeptQueueLines::Record(KeptQueueLines::MoveLine(move));
    }
    for (const OpenRecordingNote& note : contents.notes) {
        text += KeptQueueLines::Record(KeptQueueLines::NoteLine(note));
    }
    for (const std::string& line : contents.unparsed) {
        text += KeptQueueLines::Record(line);
    }
    for (const std::string& kept : contents.kept) {
        text += KeptQueueLines::Record(KeptQueueLines::KeptLine(kept));
    }
    return text;
}

class MoveFileQueueTest : public ::testing::Test {
protected:
    fs::path Queue() const { return work_.path() / "MoveFileQueue.txt"; }
    fs::path SetAside(int number) const {
        return work_.path() / ("MoveFileQueue.unread-" + std::to_string(number) + ".txt");
    }

    ruzd::testing::TempWorkFolder work_;
    platform::ManualClock clock_;
    platform::ScopedClockOverride clock_override_{clock_};
    MoveFileQueue queue_{".\\MoveFileQueue.txt"};
};

TEST_F(MoveFileQueueTest, ASourceIsQueuedOnce) {
    queue_.QueueMoveFile(1, ".\\FileCache\\A.VOX", "C:\\A.VOX", 3, kStart);
    queue_.QueueMoveFile(2, ".\\FileCache\\A.VOX", "C:\\B.VOX", 3, kStart);
    queue_.QueueMoveFile(3, ".\\FileCache\\a.vox", "C:\\A.VOX", 3, kStart);
    queue_.QueueMoveFile(4, ".\\FileCache\\\\.\\A.VOX", "C:\\A.VOX", 3, kStart);
    ASSERT_EQ(queue_.Size(), 1u) << "one file, however spelt";
    EXPECT_EQ(queue_.Snapshot()[0].target, "C:\\A.VOX");
    EXPECT_EQ(queue_.Snapshot()[0].nextTry, kStart + 3);
}

TEST_F(MoveFileQueueTest, AFailingMoveIsTriedFourTimesThenDropped) {
    queue_.QueueMoveFile(0, ".\\FileCache\\GONE.VOX", "C:\\GONE.VOX", 3, kStart);
    int tries = 0;
    const MoveFileQueue::Mover missing = [&](const CMoveFileToCentral&, std::string& error) {
        EXPECT_EQ(error, "File not found");
        ++tries;
        return MoveResult::kSourceMissing;
    };
    queue_.ProcessPass(kStart + 3, missing);
    EXPECT_EQ(tries, 0) << "due only after its next try";
    for (int64_t now = kStart + 5; now <= kStart + 40; now += 5) {
        queue_.ProcessPass(now, missing);
    }
    EXPECT_EQ(tries, 4);
    EXPECT_EQ(queue_.Size(), 0u);
}

TEST_F(MoveFileQueueTest, APassStopsAfterItsBudgetAndANestedPassReturnsAtOnce) {
    for (int i = 0; i < 100; ++i) {
        queue_.QueueMoveFile(i, ".\\FileCache\\" + std::to_string(i), "C:\\X", 3, kStart);
    }
    int moved = 0;
    queue_.ProcessPass(kStart + 10, [&](const CMoveFileToCentral&, std::string&) {
        // The upload's wait dispatches the five-second timer again.
        queue_.ProcessPass(kStart + 10, [&](const CMoveFileToCentral&, std::string&) {
            ADD_FAILURE() << "nested pass tried a move";
            return MoveResult::kMoved;
        });
        clock_.Advance(std::chrono::milliseconds(100));
        ++moved;
        return MoveResult::kMoved;
    });
    EXPECT_EQ(moved, 30);
    EXPECT_EQ(queue_.Size(), 70u);
    EXPECT_EQ(queue_.Snapshot().front().channelId, 30);
}

TEST_F(MoveFileQueueTest, TheQueueIsReadBackDueAtOnce) {
    queue_.QueueMoveFile(4, ".\\FileCache\\C\\REC\\\xC3\xA9T\xC3\xA9.VOX", "C:\\REC\\a;b.VOX", 3,
                         kStart);
    queue_.QueueMoveFile(9, ".\\FileCache\\B.VOX", "C:\\B.VOX", 3, kStart);
    queue_.ProcessPass(kStart + 4, Failing);

    MoveFileQueue restarted(".\\MoveFileQueue.txt");
    restarted.Load(kStart + 100);
    const std::vector<CMoveFileToCentral> moves = restarted.Snapshot();
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].source, ".\\FileCache\\C\\REC\\\xC3\xA9T\xC3\xA9.VOX");
    EXPECT_EQ(moves[0].target, "C:\\REC\\a;b.VOX");
    EXPECT_EQ(moves[0].retriesLeft, 2);
    EXPECT_EQ(moves[0].channelId, 4);
    EXPECT_EQ(moves[0].nextTry, kStart + 100);
    EXPECT_EQ(moves[1].channelId, 9);
}

// A kept queue that cannot be read (a FIFO or a folder in its place) is never written over:
// it is set aside under a name of its own, the queue is kept anew without it, and nothing may be
// cleaned up until the set-aside queue reads; then its moves are taken in, after those queued
// meanwhile, and it goes.
TEST_F(MoveFileQueueTest, AQueueThatCannotBeReadIsSetAsideAndTakenInOnceItReads) {
    for (const bool fifo : {true, false}) {
        fs::remove_all(Queue());
        fs::remove_all(SetAside(1));
        if (fifo) {
            ASSERT_TRUE(ruzd::testing::MakeFifo(Queue()));
        } else {
            fs::create_directory(Queue());
        }
        MoveFileQueue queue(".\\MoveFileQueue.txt");
        queue.Load(kStart);
        EXPECT_EQ(fifo ? fs::is_fifo(SetAside(1)) : fs::is_directory(SetAside(1)), true);
        EXPECT_EQ(queue.IncompleteReason(),
                  "the queue set aside as .\\MoveFileQueue.unread-1.txt could not be read yet");
        queue.QueueMoveFile(1, ".\\FileCache\\NEW.VOX", "C:\\NEW.VOX", 3, kStart);
        EXPECT_EQ(ReadAll(Queue()), ".\\FileCache\\NEW.VOX\tC:\\NEW.VOX\t3\t1\r\n");
        queue.ProcessPass(kStart + 4, Failing);
        queue.KeepOnDisk(kStart + 4);
        EXPECT_FALSE(queue.IncompleteReason().empty());

        // It reads now: its moves join the queue, which is written, and it goes.
        fs::remove_all(SetAside(1));
        std::ofstream(SetAside(1), std::ios::binary)
            << ".\\FileCache\\OLD.VOX\tC:\\OLD.VOX\t3\t7\r\n.\\FileCache\\NEW.VOX\tC:\\NEW."
               "VOX\t3\t1\r\n";
        queue.KeepOnDisk(kStart + 5);
        EXPECT_EQ(queue.IncompleteReason(), "");
        EXPECT_FALSE(fs::exists(SetAside(1)));
        EXPECT_EQ(ReadAll(Queue()),
                  ".\\FileCache\\NEW.VOX\tC:\\NEW.VOX\t2\t1\r\n"
                  ".\\FileCache\\OLD.VOX\tC:\\OLD.VOX\t3\t7\r\n");
    }
    MoveFileQueue missing(".\\Missing.txt");
    missing.Load(kStart);
    EXPECT_EQ(missing.IncompleteReason(), "") << "a missing queue is an empty one";
}

// Set-aside queues that outlived a run are found at the next start, each under the next free
// number, and taken in by the queue that reads.
TEST_F(MoveFileQueueTest, SetAsideQueuesOfEarlierRunsAreTakenInAtTheStart) {
    ASSERT_TRUE(ruzd::testing::MakeFifo(Queue()));
    std::ofstream(SetAside(1), std::ios::binary) << ".\\FileCache\\ONE.VOX\tC:\\ONE.VOX\t3\t1\r\n";
    {
        MoveFileQueue queue(".\\MoveFileQueue.txt");
        queue.Load(kStart);
        EXPECT_TRUE(fs::is_fifo(SetAside(2))) << "the first free number";
        EXPECT_FALSE(fs::exists(SetAside(1)));
        EXPECT_EQ(queue.Size(), 1u);
    }
    fs::remove(SetAside(2));
    std::ofstream(SetAside(2), std::ios::binary) << ".\\FileCache\\TWO.VOX\tC:\\TWO.VOX\t3\t2\r\n";
    MoveFileQueue restarted(".\\MoveFileQueue.txt");
    restarted.Load(kStart);
    ASSERT_EQ(restarted.Size(), 2u);
    EXPECT_EQ(restarted.IncompleteReason(), "");
    EXPECT_EQ(ReadAll(Queue()),
              ".\\FileCache\\ONE.VOX\tC:\\ONE.VOX\t3\t1\r\n"
              ".\\FileCache\\TWO.VOX\tC:\\TWO.VOX\t3\t2\r\n");
    EXPECT_FALSE(fs::exists(SetAside(2)));
}

// A kept queue on a full disk (a small tmpfs, filled up): the write that fails is remembered,
// said once where an operator looks however many passes meet the full disk, and the queue is
// written at the first pass, or the stop, that finds room.
TEST_F(MoveFileQueueTest, AWriteThatFailsIsTriedAgainAtEveryPassUntilTheQueueIsKept) {
    ASSERT_TRUE(ruzd::testing::RunningAsRoot()) << "only root may mount a tmpfs";
    ruzd::testing::TempRoot root;
    ruzd::testing::SmallTmpfs disk(work_.path() / "full", 1024 * 1024);
    ASSERT_TRUE(disk.mounted());
    MoveFileQueue queue(".\\full\\MoveFileQueue.txt");
    queue.Load(kStart);
    disk.FillUp();
    for (int i = 0; i < 5; ++i) {
        queue.QueueMoveFile(i, ".\\FileCache\\" + std::to_string(i) + ".VOX", "C:\\X", 3, kStart);
    }
    EXPECT_FALSE(fs::exists(work_.path() / "full" / "MoveFileQueue.txt"));
    EXPECT_EQ(queue.IncompleteReason(),
              "the queue in .\\full\\MoveFileQueue.txt could not be written since it changed");
    // The passes find the recordings unreadable too, which spends no retry.
    for (int64_t now = kStart + 5; now < kStart + 60; now += 5) {
        queue.KeepOnDisk(now);
        queue.ProcessPass(
            now, [](const CMoveFileToCentral&, std::string&) { return MoveResult::kNotRead; });
    }
    size_t alerts = 0;
    for (const auto& [id, text] : ruzd::testing::StoredEventsOf(platform::ProgramSyslogIdent())) {
        alerts += text.find("MoveFileQueue.txt cannot be written (") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(alerts, 1u) << "said once while it lasts";

    disk.MakeRoom();
    queue.KeepOnDisk(kStart + 61);
    EXPECT_EQ(queue.IncompleteReason(), "");
    const std::string kept = ReadAll(work_.path() / "full" / "MoveFileQueue.txt");
    for (int i = 0; i < 5; ++i) {
        EXPECT_NE(kept.find(".\\FileCache\\" + std::to_string(i) + ".VOX\tC:\\X\t3\t"),
                  std::string::npos)
            << kept;
    }
}

// Whatever keeps the central server from answering (its connection gone, nothing taken or
// answered in time, a file too big for now) and a recording the node cannot read spend no retry
// however often they come, and each is said once while it lasts; a pass that finds no
// connection ends there. Only the central server's refusal spends retries: a move refused
// four times is given up, its recording moved to .\FileCacheProblems under its path below
// .\FileCache, named, and its line leaves the queue. A second recording of that name refused
// in turn takes a free name beside the first, which it never writes over.
TEST_F(MoveFileQueueTest, OnlyARefusalSpendsATryAndAMoveGivenUpTakesItsRecordingAside) {
    ruzd::testing::TempRoot root;
    StartDebugLog(root);
    WriteAll(work_.path() / "FileCache" / "C" / "REC" / "REFUSED.VOX", "first refused");
    queue_.QueueMoveFile(1, ".\\FileCache\\C\\REC\\UNREAD.VOX", "C:\\REC\\UNREAD.VOX", 3, kStart);
    queue_.QueueMoveFile(2, ".\\FileCache\\C\\REC\\DROPPED.VOX", "C:\\REC\\DROPPED.VOX", 3, kStart);
    queue_.QueueMoveFile(3, ".\\FileCache\\C\\REC\\REFUSED.VOX", "C:\\REC\\REFUSED.VOX", 3, kStart);
    std::map<std::string, int> tries;
    const MoveFileQueue::Mover mover = [&](const CMoveFileToCentral& move, std::string& error) {
        const std::string name = move.source.substr(move.source.rfind('\\') + 1);
        ++tries[name];
        if (name == "UNREAD.VOX") {
            error = "An input/output error occurred on the device";
            return MoveResult::kNotRead;
        }
        if (name == "DROPPED.VOX") {
            error = tries[name] % 2 == 0 ? "Timeout File Update (x)"
                                         : "File Socket connection closed during the upload (x)";
            return MoveResult::kNotAnswered;
        }
        error = "refused";
        return MoveResult::kFailed;
    };
    for (int64_t now = kStart + 5; now <= kStart + 100; now += 5) {
        queue_.ProcessPass(now, mover);
    }
    EXPECT_EQ(tries["UNREAD.VOX"], 20);
    EXPECT_EQ(tries["DROPPED.VOX"], 20);
    EXPECT_EQ(tries["REFUSED.VOX"], 4);
    const fs::path problems = work_.path() / "FileCacheProblems" / "C" / "REC";
    EXPECT_EQ(ReadAll(problems / "REFUSED.VOX"), "first refused");
    EXPECT_FALSE(fs::exists(work_.path() / "FileCache" / "C" / "REC" / "REFUSED.VOX"));
    EXPECT_EQ(queue_.Sources().count(".\\FileCache\\C\\REC\\REFUSED.VOX"), 0u);
    EXPECT_EQ(QueueSays(),
              ".\\FileCache\\C\\REC\\UNREAD.VOX\tC:\\REC\\UNREAD.VOX\t3\t1\r\n"
              ".\\FileCache\\C\\REC\\DROPPED.VOX\tC:\\REC\\DROPPED.VOX\t3\t2\r\n");
    const std::string log = LogText(root);
    EXPECT_EQ(CountOf(log, "'.\\FileCache\\C\\REC\\UNREAD.VOX' could not be read"), 1u) << log;
    EXPECT_EQ(CountOf(log,
                      "Moving file: ERROR '.\\FileCache\\C\\REC\\DROPPED.VOX' to "
                      "'C:\\REC\\DROPPED.VOX' was not stored: File Socket connection closed "
                      "during the upload (x). It stays queued, no try spent"),
              1u)
        << log;
    EXPECT_EQ(CountOf(log,
                      "Moving file: '.\\FileCache\\C\\REC\\REFUSED.VOX' is given up: the "
                      "recording is moved to .\\FileCacheProblems\\C\\REC\\REFUSED.VOX, out "
                      "of the file cache, and leaves the queue"),
              1u)
        << log;

    // A new recording of the name, refused in turn, goes beside the first.
    WriteAll(work_.path() / "FileCache" / "C" / "REC" / "REFUSED.VOX", "second refused");
    queue_.QueueMoveFile(4, ".\\FileCache\\C\\REC\\REFUSED.VOX", "C:\\REC\\REFUSED.VOX", 3,
                         kStart + 100);
    for (int64_t now = kStart + 105; now <= kStart + 140; now += 5) {
        queue_.ProcessPass(now, mover);
    }
    EXPECT_EQ(ReadAll(problems / "REFUSED.VOX"), "first refused");
    EXPECT_EQ(ReadAll(problems / "REFUSED-2.VOX"), "second refused");
    EXPECT_EQ(queue_.Size(), 2u);

    // A pass that finds the connection gone stops trying: the moves after it wait untouched.
    tries.clear();
    queue_.ProcessPass(kStart + 145, [&](const CMoveFileToCentral& move, std::string& error) {
        ++tries[move.source];
        error = "No Connected File Socket found (x)";
        return MoveResult::kNoConnection;
    });
    EXPECT_EQ(tries.size(), 1u);
    EXPECT_EQ(QueueSays(),
              ".\\FileCache\\C\\REC\\UNREAD.VOX\tC:\\REC\\UNREAD.VOX\t3\t1\r\n"
              ".\\FileCache\\C\\REC\\DROPPED.VOX\tC:\\REC\\DROPPED.VOX\t3\t2\r\n");
    foundation::StopDebugLog();
}

// Moves given up by an older node (-1 retries, its recording still in the file cache) are read
// back and their recordings set aside at the first pass: none of them is looked at again. One
// whose recording is gone (the central server removed it) leaves the queue; one whose recording
// cannot even be looked at, or cannot be moved (a file where its folder in .\FileCacheProblems
// should be, a link there that leads elsewhere), stays queued, given up, its recording where it
// is, until a later pass can move it.
TEST_F(MoveFileQueueTest, MovesGivenUpEarlierAreSetAsideWhenReadAndKeptWhileTheyCannotBe) {
    ruzd::testing::TempRoot root;
    StartDebugLog(root);
    WriteAll(work_.path() / "FileCache" / "C" / "REC" / "OLD.VOX", "old");
    WriteAll(work_.path() / "FileCache" / "D" / "REC" / "BLOCKED.VOX", "blocked");
    WriteAll(work_.path() / "FileCache" / "E" / "REC" / "LINKED.VOX", "linked");
    WriteAll(work_.path() / "FileCacheProblems" / "D", "a file where a folder should be");
    fs::create_directories(work_.path() / "elsewhere");
    fs::create_directories(work_.path() / "FileCacheProblems");
    fs::create_directory_symlink(work_.path() / "elsewhere",
                                 work_.path() / "FileCacheProblems" / "E");
    // A link that leads to itself: whether a recording is behind it cannot be told.
    fs::create_symlink("LOOP", work_.path() / "FileCache" / "LOOP");
    const std::string kept =
        ".\\FileCache\\C\\REC\\OLD.VOX\tC:\\REC\\OLD.VOX\t-1\t1\r\n"
        ".\\FileCache\\C\\REC\\GONE.VOX\tC:\\REC\\GONE.VOX\t-1\t2\r\n"
        ".\\FileCache\\D\\REC\\BLOCKED.VOX\tD:\\REC\\BLOCKED.VOX\t-1\t3\r\n"
        ".\\FileCache\\E\\REC\\LINKED.VOX\tE:\\REC\\LINKED.VOX\t-1\t4\r\n"
        ".\\FileCache\\LOOP\\REC\\A.VOX\tLOOP:\\REC\\A.VOX\t-1\t5\r\n";
    std::ofstream(Queue(), std::ios::binary) << kept;
    queue_.Load(kStart);
    const auto never = [](const CMoveFileToCentral& move, std::string&) {
        ADD_FAILURE() << move.source << " given up, yet tried";
        return MoveResult::kFailed;
    };
    queue_.ProcessPass(kStart + 5, never);
    EXPECT_EQ(ReadAll(work_.path() / "FileCacheProblems" / "C" / "REC" / "OLD.VOX"), "old");
    EXPECT_EQ(QueueSays(),
              ".\\FileCache\\D\\REC\\BLOCKED.VOX\tD:\\REC\\BLOCKED.VOX\t-1\t3\r\n"
              ".\\FileCache\\E\\REC\\LINKED.VOX\tE:\\REC\\LINKED.VOX\t-1\t4\r\n"
              ".\\FileCache\\LOOP\\REC\\A.VOX\tLOOP:\\REC\\A.VOX\t-1\t5\r\n");
    EXPECT_EQ(ReadAll(work_.path() / "FileCache" / "D" / "REC" / "BLOCKED.VOX"), "blocked");
    EXPECT_EQ(ReadAll(work_.path() / "FileCache" / "E" / "REC" / "LINKED.VOX"), "linked");
    EXPECT_TRUE(fs::is_empty(work_.path() / "elsewhere"));
    EXPECT_EQ(queue_.Sources().count(".\\FileCache\\D\\REC\\BLOCKED.VOX"), 1u)
        << "the clean-up keeps it";

    // The way is clear again: the next pass moves them; the link stays unreadable.
    fs::remove(work_.path() / "FileCacheProblems" / "D");
    fs::remove(work_.path() / "FileCacheProblems" / "E");
    queue_.ProcessPass(kStart + 10, never);
    EXPECT_EQ(ReadAll(work_.path() / "FileCacheProblems" / "D" / "REC" / "BLOCKED.VOX"), "blocked");
    EXPECT_EQ(ReadAll(work_.path() / "FileCacheProblems" / "E" / "REC" / "LINKED.VOX"), "linked");
    EXPECT_EQ(QueueSays(), ".\\FileCache\\LOOP\\REC\\A.VOX\tLOOP:\\REC\\A.VOX\t-1\t5\r\n");
    const std::string log = LogText(root);
    EXPECT_EQ(CountOf(log,
                      "Moving file: '.\\FileCache\\C\\REC\\GONE.VOX' is gone: the move given "
                      "up leaves the queue"),
              1u)
        << log;
    for (const std::string reason :
         {"'.\\FileCache\\D\\REC\\BLOCKED.VOX' is given up but could not be moved to "
          ".\\FileCacheProblems: .\\FileCacheProblems\\D is no folder (a link or a file in its "
          "place). It stays in the file cache and in the queue",
          "'.\\FileCache\\E\\REC\\LINKED.VOX' is given up but could not be moved to "
          ".\\FileCacheProblems: .\\FileCacheProblems\\E is no folder",
          "'.\\FileCache\\LOOP\\REC\\A.VOX' is given up but could not be moved to "
          ".\\FileCacheProblems: .\\FileCache\\LOOP is no folder (a link or a file in its "
          "place)"}) {
        EXPECT_EQ(CountOf(log, reason), 1u) << reason << "\n" << log;
    }
    foundation::StopDebugLog();
}

// A given-up move whose recording another part of the node keeps where it is (a new recording
// of its name is open) stays queued, given up, until it is let go.
TEST_F(MoveFileQueueTest, ARecordingKeptByItsSetAsiderStaysQueued) {
    WriteAll(work_.path() / "FileCache" / "C" / "REC" / "OPEN.VOX", "open");
    std::ofstream(Queue(), std::ios::binary)
        << ".\\FileCache\\C\\REC\\OPEN.VOX\tC:\\REC\\OPEN.VOX\t-1\t1\r\n";
    queue_.Load(kStart);
    bool open = true;
    const MoveFileQueue::SetAsider setAside = [&](const CMoveFileToCentral& move,
                                                  std::string& text) {
        if (open) {
            text = "a new recording of its name is open";
            return MoveFileQueue::SetAsideResult::kKept;
        }
        return SetAsideGivenUpRecording(move.source, text);
    };
    queue_.ProcessPass(kStart + 5, Failing, setAside);
    EXPECT_EQ(queue_.Size(), 1u);
    EXPECT_TRUE(fs::exists(work_.path() / "FileCache" / "C" / "REC" / "OPEN.VOX"));
    open = false;
    queue_.ProcessPass(kStart + 10, Failing, setAside);
    EXPECT_EQ(queue_.Size(), 0u);
    EXPECT_EQ(ReadAll(work_.path() / "FileCacheProblems" / "C" / "REC" / "OPEN.VOX"), "open");
}

// Every state of a recording's life holds its name against an open that would write it, each
// said in its words: given up (read back so, not yet set aside), then kept while it cannot be
// set aside; once set aside the name is free. FILREM ends a recording that waits, never one
// open for writing, and removes a file no recording holds as the copy it is.
TEST_F(MoveFileQueueTest, ARecordingHoldsItsNameUntilItsEnd) {
    const std::string given = ".\\FileCache\\C\\REC\\GIVEN.VOX";
    WriteAll(work_.path() / "FileCache" / "C" / "REC" / "GIVEN.VOX", "given up");
    std::ofstream(Queue(), std::ios::binary) << given << "\tC:\\REC\\GIVEN.VOX\t-1\t1\r\n";
    queue_.Load(kStart);
    const OpenRecordingNote again{given, "C:\\REC\\GIVEN.VOX", 2, std::nullopt};
    EXPECT_THAT(queue_.NoteOpen(again, kStart),
                Optional(HasSubstr("was refused by the central server and waits to be set aside "
                                   "into .\\FileCacheProblems")));
    bool clear = false;
    const MoveFileQueue::SetAsider setAside = [&](const CMoveFileToCentral& move,
                                                  std::string& text) {
        if (!clear) {
            text = "the way is blocked";
            return MoveFileQueue::SetAsideResult::kKept;
        }
        return SetAsideGivenUpRecording(move.source, text);
    };
    queue_.ProcessPass(kStart + 5, Failing, setAside);
    EXPECT_THAT(queue_.WriteRefusal(".\\filecache\\c\\rec\\given.vox"),
                Optional(HasSubstr("is kept in the file cache, for it could not be set aside")));
    EXPECT_TRUE(queue_.Holds(given));
    clear = true;
    queue_.ProcessPass(kStart + 10, Failing, setAside);
    EXPECT_EQ(ReadAll(work_.path() / "FileCacheProblems" / "C" / "REC" / "GIVEN.VOX"), "given up");
    EXPECT_EQ(queue_.WriteRefusal(given), std::nullopt);
    EXPECT_EQ(queue_.NoteOpen(again, kStart + 10), std::nullopt);

    std::string why;
    int removals = 0;
    const auto remove = [&removals] {
        ++removals;
        return true;
    };
    using Removal = MoveFileQueue::Removal;
    EXPECT_EQ(queue_.RemoveAtCentralWord(given, remove, kStart + 10, why), Removal::kRefused);
    EXPECT_THAT(why, StartsWith("is open for writing"));
    EXPECT_EQ(removals, 0);
    queue_.QueueMoveFile(2, given, "C:\\REC\\GIVEN.VOX", 3, kStart + 10);
    EXPECT_EQ(queue_.RemoveAtCentralWord(
                  given, [] { return false; }, kStart + 10, why),
              Removal::kNotRemoved);
    EXPECT_EQ(queue_.Size(), 1u);
    EXPECT_EQ(queue_.RemoveAtCentralWord(given, remove, kStart + 10, why), Removal::kEnded);
    EXPECT_EQ(removals, 1);
    EXPECT_EQ(queue_.Size(), 0u);
    EXPECT_FALSE(queue_.Holds(given));
    EXPECT_EQ(QueueSays(), "");
    EXPECT_EQ(queue_.RemoveAtCentralWord(".\\FileCache\\C\\VOX\\COPY.VOX", remove, kStart, why),
              Removal::kCopy);
    EXPECT_EQ(removals, 2);
}

// The last refusal of a move comes while a new recording of its name is closed and queued: the
// file is that new recording now, which waits to be stored. The move given up leaves the queue
// without taking it aside, and a restart that reads both moves keeps the new one.
TEST_F(MoveFileQueueTest, ANewRecordingQueuedWhileItsNameIsGivenUpIsNotTakenAside) {
    const fs::path recording = work_.path() / "FileCache" / "C" / "REC" / "AGAIN.VOX";
    WriteAll(recording, "old voice");
    queue_.QueueMoveFile(1, ".\\FileCache\\C\\REC\\AGAIN.VOX", "C:\\REC\\AGAIN.VOX", 0, kStart);
    const MoveFileQueue::Mover refusing = [&](const CMoveFileToCentral&, std::string& error) {
        // The close of the new recording, done while the central server's answer is awaited.
        WriteAll(recording, "new voice");
        queue_.QueueMoveFile(2, ".\\FileCache\\C\\REC\\AGAIN.VOX", "C:\\REC\\AGAIN.VOX", 3,
                             kStart + 5);
        error = "refused";
        return MoveResult::kFailed;
    };
    queue_.ProcessPass(kStart + 5, refusing);
    EXPECT_EQ(ReadAll(recording), "new voice");
    EXPECT_FALSE(fs::exists(work_.path() / "FileCacheProblems" / "C" / "REC" / "AGAIN.VOX"));
    ASSERT_EQ(queue_.Size(), 1u);
    EXPECT_FALSE(queue_.Snapshot()[0].GivenUp());
    EXPECT_EQ(queue_.Snapshot()[0].channelId, 2);

    std::ofstream(Queue(), std::ios::binary)
        << ".\\FileCache\\C\\REC\\AGAIN.VOX\tC:\\REC\\AGAIN.VOX\t-1\t1\r\n"
        << ".\\FileCache\\C\\REC\\AGAIN.VOX\tC:\\REC\\AGAIN.VOX\t3\t2\r\n";
    MoveFileQueue restarted{".\\MoveFileQueue.txt"};
    restarted.Load(kStart);
    ASSERT_EQ(restarted.Size(), 1u);
    EXPECT_FALSE(restarted.Snapshot()[0].GivenUp());
}

// Lines that are no moves stay in the file as they were, and are written back after the moves
// when the file is written anew.
TEST_F(MoveFileQueueTest, LinesThatAreNoMovesAreKept) {
    std::ofstream(work_.path() / "MoveFileQueue.txt", std::ios::binary)
        << "broken\tline\r\n.\\FileCache\\A.VOX\tC:\\A.VOX\t3\t7\r\n\xE9t\xE9\r\n";
    queue_.Load(kStart);
    ASSERT_EQ(queue_.Size(), 1u);
    queue_.QueueMoveFile(2, ".\\FileCache\\B.VOX", "C:\\B.VOX", 3, kStart);
    EXPECT_EQ(ReadAll(Queue()),
              "broken\tline\r\n.\\FileCache\\A.VOX\tC:\\A.VOX\t3\t7\r\n\xE9t\xE9\r\n"
              ".\\FileCache\\B.VOX\tC:\\B.VOX\t3\t2\r\n")
        << "one line appended";
    EXPECT_EQ(QueueSays(),
              ".\\FileCache\\A.VOX\tC:\\A.VOX\t3\t7\r\n.\\FileCache\\B.VOX\tC:\\B.VOX\t3\t2\r\n"
              "broken\tline\r\n\xE9t\xE9\r\n");
}

// --- The files open for writing ---

OpenRecordingNote NoteOf(const std::string& name, std::optional<OpenRecordingNote::Stamp> atOpen) {
    return OpenRecordingNote{".\\FileCache\\C\\REC\\" + name, "C:\\REC\\" + name, 0, atOpen};
}

std::string NoteLineOf(const std::string& name,
                       std::optional<OpenRecordingNote::Stamp> atOpen = std::nullopt) {
    return KeptQueueLines::Record(KeptQueueLines::NoteLine(NoteOf(name, atOpen)));
}

std::string MoveLineOf(const std::string& name, int32_t channel = 8) {
    return ".\\FileCache\\C\\REC\\" + name + "\tC:\\REC\\" + name + "\t3\t" +
           std::to_string(channel) + "\r\n";
}

// A file opened for writing is in the kept file before its open is answered; no other open may
// write it while it is, nor while its move waits to be stored. Its close writes its move, whose
// line ends the note; a close that queues nothing, and an open that fails, end it with a line.
TEST_F(MoveFileQueueTest, AnOpenFileIsNotedUntilItsMoveIsWritten) {
    queue_.Load(kStart);
    EXPECT_EQ(queue_.NoteOpen(NoteOf("A.VOX", std::nullopt), kStart), std::nullopt);
    EXPECT_EQ(ReadAll(Queue()), NoteLineOf("A.VOX"));
    EXPECT_THAT(queue_.NoteOpen(NoteOf("a.vox", std::nullopt), kStart),
                Optional(StartsWith("is open for writing")));
    EXPECT_EQ(queue_.NoteOpen(NoteOf("B.VOX", OpenRecordingNote::Stamp{5, 6}), kStart),
              std::nullopt);
    EXPECT_EQ(ReadAll(Queue()), NoteLineOf("A.VOX") + NoteLineOf("B.VOX", {{5, 6}}));
    EXPECT_EQ(queue_.IncompleteReason(), "");

    // A's close queues its move, whose line ends the note; the move waits to be stored.
    queue_.QueueMoveFile(8, ".\\FileCache\\C\\REC\\A.VOX", "C:\\REC\\A.VOX", 3, kStart);
    EXPECT_FALSE(queue_.NoteOf(".\\FileCache\\C\\REC\\A.VOX"));
    EXPECT_EQ(QueueSays(), MoveLineOf("A.VOX") + NoteLineOf("B.VOX", {{5, 6}}));
    EXPECT_THAT(queue_.NoteOpen(NoteOf("A.VOX", std::nullopt), kStart),
                Optional(StartsWith("waits to be stored by the central server")));

    // B is closed unchanged: nothing queued, a line ends the note.
    queue_.EndNote(".\\FileCache\\C\\REC\\B.VOX");
    queue_.KeepOnDisk(kStart);
    EXPECT_EQ(QueueSays(), MoveLineOf("A.VOX"));

    // An open that fails ends its note the same way.
    EXPECT_EQ(queue_.NoteOpen(NoteOf("C.VOX", std::nullopt), kStart), std::nullopt);
    queue_.EndNote(".\\FileCache\\C\\REC\\C.VOX");
    EXPECT_FALSE(queue_.NoteOf(".\\FileCache\\C\\REC\\C.VOX"));
    queue_.KeepOnDisk(kStart + 5);
    EXPECT_EQ(ReadAll(Queue()), MoveLineOf("A.VOX")) << "written anew: its dead lines outweighed";
}

// A start finds notes of files that were open when the node ended: one written to since its open
// (or created by it) is queued as it stands, due at once with three retries; one that is gone,
// or unchanged, is dropped; one whose move is in the file is left to its move. The file is then
// written without the notes.
TEST_F(MoveFileQueueTest, AStartQueuesTheNotedFilesThatHaveNoMove) {
    const fs::path rec = work_.path() / "FileCache" / "C" / "REC";
    fs::create_directories(rec);
    for (const char* name : {"WRITTEN.VOX", "CREATED.VOX", "SAME.VOX", "MOVING.VOX"}) {
        std::ofstream(rec / name, std::ios::binary) << "voice of " << name;
    }
    std::optional<OpenRecordingNote::Stamp> same;
    ASSERT_EQ(MoveFileQueue::StampOf(".\\FileCache\\C\\REC\\SAME.VOX", same), 0);
    ASSERT_TRUE(same);
    std::optional<OpenRecordingNote::Stamp> gone;
    ASSERT_EQ(MoveFileQueue::StampOf(".\\FileCache\\C\\REC\\GONE.VOX", gone), 0);
    EXPECT_FALSE(gone);
    std::ofstream(Queue(), std::ios::binary)
        << MoveLineOf("MOVING.VOX", 2) << NoteLineOf("WRITTEN.VOX", {{3, same->modified}})
        << NoteLineOf("CREATED.VOX") << NoteLineOf("SAME.VOX", same) << NoteLineOf("GONE.VOX")
        << NoteLineOf("MOVING.VOX") << "kept as it is\r\n";

    queue_.Load(kStart);
    const std::vector<CMoveFileToCentral> moves = queue_.Snapshot();
    ASSERT_EQ(moves.size(), 3u);
    EXPECT_EQ(moves[0].source, ".\\FileCache\\C\\REC\\MOVING.VOX");
    EXPECT_EQ(moves[1].source, ".\\FileCache\\C\\REC\\WRITTEN.VOX");
    EXPECT_EQ(moves[1].target, "C:\\REC\\WRITTEN.VOX");
    EXPECT_EQ(moves[1].retriesLeft, 3);
    EXPECT_EQ(moves[1].nextTry, kStart);
    EXPECT_EQ(moves[2].source, ".\\FileCache\\C\\REC\\CREATED.VOX");
    EXPECT_EQ(ReadAll(Queue()), MoveLineOf("MOVING.VOX", 2) + MoveLineOf("WRITTEN.VOX", 0) +
                                    MoveLineOf("CREATED.VOX", 0) + "kept as it is\r\n");
    EXPECT_EQ(queue_.IncompleteReason(), "");
}

// On a full disk (a small tmpfs, filled up) a note cannot be written: the open is refused, and
// the clean-up is held while the kept file is behind. A close whose line cannot be written leaves
// the note that was written before the disk filled: a node started again while the disk is still
// full queues that file from its note, and writes the move once there is room.
TEST_F(MoveFileQueueTest, ANoteOnDiskOutlivesACloseWhoseWriteFailed) {
    ASSERT_TRUE(ruzd::testing::RunningAsRoot()) << "only root may mount a tmpfs";
    ruzd::testing::TempRoot root;
    ruzd::testing::SmallTmpfs disk(work_.path() / "full", 1024 * 1024);
    ASSERT_TRUE(disk.mounted());
    // The node's working folder is on the small disk.
    fs::current_path(work_.path() / "full");
    const fs::path kept = work_.path() / "full" / "MoveFileQueue.txt";
    fs::create_directories(work_.path() / "full" / "FileCache");
    const OpenRecordingNote first{".\\FileCache\\FIRST.VOX", "C:\\FIRST.VOX", 0, std::nullopt};
    const std::string note = KeptQueueLines::Record(KeptQueueLines::NoteLine(first));
    // A line not understood before it, so that the note ends the file's first page: a line
    // appended to a page that has room finds it on a full disk too.
    const std::string padding = KeptQueueLines::Record(std::string(4096 - note.size() - 2, 'p'));
    std::ofstream(kept, std::ios::binary) << padding;
    MoveFileQueue queue(".\\MoveFileQueue.txt");
    queue.Load(kStart);
    EXPECT_EQ(queue.NoteOpen(first, kStart), std::nullopt);
    const std::string noted = ReadAll(kept);
    EXPECT_EQ(noted, padding + note);
    std::ofstream(work_.path() / "full" / "FileCache" / "FIRST.VOX", std::ios::binary)
        << "recorded before the disk filled";

    disk.FillUp();
    EXPECT_THAT(queue.NoteOpen(OpenRecordingNote{".\\FileCache\\SECOND.VOX", "C:\\SECOND.VOX", 0,
                                                 std::nullopt},
                               kStart),
                Optional(StartsWith("cannot be noted in the move queue")));
    EXPECT_EQ(queue.IncompleteReason(),
              "the queue in .\\MoveFileQueue.txt could not be written since it changed");
    queue.QueueMoveFile(0, ".\\FileCache\\FIRST.VOX", "C:\\FIRST.VOX", 3, kStart);
    queue.KeepOnDisk(kStart + 5);
    EXPECT_EQ(ReadAll(kept), noted) << "the note stays while the move cannot be written";

    MoveFileQueue restarted(".\\MoveFileQueue.txt");
    restarted.Load(kStart + 100);
    ASSERT_EQ(restarted.Size(), 1u);
    EXPECT_EQ(restarted.Snapshot()[0].source, ".\\FileCache\\FIRST.VOX");
    EXPECT_FALSE(restarted.IncompleteReason().empty());
    disk.MakeRoom();
    restarted.KeepOnDisk(kStart + 105);
    EXPECT_EQ(ReadAll(kept), ".\\FileCache\\FIRST.VOX\tC:\\FIRST.VOX\t3\t0\r\n" + padding);
    EXPECT_EQ(restarted.IncompleteReason(), "");
    fs::current_path(work_.path());
}

// The clean-up's guard: the noted files, the queued moves' files and the files that kept lines
// name (by their first field, anywhere inside them, or as the start of a first field cut short),
// compared as Windows names are; no other file.
TEST_F(MoveFileQueueTest, TheGuardLeavesWhatTheQueueNamesInAnyOfItsLines) {
    std::ofstream(Queue(), std::ios::binary)
        << ".\\FileCache\\C\\REC\\MOVING.VOX\tC:\\REC\\MOVING.VOX\t3\t0\r\n"
        << ".\\FileCache\\C\\REC\\RETRIES.VOX\tC:\\REC\\RETRIES.VOX\t3x\t0\r\n"
        << "\x01\xFE junk .\\filecache\\c\\rec\\junk.vox\x02 more junk\r\n"
        << "junk\tC:\\REC\\CENTRAL.VOX\tjunk\r\n"
        << ".\\FileCache\\C\\REC\\CUT.VOX\tC:\\R\r\n"
        << ".\\FileCache\\C\\REC\\LA";
    queue_.Load(kStart);
    EXPECT_EQ(queue_.NoteOpen(NoteOf("OPEN.VOX", std::nullopt), kStart), std::nullopt);
    const CleanUpGuard guard = queue_.Guard();
    using Reason = CleanUpGuard::Reason;
    const auto why = [&](const std::string& name) {
        return guard.WhyKept(".\\FileCache\\C\\REC\\" + name, "C:\\REC\\" + name);
    };
    EXPECT_EQ(why("OPEN.VOX"), Reason::kOpen);
    EXPECT_EQ(why("open.vox"), Reason::kOpen);
    EXPECT_EQ(why("MOVING.VOX"), Reason::kQueued);
    EXPECT_EQ(why("RETRIES.VOX"), Reason::kNamedByKeptLine);
    EXPECT_EQ(why("JUNK.VOX"), Reason::kNamedByKeptLine);
    EXPECT_EQ(why("CENTRAL.VOX"), Reason::kNamedByKeptLine);
    EXPECT_EQ(why("CUT.VOX"), Reason::kNamedByKeptLine);
    EXPECT_EQ(why("LAST.VOX"), Reason::kNamedByKeptLine);
    EXPECT_EQ(why("STRAY.VOX"), Reason::kNone);
    EXPECT_EQ(guard.WhyKept(".\\FileCache\\C\\VOX\\PROMPT.VOX", "C:\\VOX\\PROMPT.VOX"),
              Reason::kNone);
}

}  // namespace
}  // namespace ruzd::node
