#pragma once

// The move queue as its file keeps it (KeptMoveQueueFile): each change of the queue recorded as
// a line, under the queue's lock, and waited for on the disk, without it, once the change is
// relied on; the file written anew whole from the queue when it no longer holds the queue (an
// append failed, something was taken in) or holds more dead lines than live ones, off the path
// of any reply; and beside the queue's own moves and notes, the lines of the file that were not
// understood and the texts kept from it (a last line cut short, the names a damaged part held),
// which it writes back as they were and the clean-up leaves.
//
// The queue's lock is taken by whoever changes it; a rewrite takes a lock of its own first, so
// that one rewrite runs at a time, then the queue's lock only while the queue is rendered.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_set>

#include "node/clean_up_guard.h"
#include "node/kept_lines.h"
#include "node/kept_move_queue_file.h"

namespace ruzd::node {

class KeptQueue {
public:
    // The queue's side of a rewrite, called under its lock: its moves and notes as records (each
    // line with its end), and the number of those lines.
    using RenderQueue = std::function<std::string(size_t& lines)>;
    // The moves the queue holds now, for what is said of a failed write; takes the lock.
    using CountMoves = std::function<size_t()>;

    // `windowsPath` is the file; empty for a queue that is not kept.
    KeptQueue(std::string windowsPath, std::recursive_mutex& queueLock, RenderQueue render,
              CountMoves moves);

    bool IsKept() const { return file_.IsKept(); }

    // --- Under the queue's lock ---
    // The start: reads the file and hands what it holds to `takeIn`; the scratch files of a
    // rewrite that never ended (the node killed inside it) are removed first.
    void Open(int64_t now, const KeptMoveQueueFile::TakeInContents& takeIn);
    // Takes in the lines not understood and the kept texts of a read, each once.
    void TakeInKept(KeptMoveQueueFile::Contents& contents);
    // A change's line appended: the ticket to keep it by (0 for a queue not kept).
    uint64_t Record(const std::string& line);
    // The file no longer holds the queue in memory: it is written anew at the next chance.
    void FallBehind() { behind_ = true; }
    // Why the file may not hold every move and note of the node; empty when it does.
    std::string IncompleteReason() const;
    // The lines and texts kept, for the clean-up to leave.
    void AddTo(CleanUpGuard& guard) const;

    // --- Without the queue's lock ---
    // Waits until the change of `ticket` is on the disk, writing the file anew when it could not
    // be appended; false when it is in memory only.
    bool Keep(uint64_t ticket, int64_t now);
    // Keep for the last change recorded.
    bool KeepLast(int64_t now) { return Keep(file_.Last(), now); }
    // Brings the file up to the queue: takes in (by `takeIn`) the set-aside queues that read now,
    // writes the file anew when it is behind, an append failed, or its dead lines outweigh the
    // live ones (`queueLines` of them the queue's own; at the stop, any dead line), and flushes
    // what was appended.
    void KeepOnDisk(int64_t now, const KeptMoveQueueFile::TakeInContents& takeIn,
                    const std::function<size_t()>& queueLines);
    // The writes from now on are the node's last.
    void BeginFinalWrites();

private:
    // Writes the file anew from the queue; false when it could not be. With `ticket`, nothing is
    // written when a rewrite that ran meanwhile kept it.
    bool Rewrite(int64_t now, uint64_t ticket = 0);
    // The lines the file holds beside the queue's own; under the lock.
    size_t KeptLineCount() const;

    KeptMoveQueueFile file_;
    std::recursive_mutex& queue_lock_;
    const RenderQueue render_;
    const CountMoves moves_;
    // Taken before the queue's lock by whoever writes the file anew: one rewrite at a time.
    std::mutex rewrite_lock_;
    // Set while the file does not hold the queue in memory: something was taken in, or a
    // rewrite failed.
    bool behind_ = false;
    // Set when a damaged queue named more of the cache's files than could be kept.
    bool unguarded_ = false;
    // The lines of the file that are no moves nor notes, as they stand, and the texts kept; each
    // once.
    KeptLines kept_lines_;
    std::unordered_set<std::string> kept_line_set_;
    KeptLines kept_texts_;
    std::unordered_set<std::string> kept_text_set_;
};

}  // namespace ruzd::node
