// The file cache, the file commands with their worker and the move to the central server, on
// the simulated boards with a central server of the test's own on both connections.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "foundation/crc32.h"
#include "node/tests/isdn_node_fixture.h"
#include "platform/process_identity.h"
#include "platform/text.h"
#include "testing/eventually.h"
#include "testing/file_contents.h"
#include "testing/injected_failure.h"
#include "testing/os_for_tests.h"
#include "testing/temp_root.h"
#include "testing/traced_calls.h"

namespace ruzd::node::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kPrompt = "C:\\VOX\\PROMPT.VOX";
constexpr const char* kPromptCopy = ".\\FileCache\\C\\VOX\\PROMPT.VOX";

using ruzd::testing::ReadAll;
using ruzd::testing::WriteAll;

int32_t CrcOf(const std::string& content) {
    return static_cast<int32_t>(foundation::GetBufferCrc32(content.data(), content.size()));
}

class FileCacheTest : public IsdnNodeTest {
protected:
    // What the file cache answers, from another thread, so that the test can play the
    // central server meanwhile.
    std::future<std::pair<bool, std::string>> AskCache(std::string path, int32_t size, int32_t crc,
                                                       bool written = false) {
        return std::async(std::launch::async, [this, path, size, crc, written]() mutable {
            const bool ok = manager_->FileCache(0, path, written, size, crc);
            return std::make_pair(ok, path);
        });
    }

    // Answers the node's next REQFIL with `content` and hands back the request's line.
    std::string AnswerRequest(const std::string& content) {
        const std::optional<std::string> line = file_peer_->ReadLine();
        if (!line || line->rfind("REQFIL ", 0) != 0) {
            ADD_FAILURE() << "no REQFIL";
            return {};
        }
        const size_t idEnd = line->find(' ', 7);
        const std::string id = line->substr(7, idEnd - 7);
        const std::string local = line->substr(line->rfind(' ') + 1);
        file_peer_->SendText("TXFILE " + id + " 1 0 " + local + " " +
                             std::to_string(content.size()) + "\r" + content);
        return "REQFIL <id>" + line->substr(idEnd);
    }

    int64_t NowSeconds() const {
        return std::chrono::duration_cast<std::chrono::seconds>(clock_.Now().time_since_epoch())
            .count();
    }

    fs::path Copy(const std::string& below) const { return work_.path() / "FileCache" / below; }

    void SendFileOpen(int32_t code, uint32_t vhandle, const std::string& name, int32_t flags,
                      uint32_t size, uint32_t crc) {
        peer_->Send(code, 40, [&](net::COutputStreamSocket& writer) {
            writer.WriteUInt(vhandle).WriteString(name).WriteInt(flags).WriteInt(0x180);
            writer.WriteUInt(size).WriteUInt(crc);
        });
    }

    // One pass of the move queue five seconds on, the central server answering the upload of
    // `size` bytes it brings with `answer` ("stored 1", "refused 0").
    void PassAnswering(size_t size, const std::string& answer) {
        clock_.Advance(std::chrono::seconds(5));
        auto pass = std::async(std::launch::async, [this] { manager_->ProcessMoveFileQueue(); });
        const std::optional<std::string> line = file_peer_->ReadLine();
        ASSERT_TRUE(line && line->rfind("UPFILE ", 0) == 0) << line.value_or("nothing");
        EXPECT_TRUE(file_peer_->ReadBytes(size));
        file_peer_->SendText("TXQRES " + line->substr(7, line->find(' ', 7) - 7) + " 0 " + answer +
                             "\r");
        pass.get();
    }
};

TEST_F(FileCacheTest, FetchesTrustsTheHourThenChecksAgainAndFetchesAnotherCrc) {
    const std::string first = "the first prompt";
    auto asked = AskCache("c:\\vox\\prompt.vox", first.size(), CrcOf(first));
    EXPECT_EQ(AnswerRequest(first), std::string("REQFIL <id> ") + kPrompt + " " + kPromptCopy);
    EXPECT_EQ(asked.get(), std::make_pair(true, std::string(kPromptCopy)));
    EXPECT_EQ(ReadAll(Copy("C/VOX/PROMPT.VOX")), first);

    // Within the hour the record is trusted: the disk is not even looked at.
    fs::remove(Copy("C/VOX/PROMPT.VOX"));
    EXPECT_EQ(AskCache(kPrompt, first.size(), CrcOf(first)).get(),
              std::make_pair(true, std::string(kPromptCopy)));

    clock_.Advance(std::chrono::seconds(3600));
    asked = AskCache(kPrompt, first.size(), CrcOf(first));
    AnswerRequest(first);
    EXPECT_TRUE(asked.get().first);
    EXPECT_EQ(ReadAll(Copy("C/VOX/PROMPT.VOX")), first);

    // Same size, another CRC: fetched again, and whatever arrives is taken.
    const std::string second = "THE SECOND PROMPT, LONGER";
    asked = AskCache(kPrompt, first.size(), CrcOf(first) ^ 1);
    AnswerRequest(second);
    EXPECT_TRUE(asked.get().first);
    EXPECT_EQ(ReadAll(Copy("C/VOX/PROMPT.VOX")), second);
    EXPECT_EQ(manager_->FileCacheTable().Find(kPrompt)->crc32,
              static_cast<uint32_t>(CrcOf(second)));
}

