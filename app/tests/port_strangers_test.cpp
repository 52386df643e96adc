// Strangers on the node's two ports, with connections of the test's own against the real node
// program: they cannot keep the central server out, a connection that says nothing valid does
// not stay, what they send costs the debug log less than four bytes for each byte, the short
// connections of one address, or of thousands of loopback addresses, pay from one log budget,
// whose counts come out when due with no other line to bring them, valid commands sent as fast
// as the node takes them keep the central server's waiting little, a refused CNINIT gives its
// sender none of the central server's rights, a group that sends more than its rate (unknown
// lines or valid ones, plain or deflated, on connections authorised or not) is not read until it
// has some again, at no cost to the node or to the central server of another group, strangers of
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

    // Who floods the file port, and how: unknown lines, or valid ones that the node takes and
    // ignores (heartbeats that ask for nothing back), from connections of one other account.
    struct Flood {
        bool compress = false;
        size_t strangers = 1;
        bool authorised = false;
        bool valid = false;
    };
    void FloodOfUnknownLinesBesideTheCentralHandshakes(const Flood& flood);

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
    // its flood has been handed to the log by then. It keeps within a stranger's commands of the
    // minute, past which it would be ended.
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

// Strangers of one other account send 20 MiB of unknown lines each ("X\r", plain or deflated to a
// few kilobytes) while the central server's file connection reconnects three times: one that
// only handshook, or twenty authorised with the password everybody knows, each from a loopback
// address of its own. Their group is read at its rate: the node spends little processor time and
// memory on them all, without ending them, their sends stall while their bytes wait in the
// system, and it answers every handshake of the central server meanwhile, each in time.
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
    const std::string line = flood.valid ? "HEARTB 0 00000000010000000002\r" : "X\r";
    std::vector<uint8_t> lines;
    lines.reserve((size_t{20} << 20) + line.size());
    while (lines.size() < (size_t{20} << 20)) {
        lines.insert(lines.end(), line.begin(), line.end());
    }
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

// A group that sends more than its rate is read no further, on either port, than its rate gives
// it: a stranger of another account streams keep-alives on the command port before any CNINIT,
// which the node answers as it reads them. The node answers its group's burst and then a few a
// second: the rest waits in the system, unread, and costs the node neither processor time nor
// memory. New connections of the group, on either port, add nothing to that. The central server,
// of another group, is served meanwhile, and its session runs on the command connection that
// waited through it all.
TEST_F(PortStrangersTest, AGroupPastItsRateIsNotReadAndTheCentralOfAnotherIsServedMeanwhile) {
    ASSERT_TRUE(testing::RunningAsRoot()) << "other accounts are acted as through setfsuid";
    node_ = StartNode(Arguments());
    on_commands_accepted_ = [this] {
        const double cpu_before = testing::ProcessCpuSeconds(node_->pid());
        const size_t memory_before = testing::MemoryBytes("VmRSS:", std::to_string(node_->pid()));
        const auto of_the_stranger = [this](unsigned port, const char* address) {
            const testing::SocketsOfAccount account(testing::kFirstStrangerAccount);
            RawConnection connection = RawConnection::ConnectFromAddress(address, port);
            connection.SetSendPatience(std::chrono::seconds(2));
            return connection;
        };
        // Keep-alives of 20 bytes, far more than the system holds for a program that does not
        // read: the send stalls.
        std::vector<uint8_t> keep_alives;
        for (int32_t id = 0; keep_alives.size() < (size_t{16} << 20); ++id) {
            const std::vector<uint8_t> frame = testing::MessageFrame(
                kCNPING,
                [id](net::COutputStreamSocket& writer) { writer.WriteInt(id).WriteInt(id); });
            keep_alives.insert(keep_alives.end(), frame.begin(), frame.end());
        }
        RawConnection stream = of_the_stranger(command_port_, "127.0.0.2");
        const auto begin = Clock::now();
        EXPECT_FALSE(stream.SendAll(keep_alives));
        CommandPeer streaming(std::move(stream));
        // The central server is served meanwhile.
        peer_->SendInts(kCNPING, 5, {5});
        ASSERT_TRUE(peer_->ReceiveCode(kKeepAliveEcho).has_value());
        const foundation::GroupRate::Limits rate = net::AdmissionPolicy::kNodeRate;
        size_t answered = 0;
        // Its burst, a turn more, and what the rate gave it meanwhile: the answers to all of the
        // group's connections so far.
        const auto within_its_rate = [&](std::initializer_list<CommandPeer*> group) {
            for (CommandPeer* connection : group) {
                while (connection->ReceiveCode(kKeepAliveEcho, std::chrono::milliseconds(0))) {
                    ++answered;
                }
            }
            const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
            return answered <=
                   rate.burst_lines + 64 + static_cast<size_t>(seconds * rate.lines_per_second);
        };
        EXPECT_TRUE(within_its_rate({&streaming})) << answered << " answered";
        EXPECT_GT(answered, 0u);
        // The rest waits in the system.
        EXPECT_GT(testing::UnreadBytesAt(command_port_, streaming.LocalPort()).value_or(0), 0u);

        // New connections of the group, on either port, buy it nothing: their bytes wait with
        // the group's, read no faster than its rate, while a new connection of the central
        // server's is served at once.
        CommandPeer late(of_the_stranger(command_port_, "127.0.0.3"));
        late.SendInts(kCNPING, 7, {7});
        RawConnection late_file = of_the_stranger(file_port_, "127.0.0.3");
        ASSERT_TRUE(late_file.SendAll(std::string("CNPROP 2026-12-08T08:05:10+00:00 X\r")));
        auto central_file = testing::FilePeer::Authorised(file_port_);
        ASSERT_TRUE(central_file);
        peer_->SendInts(kCNPING, 6, {6});
        ASSERT_TRUE(peer_->ReceiveCode(kKeepAliveEcho).has_value());
        EXPECT_TRUE(within_its_rate({&streaming, &late})) << answered << " answered";
        EXPECT_FALSE(late.ClosedByNode(std::chrono::milliseconds(0)));

        // What it took of the node: a keep-alive it answered costs some microseconds, sixteen
        // megabytes of them many seconds; the bytes it holds are a turn's.
        const double cpu = testing::ProcessCpuSeconds(node_->pid()) - cpu_before;
        EXPECT_LT(cpu, 2.0) << "seconds of processor time";
        const size_t memory = testing::MemoryBytes("VmRSS:", std::to_string(node_->pid()));
        EXPECT_LT(memory, memory_before + (size_t{32} << 20)) << memory_before << " bytes before";
        std::printf(
            "stranger's group: %zu keep-alives answered in %.1f s; node: %.3f s of "
            "processor time, %+.1f MB resident\n",
            answered, std::chrono::duration<double>(Clock::now() - begin).count(), cpu,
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
