// The kept move queue's file on its own: its lines (moves, notes of open files, and lines that
// are neither), and the queues set aside when the folder's flush fails or the folder cannot be
// listed, which a failing disk makes happen for real (strace makes the calls fail).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <variant>

#include "node/kept_move_queue_file.h"
#include "node/kept_queue_lines.h"
#include "platform/process_identity.h"
#include "testing/injected_failure.h"
#include "testing/os_for_tests.h"
#include "testing/temp_root.h"

namespace ruzd::node {
namespace {

namespace fs = std::filesystem;

constexpr int64_t kStart = 1000000;

TEST(KeptMoveQueueFileLinesTest, EveryLineReadsBackAsWrittenAndDamagedLinesAsNothing) {
    // Every byte below 0x20 in a name, the escapes' own among them, and ';'.
    std::string odd = "C:\\REC\\";
    for (int byte = 1; byte < 0x20; ++byte) {
        odd += static_cast<char>(byte);
    }
    odd +=
        "\x1B"
        "1B;x\x0C.VOX";
    const CMoveFileToCentral move{-5, ".\\FileCache\\" + odd, "", 2, 0};
    EXPECT_EQ(KeptQueueLines::MoveLine(CMoveFileToCentral{-5, "a\tb;c", "", 2, 0}),
              "a\x0C"
              "b\x07"
              "c\t\x08\t2\t-5");
    const std::string moveLine = KeptQueueLines::MoveLine(move);
    EXPECT_EQ(moveLine.find_first_of("\r\n"), std::string::npos);
    auto line = KeptQueueLines::Parse(moveLine, 77);
    const auto* back = std::get_if<CMoveFileToCentral>(&line);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->source, move.source);
    EXPECT_EQ(back->target, "");
    EXPECT_EQ(back->retriesLeft, 2);
    EXPECT_EQ(back->channelId, -5);
    EXPECT_EQ(back->nextTry, 77);
    // An older node's line: 0x0C and 0x07 stand for a tab and ';', as they always did.
    line = KeptQueueLines::Parse(
        ".\\FileCache\\A\x0C"
        "B\x07"
        "C.VOX\tC:\\A.VOX\t3\t0",
        0);
    ASSERT_TRUE(std::get_if<CMoveFileToCentral>(&line));
    EXPECT_EQ(std::get<CMoveFileToCentral>(line).source, ".\\FileCache\\A\tB;C.VOX");

    // A note, with the file's stamp at its open and without one.
    const OpenRecordingNote note{".\\FileCache\\C\\REC\\A;B.VOX", "C:\\REC\\A;B.VOX", 4,
                                 OpenRecordingNote::Stamp{40000, 1700000000123456789}};
    EXPECT_EQ(KeptQueueLines::NoteLine(note),
              ".\\FileCache\\C\\REC\\A\x07"
              "B.VOX\tC:\\REC\\A\x07"
              "B.VOX\topen\t4\t40000\t1700000000123456789");
    // An older node's name with control bytes reads back too, though no open takes it now.
    for (const OpenRecordingNote& written :
         {note, OpenRecordingNote{".\\FileCache\\N.VOX", "C:\\N.VOX", 0, std::nullopt},
          OpenRecordingNote{".\\FileCache\\" + odd, odd, 1, std::nullopt}}) {
        EXPECT_EQ(KeptQueueLines::ReadsBackAsWritten(written), written.centralPath != odd);
        line = KeptQueueLines::Parse(KeptQueueLines::NoteLine(written), 0);
        const auto* read = std::get_if<OpenRecordingNote>(&line);
        ASSERT_TRUE(read) << KeptQueueLines::NoteLine(written);
        EXPECT_EQ(read->cachePath, written.cachePath);
        EXPECT_EQ(read->centralPath, written.centralPath);
        EXPECT_EQ(read->channelId, written.channelId);
        EXPECT_EQ(read->atOpen, written.atOpen);
    }
    EXPECT_EQ(KeptQueueLines::NoteLine(OpenRecordingNote{"x", "y", 0, std::nullopt}),
              "x\ty\topen\t0\t-\t-");
    // A name the file could not say as it is, or only in a line over the bound, or one no Windows
    // file has, which a damaged part of the file would not name whole.
    EXPECT_FALSE(KeptQueueLines::ReadsBackAsWritten(
        OpenRecordingNote{".\\FileCache\\\xCE\xA9.VOX", "X", 0, std::nullopt}));
    EXPECT_FALSE(KeptQueueLines::ReadsBackAsWritten(
        OpenRecordingNote{".\\FileCache\\" + std::string(KeptQueueLines::kMaxLineBytes / 2, 'A'),
                          std::string(KeptQueueLines::kMaxLineBytes / 2, 'A'), 0, std::nullopt}));
    EXPECT_FALSE(KeptQueueLines::ReadsBackAsWritten(
        OpenRecordingNote{".\\FileCache\\C\\REC\\Q*1.VOX", "C:\\REC\\Q*1.VOX", 0, std::nullopt}));

