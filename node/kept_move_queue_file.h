#pragma once

// The file that keeps the move queue across restarts (".\MoveFileQueue.txt"): a journal of the
// queue's changes (node/kept_queue_lines.h), each appended and flushed before the change is
// relied on (node/kept_queue_journal.h), and written anew whole, as one step (beside it, flushed,
// renamed onto it, its folder flushed), when it no longer holds the queue or holds more lines
// that are dead than live. Read back at the start in bounded memory (node/kept_queue_reader.h),
// the latest line of each name wins; a last line cut short (an append that did not finish) is
// kept as it stands and never read as a move, and lines that read as nothing are kept as they
// stand. A line over the line's bound, or lines not understood beyond a few megabytes, make the
// file a damaged one: it is set aside whole under a name of its own
// ("MoveFileQueue.damaged-<n>.txt", never read again nor removed by the node), said once, and the
// queue is kept anew from what it understood, with the names of the cache's files that its
// damaged part held, which the clean-up leaves. A kept file that cannot be read is never written
// over: it is set aside under a name of its own ("MoveFileQueue.unread-<n>.txt") and read again
// at every pass until it reads, when what it holds is taken in; once the kept file holds that,
// the set-aside one goes. The troubles that last (a write that fails, a file or folder that
// cannot be read) are said once an hour while they last.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "node/kept_queue_journal.h"
#include "node/queue_records.h"
#include "node/trouble_notice.h"

namespace ruzd::node {

class KeptMoveQueueFile {
public:
    // Lines not understood kept at most, in bytes: a file with more is a damaged one.
    static constexpr size_t kMaxNotUnderstoodBytes = 4 << 20;
    // Names of the cache's files kept from damaged parts at most; beyond them the clean-up is
    // held, for it could not tell which files the damaged part names.
    static constexpr size_t kMaxKeptNames = 100000;

    // What one read of a queue file found.
    struct Contents {
        // The latest move and note of each name, in the order of their names' first lines;
        // each move due at the time of the read.
        std::vector<CMoveFileToCentral> moves;
        std::vector<OpenRecordingNote> notes;
        // The lines that read as nothing (or as a move or note of a file outside .\FileCache),
        // as they stand in the file (Windows-1252).
        std::vector<std::string> unparsed;
        // Texts kept as they stood: a last line cut short, the names a damaged part held.
        std::vector<std::string> kept;
        size_t lines = 0;         // the whole lines the file holds
        bool cut = false;         // its last line was cut short
        bool damaged = false;     // it is to be set aside
        bool overflowed = false;  // its damaged part named more files than were kept
    };
    // Takes in what a read found; the number of its moves that were new to the queue.
    using TakeInContents = std::function<size_t(Contents contents)>;

    // `windowsPath` is the kept file; empty for a queue that is not kept.
    explicit KeptMoveQueueFile(std::string windowsPath);

    const std::string& Path() const { return path_; }
    bool IsKept() const { return !path_.empty(); }

    // The start: reads the kept file and hands what it holds to `takeIn` (a missing file holds
    // nothing); a damaged one is set aside first, one that cannot be read is set aside, or left
    // unread where even that fails, and said. Appends go to the file from then on when it was
    // read whole and undamaged; otherwise it is to be written anew. Then looks for the files
    // set aside by this run or earlier ones, to be read by TakeIn. True when the file read is to
    // be written anew at once: its last line was cut short, or it was set aside as damaged.
    bool Open(int64_t now, const TakeInContents& takeIn);

    // The start, before Open: removes the scratch files a rewrite of the file left when the node
    // was killed inside it (see platform::FileReplacement), each said.
    void RemoveLeftScratchFiles();

    // Reads whatever could not be read before and reads now (the kept file left unread, the
    // set-aside files), handing each to `takeIn`; looks for set-aside files again when the
    // folder could not be listed, and flushes the folder again when a rename is not yet on the
    // disk. True when something was taken in: the kept file is then to be written anew.
    bool TakeIn(int64_t now, const TakeInContents& takeIn);

