// The queue of moves to the central server on its own: the retries, the pass's budget, the
// nested timer, the queue kept across a restart, a kept queue that cannot be read or written,
// and moves given up or that could not read their recording.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "node/move_file_queue.h"
#include "platform/clock.h"
#include "platform/syslog_sender.h"
#include "testing/event_store.h"
#include "testing/os_for_tests.h"
#include "testing/small_tmpfs.h"
#include "testing/temp_root.h"

namespace ruzd::node {
namespace {

constexpr int64_t kStart = 1000000;

namespace fs = std::filesystem;
using MoveResult = MoveFileQueue::MoveResult;

std::string ReadAll(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

MoveResult Failing(const CMoveFileToCentral&, std::string&) {
    return MoveResult::kFailed;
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
    ASSERT_EQ(queue_.Size(), 2u) << "compared exactly";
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

// A move whose recording cannot be read (the node's own trouble) spends no retry however often
// it is tried; one the central server refuses until its retries are spent is given up but
// kept, for its recording, until the recording is gone or a new one of its name is queued.
TEST_F(MoveFileQueueTest, AnUnreadRecordingCostsNoTryAndARefusedOneIsGivenUpButKept) {
    fs::create_directories(work_.path() / "FileCache");
    std::ofstream(work_.path() / "FileCache" / "REFUSED.VOX") << "r";
    queue_.QueueMoveFile(1, ".\\FileCache\\UNREAD.VOX", "C:\\UNREAD.VOX", 3, kStart);
    queue_.QueueMoveFile(2, ".\\FileCache\\REFUSED.VOX", "C:\\REFUSED.VOX", 3, kStart);
    int unreadTries = 0;
    const MoveFileQueue::Mover mover = [&](const CMoveFileToCentral& move, std::string& error) {
        if (move.source == ".\\FileCache\\UNREAD.VOX") {
            ++unreadTries;
            error = "An input/output error occurred on the device";
            return MoveResult::kNotRead;
        }
        error = "refused";
        return MoveResult::kFailed;
    };
    for (int64_t now = kStart + 5; now <= kStart + 100; now += 5) {
        queue_.ProcessPass(now, mover);
    }
    EXPECT_EQ(unreadTries, 20);
    ASSERT_EQ(queue_.Size(), 2u);
    EXPECT_EQ(queue_.Snapshot()[0].retriesLeft, 3);
    EXPECT_TRUE(queue_.Snapshot()[1].GivenUp());
    EXPECT_EQ(queue_.Sources().count(".\\FileCache\\REFUSED.VOX"), 1u);
    EXPECT_EQ(ReadAll(Queue()),
              ".\\FileCache\\UNREAD.VOX\tC:\\UNREAD.VOX\t3\t1\r\n"
              ".\\FileCache\\REFUSED.VOX\tC:\\REFUSED.VOX\t-1\t2\r\n");

    // Read back, it stays given up; a new recording of its name is moved afresh.
    MoveFileQueue restarted(".\\MoveFileQueue.txt");
    restarted.Load(kStart + 200);
    EXPECT_TRUE(restarted.Snapshot()[1].GivenUp());
    restarted.QueueMoveFile(5, ".\\FileCache\\REFUSED.VOX", "C:\\REFUSED.VOX", 3, kStart + 200);
    ASSERT_EQ(restarted.Size(), 2u);
    EXPECT_EQ(restarted.Snapshot()[1].retriesLeft, 3);
    EXPECT_EQ(restarted.Snapshot()[1].channelId, 5);

    // Given up again, it leaves the queue once its recording is gone.
    for (int64_t now = kStart + 205; now <= kStart + 240; now += 5) {
        restarted.ProcessPass(now, mover);
    }
    EXPECT_TRUE(restarted.Snapshot()[1].GivenUp());
    fs::remove(work_.path() / "FileCache" / "REFUSED.VOX");
    restarted.ProcessPass(kStart + 245, mover);
    EXPECT_EQ(restarted.Size(), 1u);
    EXPECT_EQ(restarted.Sources().count(".\\FileCache\\REFUSED.VOX"), 0u);
}

// Lines that are no moves are written back after the moves, as they were.
TEST_F(MoveFileQueueTest, LinesThatAreNoMovesAreKept) {
    std::ofstream(work_.path() / "MoveFileQueue.txt", std::ios::binary)
        << "broken\tline\r\n.\\FileCache\\A.VOX\tC:\\A.VOX\t3\t7\r\n\xE9t\xE9\r\n";
    queue_.Load(kStart);
    ASSERT_EQ(queue_.Size(), 1u);
    queue_.QueueMoveFile(2, ".\\FileCache\\B.VOX", "C:\\B.VOX", 3, kStart);
    EXPECT_EQ(ReadAll(Queue()),
              ".\\FileCache\\A.VOX\tC:\\A.VOX\t3\t7\r\n.\\FileCache\\B.VOX\tC:\\B.VOX\t3\t2\r\n"
              "broken\tline\r\n\xE9t\xE9\r\n");
}

// --- The files open for writing ---

OpenRecordingNote NoteOf(const std::string& name, std::optional<OpenRecordingNote::Stamp> atOpen) {
    return OpenRecordingNote{".\\FileCache\\C\\REC\\" + name, "C:\\REC\\" + name, 0, atOpen};
}

std::string NoteLineOf(const std::string& name,
                       std::optional<OpenRecordingNote::Stamp> atOpen = std::nullopt) {
    return KeptMoveQueueFile::NoteLine(NoteOf(name, atOpen)) + "\r\n";
}

std::string MoveLineOf(const std::string& name, int32_t channel = 8) {
    return ".\\FileCache\\C\\REC\\" + name + "\tC:\\REC\\" + name + "\t3\t" +
           std::to_string(channel) + "\r\n";
}

// A file opened for writing is in the kept file before its open is answered, once however often
// it is opened; its close writes its move and drops its note in the one write, and a close that
// queues nothing drops the note; an open that fails leaves none.
TEST_F(MoveFileQueueTest, AnOpenFileIsNotedUntilItsMoveIsWritten) {
    queue_.Load(kStart);
    queue_.NoteOpen(NoteOf("A.VOX", std::nullopt), kStart);
    EXPECT_EQ(ReadAll(Queue()), NoteLineOf("A.VOX"));
    queue_.NoteOpen(NoteOf("A.VOX", std::nullopt), kStart);
    queue_.NoteOpen(NoteOf("B.VOX", OpenRecordingNote::Stamp{5, 6}), kStart);
    EXPECT_EQ(ReadAll(Queue()), NoteLineOf("A.VOX") + NoteLineOf("B.VOX", {{5, 6}}));
    EXPECT_EQ(queue_.IncompleteReason(), "");

    // The first close of A: its second open keeps the note.
    ASSERT_TRUE(queue_.BeginClose(".\\FileCache\\C\\REC\\A.VOX"));
    queue_.QueueMoveFile(8, ".\\FileCache\\C\\REC\\A.VOX", "C:\\REC\\A.VOX", 3, kStart);
    EXPECT_EQ(ReadAll(Queue()),
              MoveLineOf("A.VOX") + NoteLineOf("A.VOX") + NoteLineOf("B.VOX", {{5, 6}}));
    // The second: its move is queued already, and the note goes.
    ASSERT_TRUE(queue_.BeginClose(".\\FileCache\\C\\REC\\A.VOX"));
    queue_.QueueMoveFile(8, ".\\FileCache\\C\\REC\\A.VOX", "C:\\REC\\A.VOX", 3, kStart);
    queue_.EndClose(".\\FileCache\\C\\REC\\A.VOX", kStart);
    EXPECT_EQ(ReadAll(Queue()), MoveLineOf("A.VOX") + NoteLineOf("B.VOX", {{5, 6}}));
    EXPECT_FALSE(queue_.BeginClose(".\\FileCache\\C\\REC\\A.VOX")) << "no open left";

    // B is closed unchanged: nothing queued, the note goes.
    ASSERT_TRUE(queue_.BeginClose(".\\FileCache\\C\\REC\\B.VOX"));
    queue_.EndClose(".\\FileCache\\C\\REC\\B.VOX", kStart);
    EXPECT_EQ(ReadAll(Queue()), MoveLineOf("A.VOX"));

    // An open that fails: its note is dropped with the next pass's write.
    queue_.NoteOpen(NoteOf("C.VOX", std::nullopt), kStart);
    queue_.DropOpen(".\\FileCache\\C\\REC\\C.VOX");
    EXPECT_FALSE(queue_.NoteOf(".\\FileCache\\C\\REC\\C.VOX"));
    queue_.KeepOnDisk(kStart + 5);
    EXPECT_EQ(ReadAll(Queue()), MoveLineOf("A.VOX"));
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

// On a full disk (a small tmpfs, filled up) a note cannot be written: the open goes on, and the
// clean-up is held while the kept file is behind. A close whose write fails leaves the note that
// was written before the disk filled: a node started again while the disk is still full queues
// that file from its note, and writes the move once there is room.
TEST_F(MoveFileQueueTest, ANoteOnDiskOutlivesACloseWhoseWriteFailed) {
    ASSERT_TRUE(ruzd::testing::RunningAsRoot()) << "only root may mount a tmpfs";
    ruzd::testing::TempRoot root;
    ruzd::testing::SmallTmpfs disk(work_.path() / "full", 1024 * 1024);
    ASSERT_TRUE(disk.mounted());
    const fs::path kept = work_.path() / "full" / "MoveFileQueue.txt";
    fs::create_directories(work_.path() / "full" / "FileCache");
    MoveFileQueue queue(".\\full\\MoveFileQueue.txt");
    queue.Load(kStart);
    const OpenRecordingNote first{".\\full\\FileCache\\FIRST.VOX", "C:\\FIRST.VOX", 0,
                                  std::nullopt};
    queue.NoteOpen(first, kStart);
    const std::string noted = ReadAll(kept);
    EXPECT_EQ(noted, KeptMoveQueueFile::NoteLine(first) + "\r\n");
    std::ofstream(work_.path() / "full" / "FileCache" / "FIRST.VOX", std::ios::binary)
        << "recorded before the disk filled";

    disk.FillUp();
    queue.NoteOpen(
        OpenRecordingNote{".\\full\\FileCache\\SECOND.VOX", "C:\\SECOND.VOX", 0, std::nullopt},
        kStart);
    EXPECT_EQ(queue.IncompleteReason(),
              "the queue in .\\full\\MoveFileQueue.txt could not be written since it changed");
    ASSERT_TRUE(queue.BeginClose(".\\full\\FileCache\\FIRST.VOX"));
    queue.QueueMoveFile(0, ".\\full\\FileCache\\FIRST.VOX", "C:\\FIRST.VOX", 3, kStart);
    queue.EndClose(".\\full\\FileCache\\FIRST.VOX", kStart);
    queue.KeepOnDisk(kStart + 5);
    EXPECT_EQ(ReadAll(kept), noted) << "the note stays while the move cannot be written";

    MoveFileQueue restarted(".\\full\\MoveFileQueue.txt");
    restarted.Load(kStart + 100);
    ASSERT_EQ(restarted.Size(), 1u);
    EXPECT_EQ(restarted.Snapshot()[0].source, ".\\full\\FileCache\\FIRST.VOX");
    EXPECT_FALSE(restarted.IncompleteReason().empty());
    disk.MakeRoom();
    restarted.KeepOnDisk(kStart + 105);
    EXPECT_EQ(ReadAll(kept), ".\\full\\FileCache\\FIRST.VOX\tC:\\FIRST.VOX\t3\t0\r\n");
    EXPECT_EQ(restarted.IncompleteReason(), "");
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
    queue_.NoteOpen(NoteOf("OPEN.VOX", std::nullopt), kStart);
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
