#pragma once

// The files the node has written for the central server (recordings that went through the file
// cache) and still has to upload to it. Each pending move is tried when it is due; only the
// central server's refusal (and a recording that is not there) spends one of its retries, and a
// move refused until its retries are spent is given up: its recording leaves the file cache for
// .\FileCacheProblems, and the move leaves the queue. A move whose upload got no answer, or that
// the node could not send, waits for the next pass, its retries untouched. The queue survives a
// restart of the node: it is kept in a file (KeptMoveQueueFile), rewritten as one step when a
// move is queued and at the end of each pass that changed it, and read back, every move due at
// once, when the node starts. A rewrite that fails is tried again at every pass and at the stop,
// until the file holds the queue again.
//
// A file the node opens for writing in the file cache is on record from its open: its note is
// in the kept file before the open is answered, and stays there until the file's move is (the
// close's rewrite writes the one and drops the other) or the file is closed unchanged. A start
// that finds a note without a move queues the file as it stands.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "node/clean_up_guard.h"
#include "node/kept_lines.h"
#include "node/kept_move_queue_file.h"
#include "node/queue_records.h"
#include "node/trouble_notice.h"

namespace ruzd::node {

class MoveFileQueue {
public:
    static constexpr uint64_t kPassBudgetMs = 3000;

    // How one try of a move ended. Only the central server's answer, or a file that is not
    // there, spends a retry.
    enum class MoveResult {
        kMoved,          // the central server stored the file
        kFailed,         // the central server refused it: a retry is spent
        kSourceMissing,  // there was no file to move: a retry is spent
        kNotRead,        // the node could not read its own file: no retry is spent
        kNotAnswered,    // no answer came (the connection closed, nothing taken or answered in
                         // time), or the file could not be sent as it is (too big, changed
                         // meanwhile): no retry is spent, it is tried again at the next pass
        kNoConnection,   // no central server's connection to send it on: no retry is spent,
                         // and the pass ends
    };
    // Tries one move, with the reason of a failure in `error`.
    using Mover = std::function<MoveResult(const CMoveFileToCentral& move, std::string& error)>;

    // How setting aside the recording of a move given up went.
    enum class SetAsideResult {
        kSetAside,  // it is in .\FileCacheProblems now, under the name in `text`
        kGone,      // there was no recording any more
        kKept,      // it could not be moved (the reason in `text`): it stays where it is
    };
    using SetAsider =
        std::function<SetAsideResult(const CMoveFileToCentral& move, std::string& text)>;

    // `windowsPath` keeps the queue; empty for a queue that is not kept.
    explicit MoveFileQueue(std::string windowsPath);

    // Reads the kept queue back (each move due at `now`), after what is queued already, and
    // with it the queues set aside before that read now. A missing file is an empty queue; a
    // file that cannot be read (or is no regular file) is set aside and said, and a new queue
    // is kept in its place. Lines that do not read as moves nor notes stay in the file as they
    // were. A note without a move is the file of a node that ended while it was open: the file
    // is queued as it stands, unless it is gone or was not written to since its open.
    void Load(int64_t now);

    // Why the kept queue may not hold every move and note of the node: it could not be written
    // since it last changed, or a queue set aside (or one that could not even be set aside) is
    // still unread, or the folder could not be listed for them. Empty when the kept queue holds
    // them all.
    std::string IncompleteReason() const;

    // Appends a move due three seconds from `now`, unless a move of the same source (compared
    // exactly) is queued already; both cases are logged. A move of that source given up is
    // replaced. A close of that file that BeginClose announced drops its note in the same write.
    void QueueMoveFile(int32_t channelId, const std::string& source, const std::string& target,
                       int32_t retries, int64_t now);

    // One pass: every due move is tried once, in queue order, the others are passed over, until
    // each queued move was looked at, kPassBudgetMs of the tick went by, or no central server's
    // connection is left. A move given up has its recording set aside by `setAside` (by default
    // into .\FileCacheProblems) and leaves the queue once it is, or once its recording is gone;
    // one that could not be set aside is tried again at every pass. A pass asked for while one
    // runs (a wait inside `mover` dispatching the timer again) returns at once.
    void ProcessPass(int64_t now, const Mover& mover, const SetAsider& setAside = {});

    // Brings the kept queue up to the one in memory: takes in the set-aside queues that read
    // now, sets aside a kept queue that could not, and writes the queue again when the last
    // write failed or it changed since. For every pass, and the stop.
    void KeepOnDisk(int64_t now);
    // KeepOnDisk at the stop: a write that fails now is said whatever was said before.
    void KeepOnDiskAtStop(int64_t now);

