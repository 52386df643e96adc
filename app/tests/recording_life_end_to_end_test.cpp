// A recording's life from its open to its end, from end to end: the node program on the
// simulated boards, a central server of the test's own on both connections. The central server
// refuses recordings until they are given up and opens their names again for writing in the
// same instant: no open is let through while the recording holds its name, and every one
// reaches .\FileCacheProblems whole, or stays whole in the cache while it cannot be set aside;
// FILREM ends a recording that waits, never one open for writing; and a compaction of the kept
// queue killed before its rename leaves no scratch file past the next start.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/text.h"
#include "testing/eventually.h"
#include "testing/file_contents.h"
#include "testing/recording_node.h"
#include "testing/tormbel_program.h"

namespace ruzd::app {
namespace {

namespace fs = std::filesystem;
using ruzd::testing::ReadAll;
using ruzd::testing::VoiceOf;
using ruzd::testing::WriteAll;

constexpr int kStopSignal = 15;
// A move's first try and its three retries.
constexpr int kTries = 4;
constexpr size_t kVoiceBytes = 30000;

class RecordingLifeEndToEndTest : public testing::RecordingNodeTest {
protected:
    // The recordings of `names`, made while the central server's file connection is away, each
    // with bytes of its own; then the connection comes back.
    std::map<std::string, std::string> RecordWhileAway(const std::vector<std::string>& names) {
        DropFileConnection();
        std::map<std::string, std::string> voices;
        for (const std::string& name : names) {
            voices[name] = VoiceOf(next_vhandle_, kVoiceBytes);
            Record(next_vhandle_++, name, voices[name]);
        }
        for (const std::string& name : names) {
            EXPECT_TRUE(
                node_->WaitForLog("Adding file to be moved: '.\\FileCache\\C\\REC\\" + name + "'"));
        }
        ConnectFiles();
        return voices;
    }

    // Refuses every upload of the recordings in `voices`, each of which must come whole, until
    // each was tried for the last time; right after a recording's last refusal, in the same
    // instant, `lastRefused` runs with its name.
    void RefuseUntilGivenUp(const std::map<std::string, std::string>& voices,
                            const std::function<void(const std::string& name)>& lastRefused) {
        std::map<std::string, int> tries;
        for (size_t uploads = 0; uploads < voices.size() * kTries; ++uploads) {
            const std::optional<testing::FilePeer::Upload> upload = files_->ReadUpload();
            ASSERT_TRUE(upload) << uploads << " uploads came";
            const std::string name = upload->localPath.substr(upload->localPath.rfind('\\') + 1);
            ASSERT_EQ(voices.count(name), 1u) << upload->localPath;
            EXPECT_TRUE(testing::IsWhole(files_->ReadUploadBytes(*upload), voices.at(name)))
                << name;
            files_->AnswerUpload(*upload, false);
            ASSERT_LE(++tries[name], kTries) << name << " tried after it was given up";
            if (tries[name] == kTries) {
                lastRefused(name);
            }
        }
    }

    // The answers of the next `count` opens, by virtual handle.
    std::map<uint32_t, int32_t> OpenAnswers(size_t count) {
        std::map<uint32_t, int32_t> answers;
        while (answers.size() < count) {
            const std::optional<std::pair<uint32_t, int32_t>> answer = NextOpenAnswer();
            if (!answer) {
                ADD_FAILURE() << answers.size() << " of " << count << " opens answered";
                break;
            }
            answers.insert(*answer);
        }
        return answers;
    }

    // The debug log's lines that hold `text`.
    std::vector<std::string> LogLinesWith(const std::string& text) const {
        std::vector<std::string> lines;
        std::istringstream log(node_->DebugLog());
        for (std::string line; std::getline(log, line);) {
            if (line.find(text) != std::string::npos) {
                lines.push_back(line);
            }
        }
        return lines;
    }

    void Filrem(const std::string& name) { files_->SendText("FILREM C:\\REC\\" + name + "\r"); }

