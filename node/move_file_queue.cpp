#include "node/move_file_queue.h"

#include <chrono>
#include <filesystem>
#include <system_error>
#include <utility>

#include "foundation/shown_name.h"
#include "foundation/trace.h"
#include "node/below_the_cache.h"
#include "node/given_up_recording.h"
#include "node/kept_queue_lines.h"
#include "platform/clock.h"
#include "platform/regular_file.h"
#include "platform/win_path.h"

namespace ruzd::node {
namespace {

using foundation::kTraceCallId;
using foundation::ShownName;
using foundation::Trace;
using State = RecordingLives::State;
using Trouble = MoveTurns::Trouble;

namespace fs = std::filesystem;

// The retries of a file queued as it stands at the start, as a close would queue it.
constexpr int32_t kNotedFileRetries = 3;

}  // namespace

MoveFileQueue::MoveFileQueue(std::string windowsPath)
    : kept_(
          std::move(windowsPath), lock_, [this](size_t& lines) { return Render(lines); },
          [this] { return Size(); }) {}

// --- The start, and the kept file ---

void MoveFileQueue::Load(int64_t now) {
    if (!kept_.IsKept()) {
        return;
    }
    {
        std::lock_guard hold(lock_);
        // The clock the moves read back are due by, against which the passes tell a step.
        turns_.SetClock(now, platform::CurrentClock().TickMs());
        kept_.Open(now, [this, now](KeptMoveQueueFile::Contents contents) {
            return TakeIn(std::move(contents), now);
        });
    }
    KeepOnDisk(now);
}

size_t MoveFileQueue::TakeIn(KeptMoveQueueFile::Contents contents, int64_t now) {
    size_t added = 0;
    for (CMoveFileToCentral& move : contents.moves) {
        const std::string key = platform::WindowsPathKey(move.source);
        const RecordingLives::Life* life = lives_.Find(key);
        if (life == nullptr) {
            Trace(kTraceCallId, move.channelId, "Moving file: pending from before: %s",
                  move.DisplayText().c_str());
            lives_.Queue(key, std::move(move));
            ++added;
        } else if (life->state == State::kOpen && !life->move) {
            // Its file is being written again: the move stands once it is closed unchanged.
            lives_.Carry(key, std::move(move));
            ++added;
        } else if (!move.GivenUp() && life->move && life->move->move.GivenUp()) {
            // A new recording queued after a move of its name was given up takes its place.
            if (life->state == State::kOpen) {
                lives_.Carry(key, std::move(move));
            } else {
                lives_.Queue(key, std::move(move));
            }
            kept_.FallBehind();
        }
    }
    kept_.TakeInKept(contents);
    for (const OpenRecordingNote& note : contents.notes) {
        const std::string key = platform::WindowsPathKey(note.cachePath);
        const RecordingLives::Life* life = lives_.Find(key);
        if (life != nullptr && life->state == State::kOpen) {
            continue;  // open for writing again now: its close queues it
        }
        if (life != nullptr && RecordingLives::AwaitsStore(*life)) {
            Trace(kTraceCallId, note.channelId,
                  "Moving file: '%s' was open when the node stopped, and its move is queued "
                  "already",
                  ShownName(note.cachePath).c_str());
            kept_.Record(KeptQueueLines::ClosedLine(note.cachePath));
            continue;
        }
        if (QueueNotedFile(note, now)) {
            ++added;
        }
    }
    return added;
}

bool MoveFileQueue::QueueNotedFile(const OpenRecordingNote& note, int64_t now) {
    std::optional<OpenRecordingNote::Stamp> stamp;
    const int error = StampOf(note.cachePath, stamp);
    const char* dropped = nullptr;
    if (error == 0 && !stamp) {
        dropped = "was open when the node stopped and is gone: its note is dropped";
    } else if (error == 0 && note.atOpen && *stamp == *note.atOpen) {
        dropped =
            "was open when the node stopped, but nothing was written to it since its open: its "
            "note is dropped";
    }
    if (dropped != nullptr) {
        Trace(kTraceCallId, note.channelId, "Moving file: '%s' %s",
              ShownName(note.cachePath).c_str(), dropped);
        kept_.Record(KeptQueueLines::ClosedLine(note.cachePath));
        return false;
    }
    if (error != 0) {
        // Whatever it holds cannot be told: the move finds out, and keeps it while it cannot.
        Trace(kTraceCallId, note.channelId,
              "Moving file: ERROR '%s' was open when the node stopped and cannot be looked at "
              "(%s): it is queued as it stands",
              ShownName(note.cachePath).c_str(), platform::OpenErrorText(error).c_str());
    } else {
        Trace(kTraceCallId, note.channelId,
              "Moving file: '%s' was open when the node stopped: it is queued as it stands",
              ShownName(note.cachePath).c_str());
    }
    CMoveFileToCentral move{note.channelId, note.cachePath, note.centralPath, kNotedFileRetries,
                            now};
    Trace(kTraceCallId, note.channelId, "Adding file to be moved: %s", move.DisplayText().c_str());
    const std::string key = platform::WindowsPathKey(move.source);
    kept_.Record(lives_.Queue(key, std::move(move)).line);
    return true;
}

int MoveFileQueue::StampOf(const std::string& windowsPath,
                           std::optional<OpenRecordingNote::Stamp>& stamp) {
    return StampAt(platform::MapWindowsPath(windowsPath), stamp);
}

int MoveFileQueue::StampAt(const fs::path& path, std::optional<OpenRecordingNote::Stamp>& stamp) {
    stamp.reset();
    if (path.empty()) {
        return 0;
    }
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (status.type() == fs::file_type::not_found) {
        return 0;  // not there, which the status reports as an error too
    }
    if (error) {
        return error.value();
    }
    OpenRecordingNote::Stamp found;
    if (fs::is_regular_file(status)) {
        const uintmax_t size = fs::file_size(path, error);
        if (error) {
            return error.value();
        }
        const fs::file_time_type modified = fs::last_write_time(path, error);
        if (error) {
            return error.value();
        }
        found.size = static_cast<int64_t>(size);
        found.modified =
            std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch())
                .count();
    } else {
        // No regular file: a stamp no file has, so that it counts as changed.
        found.size = -1;
    }
    stamp = found;
    return 0;
}