    // --- The journal ---
    // Appends `records` (KeptQueueLines::Record lines, `count` of them): the ticket to wait for.
    uint64_t Add(const std::string& records, size_t count) { return journal_.Add(records, count); }
    uint64_t Last() const { return journal_.Last(); }
    bool Kept(uint64_t ticket) const { return journal_.Kept(ticket); }
    // Whether appends go to the file (it holds every change that reached it).
    bool Appending() const { return journal_.Attached(); }
    // The lines the file holds, live and dead.
    size_t Lines() const { return journal_.Lines(); }
    // Waits until the records of `ticket` are on the disk: false when they could not be written
    // (the file is then to be written anew), said with `moves` (those in memory only then).
    bool WaitKept(uint64_t ticket, size_t moves, int64_t now);
    // Writes the file anew: BeginRewrite under the queue's lock, while the queue is rendered as
    // `lines` lines; FinishRewrite writes that text and what was added meanwhile. Refused while
    // the kept file could not be read. False when it was not written, which is said with `moves`.
    // Once written, the set-aside files taken in are removed (or set aside as damaged).
    void BeginRewrite(size_t lines) { journal_.BeginRewrite(lines); }
    bool FinishRewrite(const std::string& text, size_t moves, int64_t now);

    // The writes from now on are the last ones of the node: each that fails is said, however
    // recently the trouble was, for what it could not write is lost when the node ends.
    void BeginFinalWrites() { final_ = true; }
    bool FinalWrites() const { return final_; }

    // Why files of the queue may not all have been read: the kept file could not be read, a
    // set-aside one not yet, or the folder could not be listed for them. Empty when all were.
    std::string UnreadReason() const;
    // Whether the kept file is left unread, and so never written over.
    bool KeptUnread() const { return kept_unread_; }

    // The path a line (UTF-8) names first: KeptQueueLines::FirstPathOf.
    static std::string FirstPathOf(std::string_view line);

    // Reads the queue file `windowsPath` into `contents`: 0, or the errno of the failure
    // (ENOENT for a missing one).
    static int Read(const std::string& windowsPath, int64_t now, Contents& contents);

private:
    // Renames the kept file to the first free set-aside name with `mark` ("unread", "damaged"):
    // that name, or none (with the Win32 code of the failure in `error`). A name whose rename is
    // not yet on the disk is the file's all the same: it is said, and the folder flushed again.
    std::optional<std::string> SetAside(const std::string& from, std::string_view mark,
                                        uint32_t& error);
    // The set-aside name numbered `number`: "<queue name>.<mark>-<number>.<extension>".
    std::string SetAsideName(std::string_view mark, int number) const;
    // Adds the unread set-aside files in the kept file's folder, by number, to those to be
    // read: false (with the errno in `error`) when the folder could not be listed.
    bool FindSetAside(int& error);
    // Sets aside the damaged queue `windowsPath` as it stands, and says so; false when it could
    // not be.
    bool SetAsideDamaged(const std::string& windowsPath, const Contents& contents);
    // Says a failed write of the queue (at the stop each time, else once an hour).
    void SayWriteFailed(uint32_t error, size_t moves, int64_t now);

    const std::string path_;
    KeptQueueJournal journal_;
    // Set while the kept file could not be read nor set aside: it is then never written over.
    bool kept_unread_ = false;
    // Set-aside files not read yet, and those taken in, to be removed once the file that holds
    // what they held is written (or set aside as damaged, when they were).
    std::vector<std::string> set_aside_;
    std::vector<std::pair<std::string, bool>> taken_in_;
    // The errno of the last listing of the folder for set-aside files, while it failed.
    int listing_error_ = 0;
    // The Win32 code of a set-aside rename whose folder could not be flushed, while it could not.
    uint32_t unflushed_error_ = 0;
    bool final_ = false;
    TroubleNotice write_notice_;
    TroubleNotice unread_notice_;
    TroubleNotice listing_notice_;
};

}  // namespace ruzd::node
