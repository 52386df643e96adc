// The central server is held to bounds of its own, as the real node program shows: one that
// sends keep-alives and never reads their answers has its connection ended, and said with the
// figure, once what waits for it holds "Active Connection Buffer MB" of the node's memory, while
// the node's memory stays near that bound, and the next session runs, whose file connection is
// held to the same bound; a flood of unknown lines on
// its bound file connection and of unknown commands on its command connection writes its first
// lines and then a count, never a line for each, and so does a loop of opens refused on the
// file worker. A central server that leaves while the node still reads what it sent is heard on
// the connection it makes next.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/registry.h"
#include "node/manager_settings.h"
#include "testing/command_peer.h"
#include "testing/file_contents.h"
#include "testing/file_peer.h"
#include "testing/initialised_node.h"
#include "testing/loopback_socket.h"
#include "testing/preloaded_shim.h"
#include "testing/process_counters.h"
#include "testing/sanitized_build.h"

namespace ruzd::app {
namespace {

using testing::RawConnection;
using Clock = std::chrono::steady_clock;

constexpr int32_t kCNPING = 12;
constexpr int32_t kRECFOPE = 167;
constexpr int32_t kOpenResult = 9;
constexpr int32_t kCreateReadWriteBinary = 0x8102;
constexpr int32_t kNoSuchCommand = 30000;
constexpr int kStopSignal = 15;  // SIGTERM
// A smaller bound than the default, which a sanitized node would take long to fill; smaller
// still under ThreadSanitizer, which slows the node many times over and whose shadow of every
// byte makes the node's memory no measure of what the node holds.
constexpr uint32_t kBufferMB = testing::kThreadSanitized ? 4 : 16;
constexpr bool kMemoryTells = !testing::kThreadSanitized;

class CentralBoundsTest : public testing::InitialisedNodeTest {
protected:
    CentralBoundsTest() {
        UseBoards("voice 1 4\nip 0 0\n");
        // A sanitized node keeps what it frees for a while before reusing it: that quarantine
        // would count as the node's memory here.
        testing::SmallSanitizerQuarantine(environment_);
    }

    uint64_t DebugFolderBytes() { return testing::FolderBytes(work_.path() / "node" / "debug"); }

    // 64 KB of `frame` over and over.
    static std::vector<uint8_t> Piece(const std::vector<uint8_t>& frame) {
        std::vector<uint8_t> piece;
        while (piece.size() < (64u << 10)) {
            piece.insert(piece.end(), frame.begin(), frame.end());
        }
        return piece;
    }

    // Keep-alives whose answers the test never reads.
    static std::vector<uint8_t> Pings() {
        return Piece(testing::MessageFrame(
            kCNPING, [](net::COutputStreamSocket& writer) { writer.WriteInt(1).WriteInt(1); }));
    }

    // A RECFOPE of `name` for a recording.
    static std::vector<uint8_t> OpenFrame(const std::string& name) {
        return testing::MessageFrame(kRECFOPE, [&name](net::COutputStreamSocket& writer) {
            writer.WriteInt(70).WriteUInt(7).WriteString(name).WriteInt(kCreateReadWriteBinary);
            writer.WriteInt(0x180).WriteUInt(0).WriteUInt(0);
        });
    }

    // Every line of the debug files, without its line end.
    std::vector<std::string> DebugLines() {
        std::vector<std::string> lines;
        for (const auto& entry :
             std::filesystem::directory_iterator(work_.path() / "node" / "debug")) {
            std::ifstream in(entry.path(), std::ios::binary);
            for (std::string line; std::getline(in, line);) {
                if (!line.empty() && line.back() == '\r') {
                    line.pop_back();
                }
                lines.push_back(std::move(line));
            }
        }
        return lines;
    }