TEST_F(FileCacheTest, ACopyUnlikeTheCentralServersFiguresIsTakenWithAWarning) {
    const std::string old = "the prompt of last week";
    WriteAll(Copy("C/VOX/PROMPT.VOX"), old);
    // The central server's record of the file is older than the file it sends.
    const std::string recorded = "THE PROMPT OF THIS WEEK";
    std::string sent = recorded;
    sent[4] ^= 0x01;
    auto asked = AskCache(kPrompt, recorded.size(), CrcOf(recorded));
    AnswerRequest(sent);
    EXPECT_EQ(asked.get(), std::make_pair(true, std::string(kPromptCopy)));
    EXPECT_EQ(ReadAll(Copy("C/VOX/PROMPT.VOX")), sent);
    EXPECT_EQ(manager_->FileCacheTable().Find(kPrompt)->crc32, static_cast<uint32_t>(CrcOf(sent)));
    EXPECT_THAT(DebugLines(),
                Contains(HasSubstr(platform::Format(
                    "WARNING: TXFILE 1: .\\FileCache\\C\\VOX\\PROMPT.VOX came with 23 bytes and "
                    "the CRC-32 %08X, the central server named 23 bytes and the CRC-32 %08X",
                    static_cast<uint32_t>(CrcOf(sent)), static_cast<uint32_t>(CrcOf(recorded))))));
    EXPECT_TRUE(fs::is_empty(work_.path() / "FileCacheIncoming"));

    // Another size too.
    const std::string longer = "THE PROMPT OF THIS WEEK, LONGER";
    asked = AskCache(kPrompt, recorded.size(), CrcOf(recorded));
    AnswerRequest(longer);
    EXPECT_EQ(asked.get(), std::make_pair(true, std::string(kPromptCopy)));
    EXPECT_EQ(ReadAll(Copy("C/VOX/PROMPT.VOX")), longer);
    EXPECT_THAT(DebugLines(), Contains(HasSubstr("PROMPT.VOX came with 31 bytes and the CRC-32 ")));
}

TEST_F(FileCacheTest, ExpectedSizeZeroKeepsACopyCheckedWithinAMinuteAndDropsAnOlderOne) {
    const char* name = "C:\\REC\\NEW.VOX";
    const std::string earlier = "earlier recording";
    WriteAll(Copy("C/REC/NEW.VOX"), earlier);
    const auto checked = [&](int64_t secondsAgo) {
        return CFileDateSizeCRC{static_cast<uint32_t>(CrcOf(earlier)),
                                static_cast<int64_t>(earlier.size()), 0, NowSeconds() - secondsAgo};
    };
    manager_->FileCacheTable().Set(name, checked(10));
    EXPECT_EQ(AskCache(name, 0, 0).get(),
              std::make_pair(true, std::string(".\\FileCache\\C\\REC\\NEW.VOX")));
    EXPECT_EQ(ReadAll(Copy("C/REC/NEW.VOX")), "earlier recording");

    manager_->FileCacheTable().Set(name, checked(120));
    EXPECT_EQ(AskCache(name, 0, 0).get(),
              std::make_pair(true, std::string(".\\FileCache\\C\\REC\\NEW.VOX")));
    EXPECT_FALSE(fs::exists(Copy("C/REC/NEW.VOX"))) << "the caller creates it anew";
}

TEST_F(FileCacheTest, WrittenWithoutARecordIsRefused) {
    WriteAll(Copy("C/REC/X.VOX"), "never read");
    EXPECT_FALSE(AskCache("C:\\REC\\X.VOX", -1, -1, true).get().first);
    EXPECT_THAT(DebugLines(), Contains(EndsWith("CRC Data on read state unknown")));
    EXPECT_EQ(manager_->MoveQueue().Size(), 0u);
}

TEST_F(FileCacheTest, FilremOfACentralPathDropsTheCopyAndTheNextOpenFetchesAgain) {
    const std::string content = "cached";
    auto asked = AskCache(kPrompt, content.size(), CrcOf(content));
    AnswerRequest(content);
    ASSERT_TRUE(asked.get().first);

    file_peer_->SendText(std::string("FILREM ") + kPrompt + "\r");
    EXPECT_TRUE(ruzd::testing::Eventually([&] { return !fs::exists(Copy("C/VOX/PROMPT.VOX")); }));
    // Within the hour, yet the removed copy is not trusted any more.
    asked = AskCache(kPrompt, content.size(), CrcOf(content));
    AnswerRequest(content);
    EXPECT_TRUE(asked.get().first);
    EXPECT_EQ(ReadAll(Copy("C/VOX/PROMPT.VOX")), content);
}

TEST_F(FileCacheTest, CleanUpKeepsKnownCopiesAndPendingMovesAndDeletesTheRest) {
    WriteAll(Copy("C/VOX/KNOWN.VOX"), "k");
    WriteAll(Copy("SRV/SHARE/KNOWN.VOX"), "s");
    WriteAll(Copy("C/VOX/STRAY.VOX"), "x");
    WriteAll(Copy("C/REC/MOVING.VOX"), "m");
    manager_->FileCacheTable().Set("C:\\VOX\\KNOWN.VOX", CFileDateSizeCRC{});
    manager_->FileCacheTable().Set("\\\\SRV\\SHARE\\KNOWN.VOX", CFileDateSizeCRC{});
    manager_->QueueMoveFile(0, ".\\FileCache\\C\\REC\\MOVING.VOX", "C:\\REC\\MOVING.VOX", 3);

    manager_->RecursiveRemoveFileNotInMapFile2CRCFromDir(".\\FileCache");
    EXPECT_TRUE(fs::exists(Copy("C/VOX/KNOWN.VOX")));
    EXPECT_TRUE(fs::exists(Copy("SRV/SHARE/KNOWN.VOX")));
    EXPECT_TRUE(fs::exists(Copy("C/REC/MOVING.VOX")));
    EXPECT_FALSE(fs::exists(Copy("C/VOX/STRAY.VOX")));

    manager_->PruneFileCacheTable({"C:\\VOX\\KNOWN.VOX"});
    EXPECT_TRUE(manager_->FileCacheTable().Find("C:\\VOX\\KNOWN.VOX"));
    EXPECT_FALSE(manager_->FileCacheTable().Find("\\\\SRV\\SHARE\\KNOWN.VOX"));
}

