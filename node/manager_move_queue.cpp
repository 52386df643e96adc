// The manager's side of the move-to-central queue: the file cache queues the copies the node
// wrote, the application's five-second timer has them uploaded over the file-transfer
// connection.

#include <filesystem>
#include <string>
#include <system_error>

#include "net/cache_path.h"
#include "node/file_access.h"
#include "node/vesmarin_manager.h"
#include "platform/clock.h"
#include "platform/win_path.h"

namespace ruzd::node {
namespace {

namespace fs = std::filesystem;
using MoveResult = MoveFileQueue::MoveResult;

// What an upload's failure means for its move: only the central server's refusal, and a file
// that is not there, spend a try; everything else leaves the move as undecided as it was.
MoveResult MoveResultOf(net::UploadFailure failure) {
    switch (failure) {
        case net::UploadFailure::kNone:
            return MoveResult::kMoved;
        case net::UploadFailure::kRefused:
            return MoveResult::kFailed;
        case net::UploadFailure::kMissing:
            return MoveResult::kSourceMissing;
        case net::UploadFailure::kNotRead:
            return MoveResult::kNotRead;
        case net::UploadFailure::kNoConnection:
            return MoveResult::kNoConnection;
        case net::UploadFailure::kTooBig:
        case net::UploadFailure::kChanged:
        case net::UploadFailure::kNoAnswer:
            break;
    }
    return MoveResult::kNotAnswered;
}

}  // namespace

void CVesmarinManager::QueueMoveFile(int32_t channelId, const std::string& source,
                                     const std::string& target, int32_t retries) {
    move_queue_.QueueMoveFile(channelId, source, target, retries, NowSeconds());
}

void CVesmarinManager::ProcessMoveFileQueue() {
    const int64_t now = NowSeconds();
    move_queue_.CheckClock(now, platform::CurrentClock().TickMs());
    // The kept queue catches up whether or not a central server is there.
    move_queue_.KeepOnDisk(now);
    // Nothing is tried, and no retry spent, while the central server is not there to take it.
    if (!file_listener_ || !file_listener_->HasCentralSocket()) {
        return;
    }
    const MoveFileQueue::Mover mover = [this](const CMoveFileToCentral& move, std::string& error) {
        const fs::path source = platform::MapWindowsPath(move.source);
        std::error_code status;
        if (source.empty() || !fs::exists(source, status)) {
            if (!source.empty() && status) {
                // Whether it is there cannot even be told: the node's own trouble.
                error = status.message();
                return MoveResult::kNotRead;
            }
            return MoveResult::kSourceMissing;
        }
        MakeFileReadWrite(move.source);
        net::UploadFailure failure = net::UploadFailure::kNone;
        file_listener_->UploadFile(move.channelId, move.source, move.target, error, true, &failure);
        return MoveResultOf(failure);
    };
    // A move given up has its recording set aside into .\FileCacheProblems: its name is held
    // until then, so that no open of it is there to keep it.
    move_queue_.ProcessPass(now, mover);
}

}  // namespace ruzd::node