std::string MoveFileQueue::Render(size_t& lines) const {
    std::string text;
    lives_.ForEachMove(
        [&text](const QueuedMove& queued) { text += KeptQueueLines::Record(queued.line); });
    lives_.ForEachNote([&text](const OpenRecordingNote& note) {
        text += KeptQueueLines::Record(KeptQueueLines::NoteLine(note));
    });
    lines = lives_.Moves() + lives_.Notes();
    return text;
}

void MoveFileQueue::KeepOnDisk(int64_t now) {
    kept_.KeepOnDisk(
        now,
        [this, now](KeptMoveQueueFile::Contents contents) {
            return TakeIn(std::move(contents), now);
        },
        [this] { return lives_.Moves() + lives_.Notes(); });
}

void MoveFileQueue::KeepOnDiskAtStop(int64_t now) {
    kept_.BeginFinalWrites();
    KeepOnDisk(now);
}

std::string MoveFileQueue::IncompleteReason() const {
    std::lock_guard hold(lock_);
    return kept_.IncompleteReason();
}

// --- The moves ---

uint64_t MoveFileQueue::EndRecording(const std::string& key, const std::string& source) {
    const uint64_t ticket = kept_.Record(KeptQueueLines::DoneLine(source));
    turns_.ForgetNotices(source);
    lives_.End(key);
    return ticket;
}