    // The lines that end a move or a note, and one kept as it stood.
    line = KeptQueueLines::Parse(KeptQueueLines::DoneLine(move.source), 0);
    ASSERT_TRUE(std::get_if<KeptQueueLines::MoveDone>(&line));
    EXPECT_EQ(std::get<KeptQueueLines::MoveDone>(line).source, move.source);
    line = KeptQueueLines::Parse(KeptQueueLines::ClosedLine(note.cachePath), 0);
    ASSERT_TRUE(std::get_if<KeptQueueLines::NoteEnded>(&line));
    EXPECT_EQ(std::get<KeptQueueLines::NoteEnded>(line).cachePath, note.cachePath);
    const std::string cut = ".\\FileCache\\R.VOX\tC:\\R.VOX\t3\t1";
    line = KeptQueueLines::Parse(KeptQueueLines::KeptLine(cut), 0);
    ASSERT_TRUE(std::get_if<KeptQueueLines::KeptText>(&line));
    EXPECT_EQ(std::get<KeptQueueLines::KeptText>(line).text, cut);

    // Nothing: what a damaged file holds.
    for (const std::string& damaged : {
             std::string(".\\FileCache\\R.VOX\tC:\\R.VOX\t3x\t0"),
             std::string(".\\FileCache\\R.VOX\tC:\\R.VOX\t3\t0\x01\xFF"),
             std::string(".\\FileCache\\R.VOX\tC:\\R"),
             std::string(".\\FileCache\\R.VOX\tC:\\R.VOX\t3"),
             std::string(".\\FileCache\\R.VOX\tC:\\R.VOX\topen\t0\t12\t-"),
             std::string(".\\FileCache\\R.VOX\tC:\\R.VOX\topen\t0\t-5\t7"),
             std::string(".\\FileCache\\R.VOX\tC:\\R.VOX\tOPEN\t0\t-\t-"),
             std::string(".\\FileCache\\R.VOX\tDONE"),
         }) {
        EXPECT_TRUE(std::holds_alternative<std::monostate>(KeptQueueLines::Parse(damaged, 0)))
            << damaged;
        EXPECT_EQ(KeptMoveQueueFile::FirstPathOf(damaged), ".\\FileCache\\R.VOX");
    }
}

// A node that knows no notes reads a note line as a line it does not understand, which it keeps:
// four fields, the third a number.
TEST(KeptMoveQueueFileLinesTest, ANoteLineIsNoMoveToANodeThatKnowsNoNotes) {
    const std::string line = KeptQueueLines::NoteLine(
        OpenRecordingNote{".\\FileCache\\A.VOX", "C:\\A.VOX", 0, OpenRecordingNote::Stamp{1, 2}});
    EXPECT_NE(std::count(line.begin(), line.end(), '\t'), 3);
    EXPECT_EQ(line.substr(line.find('\t', line.find('\t') + 1) + 1, 4), "open");
}

class KeptMoveQueueFileTest : public ::testing::Test {
protected:
    fs::path Queue() const { return work_.path() / "MoveFileQueue.txt"; }
    fs::path SetAside(int number) const {
        return work_.path() / ("MoveFileQueue.unread-" + std::to_string(number) + ".txt");
    }
    // Takes in what a read found.
    KeptMoveQueueFile::TakeInContents Collect() {
        return [this](KeptMoveQueueFile::Contents contents) {
            for (const CMoveFileToCentral& move : contents.moves) {
                sources_.push_back(move.source);
            }
            return contents.moves.size();
        };
    }

