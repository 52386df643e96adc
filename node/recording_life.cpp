/*
 * Keeps each recording's life in an unordered map by key, beside a list of the keys that hold a
 * move in their turn order, a count of the lives holding a note, and a serial counter. A life's
 * move and its entry in the list come and go together: PutMove adds or moves the entry, End
 * removes it. Each change first checks the life's state (and for a try, its serial), and does
 * nothing, or returns false or null, when they do not match. A late call about a move that was
 * since replaced therefore changes nothing.
 */
#include "node/recording_life.h"

#include <string>
#include <utility>

#include "node/kept_queue_lines.h"
#include "node/own_files.h"

namespace ruzd::node {

using State = RecordingLives::State;

// --- Questions ---

const RecordingLives::Life* RecordingLives::Find(const std::string& key) const {
    const auto it = lives_.find(key);
    return it == lives_.end() ? nullptr : &it->second;
}

RecordingLives::Life* RecordingLives::FindMutable(const std::string& key) {
    const auto it = lives_.find(key);
    return it == lives_.end() ? nullptr : &it->second;
}

std::string RecordingLives::WriteRefusal(const Life& life) {
    const std::string notHere = ": a new recording may not take its place";
    // kKept breaks out to the return after the switch.
    switch (life.state) {
        case State::kOpen:
            return "is open for writing, and then waits to be stored by the central server" +
                   notHere;
        case State::kQueued:
        case State::kTrying:
            return "waits to be stored by the central server" + notHere;
        case State::kGivenUp:
            return "was refused by the central server and waits to be set aside into " +
                   std::string(kFileCacheProblemsFolder) + notHere;
        case State::kKept:
            break;
    }
    return "was refused by the central server and is kept in the file cache, for it could not "
           "be set aside into " +
           std::string(kFileCacheProblemsFolder) + notHere + " until it is (or FILREM removes it)";
}

std::optional<std::string> RecordingLives::RemovalRefusal(const Life& life) {
    if (life.state == State::kOpen) {
        return "is open for writing: the recording stays, and waits to be stored by the central "
               "server once it is closed";
    }
    return std::nullopt;
}

bool RecordingLives::AwaitsStore(const Life& life) {
    return life.state == State::kQueued || life.state == State::kTrying;
}

void RecordingLives::ForEachMove(const std::function<void(const QueuedMove& queued)>& visit) const {
    for (const std::string& key : turns_) {
        // at() and the dereference rely on each key in turns_ having a life that holds a move.
        visit(*lives_.at(key).move);
    }
}

void RecordingLives::ForEachNote(
    const std::function<void(const OpenRecordingNote& note)>& visit) const {
    for (const auto& [key, life] : lives_) {
        if (life.note) {
            visit(*life.note);
        }
    }
}

// --- Changes ---

void RecordingLives::Open(const std::string& key, OpenRecordingNote note) {
    // operator[] creates the life when the key is new; the note count rises with each call.
    Life& life = lives_[key];
    life.state = State::kOpen;
    life.note = std::move(note);
    ++notes_;
}

bool RecordingLives::EndOpen(const std::string& key) {
    Life* life = FindMutable(key);
    if (life == nullptr || life->state != State::kOpen) {
        return false;
    }
    life->note.reset();
    --notes_;
    // With no carried move nothing is left to keep, so the life ends; otherwise the carried move
    // decides queued or given up.
    if (!life->move) {
        lives_.erase(key);
    } else {
        life->state = life->move->move.GivenUp() ? State::kGivenUp : State::kQueued;
    }
    return true;
}

void RecordingLives::PutMove(const std::string& key, Life& life, CMoveFileToCentral move) {
    // The serial is raised before use, so the first move gets 1 and no move ever has serial 0.
    QueuedMove queued{std::move(move), ++serial_, {}};
    queued.line = KeptQueueLines::MoveLine(queued.move);
    // splice moves the life's existing list node to the tail without invalidating life.turn, so a
    // key is never listed twice.
    if (life.move) {
        turns_.splice(turns_.end(), turns_, life.turn);
    } else {
        life.turn = turns_.insert(turns_.end(), key);
    }
    life.move = std::move(queued);
}

const QueuedMove& RecordingLives::Queue(const std::string& key, CMoveFileToCentral move) {
    Life& life = lives_[key];
    // A queued life holds no note, so the count drops with it.
    if (life.note) {
        life.note.reset();
        --notes_;
    }
    life.state = move.GivenUp() ? State::kGivenUp : State::kQueued;
    PutMove(key, life, std::move(move));
    return *life.move;
}

void RecordingLives::Carry(const std::string& key, CMoveFileToCentral move) {
    Life* life = FindMutable(key);
    // Only an open life takes a carried move; for any other state the move is dropped.
    if (life != nullptr && life->state == State::kOpen) {
        PutMove(key, *life, std::move(move));
    }
}

void RecordingLives::CloseOnto(const std::string& key) {
    Life* life = FindMutable(key);
    // EndOpen then drops the note and sets queued or given up from the carried move.
    if (life != nullptr && life->state == State::kOpen && life->move) {
        EndOpen(key);
    }
}

std::optional<std::string> RecordingLives::NextTurn() {
    if (turns_.empty()) {
        return std::nullopt;
    }
    // Rotates the head to the tail: with turns a, b, c it returns a and leaves b, c, a.
    turns_.splice(turns_.end(), turns_, turns_.begin());
    return turns_.back();
}

bool RecordingLives::BeginTry(const std::string& key, uint64_t serial) {
    Life* life = FindMutable(key);
    // A different serial means a later Queue or Carry replaced the move after the caller took its
    // turn.
    if (life == nullptr || life->state != State::kQueued || life->move->serial != serial) {
        return false;
    }
    life->state = State::kTrying;
    return true;
}

QueuedMove* RecordingLives::Tried(const std::string& key, uint64_t serial) {
    Life* life = FindMutable(key);
    if (life == nullptr || life->state != State::kTrying || life->move->serial != serial) {
        return nullptr;
    }
    // The pointer stays valid until End erases the life.
    return &*life->move;
}

void RecordingLives::TryAgain(const std::string& key) {
    Life* life = FindMutable(key);
    if (life != nullptr && life->state == State::kTrying) {
        life->state = State::kQueued;
        // The caller may have changed the move's retries or next try, so its line is made anew.
        life->move->line = KeptQueueLines::MoveLine(life->move->move);
    }
}

void RecordingLives::GiveUp(const std::string& key) {
    Life* life = FindMutable(key);
    if (life != nullptr && life->state == State::kTrying) {
        life->state = State::kGivenUp;
        // With kGivenUp in its retries, the line read back later gives the state given up again.
        life->move->move.retriesLeft = CMoveFileToCentral::kGivenUp;
        life->move->line = KeptQueueLines::MoveLine(life->move->move);
    }
}

void RecordingLives::SetAsideFailed(const std::string& key) {
    Life* life = FindMutable(key);
    // A kept one stays kept when a later set-aside fails too.
    if (life != nullptr && (life->state == State::kGivenUp || life->state == State::kKept)) {
        life->state = State::kKept;
    }
}

void RecordingLives::End(const std::string& key) {
    const auto it = lives_.find(key);
    if (it == lives_.end()) {
        return;
    }
    // turn is only valid while the life has a move.
    if (it->second.move) {
        turns_.erase(it->second.turn);
    }
    if (it->second.note) {
        --notes_;
    }
    lives_.erase(it);
}

}  // namespace ruzd::node