// While the kept move queue could not be read (set aside, a FIFO), the recordings it still has
// to move are not known: the clean-up removes nothing, and says why.
TEST_F(FileCacheTest, CleanUpRemovesNothingWhileTheMoveQueueIsUnread) {
    WriteAll(Copy("C/REC/PENDING.VOX"), "p");
    ASSERT_TRUE(ruzd::testing::MakeFifo(work_.path() / "MoveFileQueue.txt"));
    manager_->MoveQueue().Load(NowSeconds());
    manager_->RecursiveRemoveFileNotInMapFile2CRCFromDir(".\\FileCache");
    EXPECT_TRUE(fs::exists(Copy("C/REC/PENDING.VOX")));
    EXPECT_THAT(DebugLines(),
                Contains(EndsWith("The move queue is not whole on disk (the queue set aside as "
                                  ".\\MoveFileQueue.unread-1.txt could not be read yet): nothing "
                                  "is removed from .\\FileCache")));
}

// A recording queued without its CRC record that the central server refuses until the move is
// given up leaves the file cache for .\FileCacheProblems, where the clean-up does not reach;
// a new recording of its name, stored by the central server, may then go from the cache.
TEST_F(FileCacheTest, ARecordingRefusedUntilItsMoveIsGivenUpLeavesTheCacheForItsProblemsFolder) {
    const std::string voice = "refused voice";
    WriteAll(Copy("C/REC/REFUSED.VOX"), voice);
    ASSERT_TRUE(manager_->QueueRecordingWithoutRecord(0, "C:\\REC\\REFUSED.VOX"));
    for (int tryNumber = 0; tryNumber < 4; ++tryNumber) {
        PassAnswering(voice.size(), "refused 0");
    }
    EXPECT_EQ(manager_->MoveQueue().Size(), 0u);
    const fs::path problem = work_.path() / "FileCacheProblems" / "C" / "REC" / "REFUSED.VOX";
    EXPECT_EQ(ReadAll(problem), voice);
    EXPECT_FALSE(fs::exists(Copy("C/REC/REFUSED.VOX")));
    manager_->PruneFileCacheTable({});
    manager_->RecursiveRemoveFileNotInMapFile2CRCFromDir(".\\FileCache");
    EXPECT_EQ(ReadAll(problem), voice);

    // Recorded again, moved afresh and stored: then it may go.
    WriteAll(Copy("C/REC/REFUSED.VOX"), "second voice");
    ASSERT_TRUE(manager_->QueueRecordingWithoutRecord(0, "C:\\REC\\REFUSED.VOX"));
    PassAnswering(12, "stored 1");
    EXPECT_EQ(manager_->MoveQueue().Size(), 0u);
    manager_->RecursiveRemoveFileNotInMapFile2CRCFromDir(".\\FileCache");
    EXPECT_FALSE(fs::exists(Copy("C/REC/REFUSED.VOX")));
    EXPECT_EQ(ReadAll(problem), voice);
}

// The central server's file connection closes in the middle of each upload (its next one is
// authorised each time): every try ends as the connection closes, though the answer's time-out
// is an hour, and none spends a retry. Then the central server stores it.
TEST_F(FileCacheTest, AnUploadWhoseConnectionDropsEndsAtOnceAndCostsNoTry) {
    manager_->FileListener()->SetRequestTimeoutSeconds(3600);
    const std::string voice(50000, 'v');
    WriteAll(Copy("C/REC/DROPPED.VOX"), voice);
    ASSERT_TRUE(manager_->QueueRecordingWithoutRecord(0, "C:\\REC\\DROPPED.VOX"));
    for (const size_t taken : {size_t{0}, size_t{1000}, voice.size()}) {
        clock_.Advance(std::chrono::seconds(5));
        auto pass = std::async(std::launch::async, [this] { manager_->ProcessMoveFileQueue(); });
        const std::optional<ruzd::testing::FilePeer::Upload> upload = file_peer_->ReadUpload();
        ASSERT_TRUE(upload);
        ASSERT_TRUE(file_peer_->DropInsideUpload(taken));
        ASSERT_EQ(pass.wait_for(ruzd::testing::kPatience), std::future_status::ready)
            << "the pass waits for an answer that cannot come";
        file_peer_ = ruzd::testing::FilePeer::Authorised(file_port_);
        ASSERT_TRUE(file_peer_);
        ASSERT_TRUE(ruzd::testing::Eventually(
            [&] { return manager_->FileListener()->HasCentralSocket(); }));
    }
    ASSERT_EQ(manager_->MoveQueue().Size(), 1u);
    EXPECT_EQ(manager_->MoveQueue().Snapshot()[0].retriesLeft, 3);
    PassAnswering(voice.size(), "stored 1");
    EXPECT_EQ(manager_->MoveQueue().Size(), 0u);
    EXPECT_THAT(DebugLines(), Contains(HasSubstr("was not stored: File Socket connection closed "
                                                 "during the upload")));
    EXPECT_THAT(DebugLines(), Not(Contains(HasSubstr("Could not move File"))));
}