    // Sends `piece` on `connection` again and again until `bytes` have gone.
    static void SendRepeatedly(RawConnection& connection, const std::vector<uint8_t>& piece,
                               uint64_t bytes) {
        for (uint64_t sent = 0; sent < bytes; sent += piece.size()) {
            ASSERT_TRUE(connection.SendAll(piece)) << sent << " bytes sent";
        }
    }
};

TEST_F(CentralBoundsTest, ACentralThatNeverReadsIsEndedAtItsBufferBoundAndTheNextSessionRuns) {
    foundation::CRegistry("Pelwix").WriteDword("Active Connection Buffer MB", kBufferMB);
    StartAndInitialise({"-debug", "-d", "-w1"});
    const std::string pid = std::to_string(node_->pid());
    const size_t before = testing::MemoryBytes("VmRSS:", pid);

    // Keep-alives as fast as the node takes them, their answers never read.
    const std::vector<uint8_t> pings = Pings();
    RawConnection central = peer_->TakeConnection();
    central.SetSendPatience(std::chrono::seconds(1));
    const Clock::time_point end = Clock::now() + std::chrono::seconds(120);
    bool ended = false;
    while (!ended && Clock::now() < end) {
        ended = !central.SendAll(pings) && !node_->HasEnded() &&
                node_->DebugLog().find("closed: what waits to be sent to the active connection") !=
                    std::string::npos;
    }
    EXPECT_TRUE(ended) << "the connection was not ended";
    EXPECT_TRUE(
        node_->WaitForLog("closed: what waits to be sent to the active connection holds "
                          "more than " +
                          std::to_string(kBufferMB << 20) + " bytes of memory"));
    const size_t peak = node_->PeakResidentBytes();
    RecordProperty("rss_before", std::to_string(before));
    RecordProperty("rss_peak", std::to_string(peak));
    // The bound, and as much again twice over for what the node reads and does meanwhile.
    if (kMemoryTells) {
        EXPECT_LT(peak, before + 4 * (size_t{kBufferMB} << 20)) << "from " << before;
    }

    // The central server starts its session again.
    central.Close();
    files_.reset();
    Initialise(20);

    // Its bound file connection is held to the same bound: heartbeats whose answers it never
    // reads.
    std::ofstream("/proc/" + pid + "/clear_refs") << "5";
    const size_t again = testing::MemoryBytes("VmRSS:", pid);
    std::string heartbeats;
    while (heartbeats.size() < (64u << 10)) {
        heartbeats += "HEARTB 1 1\r";
    }
    const Clock::time_point file_end = Clock::now() + std::chrono::seconds(120);
    try {
        while (Clock::now() < file_end) {
            files_->SendText(heartbeats);
        }
    } catch (const std::runtime_error&) {
        // The node ended the connection.
    }
    EXPECT_TRUE(
        node_->WaitForLog("ended: what waits to be sent to the active connection holds "
                          "more than " +
                          std::to_string(kBufferMB << 20) + " bytes of memory"));
    if (kMemoryTells) {
        EXPECT_LT(node_->PeakResidentBytes(), again + 4 * (size_t{kBufferMB} << 20))
            << "from " << again;
    }
}

TEST_F(CentralBoundsTest, ACentralThatLeftWithItsCommandsUnreadIsHeardOnItsNextConnection) {
    // A session that ends within the node's first seconds gives the next one a start-up delay
    // from the node's start (commands dropped without a word), which this scenario waits out.
    const Clock::time_point delay_over =
        Clock::now() + std::chrono::seconds(node::kDefaultStartupDelaySeconds + 1);
    StartAndInitialise({"-debug", "-d", "-w1"});

    // Keep-alives faster than the node takes them, until what it has not read yet fills its
    // side of the connection; then the central server leaves (its unread answers make its close
    // a reset) and connects again at once.
    const std::vector<uint8_t> pings = Pings();
    RawConnection central = peer_->TakeConnection();
    central.SetSendPatience(std::chrono::milliseconds(200));
    const Clock::time_point end = Clock::now() + std::chrono::seconds(60);
    bool unread = false;
    while (Clock::now() < end && (!unread || Clock::now() < delay_over)) {
        unread = !central.SendAll(pings) || unread;
    }
    central.Close();

    // Its one CNINIT on the new connection is answered once the old connection's end is
    // handled, not ignored as a second central server's.
    testing::CommandPeer again(command_port_);
    ASSERT_TRUE(again.IsConnected());
    again.SendInit(40);
    EXPECT_TRUE(again.ReceiveCode(31).has_value()) << NodeErrors();
    EXPECT_EQ(node_->DebugLog().find("previous connection is still active"), std::string::npos);
}

TEST_F(CentralBoundsTest, TheCentralsFloodOfUnknownInputWritesItsFirstLinesAndACount) {
    StartAndInitialise({"-debug", "-d", "-w1"});
    Settle();
    const uint64_t before = DebugFolderBytes();
    constexpr uint64_t kFloodBytes = uint64_t{10} << 20;

    // Lines that name no command on the bound file connection...
    std::string lines;
    while (lines.size() < (64u << 10)) {
        lines += "NOSUCH 1 2 3\r";
    }
    for (uint64_t sent = 0; sent < kFloodBytes; sent += lines.size()) {
        files_->SendText(lines);
    }
    // ... and commands the node does not know on the command connection.
    const std::vector<uint8_t> frames = Piece(testing::MessageFrame(
        kNoSuchCommand, [](net::COutputStreamSocket& writer) { writer.WriteInt(1); }));
    RawConnection central = peer_->TakeConnection();
    SendRepeatedly(central, frames, kFloodBytes);
    peer_ = std::make_unique<testing::CommandPeer>(std::move(central));

    // Every line of theirs is in the files once the keep-alive after them is answered.
    Settle(7);
    const uint64_t written = DebugFolderBytes() - before;
    RecordProperty("debug_bytes", std::to_string(written));
    EXPECT_LT(written, uint64_t{10} << 20) << written << " bytes of log";
    EXPECT_TRUE(node_->WaitForLog("Unknown command: 30000"));
    EXPECT_TRUE(node_->WaitForLog("OnCommandNotFound NOSUCH"));
    EXPECT_TRUE(node_->WaitForLog(" more lines from the central server suppressed"));
}

// A central server stuck in a loop of opens that the node refuses, names that hold control bytes:
// names of 60,000 bytes 100 times a second and short ones 2,000 times a second. Each open is
// refused on the file worker, whose lines are paid for by the central server as the lines of its
// commands are: past its budget they are counted rather than written, none is longer than its
// bound, and a long name is shown by its start and its length, on the worker's lines and on the
// command's own. The loop lasts 20 s rather than a minute, at the same rates: the budget's burst
// is spent within the first second, after which the log grows at the budget's steady rate, so a
// third of the minute's bound of 25 MB is the same bound on that rate (and counts the burst in
// full against the shorter loop). A node without it wrote whole lines of 240,115 bytes and its
// debug folder's 1 GiB within 45 s.
TEST_F(CentralBoundsTest, ACentralLoopingOnRefusedOpensPaysForTheWorkersLinesToo) {
    constexpr auto kLoop = std::chrono::seconds(20);
    constexpr uint64_t kBoundBytes = (uint64_t{25} << 20) * 20 / 60;
    constexpr int kLongEveryMs = 10;
    constexpr int kShortPerMs = 2;
    StartAndInitialise({"-debug", "-d", "-w1"});
    Settle();
    const uint64_t before = DebugFolderBytes();

    const std::string long_name = "C:\\REC\\" + std::string(60000 - 7, '\x01');
    const std::vector<uint8_t> long_open = OpenFrame(long_name);
    const std::vector<uint8_t> short_open = OpenFrame("C:\\REC\\A\x02.VOX");
    uint64_t sent = 0;
    uint64_t refused = 0;
    const auto take_answers = [&](std::chrono::milliseconds patience) {
        while (const std::optional<testing::Payload> answer = peer_->Receive(patience)) {
            const std::vector<int32_t> values = testing::LeadingInts(*answer, 3);
            if (values.size() == 3 && values[0] == kOpenResult) {
                EXPECT_EQ(values[2], -1);
                ++refused;
            }
        }
    };
    const Clock::time_point start = Clock::now();
    uint64_t long_sent = 0;
    uint64_t short_sent = 0;
    for (Clock::time_point now = start; now - start < kLoop; now = Clock::now()) {
        // What is due by now, sent in one go.
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count();
        std::vector<uint8_t> due;
        for (; long_sent <= static_cast<uint64_t>(ms / kLongEveryMs); ++long_sent) {
            due.insert(due.end(), long_open.begin(), long_open.end());
        }
        for (; short_sent < static_cast<uint64_t>(ms * kShortPerMs); ++short_sent) {
            due.insert(due.end(), short_open.begin(), short_open.end());
        }
        peer_->SendFrame(due);
        take_answers(std::chrono::milliseconds(1));
    }
    sent = long_sent + short_sent;
    const Clock::time_point answered_by = Clock::now() + std::chrono::minutes(3);
    while (refused < sent && Clock::now() < answered_by) {
        take_answers(std::chrono::milliseconds(100));
    }
    ASSERT_EQ(refused, sent) << "opens answered";
    RecordProperty("opens_refused", std::to_string(refused));
    // The node's stop writes the counts not due yet.
    node_->Signal(kStopSignal);
    ASSERT_TRUE(node_->WaitForExit().has_value());

    const uint64_t written = DebugFolderBytes() - before;
    RecordProperty("debug_bytes", std::to_string(written));
    EXPECT_LT(written, kBoundBytes);
    uint64_t refusal_lines = 0;
    uint64_t counted = 0;
    bool long_refusal_shown = false;
    bool long_command_shown = false;
    const std::string long_shown = "... (60000 bytes)";
    for (const std::string& line : DebugLines()) {
        EXPECT_LE(line.size(), 4096u) << line.substr(0, 200);
        if (line.find("rec_fileopen vhandle=7 refused: ") != std::string::npos) {
            ++refusal_lines;
            long_refusal_shown =
                long_refusal_shown ||
                line.find(long_shown + " holds a control character") != std::string::npos;
        }
        long_command_shown =
            long_command_shown || (line.find("SocketCmdRECFOPE") != std::string::npos &&
                                   line.find(long_shown) != std::string::npos);
        unsigned long long count = 0;
        const size_t summary = line.find(" more lines from the central server suppressed");
        if (summary != std::string::npos &&
            std::sscanf(line.c_str() + line.rfind(' ', summary - 1), " %llu", &count) == 1) {
            counted += count;
        }
    }
    EXPECT_LT(refusal_lines, refused / 2);
    EXPECT_GE(refusal_lines + counted, refused) << refusal_lines << " refusal lines";
    EXPECT_TRUE(long_refusal_shown);
    EXPECT_TRUE(long_command_shown);
}

}  // namespace
}  // namespace ruzd::app
