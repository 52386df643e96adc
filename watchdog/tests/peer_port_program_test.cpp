// The watchdog's peer port as a stranger meets it: floods of idle and of talking connections
// beside the node's heartbeat, peers that never speak, addresses outside the access list. Through
// the real programs and real sockets, with a faster clock.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/stop_signals.h"
#include "platform/window_message.h"
#include "testing/eventually.h"
#include "testing/loopback_socket.h"
#include "testing/node_program.h"
#include "testing/os_for_tests.h"
#include "testing/port_stranger.h"
#include "testing/preloaded_shim.h"
#include "testing/sanitized_build.h"
#include "testing/stranger_flood.h"
#include "testing/temp_root.h"
#include "testing/tormbel_program.h"

namespace ruzd::watchdog {
namespace {

namespace fs = std::filesystem;
using testing::CountOf;
using testing::Eventually;
using testing::RawConnection;
using testing::TormbelProcess;

const int kTerminate = platform::SignalNumber(platform::StopSignal::kTerminate);
constexpr size_t kMaxPeers = 32;

std::string Port(uint16_t port) {
    return std::to_string(port);
}

// Garbage from a stranger as fast as the watchdog reads it, over a connection of its own.
uint64_t SendGarbage(unsigned port, size_t index, uint64_t budget, const std::atomic<bool>& stop) {
    RawConnection connection = RawConnection::Connect(port);
    if (!connection.valid() || !connection.SetSendPatience(std::chrono::milliseconds(500))) {
        return 0;
    }
    const std::string piece(4096, static_cast<char>('a' + index % 26));
    uint64_t sent = 0;
    while (sent < budget && !stop.load() && connection.SendAll(piece)) {
        sent += piece.size();
    }
    return sent;
}

size_t StillOpen(std::vector<RawConnection>& connections) {
    size_t open = 0;
    for (RawConnection& connection : connections) {
        open += connection.ClosedWithin(std::chrono::milliseconds(0)) ? 0 : 1;
    }
    return open;
}

// A node and its watchdog on a fast clock, the watchdog started once the node runs, so that the
// node's first heartbeat comes within one contact interval (21 s) of the watchdog's start. The
// countdown of 60 s leaves the heartbeat room for a slow build on a busy machine.
class PeerPortWithNodeTest : public testing::NodeProgramTest {
protected:
    static constexpr int kCountdown = 60;

    void StartBoth(size_t max_open_files = 0) {
        environment_.Set("RUZD_TIME_SCALE", "10");
        node_ = StartNode({"-debug", "-d"});
        ASSERT_TRUE(node_->WaitForLog("(No Tormbel instance found)"));
        dog_ = std::make_unique<TormbelProcess>(
            root_.path(), work_.path() / "dog",
            std::vector<std::string>{"-I" + std::to_string(kCountdown), "-U", "-B", "-A127.0.0.1",
                                     "-O" + Port(testing::FreePort()), "-Q" + Port(peer_port_)},
            std::vector<std::string>{"RUZD_TIME_SCALE=10",
                                     "RUZD_REBOOT_COMMAND=touch '" + rebooted_.string() + "'"},
            fs::path(), max_open_files);
        ASSERT_TRUE(node_->WaitForLog("to 1 (Tormbel is running and active)"));
        window_ = platform::FindWindow("Tormbel");
        ASSERT_TRUE(window_);
    }

    // Stops the watchdog; its log, which must hold no time-out.
    std::string StopWatchdog() {
        dog_->Signal(kTerminate);
        EXPECT_EQ(dog_->WaitForExit(), 0);
        const std::string log = dog_->Log();
        EXPECT_EQ(log.find("LOCAL TIMEOUT"), std::string::npos) << log;
        EXPECT_FALSE(fs::exists(rebooted_));
        EXPECT_NE(log.find("Tormbel was stopped"), std::string::npos);
        return log;
    }

