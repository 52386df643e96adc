// Strangers on the node's two ports, with connections of the test's own against the real node
// program: they cannot keep the central server out, a connection that says nothing valid does
// not stay, what they send costs the debug log less than four bytes for each byte, the short
// connections of one address, or of thousands of loopback addresses, pay from one log budget,
// whose counts come out when due with no other line to bring them, valid commands sent as fast
// as the node takes them keep the central server's waiting little, a refused CNINIT gives its
// sender none of the central server's rights, a close is said once the lines of its network are
// spent, a group that sends more than its rate (unknown lines or valid ones, plain or deflated, on
// connections authorised or not, however many) gets its rate and no more, at no cost to the node
// or to the central server of another group, its connections heard in turn and none of them
// ended for the wait (a central server that left junk behind is heard again within a second or
// two, a file connection's handshake is finished whatever its group sent before), strangers of
// many accounts that crowd both ports before CNINIT make room of their own and never of the
// central server's, and peers outside the registry's "Central Server Addresses" are closed at
// accept; without that list the node says at start that anyone may act as the central server.
//
// Every connection of the test is root's, as the central server's, and so of the central
// server's group, but for those the test makes as strangers of other accounts (SocketsOfAccount,
// PortStranger): a flood meant to cost the node is spread over accounts, or it would be read at
// the rate of one group alone.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "foundation/registry.h"
#include "net/admission_policy.h"
#include "platform/stop_signals.h"
#include "testing/busy_strangers.h"
#include "testing/command_peer.h"
#include "testing/eventually.h"
#include "testing/file_contents.h"
#include "testing/file_peer.h"
#include "testing/initialised_node.h"
#include "testing/loopback_socket.h"
#include "testing/os_for_tests.h"
#include "testing/port_stranger.h"
#include "testing/process_counters.h"
#include "testing/random_bytes.h"
#include "testing/stranger_flood.h"

namespace ruzd::app {
namespace {

using testing::CommandPeer;
using testing::RawConnection;

constexpr int32_t kCNPING = 12;
constexpr int32_t kCNSTGR = 13;
constexpr int32_t kCNSTRT = 15;
constexpr int32_t kNoSuchCommand = 30000;
constexpr int32_t kKeepAliveEcho = 1;

// Strangers that take most of the listener's "Max Connections" (32), as in the field.
constexpr size_t kBusyStrangers = 28;

using Clock = std::chrono::steady_clock;

class PortStrangersTest : public testing::InitialisedNodeTest {
protected:
    PortStrangersTest() { UseBoards("voice 1 4\nip 0 0\n"); }

    static std::vector<std::string> Arguments() { return {"-debug", "-d", "-w1"}; }

    // What the node's debug files hold now, once a keep-alive of the central server has been
    // answered (every line caused before it has been handed to the log's writer by then).
    uint64_t DebugBytes() {
        Settle();
        return DebugFolderBytes();
    }

    uint64_t DebugFolderBytes() { return testing::FolderBytes(work_.path() / "node" / "debug"); }

    // Runs `churn` (one short connection of a stranger; true when the node answered it) as
    // often as `each` on `threads` threads at once, each connection of one of `accounts` other
    // accounts in turn, so that no account sends past its rate; how many the node answered.
    static int ChurnAtOnce(int threads, int each, const std::function<bool(int)>& churn,
                           uint32_t accounts = 256) {
        std::atomic<int> answered{0};
        std::vector<std::thread> churners;
        for (int thread = 0; thread < threads; ++thread) {
            churners.emplace_back([&, thread] {
                for (int i = 0; i < each; ++i) {
                    const testing::SocketsOfAccount account(
                        testing::kFirstStrangerAccount +
                        static_cast<uint32_t>(thread * each + i) % accounts);
                    answered.fetch_add(churn(i) ? 1 : 0);
                }
            });
        }
        for (std::thread& churner : churners) {
            churner.join();
        }
        return answered.load();
    }

    // Who floods the file port, and how: unknown lines, or valid ones that the node answers
    // (heartbeat requests), from connections of one other account.
    struct Flood {
        bool compress = false;
        size_t strangers = 1;
        bool authorised = false;
        bool valid = false;
    };
    void FloodOfUnknownLinesBesideTheCentralHandshakes(const Flood& flood);

    // The lines of `log` that hold `part`, and the lines of strangers the log's summaries say
    // were suppressed: every line a flood of strangers caused, written or not.
    static uint64_t WrittenOrSuppressed(const std::string& log, const std::string& part) {
        uint64_t lines = CountOf(log, part);
        const std::string counted = " more lines from ";
        for (size_t at = log.find(counted); at != std::string::npos;
             at = log.find(counted, at + 1)) {
            size_t digits = at;
            while (digits > 0 && log[digits - 1] >= '0' && log[digits - 1] <= '9') {
                --digits;
            }
            if (digits < at && log.compare(at + counted.size(), 18, "the central server") != 0) {
                lines += std::stoull(log.substr(digits, at - digits));
            }
        }
        return lines;
    }

    // The 99th percentile of the round trips of `count` keep-alives of `peer`, one after the
    // other, or of those that `within` leaves time for.
    static std::chrono::microseconds KeepAliveP99(CommandPeer& peer, size_t count,
                                                  Clock::duration within) {
        std::vector<Clock::duration> round_trips;
        for (const Clock::time_point end = Clock::now() + within;
             round_trips.size() < count && Clock::now() < end;) {
            const Clock::time_point begin = Clock::now();
            peer.SendInts(kCNPING, 100, {100});
            EXPECT_TRUE(peer.ReceiveCode(kKeepAliveEcho).has_value());
            round_trips.push_back(Clock::now() - begin);
        }
        std::sort(round_trips.begin(), round_trips.end());
        return std::chrono::duration_cast<std::chrono::microseconds>(
            round_trips[std::min(round_trips.size() * 99 / 100, round_trips.size() - 1)]);
    }