void MoveFileQueue::QueueMoveFile(int32_t channelId, const std::string& source,
                                  const std::string& target, int32_t retries, int64_t now) {
    if (!PathBelowTheCache(source)) {
        Trace(kTraceCallId, channelId,
              "Moving file: ERROR '%s' lies outside .\\FileCache: no move of it is queued",
              ShownName(source).c_str());
        return;
    }
    const std::string key = platform::WindowsPathKey(source);
    uint64_t ticket = 0;
    {
        std::lock_guard hold(lock_);
        CMoveFileToCentral move{channelId, source, target, retries,
                                now + CMoveFileToCentral::kRetryDelaySeconds};
        const RecordingLives::Life* life = lives_.Find(key);
        const QueuedMove* before = life != nullptr && life->move ? &*life->move : nullptr;
        if (before != nullptr && !before->move.GivenUp() && life->state != State::kTrying) {
            Trace(kTraceCallId, channelId, "File allready in queue: %s",
                  before->move.DisplayText().c_str());
            // Its queued move is on record for the file as it stands now.
            if (life->state == State::kOpen) {
                lives_.CloseOnto(key);
                ticket = kept_.Record(KeptQueueLines::ClosedLine(source));
            }
        } else {
            if (before == nullptr) {
                Trace(kTraceCallId, channelId, "Adding file to be moved: %s",
                      move.DisplayText().c_str());
            } else {
                // A new recording in the place of one given up, or of one being tried whose file
                // was written anew since the try began: it is moved afresh.
                Trace(kTraceCallId, channelId, "Adding file to be moved, in the place of %s: %s",
                      before->move.GivenUp() ? "one given up" : "the one being tried",
                      move.DisplayText().c_str());
            }
            // The move's line ends the note: a node that ends before it finds the note, one
            // that ends after it the move.
            ticket = kept_.Record(lives_.Queue(key, std::move(move)).line);
        }
    }
    if (ticket != 0) {
        kept_.Keep(ticket, now);
    }
}

void MoveFileQueue::ProcessPass(int64_t now, const Mover& mover, const SetAsider& setAside) {
    size_t count = 0;
    {
        std::lock_guard hold(lock_);
        if (!turns_.BeginPass()) {
            return;
        }
        count = lives_.Moves();
    }
    // What the pass changed reaches the disk as it ends, in one flush: a node that ends before
    // tries the moves again, which the central server takes as before.
    struct PassEnd {
        MoveFileQueue& queue;
        int64_t now;
        ~PassEnd() {
            {
                std::lock_guard hold(queue.lock_);
                queue.turns_.EndPass();
            }
            queue.kept_.KeepLast(now);
        }
    } passEnd{*this, now};

    const platform::Clock& clock = platform::CurrentClock();
    const uint64_t start = clock.TickMs();
    for (size_t looked = 0; looked < count && clock.TickMs() - start < kPassBudgetMs; ++looked) {
        std::string key;
        QueuedMove taken;
        {
            std::lock_guard hold(lock_);
            // Looked at, it goes to the tail, where the next pass finds it last.
            std::optional<std::string> next = lives_.NextTurn();
            if (!next) {
                break;
            }
            key = std::move(*next);
            const RecordingLives::Life& life = *lives_.Find(key);
            taken = *life.move;
            if (life.state == State::kGivenUp || life.state == State::kKept) {
                // Given up now, by an older node, or kept when it could not be set aside.
                SetAsideGivenUp(key, taken.serial, now, setAside);
                continue;
            }
            // An open one is being written again (a queue set aside earlier still had its
            // move): it goes whole once it is closed, not in part now.
            if (life.state != State::kQueued || !MoveTurns::Due(taken.move, now)) {
                continue;
            }
            lives_.BeginTry(key, taken.serial);
        }
        std::string error = "File not found";
        const MoveResult result = mover(taken.move, error);
        std::optional<uint64_t> givenUp;
        {
            std::lock_guard hold(lock_);
            givenUp = ApplyTry(key, taken, result, error, now);
        }
        if (givenUp) {
            // On disk as given up before its recording leaves the cache: a node that ends right
            // after the rename finds a move given up whose recording is gone, not one to try
            // again with a recording it cannot find. Its name stays held meanwhile.
            kept_.Keep(*givenUp, now);
            std::lock_guard hold(lock_);
            SetAsideGivenUp(key, taken.serial, now, setAside);
        }
        if (result == MoveResult::kNoConnection) {
            break;  // the moves after it would find no connection either
        }
    }
}

