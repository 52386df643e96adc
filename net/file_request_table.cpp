/*
 * Matches file requests sent to the central server with the answers that come back, all under one
 * mutex. NewRequestId registers a request, with its own event, before it is sent. The socket side
 * then calls NoteProgress, Waiting, SetResult or ConnectionClosed for that id and its connection,
 * and only the owning connection is heeded. WaitForResult blocks on the event and then removes the
 * entry together with any answer. Answers are kept in answers_ apart from pending_, so an answer
 * can outlive the moment it was set until the waiter collects it.
 */
#include "net/file_request_table.h"

#include "foundation/pumping_wait.h"

namespace ruzd::net {

int32_t FileRequestTable::NewRequestId(uint64_t connection, std::string localPath,
                                       std::optional<ExpectedFile> expected) {
    std::lock_guard<std::mutex> guard(lock_);
    // An id whose waiter is still there is skipped rather than shared.
    do {
        // Wraps from INT32_MAX to 1, so no id issued here is ever 0 or negative.
        last_id_ = last_id_ == INT32_MAX ? 1 : last_id_ + 1;
    } while (pending_.count(last_id_) != 0);
    pending_[last_id_] = Request{std::make_shared<platform::Event>(false), connection,
                                 WaitingFile{std::move(localPath), expected}};
    // Drops any answer left from an earlier request that had this id, so the new waiter cannot
    // receive it.
    answers_.erase(last_id_);
    return last_id_;
}

RequestEnd FileRequestTable::WaitForResult(int32_t id, CSocketResult& result, uint32_t seconds) {
    // The event is held by a shared copy, so it stays alive outside the lock even if Forget erases
    // the entry.
    std::shared_ptr<platform::Event> event;
    uint64_t progress = 0;
    {
        std::lock_guard<std::mutex> guard(lock_);
        const auto found = pending_.find(id);
        if (found == pending_.end()) {
            return RequestEnd::kNotWaiting;
        }
        event = found->second.answered;
        progress = found->second.progress;
    }
    bool stopped = false;
    // A timeout only ends the wait when no progress came during that window. With seconds = 30 and
    // a block arriving every 10 s, the wait goes on; 30 s without any NoteProgress ends it.
    for (;;) {
        const platform::PumpedWait wait = foundation::WaitPumpingForSeconds(*event, seconds);
        stopped = wait == platform::PumpedWait::kQuit;
        if (wait != platform::PumpedWait::kTimeout) {
            break;
        }
        std::lock_guard<std::mutex> guard(lock_);
        const auto found = pending_.find(id);
        if (found == pending_.end() || found->second.progress == progress) {
            break;
        }
        progress = found->second.progress;
    }
    // The entry is removed whatever happened. An answer wins over a close, and a close wins over a
    // stop or a timeout.
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = pending_.find(id);
    const bool closed = found != pending_.end() && found->second.closed;
    if (found != pending_.end()) {
        pending_.erase(found);
    }
    const auto answer = answers_.find(id);
    if (answer != answers_.end()) {
        result = std::move(answer->second);
        answers_.erase(answer);
        return RequestEnd::kAnswered;
    }
    if (closed) {
        return RequestEnd::kConnectionClosed;
    }
    return stopped ? RequestEnd::kStopped : RequestEnd::kTimedOut;
}

void FileRequestTable::NoteProgress(int32_t id, uint64_t connection) {
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = pending_.find(id);
    // Progress from any other connection is ignored, so it cannot keep a request alive.
    if (found != pending_.end() && found->second.connection == connection) {
        ++found->second.progress;
    }
}

// The caller holds lock_. Returns null once the request is answered or closed, so the first answer
// stands and later ones are refused.
const FileRequestTable::Request* FileRequestTable::WaitingLocked(int32_t id,
                                                                 uint64_t connection) const {
    const auto found = pending_.find(id);
    if (found == pending_.end() || found->second.connection != connection || found->second.closed ||
        answers_.count(id) != 0) {
        return nullptr;
    }
    return &found->second;
}

bool FileRequestTable::SetResult(int32_t id, uint64_t connection, const CSocketResult& result) {
    std::lock_guard<std::mutex> guard(lock_);
    const Request* request = WaitingLocked(id, connection);
    if (request == nullptr) {
        return false;
    }
    answers_[id] = result;
    // The answer is stored before the event is set, and both happen under the lock, so the woken
    // waiter always finds it.
    request->answered->Set();
    return true;
}

std::optional<WaitingFile> FileRequestTable::Waiting(int32_t id, uint64_t connection) const {
    std::lock_guard<std::mutex> guard(lock_);
    const Request* request = WaitingLocked(id, connection);
    if (request == nullptr) {
        return std::nullopt;
    }
    return request->file;
}

void FileRequestTable::Forget(int32_t id) {
    std::lock_guard<std::mutex> guard(lock_);
    // A waiter already blocked on this id wakes without an answer and ends as stopped or timed
    // out.
    pending_.erase(id);
    answers_.erase(id);
}

void FileRequestTable::ConnectionClosed(uint64_t connection) {
    std::lock_guard<std::mutex> guard(lock_);
    for (auto& [id, request] : pending_) {
        // An answer that came before the close stands.
        if (request.connection == connection && !request.closed && answers_.count(id) == 0) {
            request.closed = true;
            // Setting the event wakes the waiter at once, and it returns kConnectionClosed.
            request.answered->Set();
        }
    }
}

size_t FileRequestTable::PendingCount() const {
    std::lock_guard<std::mutex> guard(lock_);
    // Also counts requests that are answered but whose waiter has not yet collected the answer.
    return pending_.size();
}

}  // namespace ruzd::net