    static size_t CountOf(const std::string& text, const std::string& part) {
        size_t count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
            ++count;
        }
        return count;
    }
};

// ---- The command port ----

TEST_F(PortStrangersTest, CommandPortSilentConnectionsNeverKeepTheCentralOutNorPushItOut) {
    node_ = StartNode(Arguments());
    // As many as the listener holds ("Max Connections"), before the central server comes.
    std::vector<RawConnection> silent;
    silent.push_back(RawConnection::ConnectWhenListening(command_port_));
    for (int i = 1; i < 32; ++i) {
        silent.push_back(RawConnection::Connect(command_port_));
    }
    // The central server's connection makes room by closing the youngest (every one of them,
    // root's, may act for the central server as it may), and becomes the active one.
    Initialise();
    EXPECT_TRUE(silent.back().ClosedWithin(testing::kPatience));

    // A second wave finds the active connection untouchable.
    std::vector<RawConnection> more;
    for (int i = 0; i < 8; ++i) {
        more.push_back(RawConnection::Connect(command_port_));
    }
    Settle(100);
    EXPECT_THAT(node_->DebugLog(),
                ::testing::HasSubstr("(of 32 held), one that may act for the central server, to "
                                     "make room for a new one"));
}

TEST_F(PortStrangersTest, CommandPortClosesAConnectionWithoutAValidCommandAfterTenSeconds) {
    // Ten seconds of the node's are five of the test's: room enough for a loaded machine to
    // answer the valid connection's first keep-alive in time.
    environment_.Set("RUZD_TIME_SCALE", "2");
    node_ = StartNode(Arguments());
    CommandPeer valid(command_port_, [this] { return node_->HasEnded(); });
    ASSERT_TRUE(valid.AwaitCommandsAccepted([this] { return node_->HasEnded(); }));
    // Each from an address of its own, whose lines are not paid for by the others'.
    RawConnection silent = RawConnection::ConnectFromAddress("127.0.0.3", command_port_);
    CommandPeer garbage(RawConnection::ConnectFromAddress("127.0.0.4", command_port_));
    garbage.SendInts(kNoSuchCommand, 1, {});

    EXPECT_TRUE(silent.ClosedWithin(testing::kPatience));
    EXPECT_TRUE(garbage.ClosedByNode(testing::kPatience));
    // The connection whose keep-alive was answered stays.
    valid.SendInts(kCNPING, 7, {7});
    EXPECT_EQ(valid.ReceiveCode(kKeepAliveEcho).has_value(), true);
    EXPECT_TRUE(node_->WaitForLog("closed: no valid command within 10 s"));
}

// A connection the node closes once its network's lines are spent is said all the same: the close
// is counted, with its reason, in the network's summary, which comes out at the latest at the
// stop. A stranger floods unknown commands and goes on sending them, so that loopback's lines
// stay spent, while a silent connection of loopback waits out its ten seconds (of the node's
// clock, ten times as fast here).
TEST_F(PortStrangersTest, CommandPortACloseOnceItsNetworksLinesAreSpentIsSaidInItsSummary) {
    environment_.Set("RUZD_TIME_SCALE", "10");
    node_ = StartNode(Arguments());
    CommandPeer stranger(RawConnection::ConnectWhenListening(command_port_));
    ASSERT_TRUE(stranger.AwaitCommandsAccepted([this] { return node_->HasEnded(); }));
    for (int32_t i = 0; i < 100; ++i) {
        stranger.SendInts(kNoSuchCommand, i, {});
    }
    stranger.SendInts(kCNPING, 7, {7});
    ASSERT_TRUE(stranger.ReceiveCode(kKeepAliveEcho).has_value());
    RawConnection silent = RawConnection::ConnectFromAddress("127.0.0.3", command_port_);
    const auto begin = Clock::now();
    for (int32_t id = 100; !silent.ClosedWithin(std::chrono::milliseconds(20)); ++id) {
        stranger.SendInts(kNoSuchCommand, id, {});
        ASSERT_LT(Clock::now() - begin, testing::kPatience);
    }
    node_->Signal(platform::SignalNumber(platform::StopSignal::kTerminate));
    ASSERT_TRUE(node_->WaitForExit().has_value());
    const std::string log = node_->DebugLog();
    EXPECT_TRUE(log.find("closed: no valid command within 10 s") != std::string::npos ||
                log.find(" of them closes of its connections, the last for no valid command "
                         "within 10 s") != std::string::npos)
        << log.substr(log.size() - std::min<size_t>(log.size(), 4000));
}

TEST_F(PortStrangersTest, CommandPortAStrangersFloodWritesLessLogThanFourTimesItsBytes) {
    StartAndInitialise(Arguments());
    const uint64_t before = DebugBytes();
    uint64_t sent = 0;
    {
        CommandPeer stranger(command_port_);
        // Unknown commands, and known ones that only the active connection may send: as many as
        // its group's rate lets the node read at once.
        for (int32_t i = 0; i < 1000; ++i) {
            stranger.SendInts(i % 2 == 0 ? kNoSuchCommand : kCNSTRT, i, {});
        }
        sent = stranger.SentBytes();
    }
    ASSERT_TRUE(node_->WaitForLog(" more lines from loopback suppressed"));
    const uint64_t written = DebugBytes() - before;
    EXPECT_LT(written, 4 * sent) << written << " bytes of log for " << sent << " bytes";
}

TEST_F(PortStrangersTest, CommandPortShortConnectionsOfOneAddressShareOneLogBudget) {
    // No central server yet, so that the node answers anyone's keep-alive: each connection's
    // command is known to have been handled.
    node_ = StartNode(Arguments());
    {
        CommandPeer first(RawConnection::ConnectWhenListening(command_port_));
        ASSERT_TRUE(first.AwaitCommandsAccepted([this] { return node_->HasEnded(); }));
    }
    const uint64_t before = DebugFolderBytes();
    // Connect, a keep-alive, close: a new connection for every command, several at once, of
    // many accounts.
    const int answered = ChurnAtOnce(8, 2500, [this](int32_t i) {
        CommandPeer stranger(RawConnection::ConnectFromAddress("127.0.0.2", command_port_));
        stranger.SendInts(kCNPING, i, {i});
        return stranger.ReceiveCode(kKeepAliveEcho).has_value();
    });
    EXPECT_EQ(answered, 20000);
    // Their summary line, which also means that every line before it is in the files.
    EXPECT_TRUE(node_->WaitForLog(" more lines from loopback suppressed"));
    const uint64_t written = DebugFolderBytes() - before;
    EXPECT_LT(written, uint64_t{1} << 20) << written << " bytes of log";
}

TEST_F(PortStrangersTest, CommandPortStrangersOfTenThousandAddressesWriteLessThanAMegabyte) {
    // No central server yet, so that the node answers anyone's keep-alive: each stranger's
    // commands are known to have been handled before it closes.
    node_ = StartNode(Arguments());
    {
        CommandPeer first(RawConnection::ConnectWhenListening(command_port_));
        ASSERT_TRUE(first.AwaitCommandsAccepted([this] { return node_->HasEnded(); }));
    }
    const uint64_t before = DebugFolderBytes();
    // Each from a loopback address of its own, of one of 400 accounts: 30 unknown commands, a
    // keep-alive, close.
    constexpr size_t kStrangers = 10000;
    std::atomic<size_t> answered{0};
    const size_t connected = testing::StrangerFlood::FromManyAddresses(
        command_port_, kStrangers, 4,
        [&answered](RawConnection connection, size_t index) {
            CommandPeer stranger(std::move(connection));
            for (int32_t i = 0; i < 30; ++i) {
                stranger.SendInts(kNoSuchCommand, i, {});
            }
            const auto id = static_cast<int32_t>(index);
            stranger.SendInts(kCNPING, id, {id});
            answered += stranger.ReceiveCode(kKeepAliveEcho).has_value() ? 1 : 0;
        },
        400);
    EXPECT_EQ(connected, kStrangers);
    EXPECT_EQ(answered.load(), kStrangers);
    // The node still answers.
    CommandPeer after(command_port_);
    after.SendInts(kCNPING, 7, {7});
    EXPECT_TRUE(after.ReceiveCode(kKeepAliveEcho).has_value());

    EXPECT_TRUE(node_->WaitForLog(" more lines from loopback suppressed"));
    // The first lines of the first strangers are written.
    EXPECT_TRUE(node_->WaitForLog("Unknown command: 30000"));
    const uint64_t written = DebugFolderBytes() - before;
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, uint64_t{1} << 20) << written << " bytes of log";
}