std::optional<uint64_t> MoveFileQueue::ApplyTry(const std::string& key, const QueuedMove& tried,
                                                MoveResult result, const std::string& error,
                                                int64_t now) {
    const CMoveFileToCentral& move = tried.move;
    QueuedMove* queued = lives_.Tried(key, tried.serial);
    if (queued == nullptr) {
        Trace(kTraceCallId, move.channelId,
              lives_.Find(key) != nullptr
                  ? "Moving file: '%s' was written anew while it was tried: its new move stands"
                  : "Moving file: '%s' ended while it was tried: the central server removed it",
              ShownName(move.source).c_str());
        return std::nullopt;
    }
    switch (result) {
        case MoveResult::kMoved:
            Trace(kTraceCallId, move.channelId, "Moving file: from '%s' to '%s' succeeded",
                  ShownName(move.source).c_str(), ShownName(move.target).c_str());
            EndRecording(key, move.source);
            return std::nullopt;
        case MoveResult::kNotRead:
            // The node's own trouble, which may pass (a disk that recovers, a mount that comes
            // back): it costs the move no try, and is said once an hour while it lasts.
            if (turns_.NoticeDue(move.source, Trouble::kNotRead, now)) {
                Trace(kTraceCallId, move.channelId,
                      "Moving file: ERROR '%s' could not be read: %s. It stays queued, no try "
                      "spent, and is tried again every %lld seconds while it cannot be read",
                      ShownName(move.source).c_str(), error.c_str(),
                      static_cast<long long>(CMoveFileToCentral::kRetryDelaySeconds));
            }
            queued->move.nextTry = now + CMoveFileToCentral::kRetryDelaySeconds;
            lives_.TryAgain(key);
            return std::nullopt;
        case MoveResult::kNotAnswered:
        case MoveResult::kNoConnection:
            // The central server has not said a word on the file: whatever kept it from that
            // (its connection gone, a time-out, a file too big for now) is no refusal.
            if (turns_.NoticeDue(move.source, Trouble::kNotAnswered, now)) {
                Trace(kTraceCallId, move.channelId,
                      "Moving file: ERROR '%s' to '%s' was not stored: %s. It stays queued, no "
                      "try spent, and is tried again at the next pass",
                      ShownName(move.source).c_str(), ShownName(move.target).c_str(),
                      error.c_str());
            }
            queued->move.nextTry = now + CMoveFileToCentral::kRetryDelaySeconds;
            lives_.TryAgain(key);
            return std::nullopt;
        case MoveResult::kFailed:
        case MoveResult::kSourceMissing:
            break;
    }
    // The central server refused it, or there was no file: a retry is spent, when one is left.
    turns_.ForgetNotices(move.source);
    if (queued->move.RetryLater(now)) {
        Trace(kTraceCallId, move.channelId,
              "Moving file: from '%s' to '%s' failed, error=%s, scheduling new try in 3 seconds",
              ShownName(move.source).c_str(), ShownName(move.target).c_str(), error.c_str());
        lives_.TryAgain(key);
        kept_.Record(queued->line);
        return std::nullopt;
    }
    if (result == MoveResult::kSourceMissing) {
        Trace(kTraceCallId, move.channelId,
              "Moving file: ERROR Could not move File '%s' to '%s', because original file "
              "doesn't exist.",
              ShownName(move.source).c_str(), ShownName(move.target).c_str());
        EndRecording(key, move.source);
        return std::nullopt;
    }
    Trace(kTraceCallId, move.channelId,
          "Moving file: ERROR Could not move File '%s' to '%s'  Error = %s",
          ShownName(move.source).c_str(), ShownName(move.target).c_str(), error.c_str());
    lives_.GiveUp(key);
    return kept_.Record(queued->line);
}

