// What the move queue costs a recording's open, measured from outside on the node program by a
// central server of the bench's own whose file connection is away (the recordings wait): how
// soon RECFOPE is answered with 0, 10,000 and 100,000 moves waiting in the kept queue, each open
// closed again (its move queued) before the next is sent; and how soon the last of 120 opens sent
// at once is answered. The figure with nothing waiting is the floor of the others.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "bench/latencies.h"
#include "bench/ratio_reporter.h"
#include "net/output_stream_socket.h"
#include "node/central_message_code.h"
#include "node/command_codes.h"
#include "testing/command_peer.h"
#include "testing/node_on_boards.h"
#include "testing/wire_codes.h"

namespace {

using Clock = std::chrono::steady_clock;
using ruzd::bench::Latencies;
using ruzd::testing::Code;
using ruzd::testing::NodeOnBoards;

constexpr int32_t kRECFOPE = Code(ruzd::node::CommandCode::kRECFOPE);
constexpr int32_t kRECFCLO = Code(ruzd::node::CommandCode::kRECFCLO);
constexpr int32_t kFileOpened = 9;
constexpr int32_t kCreateReadWriteBinary = 0x8102;
constexpr int kOpens = 300;
constexpr int kBursts = 5;
constexpr uint32_t kBurstOpens = 120;
constexpr auto kPatience = std::chrono::seconds(60);

// A kept queue of `moves` recordings waiting for the central server, as a day without it leaves.
void WriteQueue(const std::filesystem::path& folder, int64_t moves) {
    std::ofstream queue(folder / "MoveFileQueue.txt", std::ios::binary);
    char line[128];
    for (int64_t move = 0; move < moves; ++move) {
        std::snprintf(line, sizeof line,
                      ".\\FileCache\\C\\REC\\W%06lld.VOX\tC:\\REC\\W%06lld.VOX\t3\t0\r\n",
                      static_cast<long long>(move), static_cast<long long>(move));
        queue << line;
    }
}

// The node with `moves` waiting, its session started and its file connection gone; none when it
// did not get that far (said on the benchmark).
std::unique_ptr<NodeOnBoards> NodeWithWaitingMoves(benchmark::State& state, int64_t moves) {
    NodeOnBoards::Setup setup;
    setup.prepare_folder = [moves](const std::filesystem::path& folder) {
        WriteQueue(folder, moves);
    };
    auto node =
        std::make_unique<NodeOnBoards>("network 1 30\nip 0 0\n", std::vector<std::string>{}, setup);
    if (!node->ready() || !node->StartSession()) {
        state.SkipWithError("the node did not start its session");
        return nullptr;
    }
    node->DropFiles();
    return node;
}

void SendOpen(NodeOnBoards& node, uint32_t vhandle, const std::string& name) {
    node.peer().Send(kRECFOPE, node.NextId(), [&](ruzd::net::COutputStreamSocket& writer) {
        writer.WriteUInt(vhandle).WriteString(name).WriteInt(kCreateReadWriteBinary);
        writer.WriteInt(0x180).WriteUInt(0).WriteUInt(0);
    });
}

void SendClose(NodeOnBoards& node, uint32_t vhandle) {
    node.peer().Send(kRECFCLO, node.NextId(), [&](ruzd::net::COutputStreamSocket& writer) {
        writer.WriteUInt(vhandle).WriteLong(8);
    });
}

// Returns once the file worker has done what was sent before: it takes the file commands in
// turn, and answers an open of a name no file has (a control character in it) at once.
bool Settle(NodeOnBoards& node) {
    SendOpen(node, 1, "C:\\REC\\\x01");
    return node.peer().ReceiveCode(kFileOpened, kPatience).has_value();
}

void BM_RecordingOpen(benchmark::State& state) {
    const std::unique_ptr<NodeOnBoards> node = NodeWithWaitingMoves(state, state.range(0));
    if (!node) {
        return;
    }
    Latencies answers;
    uint32_t vhandle = 1000;
    for (auto _ : state) {
        ++vhandle;
        const Clock::time_point sent = Clock::now();
        SendOpen(*node, vhandle, "C:\\REC\\OPEN" + std::to_string(vhandle) + ".VOX");
        if (!node->peer().ReceiveCode(kFileOpened, kPatience)) {
            state.SkipWithError("an open was not answered");
            return;
        }
        answers.Add(Clock::now() - sent);
        SendClose(*node, vhandle);
        if (!Settle(*node)) {
            state.SkipWithError("the file worker did not settle");
            return;
        }
    }
    answers.Report(state);
}
BENCHMARK(BM_RecordingOpen)->ArgName("queued")->Arg(0)->Arg(10000)->Arg(100000)->Iterations(kOpens);

void BM_RecordingOpensAtOnce(benchmark::State& state) {
    const std::unique_ptr<NodeOnBoards> node = NodeWithWaitingMoves(state, state.range(0));
    if (!node) {
        return;
    }
    Latencies lasts;
    uint32_t first = 5000;
    for (auto _ : state) {
        const Clock::time_point sent = Clock::now();
        for (uint32_t vhandle = first; vhandle < first + kBurstOpens; ++vhandle) {
            SendOpen(*node, vhandle, "C:\\REC\\BURST" + std::to_string(vhandle) + ".VOX");
        }
        for (uint32_t answered = 0; answered < kBurstOpens; ++answered) {
            if (!node->peer().ReceiveCode(kFileOpened, kPatience)) {
                state.SkipWithError("an open of the burst was not answered");
                return;
            }
        }
        lasts.Add(Clock::now() - sent);
        for (uint32_t vhandle = first; vhandle < first + kBurstOpens; ++vhandle) {
            SendClose(*node, vhandle);
        }
        if (!Settle(*node)) {
            state.SkipWithError("the file worker did not settle");
            return;
        }
        first += kBurstOpens;
    }
    lasts.Report(state);
}
BENCHMARK(BM_RecordingOpensAtOnce)->ArgName("queued")->Arg(0)->Arg(100000)->Iterations(kBursts);

}  // namespace

int main(int argc, char** argv) {
    using ruzd::bench::CostRatio;
    using ruzd::bench::Figure;
    const auto open = [](int64_t queued) {
        return "BM_RecordingOpen/queued:" + std::to_string(queued) +
               "/iterations:" + std::to_string(kOpens);
    };
    const auto burst = [](int64_t queued) {
        return "BM_RecordingOpensAtOnce/queued:" + std::to_string(queued) +
               "/iterations:" + std::to_string(kBursts);
    };
    std::vector<Figure> figures;
    std::vector<CostRatio> costs;
    for (const int64_t queued : {0, 10000, 100000}) {
        const std::string label = "RECFOPE answer, " + std::to_string(queued) + " moves queued";
        figures.push_back({label + ", p50", open(queued), "p50_ms", "ms"});
        figures.push_back({label + ", p99", open(queued), "p99_ms", "ms"});
        if (queued != 0) {
            costs.push_back(
                {"RECFOPE answer p50, " + std::to_string(queued) + " moves queued vs none",
                 open(queued), open(0), "p50_ms", 3});
        }
    }
    for (const int64_t queued : {0, 100000}) {
        figures.push_back({"the last of 120 RECFOPE sent at once answered, " +
                               std::to_string(queued) + " moves queued, p50",
                           burst(queued), "p50_ms", "ms", 3000});
    }
    return ruzd::bench::RunWithRatios(argc, argv, {}, figures, costs);
}