// A move given up (by an older node) holds its name until its recording is set aside: a write
// open of the name is refused meanwhile and the old recording reaches .\FileCacheProblems whole;
// then the name is recorded anew, and the new recording is moved afresh.
TEST_F(FileCacheTest, AGivenUpMoveHoldsItsNameUntilItsRecordingIsSetAside) {
    peer_->SendInts(15, 3, {});
    WriteAll(Copy("C/REC/AGAIN.VOX"), "old");
    manager_->QueueMoveFile(0, ".\\FileCache\\C\\REC\\AGAIN.VOX", "C:\\REC\\AGAIN.VOX",
                            CMoveFileToCentral::kGivenUp);
    SendFileOpen(167, 7, "C:\\REC\\AGAIN.VOX", 0x8302, 0, 0);
    const std::optional<Payload> refused = NextMessage(9);
    ASSERT_TRUE(refused);
    EXPECT_EQ(LeadingInts(*refused, 3), (std::vector<int32_t>{9, 7, -1}));
    EXPECT_TRUE(
        Logged("rec_fileopen vhandle=7 refused: .\\FileCache\\C\\REC\\AGAIN.VOX was "
               "refused by the central server and waits to be set aside"));
    EXPECT_EQ(ReadAll(Copy("C/REC/AGAIN.VOX")), "old");
    clock_.Advance(std::chrono::seconds(5));
    manager_->ProcessMoveFileQueue();
    EXPECT_EQ(ReadAll(work_.path() / "FileCacheProblems" / "C" / "REC" / "AGAIN.VOX"), "old");
    EXPECT_EQ(manager_->MoveQueue().Size(), 0u);

    SendFileOpen(167, 8, "C:\\REC\\AGAIN.VOX", 0x8302, 0, 0);
    const std::optional<Payload> opened = NextMessage(9);
    ASSERT_TRUE(opened);
    EXPECT_EQ(LeadingInts(*opened, 3), (std::vector<int32_t>{9, 8, 0}));
    WriteAll(Copy("C/REC/AGAIN.VOX"), "new voice");
    peer_->Send(166, 41,
                [](net::COutputStreamSocket& writer) { writer.WriteUInt(8).WriteLong(5); });
    ASSERT_TRUE(ruzd::testing::Eventually([&] { return manager_->MoveQueue().Size() == 1; }));
    EXPECT_FALSE(manager_->MoveQueue().Snapshot().at(0).GivenUp());
    PassAnswering(9, "stored 1");
    EXPECT_EQ(manager_->MoveQueue().Size(), 0u);
}

// A queue that could not be written (a folder in its place, which no file can replace) is
// written at the stop, once it can be.
TEST_F(FileCacheTest, AMoveQueueThatCouldNotBeWrittenIsWrittenAtTheStop) {
    fs::create_directories(work_.path() / "MoveFileQueue.txt" / "in the way");
    manager_->QueueMoveFile(7, ".\\FileCache\\C\\REC\\LAST.VOX", "C:\\REC\\LAST.VOX", 3);
    EXPECT_THAT(DebugLines(), Contains(HasSubstr("Moving file: ERROR could not keep the queue in "
                                                 ".\\MoveFileQueue.txt, error=")));
    fs::remove_all(work_.path() / "MoveFileQueue.txt");
    Release();
    EXPECT_EQ(ReadAll(work_.path() / "MoveFileQueue.txt"),
              ".\\FileCache\\C\\REC\\LAST.VOX\tC:\\REC\\LAST.VOX\t3\t7\r\n");
}

// A recording whose note cannot reach the kept queue is not opened: nothing on disk would name
// it after a restart. The stop says every write of the queue it could not do, however recently
// the trouble was said.
TEST_F(FileCacheTest, ARecordingWhoseNoteCannotBeKeptIsRefusedAndTheStopSaysWhatIsLost) {
    peer_->SendInts(15, 3, {});
    fs::create_directories(work_.path() / "MoveFileQueue.txt" / "in the way");
    SendFileOpen(167, 7, "C:\\REC\\UNNOTED.VOX", 0x8102, 0, 0);
    const std::optional<Payload> refused = NextMessage(9);
    ASSERT_TRUE(refused);
    EXPECT_EQ(LeadingInts(*refused, 3), (std::vector<int32_t>{9, 7, -1}));
    EXPECT_TRUE(
        Logged("rec_fileopen vhandle=7 refused: .\\FileCache\\C\\REC\\UNNOTED.VOX cannot "
               "be noted in the move queue"));
    EXPECT_FALSE(fs::exists(Copy("C/REC/UNNOTED.VOX")));
    EXPECT_FALSE(manager_->MoveQueue().NoteOf(".\\FileCache\\C\\REC\\UNNOTED.VOX"));

    manager_->QueueMoveFile(7, ".\\FileCache\\C\\REC\\LAST.VOX", "C:\\REC\\LAST.VOX", 3);
    Release();
    EXPECT_THAT(DebugLines(),
                Contains(HasSubstr("Moving file: ERROR at the stop the queue could not "
                                   "be kept in .\\MoveFileQueue.txt")));
}

