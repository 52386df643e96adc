#pragma once

// The files the node has written for the central server (recordings that went through the file
// cache) and still has to upload to it. Each pending move is tried when it is due; only the
// central server's refusal (and a recording that is not there) spends one of its retries, and a
// move refused until its retries are spent is given up: its recording leaves the file cache for
// .\FileCacheProblems, and the move leaves the queue. A move whose upload got no answer, or that
// the node could not send, waits for the next pass, its retries untouched. Only files below
// .\FileCache are moved: a move of any other file is refused, and one read back is kept as a line
// not understood.
//
// The queue survives a restart of the node: every change is a line appended to its file
// (KeptMoveQueueFile), flushed before the change is relied on, so that a change costs the same
// whatever the queue holds; the file is written anew whole at a pass when it holds more dead
// lines than live ones (and at the stop), or when an append failed, which is tried again at every
// pass and at the stop until the file holds the queue again. Read back when the node starts,
// every move is due at once. Names are compared as Windows compares them
// (platform::WindowsPathKey): every spelling of one file is one move.
//
// A file the node opens for writing in the file cache is on record from its open: its note is
// in the kept file before the open is answered, and no other open may write the file while it
// is, nor while its move waits to be stored. The note ends with the file's move (whose line ends
// it) or, when the open fails or the close queues nothing, with a line of its own. A start that
// finds a note without a move queues the file as it stands.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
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
        kGone,      // there was no recording any more (`text`: where one of its name was set
                    // aside before, when there is one)
        kKept,      // it could not be moved (the reason in `text`): it stays where it is
    };
    using SetAsider =
        std::function<SetAsideResult(const CMoveFileToCentral& move, std::string& text)>;

    // Why an open for writing was not noted.
    enum class NoteOutcome {
        kNoted,            // on record: the open may go on
        kOpenForWriting,   // another open writes the file
        kWaitsToBeStored,  // a move of the file waits for the central server to store it
        kNotKept,          // its note could not be written: nothing on disk would name it
    };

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
    // still unread, the folder could not be listed for them, or a damaged queue named more
    // files than could be kept. Empty when the kept queue holds them all.
    std::string IncompleteReason() const;

    // Appends a move due three seconds from `now`, unless a move of the same file is queued
    // already; both cases are logged. A move of that file given up, or being tried (the file
    // was written anew meanwhile), is replaced. The move ends the file's note in the same line.
    // A source outside .\FileCache is refused and said.
    void QueueMoveFile(int32_t channelId, const std::string& source, const std::string& target,
                       int32_t retries, int64_t now);

    // One pass: every due move is tried once, in queue order, the others are passed over, until
    // each queued move was looked at, kPassBudgetMs of the tick went by, or no central server's
    // connection is left. A move is due once its next try is past, and also when that lies more
    // than a retry's delay ahead (the clock was set back). A move given up has its recording set
    // aside by `setAside` (by default into .\FileCacheProblems) and leaves the queue once it is,
    // or once its recording is gone; one that could not be set aside is tried again at every
    // pass. A pass asked for while one runs (a wait inside `mover` dispatching the timer again)
    // returns at once.
    void ProcessPass(int64_t now, const Mover& mover, const SetAsider& setAside = {});

    // Brings the kept queue up to the one in memory: takes in the set-aside queues that read
    // now, sets aside a kept queue that could not, writes the queue anew when an append failed,
    // something was taken in or dead lines outweigh the live ones, and flushes what was
    // appended. For every pass, and the stop.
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
    // A file of the cache is about to be opened for writing: its note is on the disk when this
    // returns kNoted. Refused while another open writes the file or its move waits to be stored,
    // and when the note could not be written (said as a failed write of the queue is): the open
    // is then to be refused, for a recording that nothing on disk names would be lost to a
    // restart and the clean-up.
    NoteOutcome NoteOpen(const OpenRecordingNote& note, int64_t now);
    // The file's note ends without a move: its open failed, or its close queued nothing (the file
    // was not changed, or is not there). Nothing when it has none.
    void EndNote(const std::string& cachePath);
    // The note of a file, when it has one.
    std::optional<OpenRecordingNote> NoteOf(const std::string& cachePath) const;

    size_t Size() const;
    std::vector<CMoveFileToCentral> Snapshot() const;
    // The source of every queued move (given up ones too).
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
    // The same of the file at the host path `path`.
    static int StampAt(const std::filesystem::path& path,
                       std::optional<OpenRecordingNote::Stamp>& stamp);