// A stranger floods, a peer outside "Central Server Addresses" is refused just after, and then
// nobody sends anything: the refusal is written, or counted in a summary that comes without
// another line to bring it, within a minute (of the node's clock, ten times as fast here). After
// a second flood, a refusal just before the stop comes out at the stop. No summary names an
// empty source.
TEST_F(PortStrangersTest, CommandPortCountsOfAFloodAndOfRefusalsAfterItComeOutWithNoOtherLine) {
    environment_.Set("RUZD_TIME_SCALE", "10");
    foundation::CRegistry("Pelwix").WriteString("Central Server Addresses", "127.0.0.1");
    node_ = StartNode(Arguments());
    // No central server yet, so that the node answers the stranger's keep-alive: every line of
    // its flood has been handed to the log by then.
    const auto flood = [this] {
        CommandPeer stranger(RawConnection::ConnectWhenListening(command_port_));
        ASSERT_TRUE(stranger.AwaitCommandsAccepted([this] { return node_->HasEnded(); }));
        for (int32_t i = 0; i < 400; ++i) {
            stranger.SendInts(kNoSuchCommand, i, {});
        }
        stranger.SendInts(kCNPING, 7, {7});
        ASSERT_TRUE(stranger.ReceiveCode(kKeepAliveEcho).has_value());
    };
    flood();
    const std::string summary = " more lines from loopback suppressed";
    ASSERT_TRUE(node_->WaitForLog(summary));
    const auto written_or_counted = [this, &summary](const std::string& refusal,
                                                     size_t summaries_before) {
        const std::string log = node_->DebugLog();
        return log.find(refusal) != std::string::npos || CountOf(log, summary) > summaries_before;
    };

    const size_t after_flood = CountOf(node_->DebugLog(), summary);
    EXPECT_TRUE(RawConnection::ConnectFromAddress("127.0.0.2", command_port_)
                    .ClosedWithin(testing::kPatience));
    EXPECT_TRUE(testing::Eventually([&] {
        return written_or_counted("Command port: connection from 127.0.0.2 refused", after_flood);
    }));

    flood();
    const size_t before_stop = CountOf(node_->DebugLog(), summary);
    EXPECT_TRUE(RawConnection::ConnectFromAddress("127.0.0.3", command_port_)
                    .ClosedWithin(testing::kPatience));
    node_->Signal(platform::SignalNumber(platform::StopSignal::kTerminate));
    ASSERT_TRUE(node_->WaitForExit().has_value());
    EXPECT_TRUE(written_or_counted("Command port: connection from 127.0.0.3 refused", before_stop));
    EXPECT_EQ(CountOf(node_->DebugLog(), "from  suppressed"), 0u);
    // The list is set: nothing is said of anyone acting as the central server.
    EXPECT_THAT(node_->Stderr(), ::testing::Not(::testing::HasSubstr("Central Server Addresses")));
}

TEST_F(PortStrangersTest, WithoutCentralServerAddressesTheNodeSaysAtStartThatAnyoneMayActAsIt) {
    node_ = StartNode(Arguments());
    const std::string line = "\"Central Server Addresses\" is empty: any peer that reaches ports " +
                             std::to_string(command_port_) + " and " + std::to_string(file_port_) +
                             " may act as the central server (";
    ASSERT_TRUE(node_->WaitForLog(line));
    EXPECT_THAT(node_->DebugLog(), ::testing::HasSubstr("CNINIT"));
    EXPECT_THAT(node_->DebugLog(), ::testing::HasSubstr("update service"));
    node_->Signal(platform::SignalNumber(platform::StopSignal::kTerminate));
    ASSERT_TRUE(node_->WaitForExit().has_value());
    EXPECT_EQ(CountOf(node_->Stderr(), "Pelwix: " + line), 1u) << node_->Stderr();
    EXPECT_EQ(CountOf(node_->DebugLog(), line), 1u);
}

// Strangers that send valid commands as fast as the node takes them, each from an address of its
// own: the central server's keep-alives wait for a few of each stranger's commands at most,
// before its CNINIT as after it, and its session goes on beside them; the strangers, of another
// account, are read at their group's rate, without being ended. The node is measured against
// itself without them: a generous bound that a node which reads each stranger in long turns (some
// 300 ms a keep-alive) misses by far.
TEST_F(PortStrangersTest, CommandPortStrangersValidFramesKeepTheActiveCentralWaitingLittle) {
    StartAndInitialise(Arguments());
    const std::chrono::microseconds quiet = KeepAliveP99(*peer_, 200, std::chrono::seconds(3));
    testing::BusyStrangers strangers(command_port_, kBusyStrangers, testing::ValidCommandFrames(),
                                     1000, testing::kFirstStrangerAccount);
    ASSERT_TRUE(testing::Eventually([&] { return strangers.Sending() == kBusyStrangers; }));
    const std::chrono::microseconds flooded = KeepAliveP99(*peer_, 200, std::chrono::seconds(3));
    EXPECT_LT(flooded, 4 * quiet + std::chrono::milliseconds(150))
        << flooded.count() << " us beside the strangers, " << quiet.count() << " us without";
    EXPECT_EQ(strangers.Ended(), 0u);
}