TEST_F(FileCacheTest, VoiceFileOpenAnswersItsLengthAfterTheFetch) {
    peer_->SendInts(15, 3, {});
    const std::string content(5000, 'v');
    SendFileOpen(41, 3, kPrompt, 0x8000, content.size(), CrcOf(content));
    AnswerRequest(content);
    const std::optional<Payload> opened = NextMessage(9);
    ASSERT_TRUE(opened);
    EXPECT_EQ(LeadingInts(*opened), (std::vector<int32_t>{9, 3, 5000}));
    int32_t handle = -1;
    EXPECT_TRUE(manager_->VirtualFiles().GetVoiceFileHandle(3, &handle));

    // A missing file opened read/write is tried twice, answered -1 and leaves no entry.
    SendFileOpen(41, 4, "C:\\VOX\\MISSING.VOX", 2, 0, 0);
    const std::optional<Payload> failed = NextMessage(9);
    ASSERT_TRUE(failed);
    EXPECT_EQ(LeadingInts(*failed), (std::vector<int32_t>{9, 4, -1}));
    EXPECT_FALSE(manager_->VirtualFiles().GetVoiceFileHandle(4, &handle));
    EXPECT_THAT(DebugLines(), Contains(HasSubstr("Retry after modify file attributes")));
}

TEST_F(FileCacheTest, ARecordingIsMovedToTheCentralServerWhenItsCloseComes) {
    peer_->SendInts(15, 3, {});
    SendFileOpen(167, 7, "C:\\REC\\CALL1.VOX", 0x8102, 0, 0);
    const std::optional<Payload> opened = NextMessage(9);
    ASSERT_TRUE(opened);
    EXPECT_EQ(LeadingInts(*opened), (std::vector<int32_t>{9, 7, 0}));
    const std::string voice = "recorded voice";
    WriteAll(Copy("C/REC/CALL1.VOX"), voice);
    peer_->Send(166, 41,
                [](net::COutputStreamSocket& writer) { writer.WriteUInt(7).WriteLong(5); });
    ASSERT_TRUE(ruzd::testing::Eventually([&] { return manager_->MoveQueue().Size() == 1; }));

    // Not yet due.
    manager_->ProcessMoveFileQueue();
    EXPECT_EQ(manager_->MoveQueue().Snapshot().at(0).retriesLeft, 3);

    clock_.Advance(std::chrono::seconds(4));
    auto pass = std::async(std::launch::async, [this] { manager_->ProcessMoveFileQueue(); });
    const std::optional<std::string> line = file_peer_->ReadLine();
    ASSERT_TRUE(line);
    const std::string id = line->substr(7, line->find(' ', 7) - 7);
    EXPECT_EQ(*line, "UPFILE " + id + " 1 .\\FileCache\\C\\REC\\CALL1.VOX C:\\REC\\CALL1.VOX 14");
    EXPECT_EQ(file_peer_->ReadBytes(voice.size()),
              std::vector<uint8_t>(voice.begin(), voice.end()));
    file_peer_->SendText("TXQRES " + id + " 0 stored 1\r");
    pass.get();
    EXPECT_EQ(manager_->MoveQueue().Size(), 0u);
}

TEST_F(FileCacheTest, ARecordingClosedWhileTheFileConnectionIsAwayWaitsInTheQueue) {
    peer_->SendInts(15, 3, {});
    SendFileOpen(167, 7, "C:\\REC\\AWAY.VOX", 0x8102, 0, 0);
    ASSERT_TRUE(NextMessage(9));
    WriteAll(Copy("C/REC/AWAY.VOX"), "spoken while away");
    file_peer_.reset();
    ASSERT_TRUE(ruzd::testing::Eventually(
        [&] { return !manager_->FileListener()->HasAuthorisedSocket(); }));
    peer_->Send(166, 41,
                [](net::COutputStreamSocket& writer) { writer.WriteUInt(7).WriteLong(5); });
    ASSERT_TRUE(ruzd::testing::Eventually([&] { return manager_->MoveQueue().Size() == 1; }));
    EXPECT_EQ(manager_->MoveQueue().Snapshot()[0].target, "C:\\REC\\AWAY.VOX");
}

TEST_F(FileCacheTest, NothingIsTriedWithoutAFileConnection) {
    WriteAll(Copy("C/REC/A.VOX"), "a");
    manager_->QueueMoveFile(0, ".\\FileCache\\C\\REC\\A.VOX", "C:\\REC\\A.VOX", 3);
    file_peer_.reset();
    ASSERT_TRUE(ruzd::testing::Eventually(
        [&] { return !manager_->FileListener()->HasAuthorisedSocket(); }));
    for (int tick = 0; tick < 3; ++tick) {
        clock_.Advance(std::chrono::seconds(5));
        manager_->ProcessMoveFileQueue();
    }
    ASSERT_EQ(manager_->MoveQueue().Size(), 1u);
    EXPECT_EQ(manager_->MoveQueue().Snapshot()[0].retriesLeft, 3);
}

