// Storms of connects on the real node program's ports, before the central server's session and
// beside it, from other accounts of the machine: every listener queues as many connects as the
// system allows, so that none of the central server's is dropped; and where the socket tables
// must be read to tell a peer's account (the tests' shim without socket diagnostics), one
// account's stream of short connections, which grows those tables with its own TIME-WAITs, costs
// the node a few reads a second and delays neither the central server's handshakes nor its
// session. The node's listeners, the window link's among them, are real; the accounts are acted
// as through the file-system uid (the test runs as root).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "testing/eventually.h"
#include "testing/file_peer.h"
#include "testing/initialised_node.h"
#include "testing/loopback_socket.h"
#include "testing/node_program.h"
#include "testing/os_for_tests.h"
#include "testing/port_stranger.h"
#include "testing/preloaded_shim.h"
#include "testing/process_counters.h"
#include "testing/sanitized_build.h"

namespace ruzd::app {
namespace {

using testing::RawConnection;
using Clock = std::chrono::steady_clock;

// What the central server must get through a storm: each new file connection's handshake, and
// its session (its file connection authorised, CNINIT answered, its workers started). The
// release node takes them in tens of milliseconds, and a sanitized one quietly too; these bounds
// are for a sanitized node on a machine at load 20, which gets a third of a processor for each
// of its threads: a connect the system dropped costs a retransmit of one second, then three.
constexpr auto kHandshakeWithin = std::chrono::seconds(10);
constexpr auto kSessionWithin = std::chrono::seconds(15);
constexpr int kHandshakes = 5;
// Connects a second on each port: under ThreadSanitizer, whose node takes a millisecond of
// processor time for each, a fifth, which still fills the waiting between two reads of the tables.
constexpr unsigned kStormRate = 1500 / testing::kThreadSanitizerSlowdown;
// The node's processor time for each connect of the storm.
constexpr double kMostCpuMsPerConnect = 1.5 * testing::kThreadSanitizerSlowdown;
// What the node may hold more after the storm, sanitized (some 30 MB with the diagnostics, 50
// without; a table read whole held 60 MB more beside that).
// ThreadSanitizer's shadow of every byte makes the node's memory no measure of what it holds.
constexpr double kMostGrownMb = testing::kThreadSanitized ? 1 << 20 : 80;

class ListenerStormTest : public testing::InitialisedNodeTest {
protected:
    ListenerStormTest() {
        UseBoards("voice 1 4\nip 0 0\n");
        testing::SmallSanitizerQuarantine(environment_);
    }

    static std::vector<std::string> Arguments() { return {"-debug", "-d", "-w1"}; }

    // Starts `accounts` accounts' storm on both ports, from `from`, each command connection
    // sending one keep-alive; waits until it runs.
    void StartStorm(testing::PortStranger& strangers, const std::string& from,
                    const std::string& accounts) {
        const std::string rate = std::to_string(kStormRate);
        ASSERT_EQ(strangers.Ask("silent " + std::to_string(file_port_) + " " + rate + " " + from +
                                    " " + accounts,
                                "silent"),
                  "silent started");
        ASSERT_EQ(strangers.Ask("silent " + std::to_string(command_port_) + " " + rate + " " +
                                    from + " " + accounts + " ping",
                                "silent"),
                  "silent started");
        // Some five seconds of it before the central server's new connections: the tables
        // have grown with the storm's TIME-WAITs by then.
        ASSERT_TRUE(testing::Eventually([&] { return strangers.SilentCount() >= 10 * kStormRate; },
                                        std::chrono::seconds(120)));
    }

    // The central server's file connection, kHandshakes times anew, as after restarts of its
    // own: how long the slowest handshake took, and how many went through.
    std::chrono::milliseconds SlowestHandshake(int* done) {
        Clock::duration slowest{};
        *done = 0;
        for (int attempt = 0; attempt < kHandshakes; ++attempt) {
            const Clock::time_point begin = Clock::now();
            testing::FilePeer peer(RawConnection::Connect(file_port_));
            if (peer.Handshake(false)) {
                peer.SendText("STARTS 2\r");
                *done += peer.ReadLine() == "STARTS 1" ? 1 : 0;
            }
            slowest = std::max(slowest, Clock::now() - begin);
        }
        return std::chrono::duration_cast<std::chrono::milliseconds>(slowest);
    }

