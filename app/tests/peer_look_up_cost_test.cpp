// What finding out who a peer is costs the real node program: peers that connect and reset at
// once, beside ten thousand sockets lingering in the kernel's tables, cost the node little
// processor time each and keep the central server's keep-alives waiting no more than a moment,
// also where the node has to read those tables (the look-ups then wait on a thread of their
// own, and the accounts of the central server and of the others are still told apart). How fast ten
// thousand strangers of as many addresses get through is bench/peer_look_up_bench.cpp's.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/socket_owner.h"
#include "testing/command_peer.h"
#include "testing/eventually.h"
#include "testing/file_peer.h"
#include "testing/initialised_node.h"
#include "testing/loopback_socket.h"
#include "testing/os_for_tests.h"
#include "testing/preloaded_shim.h"

namespace ruzd::app {
namespace {

using testing::CommandPeer;
using testing::RawConnection;
using Clock = std::chrono::steady_clock;

constexpr int32_t kCNPING = 12;
constexpr int32_t kKeepAliveEcho = 1;

// The sockets that linger beside the peers: the tables the node would read hold them all.
constexpr size_t kLingering = 10000;
// Connect-then-reset peers a second on each port, for how long.
constexpr int kResetsPerSecond = 100;
constexpr auto kResetWindow = std::chrono::seconds(10);
constexpr auto kPingEvery = std::chrono::milliseconds(10);
// The bounds, generous for a sanitized node on a busy machine: the release node spends a
// fraction of a millisecond per accept, and answers a keep-alive within a millisecond.
constexpr double kCpuMsPerAccept = 3.0;
constexpr auto kPingP99 = std::chrono::milliseconds(250);

class PeerLookUpCostTest : public testing::InitialisedNodeTest {
protected:
    PeerLookUpCostTest() { UseBoards("voice 1 4\nip 0 0\n"); }

    struct Figures {
        size_t accepts = 0;
        double cpu_seconds = 0;
        std::chrono::microseconds ping_p99{};
    };

    // kResetWindow of the central server's keep-alives, one every kPingEvery, and of peers that
    // connect and reset at once on both ports, kResetsPerSecond a port, when `resets`.
    Figures Window(bool resets) {
        std::atomic<bool> stop{false};
        std::atomic<size_t> connected{0};
        const double cpu_before = testing::ProcessCpuSeconds(node_->pid());
        std::thread resetting([&] {
            const auto period = std::chrono::microseconds(1000000 / kResetsPerSecond);
            for (Clock::time_point next = Clock::now(); resets && !stop.load(); next += period) {
                std::this_thread::sleep_until(next);
                for (const uint32_t port : {command_port_, file_port_}) {
                    RawConnection peer = RawConnection::Connect(port);
                    if (peer.valid()) {
                        ++connected;
                        peer.Reset();
                    }
                }
            }
        });
        std::vector<Clock::duration> round_trips;
        const Clock::time_point end = Clock::now() + kResetWindow;
        for (Clock::time_point next = Clock::now(); next < end; next += kPingEvery) {
            std::this_thread::sleep_until(next);
            const Clock::time_point begin = Clock::now();
            peer_->SendInts(kCNPING, 100, {100});
            EXPECT_TRUE(peer_->ReceiveCode(kKeepAliveEcho).has_value());
            round_trips.push_back(Clock::now() - begin);
        }
        stop.store(true);
        resetting.join();
        // Whatever of the last ones waits still is the node's to pay for too.
        Settle();
        Figures figures;
        figures.accepts = connected.load();
        figures.cpu_seconds = testing::ProcessCpuSeconds(node_->pid()) - cpu_before;
        std::sort(round_trips.begin(), round_trips.end());
        figures.ping_p99 = std::chrono::duration_cast<std::chrono::microseconds>(
            round_trips[std::min(round_trips.size() * 99 / 100, round_trips.size() - 1)]);
        return figures;
    }

    // The same window without the peers and with them; the processor time each accept cost
    // beyond the central server's keep-alives.
    Figures ResetPeersBesideTheCentral(double* cpu_ms_per_accept) {
        const Figures quiet = Window(false);
        const Figures busy = Window(true);
        *cpu_ms_per_accept = std::max(0.0, busy.cpu_seconds - quiet.cpu_seconds) * 1000.0 /
                             static_cast<double>(std::max<size_t>(1, busy.accepts));
        RecordProperty("accepts", std::to_string(busy.accepts));
        RecordProperty("cpu_ms_per_accept", std::to_string(*cpu_ms_per_accept));
        RecordProperty("ping_p99_us_without", std::to_string(quiet.ping_p99.count()));
        RecordProperty("ping_p99_us", std::to_string(busy.ping_p99.count()));
        return busy;
    }
};

TEST_F(PeerLookUpCostTest, PeersThatResetAtOnceCostLittleAndNeverHoldUpTheCentral) {
    StartAndInitialise({"-debug", "-d", "-w1"});
    ASSERT_TRUE(testing::LeaveLingeringConnections(kLingering));
    double cpu_ms_per_accept = 0;
    const Figures figures = ResetPeersBesideTheCentral(&cpu_ms_per_accept);
    EXPECT_GT(figures.accepts, 100u);
    EXPECT_LT(cpu_ms_per_accept, kCpuMsPerAccept) << figures.accepts << " accepts";
    EXPECT_LT(figures.ping_p99, kPingP99);
}

TEST_F(PeerLookUpCostTest, WhereTheTablesMustBeReadTheCentralIsNotHeldUpAndStillKnown) {
    ASSERT_TRUE(testing::RunningAsRoot()) << "another account is acted as through setfsuid";
    testing::WithoutSocketDiagnostics(environment_);
    // The central server's session is taken only from its own account, told by the tables.
    StartAndInitialise({"-debug", "-d", "-w1"});
    ASSERT_TRUE(testing::LeaveLingeringConnections(kLingering));
    double cpu_ms_per_accept = 0;
    const Figures figures = ResetPeersBesideTheCentral(&cpu_ms_per_accept);
    EXPECT_GT(figures.accepts, 100u);
    EXPECT_LT(figures.ping_p99, kPingP99);
    // A connection whose owner the tables tell is taken as ever.
    EXPECT_TRUE(testing::FilePeer::Authorised(file_port_));
    // And other accounts are still told apart, from the central server's own address: at the
    // command port's limit the account that holds the most makes room, not the youngest of all
    // (their connections, silent, are given ten seconds).
    std::vector<RawConnection> most;
    std::vector<RawConnection> fewer;
    const auto connect_as = [&](uint32_t account, size_t count, std::vector<RawConnection>& held) {
        const testing::SocketsOfAccount as(account);
        for (size_t index = 0; index < count; ++index) {
            held.push_back(RawConnection::Connect(command_port_));
        }
    };
    // With the central server's connection, the port's 32.
    connect_as(testing::kFirstStrangerAccount, 20, most);
    connect_as(testing::kFirstStrangerAccount + 1, 11, fewer);
    connect_as(testing::kFirstStrangerAccount + 1, 1, fewer);
    EXPECT_TRUE(most.back().ClosedWithin(testing::kPatience));
    for (RawConnection& connection : fewer) {
        EXPECT_FALSE(connection.ClosedWithin(std::chrono::milliseconds(0)));
    }
    Settle();
}

}  // namespace
}  // namespace ruzd::app