    // --- The files open for writing ---
    // A file of the cache is about to be opened for writing: its note is written at once (an
    // open of a file noted already only counts). False, and no note kept, when it could not be
    // written (said as a failed write of the queue is): the open is to be refused, for a
    // recording that nothing on disk names would be lost to a restart and the clean-up.
    bool NoteOpen(const OpenRecordingNote& note, int64_t now);
    // The open failed: it leaves no note.
    void DropOpen(const std::string& cachePath);
    // A close of the file begins: its note stays until the close queues the file's move
    // (QueueMoveFile, which drops it in the same write) or ends without one (EndClose). False
    // when the file has no open noted: the close is none of the notes' business.
    bool BeginClose(const std::string& cachePath);
    // The close is done: a note it did not drop by queueing a move goes now (the file was not
    // changed, or is not there).
    void EndClose(const std::string& cachePath, int64_t now);
    // The note of a file, when it has one.
    std::optional<OpenRecordingNote> NoteOf(const std::string& cachePath) const;

    size_t Size() const;
    std::vector<CMoveFileToCentral> Snapshot() const;
    // The source of every queued move (given up ones too), and of the move being tried.
    std::set<std::string> Sources() const;
    // Whether a move of the file at `cachePath` waits for the central server to store it
    // (queued or being tried, not given up). Any spelling of the path counts.
    bool AwaitsStore(const std::string& cachePath) const;
    // Whether the queue has the file at `cachePath` in any way: a move of it (given up ones
    // too) or its note. Its bytes are then the node's own recording, which no copy of the
    // central server's may replace. Any spelling of the path counts.
    bool Holds(const std::string& cachePath) const;
    // Runs `replace`, which puts another file in the place of `cachePath`, unless the queue
    // Holds it; under the queue's lock, so that no open is noted between the look and the
    // replacement. Whether it ran.
    bool ReplaceUnlessHeld(const std::string& cachePath, const std::function<void()>& replace);
    // What the clean-up must leave: the noted files, the queued moves' and those that kept
    // lines name.
    CleanUpGuard Guard() const;

    // The file as it is now: its stamp, none when it is not there; or the errno of a failure to
    // look at it.
    static int StampOf(const std::string& windowsPath,
                       std::optional<OpenRecordingNote::Stamp>& stamp);

private:
    // A noted file: its note, the opens that have not begun their close, and the closes that
    // have not yet queued the file's move nor ended.
    struct NotedFile {
        OpenRecordingNote note;
        int opens = 0;
        int closing = 0;
    };

    // Writes the kept file from the queue, the move being tried and the notes; under the lock.
    // False when it could not be written, which is remembered and said.
    bool Save(int64_t now);
    // Adds what a read of a queue file found: the moves not queued yet, the lines not kept yet,
    // and the files of its notes that have no move. The number of moves added.
    size_t TakeIn(KeptMoveQueueFile::Contents contents, int64_t now);
    // A note read back from the file: the file is queued as it stands, or the note dropped.
    // True when the file was queued.
    bool QueueNotedFile(const OpenRecordingNote& note, int64_t now);
    // Whether a noted file's path has the key `key` (platform::WindowsPathKey); under the lock.
    bool NotesKey(const std::string& key) const;
    // A close that began drops its note; true when there was one.
    bool DropClosingNote(const std::string& cachePath);
    // The move tried (or passed over) goes back to the tail; `changed` when its record did.
    void PutBack(CMoveFileToCentral move, bool changed);
    // The move tried is done with, and leaves the queue.
    void Finish();
    // Gives up the move tried, whose retries are spent, and sets its recording aside.
    void GiveUp(CMoveFileToCentral move, int64_t now, const SetAsider& setAside);
    // Sets aside the recording of the move tried, given up: it leaves the queue once that is
    // done or the recording is gone, else it goes back (`changed` when its record did).
    void SetAsideGivenUp(CMoveFileToCentral move, int64_t now, const SetAsider& setAside,
                         bool changed);
    // Whether the trouble `kind` of the move of `source` is to be said now (once an hour at
    // most while it lasts), and the forgetting of them all once the move is settled.
    bool NoticeDue(const std::string& source, MoveResult kind, int64_t now);
    void ForgetNotices(const std::string& source);

    KeptMoveQueueFile file_;
    mutable std::recursive_mutex lock_;
    std::deque<CMoveFileToCentral> moves_;
    // The move taken from the head while it is tried: still kept in the file, so that a node
    // that ends meanwhile tries it again.
    std::optional<CMoveFileToCentral> trying_;
    bool pass_running_ = false;
    // Set while the kept file does not hold the queue in memory: it changed since, or its
    // last write failed.
    bool behind_ = false;
    // When each trouble of a source that costs no retry (a failed read, no answer, a recording
    // given up that could not be set aside: kFailed) was last said, while it goes on.
    std::map<std::pair<std::string, MoveResult>, TroubleNotice> wait_notices_;
    // The files open for writing, by cache path.
    std::map<std::string, NotedFile> noted_;
    // The lines of the kept file that are no moves, written back after the moves.
    KeptLines kept_lines_;
};

}  // namespace ruzd::node