    // Writes the file anew with `text`, as the queue does.
    static bool Rewrite(KeptMoveQueueFile& file, const std::string& text, size_t moves) {
        file.BeginRewrite(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')));
        return file.FinishRewrite(text, moves, kStart);
    }

    ruzd::testing::TempWorkFolder work_;
    std::vector<std::string> sources_;
};

// The kept file cannot be read (a FIFO in its place) and the disk fails to flush the folder
// after the rename that sets it aside: the rename happened, so the file is known under its new
// name, read once it reads and never lost to the queue written in its place; the folder is
// flushed again at the next pass.
TEST_F(KeptMoveQueueFileTest, ASetAsideWhoseFolderFlushFailsKeepsItsNewName) {
    ASSERT_TRUE(ruzd::testing::RunningAsRoot()) << "strace attaches to the test's own process";
    ASSERT_TRUE(ruzd::testing::MakeFifo(Queue()));
    KeptMoveQueueFile file(".\\MoveFileQueue.txt");
    {
        ruzd::testing::InjectedFailure failing(static_cast<pid_t>(platform::CurrentProcessId()),
                                               work_.path(), "fsync", "EIO");
        ASSERT_TRUE(failing.active()) << failing.Output();
        file.Open(kStart, Collect());
        EXPECT_GE(failing.Injected(), 1u);
    }
    EXPECT_TRUE(fs::is_fifo(SetAside(1)));
    EXPECT_FALSE(fs::exists(Queue()));
    EXPECT_EQ(file.UnreadReason(),
              "the queue set aside as .\\MoveFileQueue.unread-1.txt could not be read yet");
    EXPECT_FALSE(file.KeptUnread()) << "a new queue may be kept in its place";
    EXPECT_TRUE(Rewrite(file, ".\\FileCache\\NEW.VOX\tC:\\NEW.VOX\t3\t0\r\n", 1));

    // It reads now: its moves are taken in, and once the kept file is written it goes.
    fs::remove(SetAside(1));
    std::ofstream(SetAside(1), std::ios::binary) << ".\\FileCache\\OLD.VOX\tC:\\OLD.VOX\t3\t7\r\n";
    EXPECT_TRUE(file.TakeIn(kStart + 5, Collect()));
    EXPECT_THAT(sources_, ::testing::ElementsAre(".\\FileCache\\OLD.VOX"));
    EXPECT_EQ(file.UnreadReason(), "");
    EXPECT_TRUE(Rewrite(file, "both\r\n", 2));
    EXPECT_FALSE(fs::exists(SetAside(1)));
}

// A node killed at any byte of an append: the last line, cut short there, is kept as it stands
// and never read as what it would say whole; what the lines before it say stands.
TEST_F(KeptMoveQueueFileTest, ALastLineCutAtAnyByteIsNeverReadAsALine) {
    const auto record = [](const std::string& line) { return KeptQueueLines::Record(line); };
    const std::string before =
        record(KeptQueueLines::MoveLine({12, ".\\FileCache\\A.VOX", "C:\\A.VOX", 3, 0})) +
        record(KeptQueueLines::NoteLine({".\\FileCache\\B.VOX", "C:\\B.VOX", 1, std::nullopt})) +
        record(KeptQueueLines::MoveLine({7, ".\\FileCache\\C.VOX", "C:\\C.VOX", 3, 0}));
    for (const std::string& last : {
             record(KeptQueueLines::MoveLine({123, ".\\FileCache\\A.VOX", "C:\\A.VOX", 2, 0})),
             record(KeptQueueLines::DoneLine(".\\FileCache\\C.VOX")),
             record(KeptQueueLines::ClosedLine(".\\FileCache\\B.VOX")),
             record(KeptQueueLines::NoteLine({".\\FileCache\\D.VOX", "C:\\D.VOX", 4,
                                              OpenRecordingNote::Stamp{40000, 1234567890}})),
         }) {
        for (size_t cut = 1; cut < last.size(); ++cut) {
            SCOPED_TRACE(last.substr(0, cut));
            std::ofstream(Queue(), std::ios::binary | std::ios::trunc)
                << before << last.substr(0, cut);
            KeptMoveQueueFile::Contents contents;
            ASSERT_EQ(KeptMoveQueueFile::Read(".\\MoveFileQueue.txt", kStart, contents), 0);
            ASSERT_EQ(contents.moves.size(), 2u);
            EXPECT_EQ(contents.moves[0].retriesLeft, 3);
            EXPECT_EQ(contents.moves[0].channelId, 12);
            EXPECT_EQ(contents.moves[1].source, ".\\FileCache\\C.VOX");
            ASSERT_EQ(contents.notes.size(), 1u);
            EXPECT_EQ(contents.notes[0].cachePath, ".\\FileCache\\B.VOX");
            EXPECT_TRUE(contents.cut);
            EXPECT_THAT(contents.kept, ::testing::ElementsAre(last.substr(0, cut)));
            EXPECT_TRUE(contents.unparsed.empty());
        }
    }
}

// The folder cannot be listed for the queues set aside by an earlier run: the file counts as not
// wholly read (the clean-up removes nothing) until a later pass lists it and reads them.
TEST_F(KeptMoveQueueFileTest, AFolderThatCannotBeListedIsListedAgainAtEveryPass) {
    ASSERT_TRUE(ruzd::testing::RunningAsRoot()) << "strace attaches to the test's own process";
    std::ofstream(SetAside(3), std::ios::binary)
        << ".\\FileCache\\EARLIER.VOX\tC:\\EARLIER.VOX\t3\t1\r\n";
    KeptMoveQueueFile file(".\\MoveFileQueue.txt");
    {
        ruzd::testing::InjectedFailure failing(static_cast<pid_t>(platform::CurrentProcessId()),
                                               work_.path(), "getdents64", "EIO");
        ASSERT_TRUE(failing.active()) << failing.Output();
        file.Open(kStart, Collect());
        EXPECT_EQ(file.UnreadReason(),
                  "the folder of the queue in .\\MoveFileQueue.txt could not be listed "
                  "(Input/output error)");
        EXPECT_FALSE(file.TakeIn(kStart + 5, Collect()));
        EXPECT_FALSE(file.UnreadReason().empty());
        EXPECT_GE(failing.Injected(), 2u) << "listed again at the pass";
    }
    EXPECT_TRUE(sources_.empty());
    EXPECT_TRUE(file.TakeIn(kStart + 10, Collect()));
    EXPECT_THAT(sources_, ::testing::ElementsAre(".\\FileCache\\EARLIER.VOX"));
    EXPECT_EQ(file.UnreadReason(), "");
    EXPECT_TRUE(Rewrite(file, "", 0));
    EXPECT_FALSE(fs::exists(SetAside(3)));
}

}  // namespace
}  // namespace ruzd::node
