// What finding out who a peer is costs the node program, and what the central server's own
// bounds hold it to, on the release build and the simulated boards:
// - peers that connect and reset at once, 100 a second on each of the two ports for 10 s, beside
//   10,000 sockets of the machine lingering in TIME-WAIT: the node's processor time per accept
//   beyond the same 10 s without them (the active central server's keep-alives every 10 ms in
//   both), and those keep-alives' p99 beside the peers; the same where the node must read the
//   socket tables instead of asking the kernel's diagnostics;
// - another account's storm of 1,500 connects a second on each port before the central server's
//   session (its command connections each sending a keep-alive), beside 20,000 lingering
//   sockets: the central server's slowest of five new handshakes, its session and the node's
//   processor time per connect, asking the kernel and reading the tables;
// - 10,000 strangers, each from a loopback address of its own, sending 30 unknown commands and
//   resetting beside the active central server: how long until all of them got through;
// - an active central server that sends keep-alives for 30 s and never reads their answers: the
//   node's peak memory, whether that connection was ended, and whether the next session runs;
// - 20 MB of unknown lines and commands of the active central server (half on its bound file
//   connection, half on its command connection): what the debug folder grew by.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/latencies.h"
#include "bench/ratio_reporter.h"
#include "node/central_message_code.h"
#include "node/command_codes.h"
#include "platform/socket_owner.h"
#include "testing/command_peer.h"
#include "testing/eventually.h"
#include "testing/file_contents.h"
#include "testing/file_peer.h"
#include "testing/loopback_socket.h"
#include "testing/node_on_boards.h"
#include "testing/os_for_tests.h"
#include "testing/port_stranger.h"
#include "testing/preloaded_shim.h"
#include "testing/process_counters.h"
#include "testing/scoped_environment.h"
#include "testing/stranger_flood.h"
#include "testing/wire_codes.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using ruzd::bench::Latencies;
using ruzd::testing::Code;
using ruzd::testing::CommandPeer;
using ruzd::testing::FolderBytes;
using ruzd::testing::NodeOnBoards;
using ruzd::testing::RawConnection;

constexpr int32_t kCNPING = Code(ruzd::node::CommandCode::kCNPING);
constexpr int32_t kPingEcho = Code(ruzd::node::CentralMessageCode::kPingEcho);
constexpr int32_t kNoSuchCommand = 30000;

constexpr size_t kLingering = 10000;
constexpr int kResetsPerSecond = 100;
constexpr auto kWindow = std::chrono::seconds(10);
constexpr auto kPingEvery = std::chrono::milliseconds(10);
constexpr size_t kStrangers = 10000;
constexpr size_t kStormLingering = 20000;
constexpr unsigned kStormRate = 1500;
constexpr auto kNeverReading = std::chrono::seconds(30);
constexpr uint64_t kFloodBytes = uint64_t{10} << 20;

struct Window {
    size_t accepts = 0;
    double cpu_seconds = 0;
    Latencies pings;
};

// kWindow of the central server's keep-alives, one every kPingEvery, beside peers that connect
// and reset at once on both ports when `resets`; false when a keep-alive was not answered.
bool Measure(NodeOnBoards& node, bool resets, Window& window) {
    std::atomic<bool> stop{false};
    std::atomic<size_t> connected{0};
    const double cpu_before = ruzd::testing::ProcessCpuSeconds(node.process().pid());
    std::thread resetting([&] {
        const auto period = std::chrono::microseconds(1000000 / kResetsPerSecond);
        for (Clock::time_point next = Clock::now(); resets && !stop.load(); next += period) {
            std::this_thread::sleep_until(next);
            for (const unsigned port : {node.command_port(), node.file_port()}) {
                RawConnection peer = RawConnection::Connect(port);
                if (peer.valid()) {
                    ++connected;
                    peer.Reset();
                }
            }
        }
    });
    bool answered = true;
    const Clock::time_point end = Clock::now() + kWindow;
    for (Clock::time_point next = Clock::now(); answered && next < end; next += kPingEvery) {
        std::this_thread::sleep_until(next);
        const Clock::time_point begin = Clock::now();
        node.peer().SendInts(kCNPING, node.NextId(), {7});
        answered = node.peer().ReceiveCode(kPingEcho).has_value();
        window.pings.Add(Clock::now() - begin);
    }
    stop.store(true);
    resetting.join();
    answered = answered && node.Ping();
    window.accepts = connected.load();
    window.cpu_seconds = ruzd::testing::ProcessCpuSeconds(node.process().pid()) - cpu_before;
    return answered;
}