TEST_F(PortStrangersTest, CommandPortBeforeAnyCentralEveryConnectionIsServedInTurn) {
    node_ = StartNode(Arguments());
    CommandPeer central(RawConnection::ConnectWhenListening(command_port_));
    ASSERT_TRUE(central.AwaitCommandsAccepted([this] { return node_->HasEnded(); }));
    const std::chrono::microseconds quiet = KeepAliveP99(central, 100, std::chrono::seconds(3));
    testing::BusyStrangers strangers(command_port_, kBusyStrangers, testing::ValidCommandFrames(),
                                     1000, testing::kFirstStrangerAccount);
    ASSERT_TRUE(testing::Eventually([&] { return strangers.Sending() == kBusyStrangers; }));
    const std::chrono::microseconds flooded = KeepAliveP99(central, 100, std::chrono::seconds(3));
    EXPECT_LT(flooded, 4 * quiet + std::chrono::milliseconds(150))
        << flooded.count() << " us beside the strangers, " << quiet.count() << " us without";
    EXPECT_FALSE(central.ClosedByNode(std::chrono::milliseconds(0)));
    // The whole session, which makes the central server's connection the active one.
    Initialise();
}

TEST_F(PortStrangersTest, CommandPortAStrangersRefusedInitGivesItNoRightsOfTheCentral) {
    node_ = StartNode(Arguments());
    // From the central server's own machine, before the central server: no file connection is
    // authorised, so its CNINIT is refused.
    CommandPeer stranger(RawConnection::ConnectWhenListening(command_port_));
    ASSERT_TRUE(stranger.AwaitCommandsAccepted([this] { return node_->HasEnded(); }));
    stranger.SendInit(1);
    stranger.Send(kCNSTGR, 2);
    stranger.SendInts(kCNPING, 3, {3});
    ASSERT_TRUE(stranger.ReceiveCode(kKeepAliveEcho).has_value());
    EXPECT_TRUE(node_->WaitForLog("CNSTGR ignored: not from the central server's connection"));
    // The node still takes commands: the central server's session follows at once.
    Initialise();
}

// A central server that fails before its session leaves junk behind on its own account's
// connections, after a few hundred frames of commands the node does not know: 64 KB of random
// bytes on each of two connections, or a frame that declares 16 MB, or one of 65,535 bytes, cut
// short; each connection closed once the node has read the group's burst of it. The central
// server's next connection is heard within a second or two: its group owes about a second of its
// rate at most, and what the closed connections still hold takes its turns with the new one, not
// all before it. Its session follows.
enum class Junk { kRandomBytesTwice, kFrameOf16MegabytesCutShort, kFrameOf65535BytesCutShort };

class CentralAfterItsJunkTest : public PortStrangersTest,
                                public ::testing::WithParamInterface<Junk> {};

TEST_P(CentralAfterItsJunkTest, ItsKeepAliveOnANewConnectionIsAnsweredWithinThreeSeconds) {
    node_ = StartNode(Arguments());
    uint64_t read = 0;
    {
        CommandPeer failing(RawConnection::ConnectWhenListening(command_port_));
        ASSERT_TRUE(failing.AwaitCommandsAccepted([this] { return node_->HasEnded(); }));
        for (int32_t i = 0; i < 300; ++i) {
            failing.SendInts(kNoSuchCommand, i, {});
        }
        failing.SendInts(kCNPING, 1, {1});
        ASSERT_TRUE(failing.ReceiveCode(kKeepAliveEcho).has_value());
        read = failing.SentBytes();
    }
    const auto cut_frame = [](std::vector<uint8_t> header, size_t bytes) {
        const std::vector<uint8_t> payload = testing::RandomBytes(bytes, 3);
        header.insert(header.end(), payload.begin(), payload.end());
        return header;
    };
    std::vector<std::vector<uint8_t>> junk;
    switch (GetParam()) {
        case Junk::kRandomBytesTwice:
            junk = {testing::RandomBytes(size_t{64} << 10, 1),
                    testing::RandomBytes(size_t{64} << 10, 2)};
            break;
        case Junk::kFrameOf16MegabytesCutShort:
            junk = {cut_frame({3, 0xFF, 0xFF, 0xFF}, size_t{128} << 10)};
            break;
        case Junk::kFrameOf65535BytesCutShort:
            junk = {cut_frame({2, 0xFF, 0xFF}, 65000)};
            break;
    }
    std::vector<RawConnection> failed;
    std::vector<unsigned> ports;
    for (const std::vector<uint8_t>& bytes : junk) {
        failed.push_back(RawConnection::Connect(command_port_));
        ASSERT_TRUE(failed.back().SendAll(bytes));
        ports.push_back(failed.back().LocalPort());
    }
    // The node reads the junk until the group's burst is spent, which it does once it knows who
    // sent it: the central server's account. Then the connections close.
    const foundation::GroupRate::Limits rate = net::AdmissionPolicy::kNodeRate;
    ASSERT_TRUE(testing::Eventually([&] {
        uint64_t junk_read = 0;
        for (size_t index = 0; index < junk.size(); ++index) {
            junk_read += junk[index].size() -
                         std::min(junk[index].size(),
                                  testing::UnreadBytesAt(command_port_, ports[index]).value_or(0));
        }
        return read + junk_read >= rate.burst_bytes;
    }));
    failed.clear();
    CommandPeer next(RawConnection::Connect(command_port_));
    const auto begin = Clock::now();
    next.SendInts(kCNPING, 7, {7});
    EXPECT_TRUE(next.ReceiveCode(kKeepAliveEcho, std::chrono::seconds(3)).has_value());
    std::printf("the keep-alive after the junk answered in %.2f s\n",
                std::chrono::duration<double>(Clock::now() - begin).count());
    Initialise();
}

INSTANTIATE_TEST_SUITE_P(OfItsOwnAccount, CentralAfterItsJunkTest,
                         ::testing::Values(Junk::kRandomBytesTwice,
                                           Junk::kFrameOf16MegabytesCutShort,
                                           Junk::kFrameOf65535BytesCutShort),
                         [](const ::testing::TestParamInfo<Junk>& info) {
                             switch (info.param) {
                                 case Junk::kRandomBytesTwice:
                                     return std::string("RandomBytesTwice");
                                 case Junk::kFrameOf16MegabytesCutShort:
                                     return std::string("AFrameOf16MegabytesCutShort");
                                 case Junk::kFrameOf65535BytesCutShort:
                                     break;
                             }
                             return std::string("AFrameOf65535BytesCutShort");
                         });