    // The central server's handshakes and then its session, while `strangers` storm the ports
    // from `from` as `accounts`: both on time. What the node spent meanwhile is printed.
    void CentralThroughAStorm(const std::string& from, const std::string& accounts) {
        testing::PortStranger strangers(testing::PortStranger::Accounts::kMany);
        Clock::time_point storm_begin;
        Clock::time_point session_begin;
        double cpu_before = 0;
        size_t memory_before = 0;
        on_commands_accepted_ = [&] {
            cpu_before = testing::ProcessCpuSeconds(node_->pid());
            memory_before = NodeMemoryBytes();
            storm_begin = Clock::now();
            StartStorm(strangers, from, accounts);
            int handshakes = 0;
            const std::chrono::milliseconds slowest = SlowestHandshake(&handshakes);
            EXPECT_EQ(handshakes, kHandshakes);
            EXPECT_LT(slowest, kHandshakeWithin);
            std::printf("slowest of %d handshakes: %lld ms\n", kHandshakes,
                        static_cast<long long>(slowest.count()));
            session_begin = Clock::now();
        };
        Initialise();
        const auto session = Clock::now() - session_begin;
        EXPECT_LT(session, kSessionWithin);
        // The storm goes on beside the session, whose keep-alives are answered.
        const size_t opened = strangers.SilentCount();
        while (strangers.SilentCount() < opened + 2 * kStormRate) {
            Settle();
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - storm_begin).count();
        const double cpu = testing::ProcessCpuSeconds(node_->pid()) - cpu_before;
        const double grown_mb =
            (static_cast<double>(NodeMemoryBytes()) - static_cast<double>(memory_before)) /
            (1 << 20);
        std::printf(
            "session: %lld ms; node: %.2f s of processor time in %.1f s of %zu connects, "
            "%.0f MB more held\n",
            static_cast<long long>(
                std::chrono::duration_cast<std::chrono::milliseconds>(session).count()),
            cpu, seconds, strangers.SilentCount(), grown_mb);
        // Accepting, looking up and closing every one of them: half a millisecond each,
        // sanitized.
        EXPECT_LT(cpu * 1000 / static_cast<double>(strangers.SilentCount()), kMostCpuMsPerConnect);
        EXPECT_LT(grown_mb, kMostGrownMb);
    }

    size_t NodeMemoryBytes() const {
        return testing::MemoryBytes("VmRSS:", std::to_string(node_->pid()));
    }
};

// Six accounts' storm before the central server's session, on both ports: the kernel queues
// every connect, the listeners take them as they come, and the central server's handshakes and
// session are on time.
TEST_F(ListenerStormTest, EveryListenerQueuesWhatTheSystemAllowsAndTheCentralGetsThroughAStorm) {
    ASSERT_TRUE(testing::RunningAsRoot()) << "other accounts are acted as through setfsuid";
    node_ = StartNode(Arguments());
    ASSERT_TRUE(testing::Eventually(
        [&] { return testing::ListenBacklogOf(static_cast<uint16_t>(gui_port_)).has_value(); }));
    for (const uint32_t port : {command_port_, file_port_, gui_port_}) {
        EXPECT_GE(testing::ListenBacklogOf(static_cast<uint16_t>(port)).value_or(0), 128)
            << "port " << port;
    }
    CentralThroughAStorm("aliases", std::to_string(testing::kFirstStrangerAccount + 100) + "+6");
}

// Without the kernel's socket diagnostics, beside tens of thousands of sockets, one account
// streams short connections from the central server's own address: each look-up of a peer's
// account waits for one read of the tables that answers every look-up waiting then, and those
// reads are a few a second, so the central server's new connections are told apart and taken on
// time, and the stream's own TIME-WAITs cost the node no more than that.
TEST_F(ListenerStormTest, WithoutSocketDiagnosticsOneAccountsStreamDelaysNotTheCentral) {
    ASSERT_TRUE(testing::RunningAsRoot()) << "other accounts are acted as through setfsuid";
    testing::WithoutSocketDiagnostics(environment_);
    ASSERT_TRUE(testing::LeaveLingeringConnections(20000));
    node_ = StartNode(Arguments());
    CentralThroughAStorm("127.0.0.1", std::to_string(testing::kFirstStrangerAccount) + "+1");
}

// The same with the descriptors of a program started the usual way (1,024): the waiting may hold
// half of them, one group (all of loopback, the central server's account among the storm's) a
// quarter, which the storm's connects reach between two reads of the tables. The storm's waiting
// connections whose peers have gone make room for the newcomers, the central server's among them,
// and are closed unread, never the central server's, which waits for its answer.
TEST_F(ListenerStormTest,
       WithoutSocketDiagnosticsAndFewDescriptorsTheCentralFindsRoomAmongTheGone) {
    ASSERT_TRUE(testing::RunningAsRoot()) << "other accounts are acted as through setfsuid";
    testing::WithoutSocketDiagnostics(environment_);
    ASSERT_TRUE(testing::LeaveLingeringConnections(20000));
    node_ = std::make_unique<testing::NodeProcess>(root_.path(), work_.path() / "node", Arguments(),
                                                   std::vector<std::string>{},
                                                   std::filesystem::path{}, 1024);
    CentralThroughAStorm("127.0.0.1", std::to_string(testing::kFirstStrangerAccount) + "+1");
}

}  // namespace
}  // namespace ruzd::app
