// What the recordings waiting for the central server cost a recording's open, measured from
// outside on the node program by a central server of the bench's own whose file connection is
// away: how soon RECFOPE of a new name is answered beside 0, 10,000 and 100,000 recordings in its
// folder (FileCache\C\REC), with their moves in the kept queue or not, each open closed again
// (its move queued) before the next is sent; and how soon the last of 120 opens sent at once is
// answered. The figure of the empty folder is the floor of the others.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bench/latencies.h"
#include "bench/ratio_reporter.h"
#include "net/output_stream_socket.h"
#include "node/central_message_code.h"
#include "node/command_codes.h"
#include "testing/command_peer.h"
#include "testing/file_contents.h"
#include "testing/node_on_boards.h"
#include "testing/waiting_recordings.h"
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

// What waits beside the opens, a benchmark's two arguments: the recordings in the folder, and
// whether their moves are in the kept queue.
struct Waiting {
    int64_t files;
    bool queued;
};
constexpr Waiting kOpenCases[] = {
    {0, false}, {10000, false}, {100000, false}, {10000, true}, {100000, true}};
constexpr Waiting kBurstCases[] = {{0, false}, {100000, false}, {100000, true}};

// A run of the benchmark for each of `cases`.
template <const auto& cases>
void RunEach(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgNames({"files", "queued"});
    for (const Waiting& waiting : cases) {
        benchmark->Args({waiting.files, waiting.queued ? 1 : 0});
    }
}

// The node with the benchmark's recordings in its file cache, as hours without the central
// server leave them, their moves in the kept queue when asked; its session started and its file
// connection gone. None when it did not get that far (said on the benchmark).
std::unique_ptr<NodeOnBoards> NodeWithWaitingRecordings(benchmark::State& state) {
    const int64_t files = state.range(0);
    const bool queued = state.range(1) != 0;
    NodeOnBoards::Setup setup;
    setup.prepare_folder = [files, queued](const std::filesystem::path& folder) {
        ruzd::testing::PutRecordingsInCache(folder, "W", files);
        if (queued) {
            ruzd::testing::WriteAll(folder / "MoveFileQueue.txt",
                                    ruzd::testing::QueueLinesOfRecordings("W", files));
        }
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
    const std::unique_ptr<NodeOnBoards> node = NodeWithWaitingRecordings(state);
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
BENCHMARK(BM_RecordingOpen)->Apply(RunEach<kOpenCases>)->Iterations(kOpens);

void BM_RecordingOpensAtOnce(benchmark::State& state) {
    const std::unique_ptr<NodeOnBoards> node = NodeWithWaitingRecordings(state);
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
BENCHMARK(BM_RecordingOpensAtOnce)->Apply(RunEach<kBurstCases>)->Iterations(kBursts);

}  // namespace

int main(int argc, char** argv) {
    using ruzd::bench::CostRatio;
    using ruzd::bench::Figure;
    const auto name = [](const char* benchmark, const Waiting& waiting, int iterations) {
        return std::string(benchmark) + "/files:" + std::to_string(waiting.files) +
               "/queued:" + (waiting.queued ? "1" : "0") +
               "/iterations:" + std::to_string(iterations);
    };
    const auto open = [&](const Waiting& waiting) {
        return name("BM_RecordingOpen", waiting, kOpens);
    };
    const auto burst = [&](const Waiting& waiting) {
        return name("BM_RecordingOpensAtOnce", waiting, kBursts);
    };
    const auto where = [](const Waiting& waiting) {
        return std::to_string(waiting.files) +
               (waiting.queued ? " recordings queued" : " files in its folder");
    };
    std::vector<Figure> figures;
    std::vector<CostRatio> costs;
    for (const Waiting& waiting : kOpenCases) {
        const std::string label = "RECFOPE of a new name answered, " + where(waiting);
        figures.push_back({label + ", p50", open(waiting), "p50_ms", "ms"});
        figures.push_back({label + ", p99", open(waiting), "p99_ms", "ms"});
        if (waiting.files != 0) {
            costs.push_back({"RECFOPE answer p50, " + where(waiting) + " vs none", open(waiting),
                             open({0, false}), "p50_ms", 3, 10, "ms"});
        }
    }
    for (const Waiting& waiting : kBurstCases) {
        figures.push_back(
            {"the last of 120 RECFOPE sent at once answered, " + where(waiting) + ", p50",
             burst(waiting), "p50_ms", "ms", 3000});
    }
    return ruzd::bench::RunWithRatios(argc, argv, {}, figures, costs);
}