// ---- The file port ----

TEST_F(PortStrangersTest, FilePortDeflatedLinesOfAStrangerWriteLessLogThanFourTimesTheirBytes) {
    foundation::CRegistry("Pelwix").WriteDword("FileCacheSyncUseCompression", 1);
    StartAndInitialise(Arguments());
    // Authorised with the password everybody knows, from a machine that is not the central
    // server's.
    std::unique_ptr<testing::FilePeer> stranger =
        testing::FilePeer::AuthorisedFrom("127.0.0.2", file_port_);
    ASSERT_TRUE(stranger);
    ASSERT_TRUE(stranger->Compressing());
    const uint64_t before = DebugBytes();
    const std::string line = "NOSUCH " + std::string(30000, 'A') + "\r";
    uint64_t sent = 0;
    try {
        for (int i = 0; i < 100; ++i) {
            const std::vector<uint8_t> wire =
                stranger->Encode(reinterpret_cast<const uint8_t*>(line.data()), line.size());
            stranger->SendWire(wire);
            sent += wire.size();
        }
    } catch (const std::runtime_error&) {
        ADD_FAILURE() << "ended, though the node reads it at its group's rate";
    }
    // Read as its rate allows: the first lines, some thirty thousand characters each, are
    // refused and said, each line cut short.
    ASSERT_TRUE(node_->WaitForLog("OnCommandNotFound NOSUCH"));
    const uint64_t written = DebugBytes() - before;
    EXPECT_LT(written, 4 * sent) << written << " bytes of log for " << sent << " bytes";
}

TEST_F(PortStrangersTest, FilePortShortConnectionsOfOneAddressShareOneLogBudget) {
    StartAndInitialise(Arguments());
    const uint64_t before = DebugBytes();
    // Connect, the handshake, close, several at once.
    const int answered = ChurnAtOnce(4, 500, [this](int) {
        testing::FilePeer stranger(RawConnection::ConnectFromAddress("127.0.0.2", file_port_));
        return stranger.Handshake(false).has_value();
    });
    EXPECT_EQ(answered, 2000);
    EXPECT_TRUE(node_->WaitForLog(" more lines from loopback suppressed"));
    const uint64_t written = DebugBytes() - before;
    EXPECT_LT(written, uint64_t{64} << 10) << written << " bytes of log";
}

// Strangers of one other account send 20 MiB of lines each (unknown ones, "X\r", or heartbeat
// requests, plain or deflated to a few kilobytes) while the central server's file connection
// reconnects three times: one that only handshook, or twenty authorised with the password
// everybody knows, each from a loopback address of its own. Their group is read at its rate: the
// lines the node handled of all of them together (the heartbeats it answered; the unknown lines
// it said or counted as suppressed) are its burst and its rate for the time they sent, the node
// spends little processor time and memory on them all, without ending them, their sends stall
// while their bytes wait in the system, and it answers every handshake of the central server
// meanwhile, each in time.
void PortStrangersTest::FloodOfUnknownLinesBesideTheCentralHandshakes(const Flood& flood) {
    foundation::CRegistry("Pelwix").WriteDword("FileCacheSyncUseCompression",
                                               flood.compress ? 1 : 0);
    StartAndInitialise(Arguments());
    const double cpu_before = testing::ProcessCpuSeconds(node_->pid());
    const size_t memory_before = testing::MemoryBytes("VmRSS:", std::to_string(node_->pid()));
    std::vector<std::unique_ptr<testing::FilePeer>> strangers;
    for (size_t index = 0; index < flood.strangers; ++index) {
        RawConnection connection;
        {
            const testing::SocketsOfAccount account(testing::kFirstStrangerAccount);
            connection = RawConnection::ConnectFromAddress(
                testing::StrangerFlood::LoopbackAddress(index).c_str(), file_port_);
        }
        // A send the node leaves waiting this long is the end of the flood.
        connection.SetSendPatience(std::chrono::seconds(2));
        if (flood.authorised) {
            strangers.push_back(testing::FilePeer::Authorised(std::move(connection), file_port_));
            ASSERT_TRUE(strangers.back());
        } else {
            strangers.push_back(std::make_unique<testing::FilePeer>(std::move(connection)));
            ASSERT_TRUE(strangers.back()->Handshake(false));
        }
        ASSERT_EQ(strangers.back()->Compressing(), flood.compress);
    }
    const std::string answer = "HEARTB 0 00000000010000000002";
    const std::string line = flood.valid ? "HEARTB 1 00000000010000000002\r" : "X\r";
    std::vector<uint8_t> lines;
    lines.reserve((size_t{20} << 20) + line.size());
    while (lines.size() < (size_t{20} << 20)) {
        lines.insert(lines.end(), line.begin(), line.end());
    }
    const auto flood_began = Clock::now();
    std::atomic<size_t> stalled{0};
    std::vector<std::thread> floods;
    for (const auto& stranger : strangers) {
        floods.emplace_back([&lines, &stranger, &stalled, compress = flood.compress] {
            try {
                // Plain, the lines are their own wire.
                stranger->SendWire(compress ? stranger->Encode(lines.data(), lines.size()) : lines);
            } catch (const std::runtime_error&) {
                ++stalled;
            }
        });
    }
    for (int reconnect = 0; reconnect < 3; ++reconnect) {
        const auto begin = std::chrono::steady_clock::now();
        testing::FilePeer central(RawConnection::Connect(file_port_));
        EXPECT_TRUE(central.Handshake(false).has_value()) << "handshake " << reconnect;
        // The central server gives up after 3 s; a loaded machine is given more.
        EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(15))
            << "handshake " << reconnect;
    }
    for (std::thread& sender : floods) {
        sender.join();
    }
    // Plain, what they send is far more than the system holds for a program that does not read:
    // each send stalled. Deflated, it fits there, and is inflated at the group's rate. No
    // stranger is ended.
    if (!flood.compress) {
        EXPECT_EQ(stalled.load(), flood.strangers);
    }
    for (size_t index = 0; index < strangers.size(); ++index) {
        EXPECT_FALSE(strangers[index]->ClosedNow()) << "stranger " << index;
    }
    // The central server's own file connection is untouched by all of it.
    files_->SendText("HEARTB 1 00000000010000000002\r");
    EXPECT_EQ(files_->ReadLine(), "HEARTB 0 00000000010000000002");
    Settle();
    // A few hundredths of a second for twenty of them, sanitized; a node that took their lines
    // in long turns spent more than a minute.
    const double cpu = testing::ProcessCpuSeconds(node_->pid()) - cpu_before;
    EXPECT_LT(cpu, 5.0) << "seconds of processor time";
    const size_t memory = testing::MemoryBytes("VmRSS:", std::to_string(node_->pid()));
    EXPECT_LT(memory, memory_before + (size_t{64} << 20)) << memory_before << " bytes before";

    // What the group got over all of its connections: no less than its burst, and no more than
    // its burst, its rate for the time it sent and a turn (the lines of its handshakes and of the
    // central server's, said or counted, besides).
    uint64_t handled = 0;
    if (flood.valid) {
        for (const auto& stranger : strangers) {
            while (stranger->ReadLine(std::chrono::milliseconds(0)) == answer) {
                ++handled;
            }
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - flood_began).count();
    if (!flood.valid) {
        // Every count of the lines not said comes out at the stop.
        node_->Signal(platform::SignalNumber(platform::StopSignal::kTerminate));
        ASSERT_TRUE(node_->WaitForExit().has_value());
        handled = WrittenOrSuppressed(node_->DebugLog(), "OnCommandNotFound X");
    }
    const foundation::GroupRate::Limits rate = net::AdmissionPolicy::kNodeRate;
    EXPECT_GE(handled, rate.burst_lines / 2);
    // A turn of 64 lines, and as many again and more for the handshakes.
    EXPECT_LE(handled,
              rate.burst_lines + static_cast<uint64_t>(seconds * rate.lines_per_second) + 192)
        << handled << " lines handled in " << seconds << " s";
    std::printf("strangers' group: %llu lines handled in %.1f s\n",
                static_cast<unsigned long long>(handled), seconds);
}