// A recording, and a voice file opened to be written, are noted in the kept queue before their
// opens are answered; a voice file opened to be read is not. While open, the clean-up leaves them
// even when the table has forgotten them, and names each once in the run. A close queues the
// move and drops the note; the end of the session does the same for a file still open.
TEST_F(FileCacheTest, FilesOpenForWritingAreNotedAndLeftUntilTheirMovesAreQueued) {
    peer_->SendInts(15, 3, {});
    const std::string prompt = "a prompt";
    WriteAll(Copy("C/VOX/READ.VOX"), prompt);
    SendFileOpen(41, 6, "C:\\VOX\\READ.VOX", 0x8000, prompt.size(), CrcOf(prompt));
    ASSERT_TRUE(NextMessage(9));
    SendFileOpen(167, 7, "C:\\REC\\CALL.VOX", 0x8102, 0, 0);
    ASSERT_TRUE(NextMessage(9));
    SendFileOpen(41, 8, "C:\\VOX\\WRITTEN.VOX", 0x8102, 0, 0);
    ASSERT_TRUE(NextMessage(9));
    const fs::path queue = work_.path() / "MoveFileQueue.txt";
    EXPECT_EQ(ReadAll(queue),
              ".\\FileCache\\C\\REC\\CALL.VOX\tC:\\REC\\CALL.VOX\topen\t0\t-\t-\r\n"
              ".\\FileCache\\C\\VOX\\WRITTEN.VOX\tC:\\VOX\\WRITTEN.VOX\topen\t0\t-\t-\r\n");
    WriteAll(Copy("C/REC/CALL.VOX"), "the caller spoke");
    WriteAll(Copy("C/VOX/WRITTEN.VOX"), "a greeting recorded");

    for (int night = 0; night < 2; ++night) {
        manager_->PruneFileCacheTable({});
        manager_->RecursiveRemoveFileNotInMapFile2CRCFromDir(".\\FileCache");
    }
    EXPECT_TRUE(fs::exists(Copy("C/REC/CALL.VOX")));
    EXPECT_TRUE(fs::exists(Copy("C/VOX/WRITTEN.VOX")));
    EXPECT_FALSE(fs::exists(Copy("C/VOX/READ.VOX"))) << "a copy of the central server's";
    const std::vector<std::string> lines = DebugLines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                return line.find(
                                           "Clean-up: .\\FileCache\\C\\REC\\CALL.VOX is "
                                           "left: it is open for writing") != std::string::npos;
                            }),
              1)
        << "named once in the run";

    // The close appends its move, whose line ends its note; the session's end does the same for
    // the file still open.
    const std::string notes = ReadAll(queue);
    peer_->Send(166, 41, [](net::COutputStreamSocket& w) { w.WriteUInt(7).WriteLong(5); });
    ASSERT_TRUE(ruzd::testing::Eventually([&] { return manager_->MoveQueue().Size() == 1; }));
    EXPECT_EQ(ReadAll(queue),
              notes + ".\\FileCache\\C\\REC\\CALL.VOX\tC:\\REC\\CALL.VOX\t3\t5\r\n");
    manager_->SafeCloseAllChannels();
    EXPECT_EQ(ReadAll(queue),
              notes +
                  ".\\FileCache\\C\\REC\\CALL.VOX\tC:\\REC\\CALL.VOX\t3\t5\r\n"
                  ".\\FileCache\\C\\VOX\\WRITTEN.VOX\tC:\\VOX\\WRITTEN.VOX\t3\t0\r\n");
    EXPECT_FALSE(manager_->MoveQueue().NoteOf(".\\FileCache\\C\\VOX\\WRITTEN.VOX"));
}

// The central server may spell a recording's name with doubled separators, "." components or
// '/': each reaches the one file the clean-up's walk finds under its own spelling, and that file
// is left while it is open for writing and while its move is queued.
TEST_F(FileCacheTest, TheCleanUpKnowsARecordingWhateverSpellingTheCentralServerGaveIt) {
    peer_->SendInts(15, 3, {});
    const std::vector<std::pair<std::string, std::string>> recordings = {
        {"C:\\REC\\\\DOUBLE.VOX", "C/REC/DOUBLE.VOX"},
        {"C:\\REC\\.\\DOT.VOX", "C/REC/DOT.VOX"},
        {"C:/REC//SLASH.VOX", "C/REC/SLASH.VOX"},
    };
    uint32_t vhandle = 7;
    for (const auto& [central, below] : recordings) {
        SendFileOpen(167, vhandle++, central, 0x8102, 0, 0);
        const std::optional<Payload> opened = NextMessage(9);
        ASSERT_TRUE(opened);
        ASSERT_NE(LeadingInts(*opened, 3)[2], -1) << central;
        WriteAll(Copy(below), "spoken into " + below);
    }
    const auto cleanUp = [&] {
        manager_->PruneFileCacheTable({});
        manager_->RecursiveRemoveFileNotInMapFile2CRCFromDir(".\\FileCache");
        for (const auto& [central, below] : recordings) {
            EXPECT_EQ(ReadAll(Copy(below)), "spoken into " + below) << central;
        }
    };
    cleanUp();
    for (uint32_t closed = 7; closed < vhandle; ++closed) {
        peer_->Send(166, 41,
                    [&](net::COutputStreamSocket& w) { w.WriteUInt(closed).WriteLong(5); });
    }
    ASSERT_TRUE(ruzd::testing::Eventually(
        [&] { return manager_->MoveQueue().Size() == recordings.size(); }));
    cleanUp();
}