void MoveFileQueue::SetAsideGivenUp(const std::string& key, uint64_t serial, int64_t now,
                                    const SetAsider& setAside) {
    // The central server refused it: the recording is kept, out of the file cache, where
    // neither the clean-up nor a new recording of its name reaches it. Until it is there, it
    // holds its name and the clean-up leaves it. The lock is held meanwhile: no open of its name
    // is noted, and a close that queues a new recording of the name waits until the old one is
    // out of its way.
    const RecordingLives::Life* life = lives_.Find(key);
    if (life == nullptr) {
        return;  // removed at the central server's word while its line was written
    }
    const CMoveFileToCentral move = life->move->move;
    if (life->move->serial != serial) {
        // Queued while this one was tried: the file is a new recording that waits to be
        // stored, and the one given up is gone under it.
        Trace(kTraceCallId, move.channelId,
              "Moving file: '%s' is given up, but a new recording of its name is queued in "
              "its place: the move given up leaves the queue, the file stays",
              ShownName(move.source).c_str());
        return;
    }
    std::string text;
    const SetAsideResult result =
        setAside ? setAside(move, text) : SetAsideGivenUpRecording(move.source, text);
    switch (result) {
        case SetAsideResult::kSetAside:
            Trace(kTraceCallId, move.channelId,
                  "Moving file: '%s' is given up: the recording is moved to %s, out of the file "
                  "cache, and leaves the queue",
                  ShownName(move.source).c_str(), ShownName(text).c_str());
            EndRecording(key, move.source);
            return;
        case SetAsideResult::kGone:
            if (text.empty()) {
                Trace(kTraceCallId, move.channelId,
                      "Moving file: '%s' is gone: the move given up leaves the queue",
                      ShownName(move.source).c_str());
            } else {
                Trace(kTraceCallId, move.channelId,
                      "Moving file: '%s' is no longer in the file cache: a recording of its name "
                      "set aside earlier is in %s; the move given up leaves the queue",
                      ShownName(move.source).c_str(), ShownName(text).c_str());
            }
            EndRecording(key, move.source);
            return;
        case SetAsideResult::kKept:
            break;
    }
    lives_.SetAsideFailed(key);
    if (turns_.NoticeDue(move.source, Trouble::kNotSetAside, now)) {
        Trace(kTraceCallId, move.channelId,
              "Moving file: ERROR '%s' is given up but could not be moved to %s: %s. It "
              "stays in the file cache and in the queue, never deleted by the clean-up, and "
              "is moved at the first pass that can",
              ShownName(move.source).c_str(), std::string(kFileCacheProblemsFolder).c_str(),
              text.c_str());
    }
}

void MoveFileQueue::CheckClock(int64_t now, uint64_t tickMs) {
    std::lock_guard hold(lock_);
    turns_.CheckClock(now, tickMs, [this](int64_t at) {
        size_t stranded = 0;
        lives_.ForEachMove([&](const QueuedMove& queued) {
            if (!queued.move.GivenUp() && MoveTurns::PutOffByClock(queued.move, at)) {
                ++stranded;
            }
        });
        return stranded;
    });
}

size_t MoveFileQueue::Size() const {
    std::lock_guard hold(lock_);
    return lives_.Moves();
}

std::vector<CMoveFileToCentral> MoveFileQueue::Snapshot() const {
    std::lock_guard hold(lock_);
    std::vector<CMoveFileToCentral> moves;
    moves.reserve(lives_.Moves());
    lives_.ForEachMove([&moves](const QueuedMove& queued) { moves.push_back(queued.move); });
    return moves;
}

std::set<std::string> MoveFileQueue::Sources() const {
    std::lock_guard hold(lock_);
    std::set<std::string> sources;
    lives_.ForEachMove(
        [&sources](const QueuedMove& queued) { sources.insert(queued.move.source); });
    return sources;
}

bool MoveFileQueue::Holds(const std::string& cachePath) const {
    const std::string key = platform::WindowsPathKey(cachePath);
    std::lock_guard hold(lock_);
    return lives_.Find(key) != nullptr;
}