TEST_F(PortStrangersTest, FilePortAStrangersFloodOfLinesIsReadAtItsRateAndTheCentralHandshakes) {
    FloodOfUnknownLinesBesideTheCentralHandshakes({.compress = false});
}

TEST_F(PortStrangersTest, FilePortAStrangersDeflatedFloodIsReadAtItsRateAndTheCentralHandshakes) {
    FloodOfUnknownLinesBesideTheCentralHandshakes({.compress = true});
}

TEST_F(PortStrangersTest, FilePortTwentyAuthorisedStrangersFloodingShareOneRateAndCostLittle) {
    FloodOfUnknownLinesBesideTheCentralHandshakes(
        {.compress = false, .strangers = 20, .authorised = true});
}

TEST_F(PortStrangersTest, FilePortTwentyAuthorisedStrangersDeflatedFloodsShareOneRate) {
    FloodOfUnknownLinesBesideTheCentralHandshakes(
        {.compress = true, .strangers = 20, .authorised = true});
}

TEST_F(PortStrangersTest, FilePortTwentyAuthorisedStrangersValidLinesShareOneRate) {
    FloodOfUnknownLinesBesideTheCentralHandshakes(
        {.compress = false, .strangers = 20, .authorised = true, .valid = true});
}

TEST_F(PortStrangersTest, FilePortTwentyAuthorisedStrangersDeflatedValidLinesShareOneRate) {
    FloodOfUnknownLinesBesideTheCentralHandshakes(
        {.compress = true, .strangers = 20, .authorised = true, .valid = true});
}

// A stranger's authorised file connection sends a line of a megabyte, far past the longest line
// taken: the node reads it at its group's rate and ends the connection once the line is too long,
// the group owing about a second of its rate. Ten new file connections of the same account, at
// once, each finish their handshake and are answered: the time their lines wait for the group's
// turns does not count against the second a handshake is given.
TEST_F(PortStrangersTest, FilePortTenConnectionsOfAnAccountThatSentAMegabyteLineAllHandshake) {
    ASSERT_TRUE(testing::RunningAsRoot()) << "other accounts are acted as through setfsuid";
    StartAndInitialise(Arguments());
    const auto of_the_stranger = [this] {
        const testing::SocketsOfAccount account(testing::kFirstStrangerAccount);
        return RawConnection::Connect(file_port_);
    };
    {
        std::unique_ptr<testing::FilePeer> flooding =
            testing::FilePeer::Authorised(of_the_stranger(), file_port_);
        ASSERT_TRUE(flooding);
        try {
            flooding->SendText(std::string(size_t{1} << 20, 'A'));
        } catch (const std::runtime_error&) {
            // Ended by the node before it was all sent.
        }
        EXPECT_TRUE(flooding->WaitClosed());
    }
    std::atomic<int> answered{0};
    std::vector<std::thread> connections;
    for (int index = 0; index < 10; ++index) {
        connections.emplace_back([&] {
            testing::FilePeer peer(of_the_stranger());
            if (peer.Handshake(false)) {
                peer.SendText("HEARTB 1 00000000010000000002\r");
                answered += peer.ReadLine() == "HEARTB 0 00000000010000000002" ? 1 : 0;
            }
        });
    }
    for (std::thread& connection : connections) {
        connection.join();
    }
    EXPECT_EQ(answered.load(), 10);
    EXPECT_THAT(node_->DebugLog(), ::testing::Not(::testing::HasSubstr("not finished in time")));
}

TEST_F(PortStrangersTest, FilePortHeartbeatStampsOfAnySizeAreReadChecked) {
    StartAndInitialise(Arguments());
    std::unique_ptr<testing::FilePeer> stranger =
        testing::FilePeer::AuthorisedFrom("127.0.0.2", file_port_);
    ASSERT_TRUE(stranger);
    // The largest high half, and a stamp from the future: neither is a round trip.
    stranger->SendText("HEARTB 0 21474836480000000000\r");
    stranger->SendText("HEARTB 0 42949672954294967295\r");
    stranger->SendText("HEARTB 1 00000000010000000002\r");
    EXPECT_EQ(stranger->ReadLine(), "HEARTB 0 00000000010000000002");
    Settle();
    EXPECT_FALSE(node_->HasEnded()) << node_->Stderr();
}

// ---- Both ports ----

