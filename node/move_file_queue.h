#pragma once

// The recordings the node writes into the file cache for the central server, each from the open
// that writes it to its end (node/recording_life.h), and the moves that upload them. Every entry
// point asks here, under one lock, what a recording's life allows: the write opens (RECFOPE,
// DXFOPE), the close and the stop's close of open files, the passes that try the moves, the
// central server's FILREM, the cache's put-in-place of a central server's copy, the night's
// clean-up and the start's read of the kept queue.
//
// Each pending move is tried when it is due (node/move_turns.h); only the central server's
// refusal (and a recording that is not there) spends one of its retries, and a move refused
// until its retries are spent is given up: its recording leaves the file cache for
// .\FileCacheProblems, and the move leaves the queue. A move whose upload got no answer, or that
// the node could not send, waits for the next pass, its retries untouched. Only files below
// .\FileCache are moved: a move of any other file is refused, and one read back is kept as a line
// not understood.
//
// The queue survives a restart of the node (node/kept_queue.h): every change is a line appended
// to its file, flushed before the change is relied on, so that a change costs the same whatever
// the queue holds. Read back when the node starts, every move is due at once. Names are compared
// as Windows compares them (platform::WindowsPathKey): every spelling of one file is one
// recording.
//
// A file the node opens for writing in the file cache is on record from its open: its note is
// in the kept file before the open is answered. The note ends with the file's move (whose line
// ends it) or, when the open fails or the close queues nothing, with a line of its own. A start
// that finds a note without a move queues the file as it stands.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "node/clean_up_guard.h"
#include "node/kept_move_queue_file.h"
#include "node/kept_queue.h"
#include "node/move_turns.h"
#include "node/queue_records.h"
#include "node/recording_life.h"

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
        kGone,      // there was no recording any more (`text`: where one of its name was set
                    // aside before, when there is one)
        kKept,      // it could not be moved (the reason in `text`): it stays where it is
    };
    using SetAsider =
        std::function<SetAsideResult(const CMoveFileToCentral& move, std::string& text)>;

    // How the central server's FILREM of a file of the cache went.
    enum class Removal {
        kCopy,        // no recording holds the file: a copy of the central server's, removed
                      // (or not) by `remove`
        kEnded,       // a recording that waited ended: its file is gone, its move left the queue
        kRefused,     // a recording open for writing: nothing was done (the reason in `why`)
        kNotRemoved,  // a recording that waited, whose file `remove` could not take away: it
                      // stays as it was
    };

    // `windowsPath` keeps the queue; empty for a queue that is not kept.
    explicit MoveFileQueue(std::string windowsPath);

    // Reads the kept queue back (each move due at `now`), after what is queued already, and
    // with it the queues set aside before that read now. A missing file is an empty queue; a
    // file that cannot be read (or is no regular file) is set aside and said, and a new queue
    // is kept in its place. Lines that do not read as moves nor notes stay in the file as they
    // were. A note without a move is the file of a node that ended while it was open: the file
    // is queued as it stands, unless it is gone or was not written to since its open. The
    // scratch files of a rewrite of the file that never ended are removed first.
    void Load(int64_t now);

    // Why the kept queue may not hold every move and note of the node: it could not be written
    // since it last changed, or a queue set aside (or one that could not even be set aside) is
    // still unread, the folder could not be listed for them, or a damaged queue named more
    // files than could be kept. Empty when the kept queue holds them all.
    std::string IncompleteReason() const;

    // The file at `source` is queued, due three seconds from `now`: it is closed, or found
    // written. A recording whose move waits already keeps that move; one given up, kept, or
    // being tried (its file was written anew meanwhile) is replaced. Both cases are logged. The
    // move ends the file's note in the same line. A source outside .\FileCache is refused and
    // said.
    void QueueMoveFile(int32_t channelId, const std::string& source, const std::string& target,
                       int32_t retries, int64_t now);

    // One pass: every due move is tried once, in queue order, the others are passed over, until
    // each queued move was looked at, kPassBudgetMs of the tick went by, or no central server's
    // connection is left. A move is due once its next try is past, and also when that lies more
    // than a retry's delay ahead (the clock was set back). A move given up has its recording set
    // aside by `setAside` (by default into .\FileCacheProblems) and leaves the queue once it is,
    // or once its recording is gone; one that could not be set aside is kept, and set aside at
    // the first pass that can. A pass asked for while one runs (a wait inside `mover`
    // dispatching the timer again) returns at once.
    void ProcessPass(int64_t now, const Mover& mover, const SetAsider& setAside = {});

    // Brings the kept queue up to the one in memory (KeptQueue::KeepOnDisk). For every pass,
    // and the stop.
    void KeepOnDisk(int64_t now);
    // KeepOnDisk at the stop: the file is written anew when it holds any dead line, and a write
    // that fails now is said whatever was said before.
    void KeepOnDiskAtStop(int64_t now);

    // The wall clock (`now`) against the steady tick (`tickMs`), read at every pass: one that
    // moved otherwise than the tick since the last reading (the last pass's, or Load's) was set on
    // or back, which is said with the moves it would have held back (ProcessPass takes them as
    // due).
    void CheckClock(int64_t now, uint64_t tickMs);

    // --- The files open for writing ---
    // Why an open that would write the file at `cachePath` is refused: a recording of its name
    // holds it (open, queued, being tried, given up and not yet set aside, or kept). None when
    // no recording holds it.
    std::optional<std::string> WriteRefusal(const std::string& cachePath) const;
    // A file of the cache is about to be opened for writing: its note is on the disk when this
    // returns none. Otherwise why the open is to be refused: a recording holds its name
    // (WriteRefusal), or the note could not be written (said as a failed write of the queue is),
    // for a recording that nothing on disk names would be lost to a restart and the clean-up.
    std::optional<std::string> NoteOpen(const OpenRecordingNote& note, int64_t now);
    // The file's note ends without a move: its open failed, or its close queued nothing (the file
    // was not changed, or is not there). Nothing when it has none.
    void EndNote(const std::string& cachePath);
    // The note of a file open for writing, when it is.
    std::optional<OpenRecordingNote> NoteOf(const std::string& cachePath) const;

    // --- The central server's word ---
    // FILREM of the file at `cachePath`. A recording that waits (queued, being tried, given up,
    // kept) ends: `remove` takes its file away (true once no file is there) and its move leaves
    // the queue, said. One open for writing is not touched: its file is the vendor library's.
    // A file no recording holds is the central server's copy, which `remove` takes away; under
    // the lock all the same, so that no open is noted meanwhile.
    Removal RemoveAtCentralWord(const std::string& cachePath, const std::function<bool()>& remove,
                                int64_t now, std::string& why);
    // Runs `replace`, which puts another file in the place of `cachePath`, unless a recording
    // holds it; under the lock, so that no open is noted between the look and the replacement.
    // Whether it ran.
    bool ReplaceUnlessHeld(const std::string& cachePath, const std::function<void()>& replace);

    size_t Size() const;
    std::vector<CMoveFileToCentral> Snapshot() const;
    // The source of every queued move (given up ones too).
    std::set<std::string> Sources() const;
    // Whether a recording holds the file at `cachePath` in any state. Its bytes are then the
    // node's own recording, which no copy of the central server's may replace. Any spelling of
    // the path counts.
    bool Holds(const std::string& cachePath) const;
    // What the clean-up must leave: the open files, the queued moves' and those that kept
    // lines name.
    CleanUpGuard Guard() const;

    // The file as it is now: its stamp, none when it is not there; or the errno of a failure to
    // look at it.
    static int StampOf(const std::string& windowsPath,
                       std::optional<OpenRecordingNote::Stamp>& stamp);
    // The same of the file at the host path `path`.
    static int StampAt(const std::filesystem::path& path,
                       std::optional<OpenRecordingNote::Stamp>& stamp);

