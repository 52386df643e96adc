#include "node/kept_queue.h"

#include <utility>

#include "foundation/shown_name.h"
#include "foundation/trace.h"
#include "node/kept_queue_lines.h"
#include "platform/text.h"

namespace ruzd::node {

using foundation::kTraceCallId;
using foundation::Trace;

KeptQueue::KeptQueue(std::string windowsPath, std::recursive_mutex& queueLock, RenderQueue render,
                     CountMoves moves)
    : file_(std::move(windowsPath)),
      queue_lock_(queueLock),
      render_(std::move(render)),
      moves_(std::move(moves)) {}

void KeptQueue::Open(int64_t now, const KeptMoveQueueFile::TakeInContents& takeIn) {
    if (!IsKept()) {
        return;
    }
    file_.RemoveLeftScratchFiles();
    // A file whose last line was cut short, or one set aside as damaged, is written anew
    // before anything is appended: no line may run on from a cut one, and the names the
    // damaged part held must outlive the next start.
    if (file_.Open(now, takeIn)) {
        behind_ = true;
    }
}

void KeptQueue::TakeInKept(KeptMoveQueueFile::Contents& contents) {
    for (std::string& line : contents.unparsed) {
        // Kept in the file as it stands: it may be a move that someone can still read.
        if (kept_line_set_.insert(line).second) {
            Trace(kTraceCallId, 0, "Moving file: queue line not understood, kept as it is: %s",
                  foundation::ShownName(platform::Cp1252ToUtf8(line)).c_str());
            kept_lines_.push_back(std::move(line));
        }
    }
    for (std::string& text : contents.kept) {
        if (kept_text_set_.insert(text).second) {
            kept_texts_.push_back(std::move(text));
        }
    }
    unguarded_ = unguarded_ || contents.overflowed;
}

uint64_t KeptQueue::Record(const std::string& line) {
    if (!IsKept()) {
        return 0;
    }
    return file_.Add(KeptQueueLines::Record(line), 1);
}

std::string KeptQueue::IncompleteReason() const {
    if (std::string reason = file_.UnreadReason(); !reason.empty()) {
        return reason;
    }
    if (behind_) {
        return "the queue in " + file_.Path() + " could not be written since it changed";
    }
    if (unguarded_) {
        return "a damaged queue named more files of the cache than could be kept (remove its "
               "empty kept line once they are of no more use)";
    }
    return {};
}

void KeptQueue::AddTo(CleanUpGuard& guard) const {
    // Shared, not copied: the lines are indexed once the lock is let go. A kept text stands as
    // the line it was, or names a file as a line of that name would.
    guard.AddKeptLines(kept_lines_.Share());
    guard.AddKeptLines(kept_texts_.Share());
}

size_t KeptQueue::KeptLineCount() const {
    return kept_lines_.size() + kept_texts_.size() + (unguarded_ ? 1 : 0);
}

bool KeptQueue::Keep(uint64_t ticket, int64_t now) {
    if (!IsKept() || file_.WaitKept(ticket, moves_(), now)) {
        return true;
    }
    return Rewrite(now, ticket);
}

bool KeptQueue::Rewrite(int64_t now, uint64_t ticket) {
    std::lock_guard rewriting(rewrite_lock_);
    if (ticket != 0 && file_.Kept(ticket)) {
        return true;
    }
    std::string text;
    size_t moves = 0;
    {
        std::lock_guard hold(queue_lock_);
        moves = moves_();
        if (file_.KeptUnread()) {
            // Never written over: FinishRewrite says so.
            behind_ = true;
            return file_.FinishRewrite({}, moves, now);
        }
        size_t lines = 0;
        text = render_(lines);
        for (const std::string& line : kept_lines_) {
            text += KeptQueueLines::Record(line);
        }
        for (const std::string& kept : kept_texts_) {
            text += KeptQueueLines::Record(KeptQueueLines::KeptLine(kept));
        }
        if (unguarded_) {
            // An empty kept text: the clean-up stays held after a restart too.
            text += KeptQueueLines::Record(KeptQueueLines::KeptLine({}));
        }
        file_.BeginRewrite(lines + KeptLineCount());
    }
    const bool written = file_.FinishRewrite(text, moves, now);
    std::lock_guard hold(queue_lock_);
    // A compaction that failed leaves a file that still takes the queue's lines: it holds the
    // queue all the same.
    behind_ = !written && (behind_ || !file_.Appending());
    return written;
}

void KeptQueue::KeepOnDisk(int64_t now, const KeptMoveQueueFile::TakeInContents& takeIn,
                           const std::function<size_t()>& queueLines) {
    if (!IsKept()) {
        return;
    }
    bool rewrite = false;
    {
        std::lock_guard hold(queue_lock_);
        if (file_.TakeIn(now, takeIn)) {
            behind_ = true;
        }
        const size_t live = queueLines() + KeptLineCount();
        const size_t lines = file_.Lines();
        const size_t dead = lines > live ? lines - live : 0;
        // A file with no lines, or only live ones, is as small as it can be; one written anew
        // at every pass while it held a few dead lines would cost a flush of its folder for
        // nothing, so only dead lines that outweigh the live ones, or any at the stop, count.
        rewrite = behind_ || (!file_.Appending() && !file_.Kept(file_.Last())) || dead > live ||
                  (file_.FinalWrites() && dead > 0);
    }
    if (rewrite) {
        Rewrite(now);
    } else {
        Keep(file_.Last(), now);
    }
}

void KeptQueue::BeginFinalWrites() {
    std::lock_guard hold(queue_lock_);
    file_.BeginFinalWrites();
}

}  // namespace ruzd::node
