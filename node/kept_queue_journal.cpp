#include "node/kept_queue_journal.h"

#include "platform/file_replacement.h"
#include "platform/regular_file.h"

namespace ruzd::node {

int KeptQueueJournal::Attach(size_t lines) {
    std::lock_guard hold(mutex_);
    if (!file_.Open(path_)) {
        attached_ = false;
        return file_.open_error();
    }
    attached_ = true;
    lines_ = lines;
    return 0;
}

bool KeptQueueJournal::Attached() const {
    std::lock_guard hold(mutex_);
    return attached_;
}

size_t KeptQueueJournal::Lines() const {
    std::lock_guard hold(mutex_);
    return lines_;
}

uint64_t KeptQueueJournal::Add(const std::string& records, size_t count) {
    std::lock_guard hold(mutex_);
    pending_.emplace_back(++added_, records);
    lines_ += count;
    if (rewriting_) {
        added_since_rendering_ += records;
    }
    return added_;
}

uint64_t KeptQueueJournal::Last() const {
    std::lock_guard hold(mutex_);
    return added_;
}

bool KeptQueueJournal::Kept(uint64_t ticket) const {
    std::lock_guard hold(mutex_);
    return kept_ >= ticket;
}

int KeptQueueJournal::Wait(uint64_t ticket) {
    std::unique_lock hold(mutex_);
    for (;;) {
        if (kept_ >= ticket) {
            return 0;
        }
        if (!attached_) {
            return kNotAppending;
        }
        if (busy_) {
            changed_.wait(hold);
            continue;
        }
        // This writer writes and flushes for all that wait now.
        busy_ = true;
        std::string batch;
        uint64_t last = kept_;
        for (const auto& [added, records] : pending_) {
            batch += records;
            last = added;
        }
        hold.unlock();
        // A file put in the place of ours (or ours removed) would take the lines nowhere.
        int error = file_.IsFileAt(path_) ? 0 : platform::kNoSuchFileError;
        if (error == 0 && !batch.empty()) {
            error = file_.WriteAll(batch);
        }
        if (error == 0) {
            error = file_.Flush();
        }
        hold.lock();
        busy_ = false;
        if (error == 0) {
            KeptUpToLocked(last);
        } else {
            attached_ = false;
            file_.Close();
        }
        changed_.notify_all();
        if (error != 0) {
            return error;
        }
    }
}

void KeptQueueJournal::KeptUpToLocked(uint64_t last) {
    kept_ = last;
    while (!pending_.empty() && pending_.front().first <= last) {
        pending_.pop_front();
    }
}

void KeptQueueJournal::BeginRewrite(size_t lines) {
    std::lock_guard hold(mutex_);
    rewriting_ = true;
    added_since_rendering_.clear();
    lines_ = lines;
}

uint32_t KeptQueueJournal::FinishRewrite(const std::string& text,
                                         const std::filesystem::path& scratchFolder) {
    platform::FileReplacement replacement;
    uint32_t error = replacement.Begin(path_, scratchFolder);
    if (error == 0) {
        error = replacement.Write(text.data(), text.size());
    }
    std::unique_lock hold(mutex_);
    if (error != 0) {
        rewriting_ = false;
        added_since_rendering_.clear();
        return error;
    }
    // No append runs from here to the new file's: what was added since the rendering goes
    // after it, whether or not the old file got it meanwhile.
    changed_.wait(hold, [this] { return !busy_; });
    busy_ = true;
    rewriting_ = false;
    const std::string tail = std::move(added_since_rendering_);
    added_since_rendering_.clear();
    const uint64_t last = added_;
    hold.unlock();
    error = replacement.Write(tail.data(), tail.size());
    if (error == 0) {
        error = replacement.Commit();
    }
    const bool unchanged = file_.IsFileAt(path_);
    int openError = 0;
    if (error == 0 && !file_.Open(path_)) {
        openError = file_.open_error();
    }
    hold.lock();
    busy_ = false;
    if (error == 0) {
        KeptUpToLocked(last);
        // A file that cannot be opened by its name holds the queue all the same: each change
        // then writes it anew, as a change did before a file could be appended to.
        attached_ = openError == 0;
    } else if (!unchanged) {
        // Renamed or not, the file's name may lead elsewhere now: only a rewrite that ends
        // well appends again.
        attached_ = false;
        file_.Close();
    }
    changed_.notify_all();
    return error;
}

}  // namespace ruzd::node