    uint32_t next_vhandle_ = 100;
};

std::vector<std::string> Names(const std::string& prefix, int count) {
    std::vector<std::string> names;
    for (int number = 0; number < count; ++number) {
        names.push_back(platform::Format("%s%02d.VOX", prefix.c_str(), number));
    }
    return names;
}

// 80 recordings, each refused by the central server on every try until its move is given up,
// and each opened again with O_TRUNC in the instant of its last refusal: 40 by RECFOPE, 40 by
// DXFOPE. Every one reaches .\FileCacheProblems whole, none emptied; an open that came while
// the recording still held its name was refused for that reason, and one answered came only
// once the recording was set aside.
TEST_F(RecordingLifeEndToEndTest, AGivenUpRecordingOpenedAgainAtOnceReachesFileCacheProblemsWhole) {
    // The passes come ten times as often; the sockets' waits stay real.
    environment_.Set("RUZD_TIME_SCALE", "10");
    Start(1);
    std::vector<std::string> names = Names("R", 40);
    for (const std::string& name : Names("D", 40)) {
        names.push_back(name);
    }
    const std::map<std::string, std::string> voices = RecordWhileAway(names);
    std::map<uint32_t, std::string> reopened;
    RefuseUntilGivenUp(voices, [&](const std::string& name) {
        const uint32_t vhandle = 1000 + static_cast<uint32_t>(reopened.size());
        SendOpen(name[0] == 'R' ? kRECFOPE : kDXFOPE, vhandle, name, kTruncateReadWriteBinary);
        reopened[vhandle] = name;
    });
    const std::map<uint32_t, int32_t> answers = OpenAnswers(reopened.size());
    const std::string setAside = "is given up: the recording is moved to";
    EXPECT_TRUE(testing::Eventually([&] { return CountInLog(setAside) == voices.size(); }))
        << CountInLog(setAside) << " set aside\n"
        << node_->DebugLog();
    for (const auto& [name, voice] : voices) {
        EXPECT_TRUE(testing::IsWhole(ReadAll(SetAside(name)), voice)) << name;
    }

    // Each refusal said once, in the words of the state the recording was in: being tried (its
    // refusal not yet taken in), or given up and not yet set aside.
    const size_t refused = static_cast<size_t>(std::count_if(
        answers.begin(), answers.end(), [](const auto& answer) { return answer.second == -1; }));
    const std::string tried = "waits to be stored by the central server";
    const std::string givenUp =
        "was refused by the central server and waits to be set aside into .\\FileCacheProblems";
    EXPECT_TRUE(testing::Eventually([&] { return CountInLog(" refused: ") == refused; }));
    const std::string log = node_->DebugLog();
    for (const auto& [vhandle, answer] : answers) {
        const std::string& name = reopened.at(vhandle);
        const std::string tag = "vhandle=" + std::to_string(vhandle) + " ";
        if (answer == -1) {
            const std::vector<std::string> lines = LogLinesWith(tag + "refused:");
            ASSERT_EQ(lines.size(), 1u) << name;
            EXPECT_THAT(lines[0], ::testing::AnyOf(::testing::HasSubstr(tried),
                                                   ::testing::HasSubstr(givenUp)));
            continue;
        }
        EXPECT_EQ(answer, 0) << name;
        // Answered once the name was free: after the recording went.
        const size_t aside = log.find("'.\\FileCache\\C\\REC\\" + name + "' " + setAside);
        const size_t opened = log.find(tag);
        ASSERT_NE(aside, std::string::npos) << name;
        EXPECT_LT(aside, opened) << name << " was opened again before it was set aside";
    }
    std::cout << refused << " of " << answers.size() << " opens refused while the name was held, "
              << CountInLog(givenUp) << " of them given up\n";
}

// The same with the set-aside failing (a file where .\FileCacheProblems\C\REC should be): every
// open of a name given up is refused, the recordings stay whole in the cache and their moves in
// the kept queue, also across a restart. FILREM ends one of them, whose name is then recorded
// again; once the way is clear the others are set aside whole, and their names are free.
TEST_F(RecordingLifeEndToEndTest, AGivenUpRecordingThatCannotBeSetAsideKeepsItsName) {
    WriteAll(Folder() / "FileCacheProblems" / "C" / "REC", "a file where a folder should be");
    environment_.Set("RUZD_TIME_SCALE", "10");
    Start(1);
    const std::vector<std::string> names = Names("K", 6);
    const std::map<std::string, std::string> voices = RecordWhileAway(names);
    uint32_t vhandle = 1000;
    RefuseUntilGivenUp(voices, [&](const std::string& name) {
        SendOpen(vhandle % 2 == 0 ? kRECFOPE : kDXFOPE, vhandle, name, kTruncateReadWriteBinary);
        ++vhandle;
    });
    for (const auto& [handle, answer] : OpenAnswers(names.size())) {
        EXPECT_EQ(answer, -1) << "vhandle " << handle;
    }
    const std::string kept = "is given up but could not be moved to .\\FileCacheProblems";
    EXPECT_TRUE(testing::Eventually([&] { return CountInLog(kept) == names.size(); }))
        << node_->DebugLog();
    EXPECT_EQ(Open(kRECFOPE, vhandle++, "K00.VOX", kTruncateReadWriteBinary), -1);
    for (const auto& [name, voice] : voices) {
        EXPECT_TRUE(testing::IsWhole(ReadAll(Recording(name)), voice)) << name;
    }
    EXPECT_TRUE(
        node_->WaitForLog("refused: .\\FileCache\\C\\REC\\K00.VOX was refused by the "
                          "central server and is kept in the file cache"));

    // Kept across a restart: the stop writes the queue whole, the given-up moves alone.
    node_->Signal(kStopSignal);
    ASSERT_TRUE(node_->WaitForExit());
    std::string queue = ReadAll(Queue());
    for (const std::string& name : names) {
        EXPECT_EQ(testing::CountOf(
                      queue, ".\\FileCache\\C\\REC\\" + name + "\tC:\\REC\\" + name + "\t-1\t"),
                  1u)
            << queue;
    }
    EXPECT_EQ(testing::CountOf(queue, "\r\n"), names.size()) << queue;
    // The debug log goes on across the restart: the new node says each again.
    const size_t keptBefore = CountInLog(kept);
    Start(10);
    EXPECT_TRUE(testing::Eventually([&] { return CountInLog(kept) == keptBefore + names.size(); }));
    EXPECT_EQ(Open(kDXFOPE, vhandle++, "K01.VOX", kTruncateReadWriteBinary), -1);
    EXPECT_TRUE(testing::IsWhole(ReadAll(Recording("K01.VOX")), voices.at("K01.VOX")));

    // FILREM ends the recording: its file and its move go, and its name is free.
    Filrem("K00.VOX");
    EXPECT_TRUE(
        node_->WaitForLog("'.\\FileCache\\C\\REC\\K00.VOX' is removed at the central "
                          "server's word: its move given up leaves the queue"));
    EXPECT_FALSE(fs::exists(Recording("K00.VOX")));
    Record(vhandle++, "K00.VOX", "recorded again");
    TakeUpload("K00.VOX", "recorded again");

    // The way is clear: the others are set aside whole, and their names free.
    fs::remove(Folder() / "FileCacheProblems" / "C" / "REC");
    const std::string setAside = "is given up: the recording is moved to";
    EXPECT_TRUE(testing::Eventually([&] { return CountInLog(setAside) == names.size() - 1; }))
        << node_->DebugLog();
    for (const auto& [name, voice] : voices) {
        if (name != "K00.VOX") {
            EXPECT_TRUE(testing::IsWhole(ReadAll(SetAside(name)), voice)) << name;
            EXPECT_FALSE(fs::exists(Recording(name))) << name;
        }
    }
    EXPECT_EQ(Open(kRECFOPE, vhandle++, "K01.VOX", kTruncateReadWriteBinary), 0);
}

// FILREM of a recording queued for the central server removes it and its move: it is never
// uploaded; FILREM of a recording open for writing is refused and said, the recording stays
// whole and reaches the central server once it is closed.
TEST_F(RecordingLifeEndToEndTest, FilremEndsAQueuedRecordingButNotOneOpenForWriting) {
    Start(1);
    const std::string queued = VoiceOf(1, kVoiceBytes);
    const std::string open = VoiceOf(2, kVoiceBytes);
    Record(5, "QUEUED.VOX", queued);
    // Its first try refused: it waits three seconds for the next.
    const std::optional<testing::FilePeer::Upload> upload = files_->ReadUpload();
    ASSERT_TRUE(upload);
    EXPECT_TRUE(testing::IsWhole(files_->ReadUploadBytes(*upload), queued));
    files_->AnswerUpload(*upload, false);
    ASSERT_TRUE(node_->WaitForLog("QUEUED.VOX' failed, error="));
    ASSERT_EQ(Open(kRECFOPE, 6, "OPEN.VOX", kCreateReadWriteBinary), 0);
    WriteAll(Recording("OPEN.VOX"), open);

    Filrem("QUEUED.VOX");
    Filrem("OPEN.VOX");
    EXPECT_TRUE(
        node_->WaitForLog("'.\\FileCache\\C\\REC\\QUEUED.VOX' is removed at the central "
                          "server's word: its move leaves the queue"));
    EXPECT_TRUE(
        node_->WaitForLog("RemoveFileFromCache refused: .\\FILECACHE\\C\\REC\\OPEN.VOX is "
                          "open for writing"));
    EXPECT_FALSE(fs::exists(Recording("QUEUED.VOX")));
    EXPECT_TRUE(testing::IsWhole(ReadAll(Recording("OPEN.VOX")), open));

    Close(6);
    TakeUpload("OPEN.VOX", open);
    node_->Signal(kStopSignal);
    ASSERT_TRUE(node_->WaitForExit());
    EXPECT_EQ(ReadAll(Queue()), "");
}

// A compaction of the kept queue killed before its rename leaves its scratch file beside the
// queue ("MoveFileQueue.txt." and six letters or digits): the next start removes it, and nothing
// else of that family (another name, a folder, a link and what it leads to); the queue itself
// reads as it was.
TEST_F(RecordingLifeEndToEndTest, AScratchFileOfAKilledCompactionIsRemovedAtTheNextStart) {
    WriteAll(Recording("GOOD.VOX"), "good");
    WriteAll(Queue(), ".\\FileCache\\C\\REC\\GOOD.VOX\tC:\\REC\\GOOD.VOX\t3\t0\r\n");
    const fs::path scratch = Folder() / "MoveFileQueue.txt.k1LL3d";
    WriteAll(scratch, ".\\FileCache\\C\\REC\\GOOD.VOX\tC:\\REC\\GOOD.VOX\t3\t0\r\n.\\File");
    const std::vector<fs::path> others = {
        Folder() / "MoveFileQueue.txt.ab12", Folder() / "MoveFileQueue.txt.a-b_c!",
        Folder() / "MoveFileQueue.txt.Folder", Folder() / "MoveFileQueue.txt.LinkIt"};
    WriteAll(others[0], "not a scratch name");
    WriteAll(others[1], "not a scratch name");
    fs::create_directories(others[2]);
    WriteAll(work_.path() / "elsewhere.txt", "another's");
    fs::create_symlink(work_.path() / "elsewhere.txt", others[3]);

    Start(1);
    EXPECT_TRUE(node_->WaitForLog(
        "Moving file: the scratch file .\\MoveFileQueue.txt.k1LL3d of a rewrite of the queue "
        "that never ended is removed"));
    EXPECT_FALSE(fs::exists(scratch));
    for (const fs::path& other : others) {
        EXPECT_TRUE(fs::exists(fs::symlink_status(other))) << other;
    }
    EXPECT_EQ(ReadAll(work_.path() / "elsewhere.txt"), "another's");
    TakeUpload("GOOD.VOX", "good");
}

}  // namespace
}  // namespace ruzd::app