private:
    // Adds what a read of a queue file found: the moves not queued yet, the lines not kept yet,
    // and the files of its notes that have no move. The number of moves added.
    size_t TakeIn(KeptMoveQueueFile::Contents contents, int64_t now);
    // A note read back from the file: the file is queued as it stands, or the note dropped;
    // either is recorded. True when the file was queued.
    bool QueueNotedFile(const OpenRecordingNote& note, int64_t now);
    // The queue's moves and notes as records for a rewrite, and their number; under the lock.
    std::string Render(size_t& lines) const;
    // A try of `tried` ended with `result`: the recording's life goes on as the result says,
    // unless it ended or was queued anew meanwhile. The ticket of its line when it is given up.
    std::optional<uint64_t> ApplyTry(const std::string& key, const QueuedMove& tried,
                                     MoveResult result, const std::string& error, int64_t now);
    // Sets aside the recording of `key` given up, unless its move is no longer the one of
    // `serial`: it ends once that is done or the recording is gone, and is kept otherwise.
    void SetAsideGivenUp(const std::string& key, uint64_t serial, int64_t now,
                         const SetAsider& setAside);
    // The recording of `key` ends, its move's end recorded: the ticket of that line.
    uint64_t EndRecording(const std::string& key, const std::string& source);

    mutable std::recursive_mutex lock_;
    RecordingLives lives_;
    MoveTurns turns_;
    KeptQueue kept_;
};

}  // namespace ruzd::node
