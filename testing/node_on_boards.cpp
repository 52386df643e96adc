/*
 * Runs a headless node process on the simulated boards and talks to it over a command connection
 * and a file connection. The constructor sets up the environment and folders, starts the process,
 * and waits until it accepts commands, leaving the result in ready_. Init authorises the file
 * connection, sends CNINIT and waits for its reply; StartWorkers sends CNSTRT; Ping sends a
 * keep-alive and waits for its echo. Failures are reported on stderr along with the node's own
 * error output.
 */
#include "testing/node_on_boards.h"

#include <cstdio>
#include <filesystem>
#include <utility>

#include "node/central_message_code.h"
#include "node/command_codes.h"
#include "platform/sntp_client.h"

namespace ruzd::testing {
namespace {

constexpr int32_t kCNPING = static_cast<int32_t>(node::CommandCode::kCNPING);
constexpr int32_t kCNSTRT = static_cast<int32_t>(node::CommandCode::kCNSTRT);
constexpr int32_t kPingEcho = static_cast<int32_t>(node::CentralMessageCode::kPingEcho);
constexpr int32_t kInitReply = static_cast<int32_t>(node::CentralMessageCode::kInitReply);

}  // namespace

NodeOnBoards::NodeOnBoards(const std::string& boards, std::vector<std::string> arguments,
                           Setup setup) {
    environment_.Unset("BOARDSIM_JOURNAL");
    // The node's time client asks the test's own time server, found through this variable.
    environment_.Set(platform::kSntpPortVariable, std::to_string(time_server_.port()));
    boards_.WriteConfig(boards);
    if (setup.prepare) {
        setup.prepare(root_.path());
    }
    if (setup.prepare_folder) {
        std::filesystem::create_directories(folder());
        setup.prepare_folder(folder());
    }
    // Headless, as a node without a window runs.
    arguments.insert(arguments.begin(), "-debug");
    node_ = std::make_unique<NodeProcess>(root_.path(), folder(), std::move(arguments),
                                          std::vector<std::string>{}, std::filesystem::path{},
                                          setup.max_open_files);
    // Each wait on the connection ends early once the node process has ended, instead of running
    // out its patience.
    peer_ = std::make_unique<CommandPeer>(command_port_, [this] { return node_->HasEnded(); });
    ready_ =
        peer_->IsConnected() && peer_->AwaitCommandsAccepted([this] { return node_->HasEnded(); });
    if (!ready_) {
        std::fprintf(stderr, "the node does not accept commands: %s\n", node_->Stderr().c_str());
    }
}

bool NodeOnBoards::Init() {
    // The file connection is authorised once and kept; a failed attempt leaves files_ empty, so a
    // later Init tries again.
    if (!files_ && !(files_ = FilePeer::Authorised(file_port_))) {
        std::fprintf(stderr, "the file connection was not authorised\n");
        return false;
    }
    peer_->SendInit(NextId());
    if (!peer_->ReceiveCode(kInitReply)) {
        std::fprintf(stderr, "CNINIT was not answered: %s\n", node_->Stderr().c_str());
        return false;
    }
    return true;
}

bool NodeOnBoards::StartWorkers() {
    // No reply to CNSTRT is awaited; the echo of the keep-alive sent after it stands for the node
    // having handled it.
    peer_->SendInts(kCNSTRT, NextId(), {});
    if (!Ping()) {
        std::fprintf(stderr, "no keep-alive answered after CNSTRT: %s\n", node_->Stderr().c_str());
        return false;
    }
    return true;
}

bool NodeOnBoards::Ping() {
    peer_->SendInts(kCNPING, NextId(), {7});
    return peer_->ReceiveCode(kPingEcho).has_value();
}

void NodeOnBoards::Reconnect() {
    // The old connection is destroyed before the new one is made, so the node sees it end first.
    peer_.reset();
    peer_ = std::make_unique<CommandPeer>(command_port_);
}

}  // namespace ruzd::testing
