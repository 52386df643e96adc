#include "node/move_file_queue.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

#include "foundation/trace.h"
#include "node/below_the_cache.h"
#include "node/given_up_recording.h"
#include "node/kept_queue_lines.h"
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

// Whether the move is due at `now`: its next try is past, or it lies further ahead than any try
// is put off (the clock was set back since).
bool Due(const CMoveFileToCentral& move, int64_t now) {
    return now > move.nextTry || move.nextTry - now > CMoveFileToCentral::kRetryDelaySeconds;
}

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
    {
        std::lock_guard hold(lock_);
        // The clock the moves read back are due by, against which the passes tell a step.
        last_clock_ = {now, platform::CurrentClock().TickMs()};
        file_.RemoveLeftScratchFiles();
        // A file whose last line was cut short, or one set aside as damaged, is written anew
        // before anything is appended: no line may run on from a cut one, and the names the
        // damaged part held must outlive the next start.
        if (file_.Open(now, [this, now](KeptMoveQueueFile::Contents contents) {
                return TakeIn(std::move(contents), now);
            })) {
            behind_ = true;
        }
    }
    KeepOnDisk(now);
}

size_t MoveFileQueue::TakeIn(KeptMoveQueueFile::Contents contents, int64_t now) {
    size_t added = 0;
    for (CMoveFileToCentral& move : contents.moves) {
        const std::string key = platform::WindowsPathKey(move.source);
        if (const auto it = by_key_.find(key); it != by_key_.end()) {
            // A new recording queued after a move of its name was given up takes its place.
            if (!move.GivenUp() && it->second->move.GivenUp()) {
                Put(std::move(move), key);
                behind_ = true;
            }
            continue;
        }
        Trace(kTraceCallId, move.channelId, "Moving file: pending from before: %s",
              move.DisplayText().c_str());
        Put(std::move(move), key);
        ++added;
    }
    for (std::string& line : contents.unparsed) {
        // Kept in the file as it stands: it may be a move that someone can still read.
        if (kept_line_set_.insert(line).second) {
            Trace(kTraceCallId, 0, "Moving file: queue line not understood, kept as it is: %s",
                  platform::Cp1252ToUtf8(line).c_str());
            kept_lines_.push_back(std::move(line));
        }
    }
    for (std::string& text : contents.kept) {
        if (kept_text_set_.insert(text).second) {
            kept_texts_.push_back(std::move(text));
        }
    }
    unguarded_ = unguarded_ || contents.overflowed;
    for (const OpenRecordingNote& note : contents.notes) {
        const std::string key = platform::WindowsPathKey(note.cachePath);
        if (notes_.count(key) != 0) {
            // Open for writing again now: its close queues it.
            continue;
        }
        if (AwaitsStoreKey(key)) {
            Trace(kTraceCallId, note.channelId,
                  "Moving file: '%s' was open when the node stopped, and its move is queued "
                  "already",
                  note.cachePath.c_str());
            Record(KeptQueueLines::ClosedLine(note.cachePath));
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
        Trace(kTraceCallId, note.channelId, "Moving file: '%s' %s", note.cachePath.c_str(),
              dropped);
        Record(KeptQueueLines::ClosedLine(note.cachePath));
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
    const std::string key = platform::WindowsPathKey(move.source);
    Put(std::move(move), key);
    Record(by_key_.at(key)->line);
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

// --- The kept file ---

uint64_t MoveFileQueue::Record(const std::string& line) {
    if (!file_.IsKept()) {
        return 0;
    }
    return file_.Add(KeptQueueLines::Record(line), 1);
}

bool MoveFileQueue::Keep(uint64_t ticket, int64_t now) {
    if (!file_.IsKept() || file_.WaitKept(ticket, Size(), now)) {
        return true;
    }
    return Rewrite(now, ticket);
}

bool MoveFileQueue::Rewrite(int64_t now, uint64_t ticket) {
    std::lock_guard rewriting(rewrite_lock_);
    if (ticket != 0 && file_.Kept(ticket)) {
        return true;
    }
    std::string text;
    size_t moves = 0;
    {
        std::lock_guard hold(lock_);
        moves = moves_.size();
        if (file_.KeptUnread()) {
            // Never written over: FinishRewrite says so.
            behind_ = true;
            return file_.FinishRewrite({}, moves, now);
        }
        size_t lines = 0;
        text = Render(lines);
        file_.BeginRewrite(lines);
    }
    const bool written = file_.FinishRewrite(text, moves, now);
    std::lock_guard hold(lock_);
    // A compaction that failed leaves a file that still takes the queue's lines: it holds the
    // queue all the same.
    behind_ = !written && (behind_ || !file_.Appending());
    return written;
}

std::string MoveFileQueue::Render(size_t& lines) const {
    std::string text;
    for (const QueuedMove& queued : moves_) {
        text += KeptQueueLines::Record(queued.line);
    }
    for (const auto& [key, note] : notes_) {
        text += KeptQueueLines::Record(KeptQueueLines::NoteLine(note));
    }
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
    lines = LiveLines();
    return text;
}

size_t MoveFileQueue::LiveLines() const {
    return moves_.size() + notes_.size() + kept_lines_.size() + kept_texts_.size() +
           (unguarded_ ? 1 : 0);
}

void MoveFileQueue::KeepOnDisk(int64_t now) {
    if (!file_.IsKept()) {
        return;
    }
    bool rewrite = false;
    {
        std::lock_guard hold(lock_);
        if (file_.TakeIn(now, [this, now](KeptMoveQueueFile::Contents contents) {
                return TakeIn(std::move(contents), now);
            })) {
            behind_ = true;
        }
        const size_t live = LiveLines();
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

void MoveFileQueue::KeepOnDiskAtStop(int64_t now) {
    {
        std::lock_guard hold(lock_);
        file_.BeginFinalWrites();
    }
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
    if (unguarded_) {
        return "a damaged queue named more files of the cache than could be kept (remove its "
               "empty kept line once they are of no more use)";
    }
    return {};
}

// --- The moves ---

void MoveFileQueue::Put(CMoveFileToCentral move, const std::string& key) {
    QueuedMove queued{std::move(move), key, ++serial_, {}};
    queued.line = KeptQueueLines::MoveLine(queued.move);
    if (const auto it = by_key_.find(key); it != by_key_.end()) {
        *it->second = std::move(queued);
        moves_.splice(moves_.end(), moves_, it->second);
        return;
    }
    moves_.push_back(std::move(queued));
    by_key_.emplace(key, std::prev(moves_.end()));
}

MoveFileQueue::QueuedMove* MoveFileQueue::Find(const std::string& key, uint64_t serial) {
    const auto it = by_key_.find(key);
    return it != by_key_.end() && it->second->serial == serial ? &*it->second : nullptr;
}

void MoveFileQueue::Erase(const std::string& key) {
    const auto it = by_key_.find(key);
    if (it == by_key_.end()) {
        return;
    }
    Record(KeptQueueLines::DoneLine(it->second->move.source));
    moves_.erase(it->second);
    by_key_.erase(it);
}

bool MoveFileQueue::AwaitsStoreKey(const std::string& key) const {
    const auto it = by_key_.find(key);
    return it != by_key_.end() && !it->second->move.GivenUp();
}

void MoveFileQueue::QueueMoveFile(int32_t channelId, const std::string& source,
                                  const std::string& target, int32_t retries, int64_t now) {
    if (!PathBelowTheCache(source)) {
        Trace(kTraceCallId, channelId,
              "Moving file: ERROR '%s' lies outside .\\FileCache: no move of it is queued",
              source.c_str());
        return;
    }
    const std::string key = platform::WindowsPathKey(source);
    uint64_t ticket = 0;
    {
        std::lock_guard hold(lock_);
        CMoveFileToCentral move{channelId, source, target, retries,
                                now + CMoveFileToCentral::kRetryDelaySeconds};
        const auto it = by_key_.find(key);
        if (it != by_key_.end() && !it->second->move.GivenUp() && it->second->serial != trying_) {
            Trace(kTraceCallId, channelId, "File allready in queue: %s",
                  it->second->move.DisplayText().c_str());
            // Its queued move is on record for the file as it stands now.
            if (notes_.erase(key) != 0) {
                ticket = Record(KeptQueueLines::ClosedLine(source));
            }
        } else {
            if (it == by_key_.end()) {
                Trace(kTraceCallId, channelId, "Adding file to be moved: %s",
                      move.DisplayText().c_str());
            } else {
                // A new recording in the place of one given up, or of one being tried whose file
                // was written anew since the try began: it is moved afresh.
                Trace(kTraceCallId, channelId, "Adding file to be moved, in the place of %s: %s",
                      it->second->move.GivenUp() ? "one given up" : "the one being tried",
                      move.DisplayText().c_str());
            }
            Put(std::move(move), key);
            // The move's line ends the note: a node that ends before it finds the note, one
            // that ends after it the move.
            notes_.erase(key);
            ticket = Record(by_key_.at(key)->line);
        }
    }
    if (ticket != 0) {
        Keep(ticket, now);
    }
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
    // What the pass changed reaches the disk as it ends, in one flush: a node that ends before
    // tries the moves again, which the central server takes as before.
    struct PassEnd {
        MoveFileQueue& queue;
        int64_t now;
        ~PassEnd() {
            {
                std::lock_guard hold(queue.lock_);
                queue.pass_running_ = false;
                queue.trying_ = 0;
            }
            queue.Keep(queue.file_.Last(), now);
        }
    } passEnd{*this, now};

    const platform::Clock& clock = platform::CurrentClock();
    const uint64_t start = clock.TickMs();
    for (size_t looked = 0; looked < count && clock.TickMs() - start < kPassBudgetMs; ++looked) {
        QueuedMove taken;
        bool writing = false;
        {
            std::lock_guard hold(lock_);
            if (moves_.empty()) {
                break;
            }
            // Looked at, it goes to the tail, where the next pass finds it last.
            moves_.splice(moves_.end(), moves_, moves_.begin());
            taken = moves_.back();
            trying_ = taken.serial;
            writing = notes_.count(taken.key) != 0;
        }
        if (taken.move.GivenUp()) {
            // Given up earlier (by an older node, or when its recording could not be set aside
            // then): its recording is set aside now.
            SetAsideGivenUp(taken, now, setAside);
            continue;
        }
        if (writing) {
            // Its file is being written (a queue set aside earlier still had its move): it goes
            // whole once it is closed, not in part now.
            continue;
        }
        if (!Due(taken.move, now)) {
            continue;
        }
        std::string error = "File not found";
        const MoveResult result = mover(taken.move, error);
        Tried(taken, result, error, now, setAside);
        if (result == MoveResult::kNoConnection) {
            break;  // the moves after it would find no connection either
        }
    }
}

void MoveFileQueue::Tried(const QueuedMove& tried, MoveResult result, const std::string& error,
                          int64_t now, const SetAsider& setAside) {
    const CMoveFileToCentral& move = tried.move;
    std::unique_lock hold(lock_);
    QueuedMove* queued = Find(tried.key, tried.serial);
    if (queued == nullptr) {
        // Its file was written anew while it was tried: the new move of it stands.
        Trace(kTraceCallId, move.channelId,
              "Moving file: '%s' was written anew while it was tried: its new move stands",
              move.source.c_str());
        return;
    }
    if (result == MoveResult::kMoved) {
        Trace(kTraceCallId, move.channelId, "Moving file: from '%s' to '%s' succeeded",
              move.source.c_str(), move.target.c_str());
        ForgetNotices(move.source);
        Erase(tried.key);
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
        queued->move.nextTry = now + CMoveFileToCentral::kRetryDelaySeconds;
    } else if (result == MoveResult::kNotAnswered || result == MoveResult::kNoConnection) {
        // The central server has not said a word on the file: whatever kept it from that
        // (its connection gone, a time-out, a file too big for now) is no refusal.
        if (NoticeDue(move.source, MoveResult::kNotAnswered, now)) {
            Trace(kTraceCallId, move.channelId,
                  "Moving file: ERROR '%s' to '%s' was not stored: %s. It stays queued, no "
                  "try spent, and is tried again at the next pass",
                  move.source.c_str(), move.target.c_str(), error.c_str());
        }
        queued->move.nextTry = now + CMoveFileToCentral::kRetryDelaySeconds;
    } else if (queued->move.RetryLater(now)) {
        ForgetNotices(move.source);
        Trace(kTraceCallId, move.channelId,
              "Moving file: from '%s' to '%s' failed, error=%s, scheduling new try in 3 "
              "seconds",
              move.source.c_str(), move.target.c_str(), error.c_str());
        queued->line = KeptQueueLines::MoveLine(queued->move);
        Record(queued->line);
    } else if (result == MoveResult::kSourceMissing) {
        Trace(kTraceCallId, move.channelId,
              "Moving file: ERROR Could not move File '%s' to '%s', because original file "
              "doesn't exist.",
              move.source.c_str(), move.target.c_str());
        ForgetNotices(move.source);
        Erase(tried.key);
    } else {
        Trace(kTraceCallId, move.channelId,
              "Moving file: ERROR Could not move File '%s' to '%s'  Error = %s",
              move.source.c_str(), move.target.c_str(), error.c_str());
        hold.unlock();
        GiveUp(tried, now, setAside);
    }
}

void MoveFileQueue::GiveUp(const QueuedMove& tried, int64_t now, const SetAsider& setAside) {
    ForgetNotices(tried.move.source);
    QueuedMove givenUp = tried;
    uint64_t ticket = 0;
    {
        std::lock_guard hold(lock_);
        QueuedMove* queued = Find(tried.key, tried.serial);
        if (queued == nullptr) {
            return;
        }
        queued->move.retriesLeft = CMoveFileToCentral::kGivenUp;
        queued->line = KeptQueueLines::MoveLine(queued->move);
        givenUp = *queued;
        ticket = Record(queued->line);
    }
    // On disk as given up before its recording leaves the cache: a node that ends right after
    // the rename finds a move given up whose recording is gone, not one to try again with a
    // recording it cannot find.
    Keep(ticket, now);
    SetAsideGivenUp(givenUp, now, setAside);
}

void MoveFileQueue::SetAsideGivenUp(const QueuedMove& tried, int64_t now,
                                    const SetAsider& setAside) {
    // The central server refused it: the recording is kept, out of the file cache, where
    // neither the clean-up nor a new recording of its name reaches it. Until it is there, the
    // move stays queued, so that the clean-up leaves the recording alone. The queue is held
    // meanwhile: a close that queues a new recording of the name waits until the old one is
    // out of its way, or finds the move given up still there.
    const CMoveFileToCentral& move = tried.move;
    std::string text;
    SetAsideResult result = SetAsideResult::kKept;
    {
        std::lock_guard hold(lock_);
        if (Find(tried.key, tried.serial) == nullptr) {
            // Queued while this one was tried: the file is a new recording that waits to be
            // stored, and the one given up is gone under it.
            Trace(kTraceCallId, move.channelId,
                  "Moving file: '%s' is given up, but a new recording of its name is queued in "
                  "its place: the move given up leaves the queue, the file stays",
                  move.source.c_str());
            ForgetNotices(move.source);
            return;
        }
        if (notes_.count(tried.key) != 0) {
            text = "a new recording of its name is open";
        } else {
            result = setAside ? setAside(move, text) : SetAsideGivenUpRecording(move.source, text);
        }
        if (result != SetAsideResult::kKept) {
            Erase(tried.key);
        }
    }
    if (result == SetAsideResult::kSetAside) {
        Trace(kTraceCallId, move.channelId,
              "Moving file: '%s' is given up: the recording is moved to %s, out of the file "
              "cache, and leaves the queue",
              move.source.c_str(), text.c_str());
        ForgetNotices(move.source);
    } else if (result == SetAsideResult::kGone && !text.empty()) {
        Trace(kTraceCallId, move.channelId,
              "Moving file: '%s' is no longer in the file cache: a recording of its name set "
              "aside earlier is in %s; the move given up leaves the queue",
              move.source.c_str(), text.c_str());
        ForgetNotices(move.source);
    } else if (result == SetAsideResult::kGone) {
        Trace(kTraceCallId, move.channelId,
              "Moving file: '%s' is gone: the move given up leaves the queue", move.source.c_str());
        ForgetNotices(move.source);
    } else if (NoticeDue(move.source, MoveResult::kFailed, now)) {
        Trace(kTraceCallId, move.channelId,
              "Moving file: ERROR '%s' is given up but could not be moved to %s: %s. It "
              "stays in the file cache and in the queue, never deleted by the clean-up, and "
              "is moved at the first pass that can",
              move.source.c_str(), std::string(kFileCacheProblemsFolder).c_str(), text.c_str());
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

void MoveFileQueue::CheckClock(int64_t now, uint64_t tickMs) {
    // More than a late timer or a slow pass can make of it, as the window's clock takes it.
    constexpr int64_t kStepSeconds = 2;
    std::lock_guard hold(lock_);
    const std::optional<std::pair<int64_t, uint64_t>> last = last_clock_;
    last_clock_ = {now, tickMs};
    if (!last) {
        return;
    }
    const int64_t ticked = static_cast<int64_t>((tickMs - last->second + 500) / 1000);
    const int64_t step = now - last->first - ticked;
    if (step >= -kStepSeconds && step <= kStepSeconds) {
        return;
    }
    // A move is due once its next try lies further off than a try is ever put off: no step of
    // the clock holds one back for longer than that.
    const size_t stranded = static_cast<size_t>(
        std::count_if(moves_.begin(), moves_.end(), [now](const QueuedMove& queued) {
            return !queued.move.GivenUp() &&
                   queued.move.nextTry - now > CMoveFileToCentral::kRetryDelaySeconds;
        }));
    Trace(kTraceCallId, 0,
          "Moving file: the clock was set %+lld seconds: %zu queued moves whose next try it put "
          "further off than %lld seconds are due at once",
          static_cast<long long>(step), stranded,
          static_cast<long long>(CMoveFileToCentral::kRetryDelaySeconds));
}

size_t MoveFileQueue::Size() const {
    std::lock_guard hold(lock_);
    return moves_.size();
}

std::vector<CMoveFileToCentral> MoveFileQueue::Snapshot() const {
    std::lock_guard hold(lock_);
    std::vector<CMoveFileToCentral> moves;
    moves.reserve(moves_.size());
    for (const QueuedMove& queued : moves_) {
        moves.push_back(queued.move);
    }
    return moves;
}

std::set<std::string> MoveFileQueue::Sources() const {
    std::lock_guard hold(lock_);
    std::set<std::string> sources;
    for (const QueuedMove& queued : moves_) {
        sources.insert(queued.move.source);
    }
    return sources;
}

bool MoveFileQueue::AwaitsStore(const std::string& cachePath) const {
    std::lock_guard hold(lock_);
    return AwaitsStoreKey(platform::WindowsPathKey(cachePath));
}

bool MoveFileQueue::Holds(const std::string& cachePath) const {
    const std::string key = platform::WindowsPathKey(cachePath);
    std::lock_guard hold(lock_);
    return by_key_.count(key) != 0 || notes_.count(key) != 0;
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
    for (const QueuedMove& queued : moves_) {
        guard.AddQueued(queued.move.source);
    }
    for (const auto& [key, note] : notes_) {
        guard.AddOpen(note.cachePath);
    }
    // Shared, not copied: the lines are indexed once the lock is let go. A kept text stands as
    // the line it was, or names a file as a line of that name would.
    guard.AddKeptLines(kept_lines_.Share());
    guard.AddKeptLines(kept_texts_.Share());
    return guard;
}

// --- The files open for writing ---

MoveFileQueue::NoteOutcome MoveFileQueue::NoteOpen(const OpenRecordingNote& note, int64_t now) {
    const std::string key = platform::WindowsPathKey(note.cachePath);
    uint64_t ticket = 0;
    {
        std::lock_guard hold(lock_);
        if (notes_.count(key) != 0) {
            return NoteOutcome::kOpenForWriting;
        }
        if (AwaitsStoreKey(key)) {
            return NoteOutcome::kWaitsToBeStored;
        }
        notes_.emplace(key, note);
        ticket = Record(KeptQueueLines::NoteLine(note));
    }
    if (Keep(ticket, now)) {
        return NoteOutcome::kNoted;
    }
    // A recording that nothing on disk names would be the clean-up's after a restart.
    std::lock_guard hold(lock_);
    notes_.erase(key);
    return NoteOutcome::kNotKept;
}

void MoveFileQueue::EndNote(const std::string& cachePath) {
    std::lock_guard hold(lock_);
    if (notes_.erase(platform::WindowsPathKey(cachePath)) != 0) {
        // On the disk with the next flush: a note too many only keeps a file a little longer.
        Record(KeptQueueLines::ClosedLine(cachePath));
    }
}

std::optional<OpenRecordingNote> MoveFileQueue::NoteOf(const std::string& cachePath) const {
    std::lock_guard hold(lock_);
    const auto it = notes_.find(platform::WindowsPathKey(cachePath));
    if (it == notes_.end()) {
        return std::nullopt;
    }
    return it->second;
}

}  // namespace ruzd::node