    const uint16_t peer_port_ = testing::FreePort();
    const fs::path rebooted_ = work_.path() / "rebooted";
    std::unique_ptr<testing::NodeProcess> node_;
    std::unique_ptr<TormbelProcess> dog_;
    platform::WindowHandle window_;
};

TEST_F(PeerPortWithNodeTest, AThousandIdleConnectionsNeitherStopTheCountdownNorStayHeld) {
    constexpr size_t kFlood = 1020;
    ASSERT_TRUE(testing::RaiseDescriptorLimit(kFlood + 1024));
    // The descriptors of a program started the usual way: 1024.
    StartBoth(1024);

    std::vector<RawConnection> flood = testing::ConnectMany(peer_port_, kFlood);
    EXPECT_EQ(flood.size(), kFlood);
    // The first are held; each newer one takes the place of the one before it.
    EXPECT_TRUE(Eventually([&] { return StillOpen(flood) <= kMaxPeers; }));
    // The node's heartbeats still come through and hold the countdown off.
    EXPECT_TRUE(testing::WaitForCountdownResets(window_, 3));
    // Two countdowns without a byte from them, and the held ones are closed too.
    EXPECT_TRUE(Eventually([&] { return StillOpen(flood) == 0; }));
    EXPECT_TRUE(testing::WaitForCountdownResets(window_, 1));

    const std::string log = StopWatchdog();
    // Logged once per address and minute (or once while the list stays full), not once per
    // connection.
    const size_t making_room = CountOf(log,
                                       "Peer connection from 127.0.0.1 closed: the youngest of "
                                       "32 connections of loopback uid ");
    EXPECT_GE(making_room, 1u) << log;
    EXPECT_LE(making_room, 3u) << log;
    const size_t silent =
        CountOf(log, "Peer connection from 127.0.0.1 closed: nothing received for 120 s\r\n");
    EXPECT_GE(silent, 1u) << log;
    EXPECT_LE(silent, 3u) << log;
}

// Strangers who keep connecting and others who talk without pause: the heartbeat still resets
// the countdown, and the countdown keeps counting between two heartbeats (21 s apart, so it gets
// well below 45 unless its ticks wait behind the flood).
TEST_F(PeerPortWithNodeTest, StrangersWhoConnectAndTalkHoldUpNeitherTheHeartbeatNorTheTicks) {
    StartBoth();
    testing::StrangerFlood flood(peer_port_, 200, SendGarbage);
    EXPECT_TRUE(Eventually([&] {
        return flood.SilentConnections() >= 200 && flood.GarbageBytes() >= (uint64_t{1} << 20);
    }));
    EXPECT_TRUE(testing::WaitForCountdownResets(window_, 3));
    EXPECT_TRUE(
        Eventually([&] { return testing::CountdownOf(window_).value_or(kCountdown) <= 45; }));
    EXPECT_TRUE(testing::WaitForCountdownResets(window_, 1));
    StopWatchdog();
}

// A peer watchdog of the test's own: a connection to another loopback address than 127.0.0.1
// (whose connections are no sign of a remote system's life) that sends "HEARTBEAT" every half
// second, five seconds on the watchdog's clock, until the object goes.
class HeartbeatingPeer {
public:
    explicit HeartbeatingPeer(uint16_t port, const char* address = "127.0.0.2")
        : connection_(RawConnection::ConnectTo(address, port)), thread_([this] { Run(); }) {}
    ~HeartbeatingPeer() {
        stop_ = true;
        thread_.join();
    }