// Peers that reset at once beside lingering sockets; the node asks the kernel (0) or reads the
// tables (1).
void BM_ResetPeersBesideLingeringSockets(benchmark::State& state) {
    ruzd::testing::ScopedEnvironment environment;
    if (state.range(0) != 0) {
        ruzd::testing::WithoutSocketDiagnostics(environment);
    }
    NodeOnBoards node("voice 1 4\nip 0 0\n", {"-d", "-w1"});
    if (!node.ready() || !node.StartSession() ||
        !ruzd::testing::LeaveLingeringConnections(kLingering)) {
        state.SkipWithError("the node did not start its session, or nothing lingers");
        return;
    }
    for (auto _ : state) {
        Window quiet;
        Window busy;
        if (!Measure(node, false, quiet) || !Measure(node, true, busy)) {
            state.SkipWithError("a keep-alive of the central server was not answered");
            return;
        }
        state.counters["accepts"] = static_cast<double>(busy.accepts);
        state.counters["cpu_ms_per_accept"] =
            std::max(0.0, busy.cpu_seconds - quiet.cpu_seconds) * 1000.0 /
            static_cast<double>(std::max<size_t>(1, busy.accepts));
        quiet.pings.Report(state, "quiet_");
        busy.pings.Report(state, "beside_");
    }
}
BENCHMARK(BM_ResetPeersBesideLingeringSockets)
    ->ArgName("tables")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

// Another account's storm before the central server's session: kStormRate connects a second on
// each port, each command connection sending a keep-alive, beside kStormLingering sockets; the
// node asks the kernel (0) or reads the tables (1). The central server's slowest of five new file
// connections' handshakes, then its session, and the node's processor time for each connect.
void BM_CentralThroughAStorm(benchmark::State& state) {
    if (!ruzd::testing::RunningAsRoot()) {
        state.SkipWithError("another account is acted as through setfsuid: run as root");
        return;
    }
    ruzd::testing::ScopedEnvironment environment;
    if (state.range(0) != 0) {
        ruzd::testing::WithoutSocketDiagnostics(environment);
    }
    NodeOnBoards node("voice 1 4\nip 0 0\n", {"-d", "-w1"});
    if (!node.ready() || !ruzd::testing::LeaveLingeringConnections(kStormLingering)) {
        state.SkipWithError("the node did not start, or nothing lingers");
        return;
    }
    for (auto _ : state) {
        ruzd::testing::PortStranger strangers(ruzd::testing::PortStranger::Accounts::kMany);
        const double cpu_before = ruzd::testing::ProcessCpuSeconds(node.process().pid());
        const std::string tail = " " + std::to_string(kStormRate) + " 127.0.0.1 " +
                                 std::to_string(ruzd::testing::kFirstStrangerAccount) + "+1";
        strangers.Ask("silent " + std::to_string(node.file_port()) + tail, "silent");
        strangers.Ask("silent " + std::to_string(node.command_port()) + tail + " ping", "silent");
        // Some five seconds of it, the tables grown with its TIME-WAITs, before the central's
        // new connections.
        if (!ruzd::testing::Eventually([&] { return strangers.SilentCount() >= 10 * kStormRate; },
                                       std::chrono::seconds(120))) {
            state.SkipWithError("the storm did not come");
            return;
        }
        Latencies handshakes;
        for (int attempt = 0; attempt < 5; ++attempt) {
            const Clock::time_point begin = Clock::now();
            ruzd::testing::FilePeer peer(RawConnection::Connect(node.file_port()));
            if (!peer.Handshake(false)) {
                state.SkipWithError("a handshake of the central server failed");
                return;
            }
            handshakes.Add(Clock::now() - begin);
        }
        const Clock::time_point session_begin = Clock::now();
        const bool session = node.StartSession();
        state.counters["session_s"] =
            session ? std::chrono::duration<double>(Clock::now() - session_begin).count() : 60;
        handshakes.Report(state, "handshake_");
        state.counters["cpu_ms_per_connect"] =
            (ruzd::testing::ProcessCpuSeconds(node.process().pid()) - cpu_before) * 1000.0 /
            static_cast<double>(std::max<size_t>(1, strangers.SilentCount()));
    }
}
BENCHMARK(BM_CentralThroughAStorm)
    ->ArgName("tables")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