// A group that sends more than its rate is read no further than its rate gives it, on both ports
// together, however many connections it opens: a stranger of another account streams keep-alives
// on the command port before any CNINIT, which the node answers as it reads them. Once its burst
// is answered it opens four more command connections, each with 64 KB of keep-alives, and four
// file connections, each with 64 KB of heartbeat requests after its handshake. Each of
// the group's connections is heard in its turn, and what the node answered all of them together
// is the group's burst and its rate for the time it streamed: the rest waits in the system,
// unread, and costs the node neither processor time nor memory. The central server, of another
// group, is served meanwhile, and its session runs on the command connection that waited through
// it all.
TEST_F(PortStrangersTest, AGroupPastItsRateGainsNothingFromNewConnectionsOnEitherPort) {
    ASSERT_TRUE(testing::RunningAsRoot()) << "other accounts are acted as through setfsuid";
    node_ = StartNode(Arguments());
    on_commands_accepted_ = [this] {
        const double cpu_before = testing::ProcessCpuSeconds(node_->pid());
        const size_t memory_before = testing::MemoryBytes("VmRSS:", std::to_string(node_->pid()));
        const auto of_the_stranger = [](unsigned port, const char* address) {
            const testing::SocketsOfAccount account(testing::kFirstStrangerAccount);
            RawConnection connection = RawConnection::ConnectFromAddress(address, port);
            connection.SetSendPatience(std::chrono::seconds(2));
            return connection;
        };
        const auto keep_alives = [](size_t bytes) {
            std::vector<uint8_t> frames;
            for (int32_t id = 0; frames.size() < bytes; ++id) {
                const std::vector<uint8_t> frame = testing::MessageFrame(
                    kCNPING,
                    [id](net::COutputStreamSocket& writer) { writer.WriteInt(id).WriteInt(id); });
                frames.insert(frames.end(), frame.begin(), frame.end());
            }
            return frames;
        };
        const foundation::GroupRate::Limits rate = net::AdmissionPolicy::kNodeRate;
        const auto begin = Clock::now();
        // Far more than the system holds for a program that does not read: the send stalls.
        RawConnection stream = of_the_stranger(command_port_, "127.0.0.2");
        EXPECT_FALSE(stream.SendAll(keep_alives(size_t{16} << 20)));
        std::vector<std::unique_ptr<CommandPeer>> commands;
        commands.push_back(std::make_unique<CommandPeer>(std::move(stream)));
        // The central server is served meanwhile.
        peer_->SendInts(kCNPING, 5, {5});
        ASSERT_TRUE(peer_->ReceiveCode(kKeepAliveEcho).has_value());

        // What the node answered each of the group's connections so far.
        std::vector<size_t> answers(9, 0);
        std::vector<std::unique_ptr<testing::FilePeer>> files;
        const auto take_answers = [&] {
            for (size_t index = 0; index < commands.size(); ++index) {
                while (commands[index]->ReceiveCode(kKeepAliveEcho, std::chrono::milliseconds(0))) {
                    ++answers[index];
                }
            }
            for (size_t index = 0; index < files.size(); ++index) {
                while (files[index]->ReadLine(std::chrono::milliseconds(0)) ==
                       "HEARTB 0 00000000010000000002") {
                    ++answers[commands.size() + index];
                }
            }
        };
        const auto answered = [&answers] {
            size_t all = 0;
            for (const size_t count : answers) {
                all += count;
            }
            return all;
        };
        ASSERT_TRUE(testing::Eventually([&] {
            take_answers();
            return answered() >= rate.burst_lines - 16;
        }));
        // The rest waits in the system.
        EXPECT_GT(testing::UnreadBytesAt(command_port_, commands[0]->LocalPort()).value_or(0), 0u);

        // New connections of the group, on both ports, each with more than the group's rate
        // takes in the test's time.
        const std::vector<uint8_t> more = keep_alives(size_t{64} << 10);
        for (int connection = 0; connection < 4; ++connection) {
            RawConnection late = of_the_stranger(command_port_, "127.0.0.3");
            ASSERT_TRUE(late.SendAll(more));
            commands.push_back(std::make_unique<CommandPeer>(std::move(late)));
        }
        std::string requests;
        while (requests.size() < (size_t{64} << 10)) {
            requests += "HEARTB 1 00000000010000000002\r";
        }
        for (int connection = 0; connection < 4; ++connection) {
            files.push_back(
                std::make_unique<testing::FilePeer>(of_the_stranger(file_port_, "127.0.0.3")));
            ASSERT_TRUE(files.back()->Handshake(false)) << "file connection " << connection;
            files.back()->SendText(requests);
        }
        // A new connection of the central server's is served at once.
        auto central_file = testing::FilePeer::Authorised(file_port_);
        ASSERT_TRUE(central_file);
        peer_->SendInts(kCNPING, 6, {6});
        ASSERT_TRUE(peer_->ReceiveCode(kKeepAliveEcho).has_value());

        // Every connection of the group is heard in its turn, and all of them together get no
        // more than the group's rate: its burst, a second's worth for every second since it
        // began, and a turn.
        EXPECT_TRUE(testing::Eventually([&] {
            take_answers();
            return std::all_of(answers.begin(), answers.end(), [](size_t n) { return n > 0; });
        })) << ::testing::PrintToString(answers);
        take_answers();
        const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
        EXPECT_LE(answered(),
                  rate.burst_lines + static_cast<size_t>(seconds * rate.lines_per_second) + 64)
            << ::testing::PrintToString(answers) << " answered in " << seconds << " s";
        for (const auto& command : commands) {
            EXPECT_FALSE(command->ClosedByNode(std::chrono::milliseconds(0)));
        }

        // What it took of the node: a keep-alive it answered costs some microseconds, sixteen
        // megabytes of them many seconds; the bytes it holds are a turn's.
        const double cpu = testing::ProcessCpuSeconds(node_->pid()) - cpu_before;
        EXPECT_LT(cpu, 2.0) << "seconds of processor time";
        const size_t memory = testing::MemoryBytes("VmRSS:", std::to_string(node_->pid()));
        EXPECT_LT(memory, memory_before + (size_t{32} << 20)) << memory_before << " bytes before";
        std::printf(
            "stranger's group: %zu answers to 9 connections in %.1f s (its rate: %llu a second "
            "after a burst of %llu); node: %.3f s of processor time, %+.1f MB resident\n",
            answered(), seconds, static_cast<unsigned long long>(rate.lines_per_second),
            static_cast<unsigned long long>(rate.burst_lines), cpu,
            (static_cast<double>(memory) - static_cast<double>(memory_before)) / (1 << 20));
    };
    // The session, on the command connection that waited through it all.
    Initialise();
    Settle();
}

// Strangers of many accounts crowd both ports before the central server's CNINIT, as after every
// start of the node: 32 file connections of 32 accounts, authorised with the public handshake and
// `STARTS 2` and held idle, and a stream of connections that never send a byte, from 400 more
// accounts, on both ports. The central server's connections (root's) may act for it and stand
// above every connection of the crowd, which makes room of its own youngest or is turned away:
// the central server's command connection, opened first, waits through the crowd and its session
// runs on it, and its file connection's five handshakes all succeed. With "Central Server
// Addresses" empty (the crowd from loopback addresses of its own) or naming the central server's
// address (the crowd from it too) alike.
struct Crowd {
    const char* central_server_addresses;
    // "aliases" (an address of its own for each connection) or the central server's address.
    const char* from;
    unsigned per_second;
};