bool MoveFileQueue::ReplaceUnlessHeld(const std::string& cachePath,
                                      const std::function<void()>& replace) {
    const std::string key = platform::WindowsPathKey(cachePath);
    std::lock_guard hold(lock_);
    if (lives_.Find(key) != nullptr) {
        return false;
    }
    replace();
    return true;
}

CleanUpGuard MoveFileQueue::Guard() const {
    std::lock_guard hold(lock_);
    CleanUpGuard guard;
    lives_.ForEachMove([&guard](const QueuedMove& queued) { guard.AddQueued(queued.move.source); });
    lives_.ForEachNote([&guard](const OpenRecordingNote& note) { guard.AddOpen(note.cachePath); });
    kept_.AddTo(guard);
    return guard;
}

// --- The files open for writing ---

std::optional<std::string> MoveFileQueue::WriteRefusal(const std::string& cachePath) const {
    const std::string key = platform::WindowsPathKey(cachePath);
    std::lock_guard hold(lock_);
    const RecordingLives::Life* life = lives_.Find(key);
    if (life == nullptr) {
        return std::nullopt;
    }
    return RecordingLives::WriteRefusal(*life);
}

std::optional<std::string> MoveFileQueue::NoteOpen(const OpenRecordingNote& note, int64_t now) {
    const std::string key = platform::WindowsPathKey(note.cachePath);
    uint64_t ticket = 0;
    {
        std::lock_guard hold(lock_);
        if (const RecordingLives::Life* life = lives_.Find(key)) {
            return RecordingLives::WriteRefusal(*life);
        }
        lives_.Open(key, note);
        ticket = kept_.Record(KeptQueueLines::NoteLine(note));
    }
    if (kept_.Keep(ticket, now)) {
        return std::nullopt;
    }
    // A recording that nothing on disk names would be the clean-up's after a restart.
    std::lock_guard hold(lock_);
    lives_.EndOpen(key);
    return "cannot be noted in the move queue: a recording nothing on disk names could be lost";
}

void MoveFileQueue::EndNote(const std::string& cachePath) {
    std::lock_guard hold(lock_);
    if (lives_.EndOpen(platform::WindowsPathKey(cachePath))) {
        // On the disk with the next flush: a note too many only keeps a file a little longer.
        kept_.Record(KeptQueueLines::ClosedLine(cachePath));
    }
}

std::optional<OpenRecordingNote> MoveFileQueue::NoteOf(const std::string& cachePath) const {
    std::lock_guard hold(lock_);
    const RecordingLives::Life* life = lives_.Find(platform::WindowsPathKey(cachePath));
    if (life == nullptr || life->state != State::kOpen) {
        return std::nullopt;
    }
    return life->note;
}

// --- The central server's word ---

MoveFileQueue::Removal MoveFileQueue::RemoveAtCentralWord(const std::string& cachePath,
                                                          const std::function<bool()>& remove,
                                                          int64_t now, std::string& why) {
    const std::string key = platform::WindowsPathKey(cachePath);
    uint64_t ticket = 0;
    {
        std::lock_guard hold(lock_);
        const RecordingLives::Life* life = lives_.Find(key);
        if (life == nullptr) {
            remove();
            return Removal::kCopy;
        }
        if (std::optional<std::string> refusal = RecordingLives::RemovalRefusal(*life)) {
            why = std::move(*refusal);
            return Removal::kRefused;
        }
        const CMoveFileToCentral move = life->move->move;
        const bool givenUp = move.GivenUp();
        if (!remove()) {
            Trace(kTraceCallId, move.channelId,
                  "Moving file: ERROR '%s' could not be removed at the central server's word: "
                  "it stays as it was, and its move in the queue",
                  ShownName(move.source).c_str());
            return Removal::kNotRemoved;
        }
        Trace(kTraceCallId, move.channelId,
              "Moving file: '%s' is removed at the central server's word: its move %sleaves the "
              "queue",
              ShownName(move.source).c_str(), givenUp ? "given up " : "");
        ticket = EndRecording(key, move.source);
    }
    kept_.Keep(ticket, now);
    return Removal::kEnded;
}

}  // namespace ruzd::node