private:
    // One queued move: its record, its name's key, the serial that tells it from a later move of
    // the name, and its line in the kept file.
    struct QueuedMove {
        CMoveFileToCentral move;
        std::string key;
        uint64_t serial = 0;
        std::string line;
    };
    using Moves = std::list<QueuedMove>;

    // Appends a change's line to the kept file: the ticket to keep it by. Under the lock.
    uint64_t Record(const std::string& line);
    // Waits until the change of `ticket` is on the disk, writing the queue anew when it could not
    // be appended; false when it is in memory only. Never under the lock.
    bool Keep(uint64_t ticket, int64_t now);
    // Writes the kept file anew from the queue; false when it could not be. Never under the
    // lock. With `ticket`, nothing is written when a rewrite that ran meanwhile kept it.
    bool Rewrite(int64_t now, uint64_t ticket = 0);
    // The kept file's text for the queue, and the number of its lines; under the lock.
    std::string Render(size_t& lines) const;
    // The lines the kept file holds for the queue; under the lock.
    size_t LiveLines() const;
    // Adds what a read of a queue file found: the moves not queued yet, the lines not kept yet,
    // and the files of its notes that have no move. The number of moves added.
    size_t TakeIn(KeptMoveQueueFile::Contents contents, int64_t now);
    // A note read back from the file: the file is queued as it stands, or the note dropped;
    // either is recorded. True when the file was queued.
    bool QueueNotedFile(const OpenRecordingNote& note, int64_t now);
    // Puts `move` at the tail, in the place of the queued one of its name when there is one.
    void Put(CMoveFileToCentral move, const std::string& key);
    // The queued move of `key` when it is still the one of `serial`; under the lock.
    QueuedMove* Find(const std::string& key, uint64_t serial);
    // The move of `key` leaves the queue, recorded; under the lock.
    void Erase(const std::string& key);
    // Whether the move of `key` waits to be stored; under the lock.
    bool AwaitsStoreKey(const std::string& key) const;
    // Applies the end of a try of `tried` to the queue, unless its file was queued anew meanwhile.
    void Tried(const QueuedMove& tried, MoveResult result, const std::string& error, int64_t now,
               const SetAsider& setAside);
    // Gives up the move tried, whose retries are spent, and sets its recording aside.
    void GiveUp(const QueuedMove& tried, int64_t now, const SetAsider& setAside);
    // Sets aside the recording of the move tried, given up: it leaves the queue once that is
    // done or the recording is gone.
    void SetAsideGivenUp(const QueuedMove& tried, int64_t now, const SetAsider& setAside);
    // Whether the trouble `kind` of the move of `source` is to be said now (once an hour at
    // most while it lasts), and the forgetting of them all once the move is settled.
    bool NoticeDue(const std::string& source, MoveResult kind, int64_t now);
    void ForgetNotices(const std::string& source);

    KeptMoveQueueFile file_;
    mutable std::recursive_mutex lock_;
    // Taken before lock_ by whoever writes the kept file anew: one rewrite at a time.
    std::mutex rewrite_lock_;
    Moves moves_;
    std::unordered_map<std::string, Moves::iterator> by_key_;
    uint64_t serial_ = 0;
    // The serial of the move being tried, 0 for none.
    uint64_t trying_ = 0;
    bool pass_running_ = false;
    // The wall clock and the tick at the last CheckClock.
    std::optional<std::pair<int64_t, uint64_t>> last_clock_;
    // Set while the kept file does not hold the queue in memory: something was taken in, or a
    // rewrite failed.
    bool behind_ = false;
    // Set when a damaged queue named more of the cache's files than could be kept.
    bool unguarded_ = false;
    // When each trouble of a source that costs no retry (a failed read, no answer, a recording
    // given up that could not be set aside: kFailed) was last said, while it goes on.
    std::map<std::pair<std::string, MoveResult>, TroubleNotice> wait_notices_;
    // The files open for writing, by key.
    std::unordered_map<std::string, OpenRecordingNote> notes_;
    // The lines of the kept file that are no moves, as they stand, and the texts kept (a last
    // line cut short, the names a damaged queue held); each once.
    KeptLines kept_lines_;
    std::unordered_set<std::string> kept_line_set_;
    KeptLines kept_texts_;
    std::unordered_set<std::string> kept_text_set_;
};

}  // namespace ruzd::node
