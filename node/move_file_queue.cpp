#include "node/move_file_queue.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "foundation/trace.h"
#include "node/given_up_recording.h"
#include "platform/clock.h"
#include "platform/regular_file.h"
#include "platform/text.h"
#include "platform/win_path.h"

namespace ruzd::node {
namespace {

using foundation::kTraceCallId;
using foundation::Trace;

namespace fs = std::filesystem;

// The retries of a file queued as it stands at the start, as a close would queue it.
constexpr int32_t kNotedFileRetries = 3;

}  // namespace

// --- CMoveFileToCentral ---

bool CMoveFileToCentral::RetryLater(int64_t now) {
    if (retriesLeft < 1) {
        return false;
    }
    --retriesLeft;
    nextTry = now + kRetryDelaySeconds;
    return true;
}

std::string CMoveFileToCentral::DisplayText() const {
    return platform::Format("'%s' to '%s', Retries = %d", source.c_str(), target.c_str(),
                            retriesLeft);
}

// --- MoveFileQueue ---

MoveFileQueue::MoveFileQueue(std::string windowsPath) : file_(std::move(windowsPath)) {}

void MoveFileQueue::Load(int64_t now) {
    if (!file_.IsKept()) {
        return;
    }
    std::lock_guard hold(lock_);
    file_.Open(now, [this, now](KeptMoveQueueFile::Contents contents) {
        return TakeIn(std::move(contents), now);
    });
    KeepOnDisk(now);
}

size_t MoveFileQueue::TakeIn(KeptMoveQueueFile::Contents contents, int64_t now) {
    // A queue of tens of thousands of moves is read in one go at the start: each line is looked
    // up, not compared with every move before it.
    std::unordered_set<std::string> queued;
    queued.reserve(moves_.size() + contents.moves.size() + 1);
    for (const CMoveFileToCentral& move : moves_) {
        queued.insert(move.source);
    }
    if (trying_) {
        queued.insert(trying_->source);
    }
    size_t added = 0;
    for (CMoveFileToCentral& move : contents.moves) {
        if (!queued.insert(move.source).second) {
            // A new recording queued after a move of its name was given up takes its place.
            if (!move.GivenUp()) {
                for (CMoveFileToCentral& earlier : moves_) {
                    if (earlier.source == move.source && earlier.GivenUp()) {
                        earlier = std::move(move);
                        behind_ = true;
                        break;
                    }
                }
            }
            continue;
        }
        Trace(kTraceCallId, move.channelId, "Moving file: pending from before: %s",
              move.DisplayText().c_str());
        moves_.push_back(std::move(move));
        ++added;
    }
    const size_t keptBefore = kept_lines_.size();
    for (std::string& line : contents.unparsed) {
        // Kept in the file as it stands: it may be a move that someone can still read.
        const auto earlier = kept_lines_.begin() + static_cast<std::ptrdiff_t>(keptBefore);
        if (std::find(kept_lines_.begin(), earlier, line) == earlier) {
            Trace(kTraceCallId, 0, "Moving file: queue line not understood, kept as it is: %s",
                  line.c_str());
            kept_lines_.push_back(std::move(line));
        }
    }
    for (const OpenRecordingNote& note : contents.notes) {
        if (queued.count(note.cachePath) != 0) {
            Trace(kTraceCallId, note.channelId,
                  "Moving file: '%s' was open when the node stopped, and its move is queued "
                  "already",
                  note.cachePath.c_str());
            continue;
        }
        if (QueueNotedFile(note, now)) {
            queued.insert(note.cachePath);
            ++added;
        }
    }
    if (!contents.notes.empty()) {
        // The notes read are gone from memory: the kept file is to say so.
        behind_ = true;
    }
    return added;
}

bool MoveFileQueue::QueueNotedFile(const OpenRecordingNote& note, int64_t now) {
    std::optional<OpenRecordingNote::Stamp> stamp;
    const int error = StampOf(note.cachePath, stamp);
    if (error == 0 && !stamp) {
        Trace(kTraceCallId, note.channelId,
              "Moving file: '%s' was open when the node stopped and is gone: its note is dropped",
              note.cachePath.c_str());
        return false;
    }
    if (error == 0 && note.atOpen && *stamp == *note.atOpen) {
        Trace(kTraceCallId, note.channelId,
              "Moving file: '%s' was open when the node stopped, but nothing was written to it "
              "since its open: its note is dropped",
              note.cachePath.c_str());
        return false;
    }
    if (error != 0) {
        // Whatever it holds cannot be told: the move finds out, and keeps it while it cannot.
        Trace(kTraceCallId, note.channelId,
              "Moving file: ERROR '%s' was open when the node stopped and cannot be looked at "
              "(%s): it is queued as it stands",
              note.cachePath.c_str(), platform::OpenErrorText(error).c_str());
    } else {
        Trace(kTraceCallId, note.channelId,
              "Moving file: '%s' was open when the node stopped: it is queued as it stands",
              note.cachePath.c_str());
    }
    CMoveFileToCentral move{note.channelId, note.cachePath, note.centralPath, kNotedFileRetries,
                            now};
    Trace(kTraceCallId, note.channelId, "Adding file to be moved: %s", move.DisplayText().c_str());
    moves_.push_back(std::move(move));
    behind_ = true;
    return true;
}

int MoveFileQueue::StampOf(const std::string& windowsPath,
                           std::optional<OpenRecordingNote::Stamp>& stamp) {
    stamp.reset();
    const fs::path path = platform::MapWindowsPath(windowsPath);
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

void MoveFileQueue::KeepOnDisk(int64_t now) {
    if (!file_.IsKept()) {
        return;
    }
    std::lock_guard hold(lock_);
    if (file_.TakeIn(now, [this, now](KeptMoveQueueFile::Contents contents) {
            return TakeIn(std::move(contents), now);
        })) {
        behind_ = true;
    }
    if (behind_) {
        Save(now);
    }
}

void MoveFileQueue::KeepOnDiskAtStop(int64_t now) {
    std::lock_guard hold(lock_);
    file_.BeginFinalWrites();
    KeepOnDisk(now);
}

std::string MoveFileQueue::IncompleteReason() const {
    std::lock_guard hold(lock_);
    if (std::string reason = file_.UnreadReason(); !reason.empty()) {
        return reason;
    }
    if (behind_) {
        return "the queue in " + file_.Path() + " could not be written since it changed";
    }
    return {};
}

void MoveFileQueue::QueueMoveFile(int32_t channelId, const std::string& source,
                                  const std::string& target, int32_t retries, int64_t now) {
    std::lock_guard hold(lock_);
    CMoveFileToCentral move{channelId, source, target, retries,
                            now + CMoveFileToCentral::kRetryDelaySeconds};
    for (CMoveFileToCentral& queued : moves_) {
        if (queued.source != source) {
            continue;
        }
        if (!queued.GivenUp()) {
            Trace(kTraceCallId, channelId, "File allready in queue: %s",
                  queued.DisplayText().c_str());
            // Its queued move is on record for the file as it stands now.
            if (DropClosingNote(source)) {
                Save(now);
            }
            return;
        }
        // A new recording in the place of one given up: it is moved afresh.
        Trace(kTraceCallId, channelId, "Adding file to be moved, in the place of one given up: %s",
              move.DisplayText().c_str());
        queued = std::move(move);
        DropClosingNote(source);
        behind_ = true;
        Save(now);
        return;
    }
    Trace(kTraceCallId, channelId, "Adding file to be moved: %s", move.DisplayText().c_str());
    moves_.push_back(std::move(move));
    // The move and the note's end reach the disk in one write: a node that ends before finds
    // the note, one that ends after finds the move.
    DropClosingNote(source);
    behind_ = true;
    Save(now);
}

void MoveFileQueue::ProcessPass(int64_t now, const Mover& mover, const SetAsider& setAside) {
    size_t count = 0;
    {
        std::lock_guard hold(lock_);
        if (pass_running_) {
            return;
        }
        pass_running_ = true;
        count = moves_.size();
    }
    // The kept file is rewritten once, as the pass ends: one rewrite a record would write the
    // whole queue again for each record it passes over. A node that ends during the pass tries
    // the moves of the pass again, which the central server takes as before.
    struct PassEnd {
        MoveFileQueue& queue;
        int64_t now;
        ~PassEnd() {
            std::lock_guard hold(queue.lock_);
            queue.pass_running_ = false;
            if (queue.behind_) {
                queue.Save(now);
            }
        }
    } passEnd{*this, now};

    const platform::Clock& clock = platform::CurrentClock();
    const uint64_t start = clock.TickMs();
    for (size_t looked = 0; looked < count && clock.TickMs() - start < kPassBudgetMs; ++looked) {
        CMoveFileToCentral move;
        {
            std::lock_guard hold(lock_);
            if (moves_.empty()) {
                break;
            }
            move = std::move(moves_.front());
            moves_.pop_front();
            trying_ = move;
        }
        if (move.GivenUp()) {
            // Given up earlier (by an older node, or when its recording could not be set aside
            // then): its recording is set aside now.
            SetAsideGivenUp(std::move(move), now, setAside, false);
            continue;
        }
        if (now <= move.nextTry) {
            PutBack(std::move(move), false);
            continue;
        }
        std::string error = "File not found";
        const MoveResult result = mover(move, error);
        if (result == MoveResult::kMoved) {
            Trace(kTraceCallId, move.channelId, "Moving file: from '%s' to '%s' succeeded",
                  move.source.c_str(), move.target.c_str());
            ForgetNotices(move.source);
            Finish();
        } else if (result == MoveResult::kNotRead) {
            // The node's own trouble, which may pass (a disk that recovers, a mount that comes
            // back): it costs the move no try, and is said once an hour while it lasts.
            if (NoticeDue(move.source, result, now)) {
                Trace(kTraceCallId, move.channelId,
                      "Moving file: ERROR '%s' could not be read: %s. It stays queued, no try "
                      "spent, and is tried again every %lld seconds while it cannot be read",
                      move.source.c_str(), error.c_str(),
                      static_cast<long long>(CMoveFileToCentral::kRetryDelaySeconds));
            }
            move.nextTry = now + CMoveFileToCentral::kRetryDelaySeconds;
            PutBack(std::move(move), false);
        } else if (result == MoveResult::kNotAnswered || result == MoveResult::kNoConnection) {
            // The central server has not said a word on the file: whatever kept it from that
            // (its connection gone, a time-out, a file too big for now) is no refusal.
            if (NoticeDue(move.source, MoveResult::kNotAnswered, now)) {
                Trace(kTraceCallId, move.channelId,
                      "Moving file: ERROR '%s' to '%s' was not stored: %s. It stays queued, no "
                      "try spent, and is tried again at the next pass",
                      move.source.c_str(), move.target.c_str(), error.c_str());
            }
            move.nextTry = now + CMoveFileToCentral::kRetryDelaySeconds;
            PutBack(std::move(move), false);
            if (result == MoveResult::kNoConnection) {
                break;  // the moves after it would find no connection either
            }
        } else if (move.RetryLater(now)) {
            ForgetNotices(move.source);
            Trace(kTraceCallId, move.channelId,
                  "Moving file: from '%s' to '%s' failed, error=%s, scheduling new try in 3 "
                  "seconds",
                  move.source.c_str(), move.target.c_str(), error.c_str());
            PutBack(std::move(move), true);
        } else if (result == MoveResult::kSourceMissing) {
            Trace(kTraceCallId, move.channelId,
                  "Moving file: ERROR Could not move File '%s' to '%s', because original file "
                  "doesn't exist.",
                  move.source.c_str(), move.target.c_str());
            ForgetNotices(move.source);
            Finish();
        } else {
            Trace(kTraceCallId, move.channelId,
                  "Moving file: ERROR Could not move File '%s' to '%s'  Error = %s",
                  move.source.c_str(), move.target.c_str(), error.c_str());
            GiveUp(std::move(move), now, setAside);
        }
    }
}

void MoveFileQueue::GiveUp(CMoveFileToCentral move, int64_t now, const SetAsider& setAside) {
    ForgetNotices(move.source);
    move.retriesLeft = CMoveFileToCentral::kGivenUp;
    {
        // On disk as given up before its recording leaves the cache: a node that ends right
        // after the rename finds a move given up whose recording is gone, not one to try again
        // with a recording it cannot find.
        std::lock_guard hold(lock_);
        trying_ = move;
        Save(now);
    }
    SetAsideGivenUp(std::move(move), now, setAside, true);
}

void MoveFileQueue::SetAsideGivenUp(CMoveFileToCentral move, int64_t now, const SetAsider& setAside,
                                    bool changed) {
    // The central server refused it: the recording is kept, out of the file cache, where
    // neither the clean-up nor a new recording of its name reaches it. Until it is there, the
    // move stays queued, so that the clean-up leaves the recording alone. The queue is held
    // meanwhile: a close that queues a new recording of the name waits until the old one is
    // out of its way, or finds the move given up still there.
    std::string text;
    SetAsideResult result = SetAsideResult::kKept;
    {
        std::lock_guard hold(lock_);
        // The move tried is the one given up: only another can await the store.
        if (AwaitsStore(move.source)) {
            // Queued while this one was tried: the file is a new recording that waits to be
            // stored, and the one given up is gone under it.
            Trace(kTraceCallId, move.channelId,
                  "Moving file: '%s' is given up, but a new recording of its name is queued in "
                  "its place: the move given up leaves the queue, the file stays",
                  move.source.c_str());
            ForgetNotices(move.source);
            Finish();
            return;
        }
        if (NotesKey(platform::WindowsPathKey(move.source))) {
            text = "a new recording of its name is open";
        } else {
            result = setAside ? setAside(move, text) : SetAsideGivenUpRecording(move.source, text);
        }
    }
    if (result == SetAsideResult::kSetAside) {
        Trace(kTraceCallId, move.channelId,
              "Moving file: '%s' is given up: the recording is moved to %s, out of the file "
              "cache, and leaves the queue",
              move.source.c_str(), text.c_str());
        ForgetNotices(move.source);
        Finish();
    } else if (result == SetAsideResult::kGone) {
        Trace(kTraceCallId, move.channelId,
              "Moving file: '%s' is gone: the move given up leaves the queue", move.source.c_str());
        ForgetNotices(move.source);
        Finish();
    } else {
        if (NoticeDue(move.source, MoveResult::kFailed, now)) {
            Trace(kTraceCallId, move.channelId,
                  "Moving file: ERROR '%s' is given up but could not be moved to %s: %s. It "
                  "stays in the file cache and in the queue, never deleted by the clean-up, and "
                  "is moved at the first pass that can",
                  move.source.c_str(), std::string(kFileCacheProblemsFolder).c_str(), text.c_str());
        }
        PutBack(std::move(move), changed);
    }
}

bool MoveFileQueue::NoticeDue(const std::string& source, MoveResult kind, int64_t now) {
    std::lock_guard hold(lock_);
    return wait_notices_[{source, kind}].Due(now);
}

void MoveFileQueue::ForgetNotices(const std::string& source) {
    std::lock_guard hold(lock_);
    for (auto it = wait_notices_.lower_bound({source, MoveResult{}});
         it != wait_notices_.end() && it->first.first == source;) {
        it = wait_notices_.erase(it);
    }
}

void MoveFileQueue::PutBack(CMoveFileToCentral move, bool changed) {
    std::lock_guard hold(lock_);
    moves_.push_back(std::move(move));
    trying_.reset();
    behind_ = behind_ || changed;
}

void MoveFileQueue::Finish() {
    std::lock_guard hold(lock_);
    trying_.reset();
    behind_ = true;
}

size_t MoveFileQueue::Size() const {
    std::lock_guard hold(lock_);
    return moves_.size();
}

std::vector<CMoveFileToCentral> MoveFileQueue::Snapshot() const {
    std::lock_guard hold(lock_);
    return {moves_.begin(), moves_.end()};
}

std::set<std::string> MoveFileQueue::Sources() const {
    std::lock_guard hold(lock_);
    std::set<std::string> sources;
    for (const CMoveFileToCentral& move : moves_) {
        sources.insert(move.source);
    }
    if (trying_) {
        sources.insert(trying_->source);
    }
    return sources;
}

bool MoveFileQueue::AwaitsStore(const std::string& cachePath) const {
    const std::string key = platform::WindowsPathKey(cachePath);
    const auto awaits = [&key](const CMoveFileToCentral& move) {
        return !move.GivenUp() && platform::WindowsPathKey(move.source) == key;
    };
    std::lock_guard hold(lock_);
    return (trying_ && awaits(*trying_)) || std::any_of(moves_.begin(), moves_.end(), awaits);
}

bool MoveFileQueue::Holds(const std::string& cachePath) const {
    const std::string key = platform::WindowsPathKey(cachePath);
    const auto names = [&key](const std::string& path) {
        return platform::WindowsPathKey(path) == key;
    };
    std::lock_guard hold(lock_);
    return (trying_ && names(trying_->source)) ||
           std::any_of(moves_.begin(), moves_.end(),
                       [&](const CMoveFileToCentral& move) { return names(move.source); }) ||
           NotesKey(key);
}

bool MoveFileQueue::NotesKey(const std::string& key) const {
    return std::any_of(noted_.begin(), noted_.end(), [&key](const auto& noted) {
        return platform::WindowsPathKey(noted.first) == key;
    });
}

bool MoveFileQueue::ReplaceUnlessHeld(const std::string& cachePath,
                                      const std::function<void()>& replace) {
    std::lock_guard hold(lock_);
    if (Holds(cachePath)) {
        return false;
    }
    replace();
    return true;
}

CleanUpGuard MoveFileQueue::Guard() const {
    std::lock_guard hold(lock_);
    CleanUpGuard guard;
    for (const CMoveFileToCentral& move : moves_) {
        guard.AddQueued(move.source);
    }
    if (trying_) {
        guard.AddQueued(trying_->source);
    }
    for (const auto& [cachePath, noted] : noted_) {
        guard.AddOpen(cachePath);
    }
    // Shared, not copied: the lines are indexed once the lock is let go.
    guard.AddKeptLines(kept_lines_.Share());
    return guard;
}

// --- The files open for writing ---

bool MoveFileQueue::NoteOpen(const OpenRecordingNote& note, int64_t now) {
    std::lock_guard hold(lock_);
    NotedFile& noted = noted_[note.cachePath];
    ++noted.opens;
    if (noted.opens + noted.closing > 1) {
        return true;  // on record already
    }
    noted.note = note;
    behind_ = true;
    if (Save(now)) {
        return true;
    }
    // A recording that nothing on disk names would be the clean-up's after a restart.
    noted_.erase(note.cachePath);
    return false;
}

void MoveFileQueue::DropOpen(const std::string& cachePath) {
    std::lock_guard hold(lock_);
    const auto it = noted_.find(cachePath);
    if (it == noted_.end() || it->second.opens == 0) {
        return;
    }
    if (--it->second.opens == 0 && it->second.closing == 0) {
        noted_.erase(it);
        // Written with the next pass: a note too many only keeps a file a little longer.
        behind_ = true;
    }
}

bool MoveFileQueue::BeginClose(const std::string& cachePath) {
    std::lock_guard hold(lock_);
    const auto it = noted_.find(cachePath);
    if (it == noted_.end() || it->second.opens == 0) {
        return false;
    }
    --it->second.opens;
    ++it->second.closing;
    return true;
}

void MoveFileQueue::EndClose(const std::string& cachePath, int64_t now) {
    std::lock_guard hold(lock_);
    if (DropClosingNote(cachePath)) {
        Save(now);
    }
}

bool MoveFileQueue::DropClosingNote(const std::string& cachePath) {
    const auto it = noted_.find(cachePath);
    if (it == noted_.end() || it->second.closing == 0) {
        return false;
    }
    if (--it->second.closing == 0 && it->second.opens == 0) {
        noted_.erase(it);
    }
    behind_ = true;
    return true;
}

std::optional<OpenRecordingNote> MoveFileQueue::NoteOf(const std::string& cachePath) const {
    std::lock_guard hold(lock_);
    const auto it = noted_.find(cachePath);
    if (it == noted_.end()) {
        return std::nullopt;
    }
    return it->second.note;
}

bool MoveFileQueue::Save(int64_t now) {
    if (!file_.IsKept()) {
        return true;
    }
    behind_ = true;
    const size_t count = moves_.size() + (trying_ ? 1 : 0);
    std::string text;
    if (!file_.KeptUnread()) {
        if (trying_) {
            KeptMoveQueueFile::AddMove(text, *trying_);
        }
        for (const CMoveFileToCentral& move : moves_) {
            KeptMoveQueueFile::AddMove(text, move);
        }
        for (const auto& [cachePath, noted] : noted_) {
            KeptMoveQueueFile::AddNote(text, noted.note);
        }
        for (const std::string& line : kept_lines_) {
            KeptMoveQueueFile::AddUnparsed(text, line);
        }
    }
    if (!file_.Write(text, count, now)) {
        return false;
    }
    behind_ = false;
    return true;
}

}  // namespace ruzd::node