    bool valid() const { return connection_.valid(); }
    bool StillConnected() { return !connection_.ClosedWithin(std::chrono::milliseconds(0)); }

private:
    void Run() {
        while (!stop_.load()) {
            connection_.SendAll(std::string("HEARTBEAT"));
            for (int slice = 0; slice < 10 && !stop_.load(); ++slice) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
    }

    RawConnection connection_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// What one stranger sends, over and over until the watchdog stops reading it: garbage in large
// pieces, a peer's texts in large pieces, or a peer's text a send (a dribble).
enum class StrangerInput { kGarbage, kHeartbeats, kDribble };

// Sends until the watchdog leaves the connection's bytes waiting for two seconds, or closes it,
// or `cap` bytes went; whether it stalled or was closed before.
bool SendUntilStalled(RawConnection& connection, StrangerInput input, uint64_t cap) {
    connection.SetSendPatience(std::chrono::seconds(2));
    std::string piece = "HEARTBEAT";
    if (input == StrangerInput::kGarbage) {
        piece.assign(4096, '\x81');
    } else if (input == StrangerInput::kHeartbeats) {
        while (piece.size() < 4096) {
            piece += "HEARTBEAT";
        }
    } else {
        connection.SendAtOnce();
    }
    for (uint64_t sent = 0; sent < cap; sent += piece.size()) {
        if (!connection.SendAll(piece)) {
            return true;
        }
    }
    return false;
}

// Strangers of another account from many loopback addresses, twenty at once, each sending
// garbage, a peer's texts or a dribble of them as fast as the watchdog takes them: their group is
// read at a peer watchdog's rate, so each stalls after what the system holds, and the flood costs
// the watchdog little processor time and few log lines, while the node's heartbeat and a peer
// watchdog's (root's) are heard throughout.
TEST_F(PeerPortWithNodeTest, AStrangersInputIsBoundedWhileTheNodeAndAPeerWatchdogAreHeard) {
    ASSERT_TRUE(testing::RunningAsRoot()) << "another account is acted as through setfsuid";
    StartBoth();
    HeartbeatingPeer peer(peer_port_);
    ASSERT_TRUE(peer.valid());
    // Heard: the remote countdown, which would run out within six seconds, is set back.
    ASSERT_TRUE(Eventually([&] { return testing::RemoteCountdownOf(window_).value_or(0) >= 55; }));
    const size_t remote_timeouts = CountOf(dog_->Log(), "REMOTE TIMEOUT");
    const double cpu_before = testing::ProcessCpuSeconds(dog_->pid());

    constexpr size_t kStrangers = 60;
    constexpr uint64_t kCap = uint64_t{64} << 20;
    std::atomic<size_t> stalled{0};
    const size_t connected = testing::StrangerFlood::FromManyAddresses(
        peer_port_, kStrangers, 20,
        [&](RawConnection connection, size_t index) {
            const auto input = static_cast<StrangerInput>(index % 3);
            stalled += SendUntilStalled(connection, input, kCap) ? 1 : 0;
        },
        1);
    EXPECT_EQ(connected, kStrangers);
    EXPECT_EQ(stalled.load(), kStrangers);

    // The node's heartbeat and the peer's came through all along.
    EXPECT_TRUE(testing::WaitForCountdownResets(window_, 2));
    EXPECT_TRUE(Eventually([&] { return testing::RemoteCountdownOf(window_).value_or(0) >= 55; }));
    EXPECT_TRUE(peer.StillConnected());
    // A few hundredths of a second sanitized; a watchdog that read every stranger to its end
    // spent a core on them.
    const double cpu = testing::ProcessCpuSeconds(dog_->pid()) - cpu_before;
    EXPECT_LT(cpu, 5.0) << "seconds of processor time";

    const std::string log = StopWatchdog();
    EXPECT_EQ(CountOf(log, "REMOTE TIMEOUT"), remote_timeouts) << log;
    EXPECT_GE(CountOf(log,
                      "Peer connections of loopback uid 30000 not read for now: they sent more "
                      "than a peer watchdog does (8192 bytes or 64 reads, then 1024 bytes and 8 "
                      "reads a second)\r\n"),
              1u)
        << log;
    EXPECT_LE(CountOf(log, "Peer connection"), 20u) << log;
}

// Another account's connections on 127.0.0.2 that send more than a peer watchdog does: their
// group (the account's) is read at its rate, and a peer of root's on 127.0.0.3 that connects
// again and again meanwhile is taken and heard each time.
TEST_F(PeerPortWithNodeTest, AnotherAccountsOverrunsLeaveAPeerOfRootsUnharmed) {
    ASSERT_TRUE(testing::RunningAsRoot()) << "another account is acted as through setpriv";
    StartBoth();
    testing::PortStranger other;
    ASSERT_EQ(other.Ask("garbage " + Port(peer_port_) + " 8 127.0.0.2", "garbage"),
              "garbage started");
    // Past what a peer watchdog sends, said once.
    ASSERT_TRUE(Eventually([&] {
        return CountOf(dog_->Log(), "sent more than a peer watchdog does") >= 1;
    })) << dog_->Log();

    size_t kept = 0;
    for (int reconnect = 0; reconnect < 15; ++reconnect) {
        // The remote countdown runs down from the last heartbeat heard...
        ASSERT_TRUE(
            Eventually([&] { return testing::RemoteCountdownOf(window_).value_or(60) < 55; }));
        // ...and the peer's heartbeat on its new connection sets it back.
        HeartbeatingPeer peer(peer_port_, "127.0.0.3");
        const bool heard = peer.valid() && Eventually([&] {
                               return testing::RemoteCountdownOf(window_).value_or(0) >= 55;
                           });
        kept += heard && peer.StillConnected() ? 1 : 0;
    }
    EXPECT_EQ(kept, 15u);
    StopWatchdog();
}

// Another account of the machine that holds every place with connections that each spoke as a
// peer watchdog does: its newcomers find no place, while a peer of root's (on 127.0.0.2), which
// may be a watchdog, still gets in and stays, the account's youngest making room, however many
// more the account opens.
TEST_F(PeerPortWithNodeTest, AnAccountHoldingEveryPlacePushesOutItsOwnNeverAPeerOfAnother) {
    ASSERT_TRUE(testing::RunningAsRoot()) << "another account is acted as through setpriv";
    StartBoth();
    testing::PortStranger other;
    const std::string hold = "hold " + std::to_string(peer_port_) + " ";
    ASSERT_EQ(other.Ask(hold + std::to_string(kMaxPeers) + " 127.0.0.1 HEARTBEAT", "held"),
              "held " + std::to_string(kMaxPeers));
    HeartbeatingPeer peer(peer_port_);
    ASSERT_TRUE(peer.valid());
    ASSERT_TRUE(Eventually([&] {
        return CountOf(dog_->Log(),
                       "closed: the youngest of 32 connections of loopback uid 65534 (of 32 "
                       "held), one ") >= 1;
    })) << dog_->Log();
    ASSERT_TRUE(Eventually([&] { return testing::RemoteCountdownOf(window_).value_or(0) >= 55; }));
    ASSERT_EQ(other.Ask(hold + "40 127.0.0.1 HEARTBEAT", "held"), "held 40");
    EXPECT_TRUE(testing::WaitForCountdownResets(window_, 1));
    EXPECT_TRUE(Eventually([&] { return testing::RemoteCountdownOf(window_).value_or(0) >= 55; }));
    EXPECT_TRUE(peer.StillConnected());
    StopWatchdog();
}

// Connections of the peer's own group (root's, on loopback) that send more than a peer watchdog
// does, connected before it and sending all along: the group is read at its rate, its
// connections in turn, the one that waited longest first, so the peer's beats are read between
// theirs and hold the remote countdown off. Read by whichever connection was told first once the
// group had some rate again, the older ones took every read, and the remote countdown ran out.
TEST_F(PeerPortWithNodeTest, APeerIsReadInTurnBesideItsOwnGroupsFlood) {
    StartBoth();
    constexpr size_t kFlooders = 8;
    std::atomic<bool> stop{false};
    std::vector<std::thread> flooders;
    for (size_t index = 0; index < kFlooders; ++index) {
        // To 127.0.0.1, whose connections are no sign of a remote system's life; each sends as
        // much as the system takes, for as long as the test runs.
        flooders.emplace_back([&, index] {
            RawConnection connection = RawConnection::Connect(peer_port_);
            connection.SetSendPatience(std::chrono::milliseconds(100));
            const std::string piece(4096, static_cast<char>('a' + index));
            while (!stop.load() && connection.SendPart(piece.data(), piece.size()) >= 0) {
            }
        });
    }
    ASSERT_TRUE(Eventually([&] {
        return CountOf(dog_->Log(), "Peer connections of loopback uid 0 not read for now") >= 1;
    })) << dog_->Log();
    const size_t remote_timeouts = CountOf(dog_->Log(), "REMOTE TIMEOUT");
    {
        HeartbeatingPeer peer(peer_port_);
        ASSERT_TRUE(peer.valid());
        // Four remote countdowns on the watchdog's clock, each begun by a beat read in its turn.
        for (int countdown = 0; countdown < 4; ++countdown) {
            EXPECT_TRUE(
                Eventually([&] { return testing::RemoteCountdownOf(window_).value_or(60) < 57; }));
            EXPECT_TRUE(
                Eventually([&] { return testing::RemoteCountdownOf(window_).value_or(0) >= 58; }));
        }
        EXPECT_TRUE(peer.StillConnected());
    }
    stop = true;
    for (std::thread& flooder : flooders) {
        flooder.join();
    }
    const std::string log = StopWatchdog();
    EXPECT_EQ(CountOf(log, "REMOTE TIMEOUT"), remote_timeouts) << log;
}

// A peer watchdog that connects anew for each of its beats (every half second, five seconds on
// the watchdog's clock) to another loopback address than 127.0.0.1, sends "HEARTBEAT" and holds
// the connection until the next beat, until the object goes.
class ReconnectingPeer {
public:
    explicit ReconnectingPeer(uint16_t port) : thread_([this, port] { Run(port); }) {}
    ~ReconnectingPeer() {
        stop_ = true;
        thread_.join();
    }

    size_t Beats() const { return beats_.load(); }

private:
    void Run(uint16_t port) {
        while (!stop_.load()) {
            RawConnection connection = RawConnection::ConnectTo("127.0.0.2", port);
            beats_ += connection.valid() && connection.SendAll(std::string("HEARTBEAT")) ? 1 : 0;
            for (int slice = 0; slice < 10 && !stop_.load(); ++slice) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
    }

    std::atomic<bool> stop_{false};
    std::atomic<size_t> beats_{0};
    std::thread thread_;
};

// Without the kernel's socket diagnostics, beside tens of thousands of sockets, another account
// streams 1,500 connects a second to the peer port from 127.0.0.1, which grows the socket tables
// with its own TIME-WAITs: the watchdog queues them as the system allows, finds its peers'
// accounts off the thread that keeps its time, a few reads of the tables a second, and hears
// every beat of a peer that connects anew for each; no remote time-out, and its processor time
// well below a core.
TEST_F(PeerPortWithNodeTest, WithoutSocketDiagnosticsAStormOfConnectsLeavesEveryPeersBeatHeard) {
    ASSERT_TRUE(testing::RunningAsRoot()) << "another account is acted as through setfsuid";
    testing::WithoutSocketDiagnostics(environment_);
    ASSERT_TRUE(testing::LeaveLingeringConnections(20000));
    StartBoth();
    EXPECT_GE(testing::ListenBacklogOf(peer_port_).value_or(0), 128);
    ReconnectingPeer peer(peer_port_);
    ASSERT_TRUE(Eventually([&] { return testing::RemoteCountdownOf(window_).value_or(0) >= 55; }));
    const size_t remote_timeouts = CountOf(dog_->Log(), "REMOTE TIMEOUT");

    testing::PortStranger strangers(testing::PortStranger::Accounts::kMany);
    // Under ThreadSanitizer, which slows each look-up many times over, a fifth of the rate.
    constexpr unsigned kRate = 1500 / testing::kThreadSanitizerSlowdown;
    ASSERT_EQ(
        strangers.Ask("silent " + Port(peer_port_) + " " + std::to_string(kRate) + " 127.0.0.1 " +
                          std::to_string(testing::kFirstStrangerAccount) + "+1",
                      "silent"),
        "silent started");
    const double cpu_before = testing::ProcessCpuSeconds(dog_->pid());
    const auto begin = std::chrono::steady_clock::now();
    const size_t beats_before = peer.Beats();
    // Some twenty seconds of the storm: four remote countdowns on the watchdog's clock.
    ASSERT_TRUE(Eventually([&] { return strangers.SilentCount() >= 17 * kRate; },
                           std::chrono::seconds(120)));
    EXPECT_TRUE(Eventually([&] { return testing::RemoteCountdownOf(window_).value_or(0) >= 55; }));
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    const double cpu = testing::ProcessCpuSeconds(dog_->pid()) - cpu_before;
    std::printf("watchdog: %.2f s of processor time in %.1f s of storm, %zu beats\n", cpu, wall,
                peer.Beats() - beats_before);
    EXPECT_LT(cpu, 0.6 * wall);
    EXPECT_GE(peer.Beats() - beats_before, 10u);

    const std::string log = StopWatchdog();
    EXPECT_EQ(CountOf(log, "REMOTE TIMEOUT"), remote_timeouts) << log;
}

class PeerPortTest : public ::testing::Test {
protected:
    testing::TempRoot root_;
    testing::TempDir work_;
};

TEST_F(PeerPortTest, OnlyTheAccessListsAddressesAreHeldAndEachRefusedAddressIsLoggedOncePerMinute) {
    const uint16_t peer_port = testing::FreePort();
    TormbelProcess dog(root_.path(), work_.path() / "dog",
                       {"-I31", "-U", "-A127.0.0.1", "-O" + Port(testing::FreePort()),
                        "-Q" + Port(peer_port), "-V127.0.0.2, 127.0.1.0/24"},
                       {"RUZD_TIME_SCALE=10"});
    RawConnection listed;
    ASSERT_TRUE(Eventually([&] {
        listed = RawConnection::ConnectFromAddress("127.0.0.2", peer_port);
        return listed.valid();
    }));
    RawConnection in_range = RawConnection::ConnectFromAddress("127.0.1.7", peer_port);
    ASSERT_TRUE(in_range.valid());
    // Refused at accept: closed at once, before a byte is read.
    for (int i = 0; i < 3; ++i) {
        RawConnection stranger = RawConnection::Connect(peer_port);
        EXPECT_TRUE(stranger.WaitClosed());
    }
    RawConnection neighbour = RawConnection::ConnectFromAddress("127.0.0.3", peer_port);
    EXPECT_TRUE(neighbour.WaitClosed());
    // Taken in order: the listed peers came first and are held.
    EXPECT_FALSE(listed.ClosedWithin(std::chrono::milliseconds(0)));
    EXPECT_FALSE(in_range.ClosedWithin(std::chrono::milliseconds(0)));
    std::string log = dog.Log();
    EXPECT_EQ(CountOf(log, "Peer connection from 127.0.0.1 refused: not in the access list\r\n"),
              1u)
        << log;
    EXPECT_EQ(CountOf(log, "Peer connection from 127.0.0.3 refused: not in the access list\r\n"),
              1u);

    // A listed peer's input is its own: it may send more than a stranger may in a window, and
    // stays (below).
    ASSERT_TRUE(in_range.SendAll(std::string(64 << 10, 'H')));

    // A peer that speaks stays while one that keeps silent for two countdowns is closed.
    EXPECT_TRUE(Eventually([&] {
        in_range.SendAll(std::string("HEARTBEAT"));
        return listed.ClosedWithin(std::chrono::milliseconds(200));
    }));
    EXPECT_FALSE(in_range.ClosedWithin(std::chrono::milliseconds(0)));

    // A minute later the stranger is logged again.
    EXPECT_TRUE(Eventually([&] {
        RawConnection stranger = RawConnection::Connect(peer_port);
        stranger.WaitClosed();
        return CountOf(dog.Log(), "Peer connection from 127.0.0.1 refused") == 2;
    }));
    dog.Signal(kTerminate);
    EXPECT_EQ(dog.WaitForExit(), 0);
}

}  // namespace
}  // namespace ruzd::watchdog