// A recording the central server has not stored yet is all there is of it: a write open of its
// name, however spelt, is refused rather than writing over it, and a read open takes it as it is
// rather than dropping it for a size it was not expected to have. Once stored, it may be
// recorded again.
TEST_F(FileCacheTest, ARecordingThatWaitsToBeStoredIsNeitherWrittenOverNorDropped) {
    peer_->SendInts(15, 3, {});
    const std::string voice = "waiting voice";
    WriteAll(Copy("C/REC/WAITING.VOX"), voice);
    ASSERT_TRUE(manager_->QueueRecordingWithoutRecord(0, "C:\\REC\\WAITING.VOX"));
    // A record an hour old, as the table may hold from an earlier copy of the name.
    manager_->FileCacheTable().Set("C:\\REC\\WAITING.VOX", CFileDateSizeCRC{});

    uint32_t vhandle = 7;
    for (const char* name : {"C:\\REC\\WAITING.VOX", "C:\\REC\\\\WAITING.VOX"}) {
        SendFileOpen(167, vhandle, name, 0x8302, 0, 0);
        const std::optional<Payload> refused = NextMessage(9);
        ASSERT_TRUE(refused);
        EXPECT_EQ(LeadingInts(*refused, 3), (std::vector<int32_t>{9, int32_t(vhandle), -1}))
            << name;
        ++vhandle;
    }
    EXPECT_TRUE(
        Logged("rec_fileopen vhandle=7 refused: .\\FileCache\\C\\REC\\WAITING.VOX waits "
               "to be stored by the central server: a new recording may not take its "
               "place"));
    EXPECT_EQ(ReadAll(Copy("C/REC/WAITING.VOX")), voice);

    SendFileOpen(41, vhandle, "C:\\REC\\WAITING.VOX", 0x8000, 0, 0);
    const std::optional<Payload> read = NextMessage(9);
    ASSERT_TRUE(read);
    EXPECT_EQ(LeadingInts(*read, 3),
              (std::vector<int32_t>{9, int32_t(vhandle), int32_t(voice.size())}));
    EXPECT_EQ(ReadAll(Copy("C/REC/WAITING.VOX")), voice);

    PassAnswering(voice.size(), "stored 1");
    EXPECT_EQ(manager_->MoveQueue().Size(), 0u);
    SendFileOpen(167, ++vhandle, "C:\\REC\\WAITING.VOX", 0x8302, 0, 0);
    const std::optional<Payload> opened = NextMessage(9);
    ASSERT_TRUE(opened);
    EXPECT_NE(LeadingInts(*opened, 3)[2], -1);
}

// A copy the central server sends for a read open never takes the place of a recording of its
// name queued while the copy was on its way.
TEST_F(FileCacheTest, AFetchedCopyLeavesARecordingQueuedWhileItCame) {
    const std::string prompt = "the central server's copy";
    auto asked = AskCache("C:\\REC\\RACED.VOX", static_cast<int32_t>(prompt.size()), 0);
    const std::optional<std::string> line = file_peer_->ReadLine();
    ASSERT_TRUE(line && line->rfind("REQFIL ", 0) == 0) << line.value_or("nothing");

    const std::string recording = "the node's own recording";
    WriteAll(Copy("C/REC/RACED.VOX"), recording);
    ASSERT_TRUE(manager_->QueueRecordingWithoutRecord(0, "C:\\REC\\RACED.VOX"));

    const std::string id = line->substr(7, line->find(' ', 7) - 7);
    const std::string local = line->substr(line->rfind(' ') + 1);
    file_peer_->SendText("TXFILE " + id + " 1 0 " + local + " " + std::to_string(prompt.size()) +
                         "\r" + prompt);
    EXPECT_FALSE(asked.get().first);
    EXPECT_TRUE(Logged("TXFILE " + id + ": " + local +
                       " is not put in place: the node's own recording there waits to be stored "
                       "by the central server"));
    EXPECT_EQ(ReadAll(Copy("C/REC/RACED.VOX")), recording);
    EXPECT_TRUE(fs::is_empty(work_.path() / "FileCacheIncoming"));
    PassAnswering(recording.size(), "stored 1");
}

// A recording's bytes are flushed to the disk before its move is queued: a queued move outlives
// a power cut, and must not name a file whose bytes did not. The calls the node makes say the
// order. A flush the disk fails is said, and the recording queued as it is.
TEST_F(FileCacheTest, ARecordingIsFlushedToTheDiskBeforeItsMoveIsQueued) {
    ASSERT_TRUE(ruzd::testing::RunningAsRoot()) << "strace attaches to the test's own process";
    const auto self = static_cast<pid_t>(platform::CurrentProcessId());
    peer_->SendInts(15, 3, {});
    SendFileOpen(167, 7, "C:\\REC\\FLUSHED.VOX", 0x8102, 0, 0);
    ASSERT_TRUE(NextMessage(9));
    WriteAll(Copy("C/REC/FLUSHED.VOX"), "spoken before the power cut");
    std::vector<std::string> calls;
    {
        ruzd::testing::TracedCalls traced(
            self, "fsync,fdatasync,write,pwrite64,rename,renameat,renameat2");
        ASSERT_TRUE(traced.active()) << traced.Output();
        peer_->Send(166, 41, [](net::COutputStreamSocket& w) { w.WriteUInt(7).WriteLong(5); });
        // The move is in the queue before its line is in the file: the trace waits for both.
        ASSERT_TRUE(ruzd::testing::Eventually([&] {
            return ReadAll(work_.path() / "MoveFileQueue.txt")
                       .find(".\\FileCache\\C\\REC\\FLUSHED.VOX\tC:\\REC\\FLUSHED.VOX\t3\t") !=
                   std::string::npos;
        }));
        traced.Stop();
        calls = traced.Calls();
    }
    // The queue is written through a descriptor of its file, or renamed into place.
    const auto writesTheQueue = [](const std::string& call) {
        const size_t open = call.find('(');
        const std::string name = call.substr(0, open);
        const size_t descriptorEnd = call.find('>', open);
        return (name.find("rename") != std::string::npos &&
                call.find("MoveFileQueue") != std::string::npos) ||
               (name.find("write") != std::string::npos && descriptorEnd != std::string::npos &&
                call.substr(open, descriptorEnd - open).find("MoveFileQueue") != std::string::npos);
    };
    const auto flushesTheRecording = [](const std::string& call) {
        return (call.find("fsync(") != std::string::npos ||
                call.find("fdatasync(") != std::string::npos) &&
               call.find("FLUSHED.VOX>") != std::string::npos;
    };
    const auto flushed = std::find_if(calls.begin(), calls.end(), flushesTheRecording);
    const auto queued = std::find_if(calls.begin(), calls.end(), writesTheQueue);
    ASSERT_NE(flushed, calls.end()) << "the recording was not flushed";
    ASSERT_NE(queued, calls.end()) << "the queue was not written";
    EXPECT_LT(flushed - calls.begin(), queued - calls.begin())
        << "the move was queued before the recording was flushed: " << *queued;

    SendFileOpen(167, 8, "C:\\REC\\FAILING.VOX", 0x8102, 0, 0);
    ASSERT_TRUE(NextMessage(9));
    WriteAll(Copy("C/REC/FAILING.VOX"), "spoken on a failing disk");
    {
        ruzd::testing::InjectedFailure failing(self, fs::canonical(Copy("C/REC/FAILING.VOX")),
                                               "fsync", "EIO");
        ASSERT_TRUE(failing.active()) << failing.Output();
        peer_->Send(166, 41, [](net::COutputStreamSocket& w) { w.WriteUInt(8).WriteLong(5); });
        ASSERT_TRUE(ruzd::testing::Eventually([&] { return manager_->MoveQueue().Size() == 2; }));
        EXPECT_GE(failing.Injected(), 1u);
    }
    EXPECT_TRUE(
        Logged("ERROR: the recording .\\FileCache\\C\\REC\\FAILING.VOX could not be "
               "flushed to the disk"));
}

