// The central server is held to bounds of its own, as the real node program shows: one that
// sends keep-alives and never reads their answers has its connection ended, and said with the
// figure, once what waits for it holds "Active Connection Buffer MB" of the node's memory, while
// the node's memory stays near that bound, and the next session runs, whose file connection is
// held to the same bound; a flood of unknown lines on
// its bound file connection and of unknown commands on its command connection writes its first
// lines and then a count, never a line for each. A central server that leaves while the node
// still reads what it sent is heard on the connection it makes next.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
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

namespace ruzd::app {
namespace {

using testing::RawConnection;
using Clock = std::chrono::steady_clock;

constexpr int32_t kCNPING = 12;
constexpr int32_t kNoSuchCommand = 30000;
// A smaller bound than the default, which a sanitized node would take long to fill; smaller
// still under ThreadSanitizer, which slows the node many times over and whose shadow of every
// byte makes the node's memory no measure of what the node holds.
#if defined(__SANITIZE_THREAD__)
constexpr uint32_t kBufferMB = 4;
constexpr bool kMemoryTells = false;
#else
constexpr uint32_t kBufferMB = 16;
constexpr bool kMemoryTells = true;
#endif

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

}  // namespace
}  // namespace ruzd::app
