#pragma once

// The life of every recording the node writes into the file cache, from the open that writes it
// to its end, by its name. A recording is
//
//   open      written by an open of the central server's, its note on the disk;
//   queued    closed, its move to the central server waiting for its turn;
//   trying    its move being tried;
//   given up  refused by the central server until its retries were spent, and to be set aside
//             into .\FileCacheProblems;
//   kept      given up, but it could not be set aside: it stays where it is, for the operator,
//             until a pass can set it aside;
//
// and it ends once the central server has stored it, its file is gone, it is set aside, or the
// central server's FILREM removed it. From its open to its end it holds its name, whatever the
// state: no other open may write its file, no copy of the central server's take its place, and
// the night's clean-up leaves it. Its changes are these, and no other:
//
//   (none)          a write open                          -> open
//   (none)          read back from the kept queue         -> queued, or given up
//   open            its close queues it                   -> queued (the end when it queues
//                                                            nothing, or its open failed)
//   queued          its turn in a pass                    -> trying
//   trying          stored; no file, and no retry left    -> the end
//   trying          no word on it; a retry spent          -> queued
//   trying          refused, and no retry left            -> given up
//   given up, kept  set aside, or gone                    -> the end
//   given up, kept  not set aside                         -> kept
//   any but open    FILREM                                -> the end
//   tried, given up, kept   its file queued anew          -> queued
//
// The table is changed only under the lock of its owner (MoveFileQueue), which keeps each change
// in the kept queue; a recording is named by its key (platform::WindowsPathKey), every spelling
// of one file alike. The moves wait in the order they were queued, each looked at in turn.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>

#include "node/queue_records.h"

namespace ruzd::node {

// A recording's move as it waits: its record, the serial that tells it from a later move of its
// name, and its line in the kept file.
struct QueuedMove {
    CMoveFileToCentral move;
    uint64_t serial = 0;
    std::string line;
};

class RecordingLives {
public:
    enum class State { kOpen, kQueued, kTrying, kGivenUp, kKept };

    struct Life {
        State state = State::kOpen;
        // While it is open.
        std::optional<OpenRecordingNote> note;
        // From its close on; an open one carries a move of its name read back from a queue set
        // aside earlier, which stands once it is closed unchanged.
        std::optional<QueuedMove> move;
        // Its place among the moves, while it has one.
        std::list<std::string>::iterator turn;
    };

    // --- Questions ---
    const Life* Find(const std::string& key) const;
    // Why an open that would write the file of `life` is refused: any state holds its name.
    static std::string WriteRefusal(const Life& life);
    // Why FILREM may not end it: a recording open for writing is the vendor library's. None
    // when it may.
    static std::optional<std::string> RemovalRefusal(const Life& life);
    // Whether its move waits to be stored by the central server (queued or being tried).
    static bool AwaitsStore(const Life& life);

    size_t Moves() const { return turns_.size(); }
    size_t Notes() const { return notes_; }
    // Every move in its turn, every note.
    void ForEachMove(const std::function<void(const QueuedMove& queued)>& visit) const;
    void ForEachNote(const std::function<void(const OpenRecordingNote& note)>& visit) const;

    // --- Changes ---
    // A recording of no life yet is opened for writing.
    void Open(const std::string& key, OpenRecordingNote note);
    // The open recording's note ends: its open failed, or its close queued nothing. It lives on
    // queued (or given up) with the move it carried, or ends. False when it was not open.
    bool EndOpen(const std::string& key);
    // Its file is queued, at the tail, as a new move: a recording of no life, an open one
    // (closed), or one whose file was written anew in the place of a queued, tried, given-up or
    // kept one. Queued, or given up for a move read back as given up. Its line is made anew.
    const QueuedMove& Queue(const std::string& key, CMoveFileToCentral move);
    // An open recording is handed the move of its name that a queue read later still held.
    void Carry(const std::string& key, CMoveFileToCentral move);
    // The open recording is closed while the move it carried is queued already: that move stands.
    void CloseOnto(const std::string& key);

    // The move looked at next goes to the tail; the key of its recording, none when none waits.
    std::optional<std::string> NextTurn();
    // The queued recording of the move of `serial` is tried now. False when that move is no
    // longer the one of its name, or not queued.
    bool BeginTry(const std::string& key, uint64_t serial);
    // The move being tried, when it is still the one of `serial`.
    QueuedMove* Tried(const std::string& key, uint64_t serial);
    // The try ended without a word on the file: it waits for its next turn (with its move's
    // retries and next try as the caller set them; a changed line is made anew).
    void TryAgain(const std::string& key);
    // The try was refused and no retry is left: given up.
    void GiveUp(const std::string& key);
    // The recording given up could not be set aside: kept.
    void SetAsideFailed(const std::string& key);
    // The recording ends: stored, gone, set aside or removed.
    void End(const std::string& key);

private:
    Life* FindMutable(const std::string& key);
    // Gives `life` of `key` the move, at the tail, with a new serial and its line.
    void PutMove(const std::string& key, Life& life, CMoveFileToCentral move);

    std::unordered_map<std::string, Life> lives_;
    // The keys of the recordings with a move, in their turn.
    std::list<std::string> turns_;
    size_t notes_ = 0;
    uint64_t serial_ = 0;
};

}  // namespace ruzd::node