// The central server opens a virtual handle again while its recording is still open: the
// recording is closed and queued as its close would have it, not left open with nothing that
// could close it.
TEST_F(FileCacheTest, AVirtualHandleOpenedAgainHandsOverTheRecordingItHeld) {
    peer_->SendInts(15, 3, {});
    SendFileOpen(167, 7, "C:\\REC\\FIRST.VOX", 0x8102, 0, 0);
    ASSERT_TRUE(NextMessage(9));
    WriteAll(Copy("C/REC/FIRST.VOX"), "the first caller");
    SendFileOpen(167, 7, "C:\\REC\\SECOND.VOX", 0x8102, 0, 0);
    ASSERT_TRUE(NextMessage(9));
    ASSERT_EQ(manager_->MoveQueue().Size(), 1u);
    EXPECT_EQ(manager_->MoveQueue().Snapshot()[0].source, ".\\FileCache\\C\\REC\\FIRST.VOX");
    EXPECT_FALSE(manager_->MoveQueue().NoteOf(".\\FileCache\\C\\REC\\FIRST.VOX"));
    EXPECT_TRUE(manager_->MoveQueue().NoteOf(".\\FileCache\\C\\REC\\SECOND.VOX"));
    PassAnswering(16, "stored 1");
    EXPECT_EQ(manager_->MoveQueue().Size(), 0u);
}

// A close the central server sent that no worker did (the file worker was stopped first) is done
// by the end of the session: the recording is closed and queued, not lost with the worker.
TEST_F(FileCacheTest, ACloseNoWorkerDidIsDoneAtTheEndOfTheSession) {
    peer_->SendInts(15, 3, {});
    SendFileOpen(167, 7, "C:\\REC\\LEFT.VOX", 0x8102, 0, 0);
    ASSERT_TRUE(NextMessage(9));
    WriteAll(Copy("C/REC/LEFT.VOX"), "spoken before the stop");
    manager_->EndFileHandlingThread();
    peer_->Send(166, 41, [](net::COutputStreamSocket& w) { w.WriteUInt(7).WriteLong(5); });
    ASSERT_TRUE(ruzd::testing::Eventually([&] {
        const std::vector<std::string> lines = DebugLines();
        return std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("REC fileclose vhandle=7") != std::string::npos;
        });
    }));
    EXPECT_EQ(manager_->MoveQueue().Size(), 0u);
    manager_->SafeCloseAllChannels();
    ASSERT_EQ(manager_->MoveQueue().Size(), 1u);
    EXPECT_EQ(manager_->MoveQueue().Snapshot()[0].source, ".\\FileCache\\C\\REC\\LEFT.VOX");
    EXPECT_EQ(manager_->MoveQueue().Snapshot()[0].channelId, 5);
}

// The files the clean-up leaves for their queued moves are named once in a run: twenty lines,
// then a count.
TEST_F(FileCacheTest, TheCleanUpNamesTwentyFilesOfAReasonThenCountsThem) {
    for (int i = 0; i < 25; ++i) {
        const std::string name = "Q" + std::to_string(100 + i) + ".VOX";
        WriteAll(Copy("C/REC/" + name), "q");
        manager_->QueueMoveFile(0, ".\\FileCache\\C\\REC\\" + name, "C:\\REC\\" + name, 3);
    }
    manager_->RecursiveRemoveFileNotInMapFile2CRCFromDir(".\\FileCache");
    manager_->RecursiveRemoveFileNotInMapFile2CRCFromDir(".\\FileCache");
    const std::vector<std::string> lines = DebugLines();
    const auto count = [&](const std::string& text) {
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
    };
    EXPECT_EQ(count("is left: its move to the central server is queued"), 20);
    EXPECT_EQ(count("Clean-up: 5 more files are left: its move to the central server is queued"),
              1);
    for (int i = 0; i < 25; ++i) {
        EXPECT_TRUE(fs::exists(Copy("C/REC/Q" + std::to_string(100 + i) + ".VOX")));
    }
}

}  // namespace
}  // namespace ruzd::node::testing
