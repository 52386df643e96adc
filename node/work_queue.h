#pragma once

// The queue of one worker thread: records held by value, a lock and a manual-reset event that is
// set while records may be waiting. Producers (command handlers) append at the tail; the worker
// is the only consumer. The lock is held only to append, to take one record, to empty the list
// and to reset the event, never while a record is worked.
//
// Each record carries the log limit in place where it was queued: the lines its work writes on
// the worker are paid for by the peer whose command queued it, as they would be on the
// command's own thread (see foundation::PeerLogLimit).

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "foundation/peer_log_limit.h"
#include "platform/event.h"

namespace ruzd::node {

template <typename Record>
class WorkQueue {
public:
    // A record as queued, with the log limit of its producer.
    struct Queued {
        Record record;
        // None: the producer's lines were not limited.
        std::shared_ptr<foundation::PeerLogLimit> logLimit;
    };

    WorkQueue() = default;
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    // Appends the record, with the log limit in place on the calling thread, and wakes the
    // worker.
    void Push(Record record) {
        Push(Queued{std::move(record), foundation::ScopedPeerLogLimit::CarryCurrent()});
    }
    // Appends a record taken before, with its own log limit.
    void Push(Queued queued) {
        std::lock_guard lock(lock_);
        records_.push_back(std::move(queued));
        ready_.Set();
    }

    // The head record, or none; taking from an empty list resets the event, so that the worker's
    // next wait sleeps until a producer appends again. Its work puts its log limit in place.
    std::optional<Queued> TakeOne() {
        std::lock_guard lock(lock_);
        if (records_.empty()) {
            ready_.Reset();
            return std::nullopt;
        }
        Queued queued = std::move(records_.front());
        records_.pop_front();
        return queued;
    }

    bool IsEmpty() const {
        std::lock_guard lock(lock_);
        return records_.empty();
    }

    size_t Size() const {
        std::lock_guard lock(lock_);
        return records_.size();
    }

    // Drops every record not yet worked.
    void Clear() {
        std::lock_guard lock(lock_);
        records_.clear();
        ready_.Reset();
    }

    // Set while records may be waiting.
    platform::Event& Ready() { return ready_; }

private:
    mutable std::recursive_mutex lock_;
    platform::Event ready_{true};
    std::deque<Queued> records_;
};

}  // namespace ruzd::node