class CentralBesideACrowdTest : public PortStrangersTest,
                                public ::testing::WithParamInterface<Crowd> {};

TEST_P(CentralBesideACrowdTest, TheCentralsWaitingConnectionIsKeptAndItsHandshakesAndSessionDone) {
    ASSERT_TRUE(testing::RunningAsRoot()) << "other accounts are acted as through setfsuid";
    const Crowd crowd = GetParam();
    foundation::CRegistry("Pelwix").WriteString("Central Server Addresses",
                                                crowd.central_server_addresses);
    node_ = StartNode(Arguments());
    testing::PortStranger strangers(testing::PortStranger::Accounts::kMany);
    const std::string rate = std::to_string(crowd.per_second);
    const std::string from = crowd.from;
    const std::string held = std::to_string(testing::kFirstStrangerAccount) + "+32";
    const std::string streaming = std::to_string(testing::kFirstStrangerAccount + 100) + "+400";
    on_commands_accepted_ = [&] {
        // The crowd comes while the central server's command connection waits for its session.
        ASSERT_EQ(
            strangers.Ask("authorise " + std::to_string(file_port_) + " 32 " + from + " " + held,
                          "authorised"),
            "authorised 32");
        for (const uint32_t port : {file_port_, command_port_}) {
            ASSERT_EQ(strangers.Ask("silent " + std::to_string(port) + " " + rate + " " + from +
                                        " " + streaming,
                                    "silent"),
                      "silent started");
        }
        // Both ports at their limit: the file port turns the newcomers away, as every place is
        // held by one that finished its handshake; the command port makes room of their own.
        ASSERT_TRUE(
            node_->WaitForLog("turned away: 32 connections held already, none below one "
                              "that has shown nothing yet"));
        ASSERT_TRUE(
            node_->WaitForLog("(of 32 held), one that has shown nothing yet, to make "
                              "room for a new one"));

        // The central server's file connection, five times anew, as after restarts of its own.
        int handshakes = 0;
        std::unique_ptr<testing::FilePeer> waiting;
        for (int attempt = 0; attempt < 5; ++attempt) {
            waiting = std::make_unique<testing::FilePeer>(RawConnection::Connect(file_port_));
            if (waiting->Handshake(false)) {
                waiting->SendText("STARTS 2\r");
                handshakes += waiting->ReadLine() == "STARTS 1" ? 1 : 0;
            }
        }
        EXPECT_EQ(handshakes, 5);
        // While the crowd opens many times as many connections as a port holds, the central
        // server's waiting connections stay.
        const size_t before = strangers.SilentCount();
        const auto begin = Clock::now();
        EXPECT_TRUE(testing::Eventually([&] { return strangers.SilentCount() >= before + 640; }));
        std::printf("crowd: %.0f connections a second on the two ports\n",
                    static_cast<double>(strangers.SilentCount() - before) /
                        std::chrono::duration<double>(Clock::now() - begin).count());
        waiting->SendText("HEARTB 1 00000000010000000002\r");
        EXPECT_EQ(waiting->ReadLine(), "HEARTB 0 00000000010000000002");
    };
    // The session, on the command connection that waited through it all.
    Initialise();
    Settle();
    files_->SendText("HEARTB 1 00000000010000000002\r");
    EXPECT_EQ(files_->ReadLine(), "HEARTB 0 00000000010000000002");
    EXPECT_THAT(node_->DebugLog(), ::testing::HasSubstr(" of loopback uid 30"));
}

INSTANTIATE_TEST_SUITE_P(EmptyOrTheCentralsAddress, CentralBesideACrowdTest,
                         ::testing::Values(Crowd{"", "aliases", 100}, Crowd{"", "aliases", 1500},
                                           Crowd{"127.0.0.1", "127.0.0.1", 1500}),
                         [](const ::testing::TestParamInfo<Crowd>& info) {
                             return std::string(info.param.central_server_addresses[0] == '\0'
                                                    ? "EmptyList"
                                                    : "CentralsAddressListed") +
                                    std::to_string(info.param.per_second) + "PerSecond";
                         });

TEST_F(PortStrangersTest, APortOutsideOneTo65535IsRefusedWithAClearError) {
    foundation::CRegistry("Pelwix").WriteDword("Local TCP port", 65536 + command_port_);
    node_ = StartNode(Arguments());
    ASSERT_TRUE(node_->WaitForExit().has_value());
    EXPECT_THAT(node_->DebugLog(), ::testing::HasSubstr("The registry's \"Local TCP port\" is " +
                                                        std::to_string(65536 + command_port_) +
                                                        ", which is no TCP port (1 to 65535)."));
    // Nothing listens on the port the number would have been cut to.
    EXPECT_FALSE(RawConnection::Connect(command_port_).valid());
}

TEST_F(PortStrangersTest, BothPortsLetInOnlyTheCentralServerAddresses) {
    // Commas or white space between the entries; one that names nothing is reported.
    foundation::CRegistry("Pelwix").WriteString("Central Server Addresses",
                                                "10.0.0.0/8, 127.0.0.1 127.0.0.300");
    StartAndInitialise(Arguments());
    for (int attempt = 0; attempt < 3; ++attempt) {
        RawConnection command = RawConnection::ConnectFromAddress("127.0.0.2", command_port_);
        EXPECT_TRUE(command.ClosedWithin(testing::kPatience));
        RawConnection file = RawConnection::ConnectFromAddress("127.0.0.2", file_port_);
        EXPECT_TRUE(file.ClosedWithin(testing::kPatience));
    }
    ASSERT_TRUE(node_->WaitForLog("File port: connection from 127.0.0.2 refused"));
    Settle();
    const std::string log = node_->DebugLog();
    // Once a minute for each address, however often it tries.
    EXPECT_EQ(CountOf(log, "Command port: connection from 127.0.0.2 refused"), 1u);
    EXPECT_EQ(CountOf(log, "File port: connection from 127.0.0.2 refused"), 1u);
    EXPECT_THAT(log, ::testing::HasSubstr("\"Central Server Addresses\" entry \"127.0.0.300\" is "
                                          "neither an address nor an address range"));
}

}  // namespace
}  // namespace ruzd::app
