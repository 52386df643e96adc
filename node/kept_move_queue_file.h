#pragma once

// The file that keeps the move queue across restarts (".\MoveFileQueue.txt"): one line a move or
// an open recording's note, in Windows-1252, each ended by CR LF, replaced whole as one step
// (written beside it, flushed to the disk, renamed onto it); lines that read as neither are kept
// as they stand. A kept file that cannot be read is never written over: it is set aside under
// a name of its own ("MoveFileQueue.unread-<n>.txt") and read again at every pass until it
// reads, when what it holds is taken in; once the kept file holds that, the set-aside one goes.
// The troubles that last (a write that fails, a file or folder that cannot be read) are said
// once an hour while they last.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "node/queue_records.h"
#include "node/trouble_notice.h"

namespace ruzd::node {

class KeptMoveQueueFile {
public:
    // What one read of a queue file found, in the order of its lines.
    struct Contents {
        std::vector<CMoveFileToCentral> moves;  // each due at the time of the read
        std::vector<OpenRecordingNote> notes;
        // The lines that are neither, as they stand in the file (Windows-1252).
        std::vector<std::string> unparsed;
    };
    // Takes in what a read found; the number of its moves that were new to the queue.
    using TakeInContents = std::function<size_t(Contents contents)>;

    // `windowsPath` is the kept file; empty for a queue that is not kept.
    explicit KeptMoveQueueFile(std::string windowsPath);

    const std::string& Path() const { return path_; }
    bool IsKept() const { return !path_.empty(); }

    // The start: reads the kept file and hands what it holds to `takeIn` (a missing file holds
    // nothing); one that cannot be read is set aside, or left unread where even that fails, and
    // said. Then looks for the files set aside by this run or earlier ones, to be read by TakeIn.
    void Open(int64_t now, const TakeInContents& takeIn);

    // Reads whatever could not be read before and reads now (the kept file left unread, the
    // set-aside files), handing each to `takeIn`; looks for set-aside files again when the
    // folder could not be listed, and flushes the folder again when a rename is not yet on the
    // disk. True when something was taken in: the kept file is then behind the queue.
    bool TakeIn(int64_t now, const TakeInContents& takeIn);

    // Replaces the kept file with `text` (lines made by AddMove, AddNote and AddUnparsed).
    // Refused while the kept file could not be read. False when it was not written, which is
    // said with `moves` (the number of moves that are then in memory only). Once written, the
    // set-aside files taken in are removed.
    bool Write(const std::string& text, size_t moves, int64_t now);

    // The writes from now on are the last ones of the node: each that fails is said, however
    // recently the trouble was, for what it could not write is lost when the node ends.
    void BeginFinalWrites() { final_ = true; }

    // Why files of the queue may not all have been read: the kept file could not be read, a
    // set-aside one not yet, or the folder could not be listed for them. Empty when all were.
    std::string UnreadReason() const;
    // Whether the kept file is left unread, and so never written over.
    bool KeptUnread() const { return kept_unread_; }

    // --- The lines ---
    // One move: source, target, retries and channel id, tab-separated; in each path a tab
    // becomes 0x0C and ';' becomes 0x07, and an empty path is the single character 0x08.
    static std::string MoveLine(const CMoveFileToCentral& move);
    // One note: cache path and central path (escaped as a move's), "open", the channel id, and
    // the size and modification time the file had at its open ("-" for both when there was no
    // file). A node that knows no notes keeps such a line as one it does not understand.
    static std::string NoteLine(const OpenRecordingNote& note);
    // What a line (decoded to UTF-8) holds: a move due at `now`, a note, or neither.
    using Line = std::variant<std::monostate, CMoveFileToCentral, OpenRecordingNote>;
    static Line ParseLine(std::string_view line, int64_t now);
    // Appends a line to the text of the kept file.
    static void AddMove(std::string& text, const CMoveFileToCentral& move);
    static void AddNote(std::string& text, const OpenRecordingNote& note);
    static void AddUnparsed(std::string& text, const std::string& line);
    // The path a line names first (its first field, unescaped): what the cache path of a move
    // or a note would be, whatever the rest of the line holds.
    static std::string FirstPathOf(std::string_view line);

private:
    // Reads the queue file `windowsPath` into `contents`: 0, or the errno of the failure
    // (ENOENT for a missing one).
    static int Read(const std::string& windowsPath, int64_t now, Contents& contents);
    // Renames the kept file, which could not be read, to the first free set-aside name: that
    // name, or none (with the Win32 code of the failure in `error`). A name whose rename is not
    // yet on the disk is the file's all the same: it is said, and the folder flushed again.
    std::optional<std::string> SetAside(uint32_t& error);
    // The set-aside name numbered `number`: "<queue name>.unread-<number>.<extension>".
    std::string SetAsideName(int number) const;
    // Adds the set-aside files in the kept file's folder, by number, to those to be read: false
    // (with the errno in `error`) when the folder could not be listed.
    bool FindSetAside(int& error);

    const std::string path_;
    // Set while the kept file could not be read nor set aside: it is then never written over.
    bool kept_unread_ = false;
    // Set-aside files not read yet, and those taken in, to be removed once the file that holds
    // what they held is written.
    std::vector<std::string> set_aside_;
    std::vector<std::string> taken_in_;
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