// kStrangers strangers of as many addresses, 30 unknown commands each and a reset.
void BM_StrangersOfManyAddressesThatReset(benchmark::State& state) {
    NodeOnBoards node("voice 1 4\nip 0 0\n", {"-d", "-w1"});
    if (!node.ready() || !node.StartSession()) {
        state.SkipWithError("the node did not start its session");
        return;
    }
    for (auto _ : state) {
        const Clock::time_point begin = Clock::now();
        const size_t connected = ruzd::testing::StrangerFlood::FromManyAddresses(
            node.command_port(), kStrangers, 8, [](RawConnection connection, size_t) {
                CommandPeer stranger(std::move(connection));
                for (int32_t i = 0; i < 30; ++i) {
                    stranger.SendInts(kNoSuchCommand, i, {});
                }
                stranger.TakeConnection().Reset();
            });
        state.counters["seconds"] = std::chrono::duration<double>(Clock::now() - begin).count();
        state.counters["connected"] = static_cast<double>(connected);
        // The central server's session goes on.
        state.counters["central_answered"] = node.Ping() ? 1 : 0;
    }
}
BENCHMARK(BM_StrangersOfManyAddressesThatReset)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

// The active central server sends keep-alives for kNeverReading and never reads the answers.
void BM_CentralThatNeverReads(benchmark::State& state) {
    NodeOnBoards node("voice 1 4\nip 0 0\n", {"-d", "-w1"});
    if (!node.ready() || !node.StartSession()) {
        state.SkipWithError("the node did not start its session");
        return;
    }
    const std::string pid = std::to_string(node.process().pid());
    std::vector<uint8_t> pings;
    while (pings.size() < (64u << 10)) {
        const std::vector<uint8_t> frame = ruzd::testing::MessageFrame(
            kCNPING,
            [](ruzd::net::COutputStreamSocket& writer) { writer.WriteInt(1).WriteInt(1); });
        pings.insert(pings.end(), frame.begin(), frame.end());
    }
    for (auto _ : state) {
        const size_t before = ruzd::testing::MemoryBytes("VmRSS:", pid);
        RawConnection central = node.peer().TakeConnection();
        central.SetSendPatience(std::chrono::seconds(1));
        size_t peak = before;
        double ended_after = 0;
        const Clock::time_point begin = Clock::now();
        while (Clock::now() - begin < kNeverReading) {
            if (!central.SendAll(pings) && ended_after == 0 &&
                node.process().DebugLog().find(
                    "closed: what waits to be sent to the active connection") !=
                    std::string::npos) {
                ended_after = std::chrono::duration<double>(Clock::now() - begin).count();
            }
            peak = std::max(peak, ruzd::testing::MemoryBytes("VmRSS:", pid));
            if (ended_after != 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
        central.Close();
        node.Reconnect();
        state.counters["rss_before_mb"] = static_cast<double>(before) / (1 << 20);
        state.counters["rss_peak_mb"] = static_cast<double>(peak) / (1 << 20);
        // A connection never ended counts as the whole window, which misses the target.
        state.counters["ended_after_s"] =
            ended_after != 0 ? ended_after : std::chrono::duration<double>(kNeverReading).count();
        state.counters["next_session"] = node.Init() && node.Ping() ? 1 : 0;
    }
}
BENCHMARK(BM_CentralThatNeverReads)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// kFloodBytes of unknown lines on the active central server's bound file connection, and as
// many of unknown commands on its command connection.
void BM_CentralsFloodOfUnknownInput(benchmark::State& state) {
    NodeOnBoards node("voice 1 4\nip 0 0\n", {"-d", "-w1"});
    if (!node.ready() || !node.StartSession() || !node.Ping()) {
        state.SkipWithError("the node did not start its session");
        return;
    }
    std::string lines;
    while (lines.size() < (64u << 10)) {
        lines += "NOSUCH 1 2 3\r";
    }
    std::vector<uint8_t> frames;
    while (frames.size() < (64u << 10)) {
        const std::vector<uint8_t> frame = ruzd::testing::MessageFrame(
            kNoSuchCommand, [](ruzd::net::COutputStreamSocket& writer) { writer.WriteInt(1); });
        frames.insert(frames.end(), frame.begin(), frame.end());
    }
    for (auto _ : state) {
        const uint64_t before = FolderBytes(node.folder() / "debug");
        for (uint64_t sent = 0; sent < kFloodBytes; sent += lines.size()) {
            node.files().SendText(lines);
        }
        RawConnection central = node.peer().TakeConnection();
        for (uint64_t sent = 0; sent < kFloodBytes; sent += frames.size()) {
            if (!central.SendAll(frames)) {
                state.SkipWithError("the central server's connection was ended");
                return;
            }
        }
        CommandPeer again(std::move(central));
        again.SendInts(kCNPING, 7, {7});
        if (!again.ReceiveCode(kPingEcho)) {
            state.SkipWithError("the keep-alive after the flood was not answered");
            return;
        }
        state.counters["debug_growth_mb"] =
            static_cast<double>(FolderBytes(node.folder() / "debug") - before) / (1 << 20);
    }
}
BENCHMARK(BM_CentralsFloodOfUnknownInput)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    const std::string kernel =
        "BM_ResetPeersBesideLingeringSockets/tables:0/iterations:1/real_time";
    const std::string tables =
        "BM_ResetPeersBesideLingeringSockets/tables:1/iterations:1/real_time";
    const std::string strangers = "BM_StrangersOfManyAddressesThatReset/iterations:1/real_time";
    const std::string never_reads = "BM_CentralThatNeverReads/iterations:1/real_time";
    const std::string flood = "BM_CentralsFloodOfUnknownInput/iterations:1/real_time";
    const std::string storm_kernel = "BM_CentralThroughAStorm/tables:0/iterations:1/real_time";
    const std::string storm_tables = "BM_CentralThroughAStorm/tables:1/iterations:1/real_time";
    return ruzd::bench::RunWithRatios(
        argc, argv, {},
        {{"node CPU per accept of a peer that resets at once, 10,000 sockets lingering", kernel,
          "cpu_ms_per_accept", "ms", 3},
         {"active central's CNPING p99 beside peers that reset at once", kernel, "beside_p99_ms",
          "ms", 100},
         {"node CPU per accept of a peer that resets at once, socket tables read", tables,
          "cpu_ms_per_accept", "ms"},
         {"active central's CNPING p99 beside them, socket tables read", tables, "beside_p99_ms",
          "ms", 100},
         {"central's slowest of 5 handshakes, another account's 1,500 connects a second a port",
          storm_kernel, "handshake_max_ms", "ms", 3000},
         {"central's session beside that storm", storm_kernel, "session_s", "s", 5},
         {"node CPU per connect of that storm", storm_kernel, "cpu_ms_per_connect", "ms"},
         {"central's slowest of 5 handshakes in that storm, tables read, 20,000 sockets lingering",
          storm_tables, "handshake_max_ms", "ms", 3000},
         {"central's session beside it, tables read", storm_tables, "session_s", "s", 5},
         {"node CPU per connect of that storm, tables read", storm_tables, "cpu_ms_per_connect",
          "ms"},
         {"10,000 strangers of as many addresses, 30 unknown commands and a reset each", strangers,
          "seconds", "s", 180},
         {"strangers of those 10,000 that got through", strangers, "connected", ""},
         {"node memory while its central never reads its answers for 30 s", never_reads,
          "rss_peak_mb", "MB", 250},
         {"seconds until the central that never reads is ended", never_reads, "ended_after_s", "s",
          30},
         {"the next central session after it (1: it ran)", never_reads, "next_session", ""},
         {"debug folder growth for 20 MB of the central's unknown lines and commands", flood,
          "debug_growth_mb", "MB", 10}});
}
