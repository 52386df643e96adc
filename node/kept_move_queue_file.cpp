/*
 * Reads the kept move queue by replaying its lines into the latest move and note of each cache
 * file. A queue that cannot be read, or is damaged, is renamed aside under a numbered name instead
 * of being written over. Open reads the queue at start and lists its folder for unread queues set
 * aside by earlier runs. TakeIn retries what is still unread at every pass and hands what reads to
 * the caller. FinishRewrite writes the queue anew through the journal, and only then removes the
 * set-aside queues taken in, or renames the damaged ones for the operator. kept_unread_,
 * set_aside_, taken_in_ and listing_error_ carry what is pending from pass to pass.
 */
#include "node/kept_move_queue_file.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "foundation/operator_alert.h"
#include "foundation/shown_name.h"
#include "foundation/trace.h"
#include "node/below_the_cache.h"
#include "node/cache_path_scanner.h"
#include "node/kept_queue_lines.h"
#include "node/kept_queue_reader.h"
#include "platform/file_replacement.h"
#include "platform/regular_file.h"
#include "platform/text.h"
#include "platform/win_error.h"
#include "platform/win_path.h"

namespace ruzd::node {
namespace {

using foundation::kTraceCallId;
using foundation::Trace;

namespace fs = std::filesystem;

// What a set-aside queue's name adds to the queue's own, before its number: one that could not
// be read (read again until it can), and a damaged one (kept for the operator, never read again).
constexpr std::string_view kUnreadMark = "unread";
constexpr std::string_view kDamagedMark = "damaged";
// Set-aside names tried before setting aside is given up.
constexpr int kMaxSetAside = 1000;

// The latest line of each name of one file, as the lines come: a move or note replaces the
// earlier one of its name, a line that ends one drops it.
class Replay {
public:
    Replay(int64_t now, KeptMoveQueueFile::Contents& contents) : now_(now), contents_(contents) {}

    // Every line counts in contents_.lines, whatever it parses to. A move or note of a path
    // outside the cache is sent to NotUnderstood by Outside and never recorded.
    void Line(std::string_view line) {
        ++contents_.lines;
        KeptQueueLines::Line parsed = KeptQueueLines::Parse(line, now_);
        if (auto* move = std::get_if<CMoveFileToCentral>(&parsed)) {
            if (!Outside(move->source, line)) {
                // The move of a file ends its note: its close queued it.
                const std::string key = platform::WindowsPathKey(move->source);
                notes_.erase(key);
                // The move is recorded after the note of the same key is dropped, so a file ends
                // with either a move or a note from this line, not both.
                moves_.Put(key, std::move(*move));
            }
        } else if (auto* note = std::get_if<OpenRecordingNote>(&parsed)) {
            if (!Outside(note->cachePath, line)) {
                const std::string key = platform::WindowsPathKey(note->cachePath);
                notes_.Put(key, std::move(*note));
            }
        } else if (const auto* done = std::get_if<KeptQueueLines::MoveDone>(&parsed)) {
            // erase frees the key, so a later move of the same source is appended at the end,
            // after records whose first lines came after this one.
            moves_.erase(platform::WindowsPathKey(done->source));
        } else if (const auto* closed = std::get_if<KeptQueueLines::NoteEnded>(&parsed)) {
            notes_.erase(platform::WindowsPathKey(closed->cachePath));
        } else if (auto* kept = std::get_if<KeptQueueLines::KeptText>(&parsed)) {
            Keep(std::move(kept->text));
        } else {
            NotUnderstood(line);
        }
    }

    void CutLast(std::string_view line) {
        // Marking the contents cut makes Open rewrite the queue, and keeps the journal from being
        // attached to a file that ends mid-line.
        contents_.cut = true;
        Trace(kTraceCallId, 0,
              "Moving file: the queue's last line was cut short (an append that did not end): it "
              "is kept as it stands, never read as a move: %s",
              foundation::ShownName(platform::Cp1252ToUtf8(line)).c_str());
        Keep(std::string(line));
    }

    // Nothing of an overlong line is parsed: it marks the queue damaged, and only the paths the
    // reader found in it are kept as names.
    void Overlong(uint64_t bytes, const std::vector<std::string>& paths, bool overflowed) {
        ++contents_.lines;
        contents_.damaged = true;
        damage_ +=
            platform::Format("a line of %llu bytes, ", static_cast<unsigned long long>(bytes));
        KeepNames(paths, overflowed);
    }

    // The moves and notes that stand at the end, in order.
    void Finish() {
        contents_.moves = moves_.Take();
        contents_.notes = notes_.Take();
    }

    const std::string& damage() const { return damage_; }

private:
    // The latest record of each name, in the order of the names' first lines.
    template <typename Record>
    class Latest {
    public:
        // A key seen again overwrites the record in its first slot, so the order of records is the
        // order of the keys' first lines.
        void Put(const std::string& key, Record record) {
            if (const auto it = at_.find(key); it != at_.end()) {
                records_[it->second] = std::move(record);
                return;
            }
            at_.emplace(key, records_.size());
            records_.emplace_back(std::move(record));
        }
        void erase(const std::string& key) {
            if (const auto it = at_.find(key); it != at_.end()) {
                records_[it->second].reset();
                at_.erase(it);
            }
        }
        // at_ holds only the live keys, so its size is the exact count; slots emptied by erase are
        // skipped.
        std::vector<Record> Take() {
            std::vector<Record> taken;
            taken.reserve(at_.size());
            for (std::optional<Record>& record : records_) {
                if (record) {
                    taken.push_back(std::move(*record));
                }
            }
            return taken;
        }

    private:
        std::unordered_map<std::string, size_t> at_;
        std::vector<std::optional<Record>> records_;
    };

    // A move or note of a file outside .\FileCache is no recording of the node's: its line is
    // kept as one not understood, and never acted on.
    bool Outside(const std::string& path, std::string_view line) {
        if (PathBelowTheCache(path)) {
            return false;
        }
        // Each distinct outside line is traced once; a repeat of the same line is still kept as
        // not understood.
        if (outside_said_.insert(std::string(line)).second) {
            Trace(
                kTraceCallId, 0,
                "Moving file: ERROR a queue line names a file outside .\\FileCache: it is kept as "
                "a line not understood, and never acted on: %s",
                foundation::ShownName(platform::Cp1252ToUtf8(line)).c_str());
        }
        NotUnderstood(line);
        return true;
    }

    void NotUnderstood(std::string_view line) {
        not_understood_bytes_ += line.size();
        // The running total includes the line that crosses the bound, so that line is the first
        // one scanned instead of kept whole.
        if (not_understood_bytes_ <= KeptMoveQueueFile::kMaxNotUnderstoodBytes) {
            contents_.unparsed.emplace_back(line);
            return;
        }
        // The damage text gains this part only while nothing has marked the queue damaged before,
        // for example an overlong line.
        if (!contents_.damaged) {
            damage_ += platform::Format("more than %zu bytes of lines not understood, ",
                                        KeptMoveQueueFile::kMaxNotUnderstoodBytes);
        }
        contents_.damaged = true;
        // Past the bound, only the cache paths the scanner finds in the line are kept, and the
        // scanner's overflow flag carries over into the contents.
        CachePathScanner scanner;
        scanner.Feed(line);
        scanner.End();
        KeepNames(scanner.paths(), scanner.overflowed());
    }

    void KeepNames(const std::vector<std::string>& paths, bool overflowed) {
        contents_.overflowed = contents_.overflowed || overflowed;
        for (const std::string& path : paths) {
            Keep(path);
        }
    }

    void Keep(std::string text) {
        if (text.empty()) {
            // Written for a damaged part that named more files than were kept.
            contents_.overflowed = true;
            return;
        }
        if (kept_.count(text) != 0) {
            return;
        }
        // A name cut short keeps every file it begins, the one it names whole among them: the
        // whole name adds nothing to it, and gives way to it.
        if (text.back() == '\t') {
            if (kept_.count(text.substr(0, text.size() - 1)) != 0) {
                return;
            }
        } else if (const auto whole = kept_.find(text + '\t'); whole != kept_.end()) {
            const size_t at = whole->second;
            kept_.erase(whole);
            contents_.kept[at] = text;
            kept_.emplace(std::move(text), at);
            return;
        }
        // Past kMaxKeptNames a new name is dropped and overflowed is set, which the trace of a
        // damaged queue reports as holding the clean-up.
        if (kept_.size() >= KeptMoveQueueFile::kMaxKeptNames) {
            contents_.overflowed = true;
            return;
        }
        kept_.emplace(text, contents_.kept.size());
        contents_.kept.push_back(std::move(text));
    }

    const int64_t now_;
    KeptMoveQueueFile::Contents& contents_;
    Latest<CMoveFileToCentral> moves_;
    Latest<OpenRecordingNote> notes_;
    // The texts kept, and where each stands in contents_.kept.
    std::unordered_map<std::string, size_t> kept_;
    std::set<std::string> outside_said_;
    // The bytes of every line not understood so far, counted over the whole file.
    size_t not_understood_bytes_ = 0;
    std::string damage_;
};

}  // namespace

// --- The file ---

KeptMoveQueueFile::KeptMoveQueueFile(std::string windowsPath)
    : path_(std::move(windowsPath)), journal_(platform::MapWindowsPath(path_)) {}

std::string KeptMoveQueueFile::FirstPathOf(std::string_view line) {
    return KeptQueueLines::FirstPathOf(line);
}

// Returns whether the caller should write the queue anew: only when it read and was cut or
// damaged. A missing file is neither taken in nor rewritten, and FindSetAside runs in every case.
bool KeptMoveQueueFile::Open(int64_t now, const TakeInContents& takeIn) {
    if (!IsKept()) {
        return false;
    }
    Contents contents;
    const int error = Read(path_, now, contents);
    bool rewrite = false;
    if (error == 0) {
        rewrite = contents.cut || contents.damaged;
        // A damaged queue that stays in place is still handed to takeIn, but kept_unread_ then
        // makes FinishRewrite refuse to write over it.
        if (contents.damaged && !SetAsideDamaged(path_, contents)) {
            // Written over, its damaged part would be lost: it is left as it is, and read again
            // at every pass.
            kept_unread_ = true;
            unread_notice_.said = now;
        } else if (!contents.damaged && !contents.cut) {
            // The journal is attached, with the count of lines read, only to an intact file; a cut
            // or damaged one is written anew instead.
            journal_.Attach(contents.lines);
        }
        takeIn(std::move(contents));
    } else if (error != platform::kNoSuchFileError) {
        // Written over, the moves it holds would be lost, and the night's clean-up would then
        // delete their recordings: it goes aside, for its moves to be taken in once it reads,
        // and the queue is kept anew in its place.
        uint32_t asideError = 0;
        if (const std::optional<std::string> aside = SetAside(path_, kUnreadMark, asideError)) {
            set_aside_.push_back(*aside);
            Trace(kTraceCallId, 0,
                  "Moving file: ERROR the queue in %s could not be read (%s): it is set aside as "
                  "%s, whose moves are taken in once it can be read, and the queue is kept anew",
                  path_.c_str(), platform::OpenErrorText(error).c_str(), aside->c_str());
        } else {
            kept_unread_ = true;
            // Said now: the next word on it is due in an hour.
            unread_notice_.said = now;
            Trace(kTraceCallId, 0,
                  "Moving file: ERROR the queue in %s could not be read (%s) nor set aside (%s): "
                  "it is left as it is, and the moves queued from now on are kept in memory only "
                  "until it can be",
                  path_.c_str(), platform::OpenErrorText(error).c_str(),
                  platform::WinErrorText(asideError).c_str());
        }
    }
    // A failed listing leaves listing_error_ set, so TakeIn lists the folder again at every pass,
    // and UnreadReason reports it.
    if (!FindSetAside(listing_error_)) {
        listing_notice_.said = now;
        Trace(kTraceCallId, 0,
              "Moving file: ERROR the folder of the queue in %s could not be listed (%s): a queue "
              "set aside there by an earlier run may be unread; it is listed again at every pass, "
              "and nothing is removed from the file cache until it can be",
              path_.c_str(), platform::OpenErrorText(listing_error_).c_str());
    }
    return rewrite;
}

void KeptMoveQueueFile::RemoveLeftScratchFiles() {
    if (!IsKept()) {
        return;
    }
    const fs::path kept = platform::MapWindowsPath(path_);
    std::vector<platform::LeftScratchFile> found;
    // The journal writes the file anew through a scratch file beside it.
    const uint32_t error = platform::RemoveLeftScratchFiles(kept, kept.parent_path(), found);
    const std::string folder = platform::WindowsFolder(path_);
    for (const platform::LeftScratchFile& scratch : found) {
        const std::string name = platform::JoinWindowsPath(folder, scratch.name);
        if (scratch.error == 0) {
            Trace(kTraceCallId, 0,
                  "Moving file: the scratch file %s of a rewrite of the queue that never ended is "
                  "removed",
                  name.c_str());
        } else {
            Trace(kTraceCallId, 0,
                  "Moving file: ERROR the scratch file %s of a rewrite of the queue that never "
                  "ended could not be removed (%s)",
                  name.c_str(), platform::WinErrorText(scratch.error).c_str());
        }
    }
    if (error != 0) {
        Trace(kTraceCallId, 0,
              "Moving file: ERROR the folder of the queue in %s could not be looked at for the "
              "scratch files of a rewrite that never ended (%s)",
              path_.c_str(), platform::WinErrorText(error).c_str());
    }
}

int KeptMoveQueueFile::Read(const std::string& windowsPath, int64_t now, Contents& contents) {
    Replay replay(now, contents);
    KeptQueueReader::Visitor visitor;
    visitor.line = [&](std::string_view line) { replay.Line(line); };
    visitor.cutLast = [&](std::string_view line) { replay.CutLast(line); };
    visitor.overlong = [&](uint64_t bytes, const std::vector<std::string>& paths, bool overflowed) {
        replay.Overlong(bytes, paths, overflowed);
    };
    // On a read failure the contents replayed so far are dropped, so a caller never takes in part
    // of a queue; Finish runs only after a whole read.
    if (const int error = KeptQueueReader::Read(platform::MapWindowsPath(windowsPath), visitor);
        error != 0) {
        contents = Contents{};
        return error;
    }
    replay.Finish();
    if (contents.damaged) {
        Trace(kTraceCallId, 0,
              "Moving file: ERROR the queue in %s is damaged (%sbeyond what a queue holds): %zu "
              "moves and %zu names of the file cache's files are read from it",
              windowsPath.c_str(), replay.damage().c_str(), contents.moves.size(),
              contents.kept.size());
    }
    return 0;
}

bool KeptMoveQueueFile::SetAsideDamaged(const std::string& windowsPath, const Contents& contents) {
    uint32_t error = 0;
    // The damaged file is renamed whole, never rewritten, so its damaged part stays for the
    // operator. A false return leaves the file in place.
    const std::optional<std::string> aside = SetAside(windowsPath, kDamagedMark, error);
    if (!aside) {
        Trace(kTraceCallId, 0,
              "Moving file: ERROR the damaged queue in %s could not be set aside (%s): it is left "
              "as it is, and the moves queued from now on are kept in memory only until it can be",
              windowsPath.c_str(), platform::WinErrorText(error).c_str());
        return false;
    }
    Trace(kTraceCallId, 0,
          "Moving file: the damaged queue in %s is set aside whole as %s, for the operator: %zu "
          "moves of it are taken in, the files of the cache that its damaged part names are left "
          "by the clean-up%s, and the queue is kept anew",
          windowsPath.c_str(), aside->c_str(), contents.moves.size(),
          contents.overflowed ? " (more than it could keep: the clean-up is held)" : "");
    return true;
}

// For path_ "C:\q\moves.txt", mark "unread" and number 3, the name is "C:\q\moves.unread-3.txt".
// Only a dot after the last separator counts: "C:\q.d\moves" gives "C:\q.d\moves.unread-3". The
// name is always built from path_, whatever file is renamed.
std::string KeptMoveQueueFile::SetAsideName(std::string_view mark, int number) const {
    const size_t name = path_.find_last_of("\\/:");
    const size_t dot = path_.rfind('.');
    const size_t stem =
        dot != std::string::npos && (name == std::string::npos || dot > name) ? dot : path_.size();
    return path_.substr(0, stem) + "." + std::string(mark) + "-" + std::to_string(number) +
           path_.substr(stem);
}

std::optional<std::string> KeptMoveQueueFile::SetAside(const std::string& from,
                                                       std::string_view mark, uint32_t& error) {
    const fs::path kept = platform::MapWindowsPath(from);
    // Numbers are tried in rising order, moving on only while the target exists; any other error
    // ends the attempt with that error in `error`.
    for (int number = 1; number <= kMaxSetAside; ++number) {
        const std::string aside = SetAsideName(mark, number);
        const platform::DurableRename renamed =
            platform::RenameFileDurably(kept, platform::MapWindowsPath(aside));
        error = renamed.error;
        // unflushed_error_ makes each later TakeIn flush the folder until it succeeds.
        if (renamed.outcome == platform::DurableRename::Outcome::kNotYetDurable) {
            // The file is there under its new name: taken for the old one, it would be written
            // over by the new queue, or its moves never taken in.
            unflushed_error_ = renamed.error;
            Trace(kTraceCallId, 0,
                  "Moving file: ERROR the queue in %s is renamed to %s, but the rename is not yet "
                  "on the disk (%s): the folder is flushed again at every pass",
                  from.c_str(), aside.c_str(), platform::WinErrorText(renamed.error).c_str());
        }
        if (renamed.Renamed()) {
            return aside;
        }
        if (error != platform::kErrorFileExists) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

bool KeptMoveQueueFile::FindSetAside(int& error) {
    const fs::path kept = platform::MapWindowsPath(path_);
    // The stem and extension take the same shape as SetAsideName's, so only this queue's unread
    // set-aside files match.
    const std::string stem = kept.stem().string() + "." + std::string(kUnreadMark) + "-";
    const std::string extension = kept.extension().string();
    std::map<int, std::string> found;
    std::error_code listing;
    // A bare file name has no parent folder, so the current folder is listed.
    const fs::path folder = kept.parent_path().empty() ? fs::path(".") : kept.parent_path();
    // The error_code forms never throw; the loop stops at the first listing error.
    for (auto it = fs::directory_iterator(folder, listing);
         !listing && it != fs::directory_iterator(); it.increment(listing)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= stem.size() + extension.size() ||
            name.compare(0, stem.size(), stem) != 0 ||
            name.compare(name.size() - extension.size(), extension.size(), extension) != 0) {
            continue;
        }
        const std::string digits =
            name.substr(stem.size(), name.size() - stem.size() - extension.size());
        // Numbered as SetAsideName numbers them, from 1 to kMaxSetAside.
        if (digits.empty() || digits.size() > 4 || digits[0] == '0' ||
            digits.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(digits) > kMaxSetAside) {
            continue;
        }
        const int number = std::stoi(digits);
        // The map orders the queues found by number, so set_aside_ gets them in rising order.
        found.emplace(number, SetAsideName(kUnreadMark, number));
    }
    // What was found before a listing failed is taken all the same.
    for (auto& entry : found) {
        std::string& name = entry.second;
        const bool taken = std::any_of(taken_in_.begin(), taken_in_.end(),
                                       [&name](const auto& taken) { return taken.first == name; });
        // A queue already pending, or taken in but not yet removed by FinishRewrite, is not added
        // again, so its moves are not handed over twice.
        if (std::find(set_aside_.begin(), set_aside_.end(), name) == set_aside_.end() && !taken) {
            set_aside_.push_back(std::move(name));
        }
    }
    error = listing.value();
    return !listing;
}

// The steps run in order: flush the folder if a rename is not yet durable, list again after a
// failed listing, retry the queue itself, then read each set-aside queue. Returns whether anything
// was taken in or set aside.
bool KeptMoveQueueFile::TakeIn(int64_t now, const TakeInContents& takeIn) {
    if (!IsKept()) {
        return false;
    }
    bool took = false;
    if (unflushed_error_ != 0) {
        const fs::path folder = platform::MapWindowsPath(path_).parent_path();
        if (platform::FlushFolder(folder) == 0) {
            unflushed_error_ = 0;
            Trace(kTraceCallId, 0,
                  "Moving file: the folder of the queue in %s is flushed: the name of the queue "
                  "set aside is on the disk now",
                  path_.c_str());
        }
    }
    if (listing_error_ != 0) {
        int error = 0;
        if (FindSetAside(error)) {
            listing_error_ = 0;
            listing_notice_ = {};
            Trace(kTraceCallId, 0,
                  "Moving file: the folder of the queue in %s can be listed again: %zu queues set "
                  "aside are to be read",
                  path_.c_str(), set_aside_.size());
        } else {
            listing_error_ = error;
            if (listing_notice_.Due(now)) {
                Trace(kTraceCallId, 0,
                      "Moving file: ERROR the folder of the queue in %s could not be listed (%s): "
                      "it is listed again at every pass, and nothing is removed from the file "
                      "cache until it can be",
                      path_.c_str(), platform::OpenErrorText(error).c_str());
            }
        }
    }
    std::string unreadable;
    if (kept_unread_) {
        Contents contents;
        const int error = Read(path_, now, contents);
        uint32_t asideError = 0;
        // A queue that is gone by now counts as read: its empty contents are handed over and
        // kept_unread_ is cleared.
        if ((error == 0 && !contents.damaged) || error == platform::kNoSuchFileError) {
            kept_unread_ = false;
            took = true;
            takeIn(std::move(contents));
            Trace(kTraceCallId, 0, "Moving file: the queue in %s reads now: its moves are taken in",
                  path_.c_str());
        } else if (error == 0 && SetAsideDamaged(path_, contents)) {
            kept_unread_ = false;
            took = true;
            takeIn(std::move(contents));
        } else if (error == 0) {
            unreadable = "the damaged queue in " + path_ + " could not be set aside";
        } else if (const std::optional<std::string> aside =
                       SetAside(path_, kUnreadMark, asideError)) {
            kept_unread_ = false;
            took = true;
            // The queue set aside here is pushed before the loop below, so this same pass tries to
            // read it.
            set_aside_.push_back(*aside);
            Trace(kTraceCallId, 0,
                  "Moving file: the queue in %s, which could not be read (%s), is set aside as %s "
                  "now, and the queue is kept anew",
                  path_.c_str(), platform::OpenErrorText(error).c_str(), aside->c_str());
        } else {
            unreadable = platform::Format(
                "the queue in %s could not be read (%s) nor set aside (%s)", path_.c_str(),
                platform::OpenErrorText(error).c_str(), platform::WinErrorText(asideError).c_str());
        }
    }
    for (auto it = set_aside_.begin(); it != set_aside_.end();) {
        Contents contents;
        const int error = Read(*it, now, contents);
        if (error == 0) {
            const bool damaged = contents.damaged;
            // takeIn returns the number of moves it took in, which is only traced here.
            const size_t moves = takeIn(std::move(contents));
            Trace(kTraceCallId, 0,
                  "Moving file: the queue set aside as %s reads now: %zu moves of it are taken in",
                  it->c_str(), moves);
            took = true;
            // The file is not removed yet: FinishRewrite removes it, or renames it if damaged,
            // once the new queue is written.
            taken_in_.emplace_back(*it, damaged);
            it = set_aside_.erase(it);
        } else if (error == platform::kNoSuchFileError) {
            Trace(kTraceCallId, 0,
                  "Moving file: ERROR the queue set aside as %s is gone before it could be read",
                  it->c_str());
            it = set_aside_.erase(it);
        } else {
            unreadable += platform::Format("%sthe queue set aside as %s cannot be read yet (%s)",
                                           unreadable.empty() ? "" : ", ", it->c_str(),
                                           platform::OpenErrorText(error).c_str());
            ++it;
        }
    }
    // While anything stays unreadable, one combined message goes out whenever the notice is due;
    // once everything reads, the notice is cleared.
    if (unreadable.empty()) {
        unread_notice_ = {};
    } else if (unread_notice_.Due(now)) {
        Trace(kTraceCallId, 0,
              "Moving file: ERROR %s: it is tried again at every pass, and nothing is removed "
              "from the file cache until its moves are taken in",
              unreadable.c_str());
    }
    return took;
}

bool KeptMoveQueueFile::WaitKept(uint64_t ticket, size_t moves, int64_t now) {
    if (!IsKept()) {
        // With no queue kept there is nothing to wait for, so the append counts as done.
        return true;
    }
    const int error = journal_.Wait(ticket);
    if (error == 0) {
        return true;
    }
    // Nothing appended yet (a new file, or one written anew after a failure) is no trouble of
    // its own: the rewrite that follows says what fails.
    if (error != KeptQueueJournal::kNotAppending) {
        SayWriteFailed(platform::WinErrorFromErrno(error), moves, now);
    }
    return false;
}

bool KeptMoveQueueFile::FinishRewrite(const std::string& text, size_t moves, int64_t now) {
    if (!IsKept()) {
        return true;
    }
    // While the queue itself is unread, writing would destroy the moves it holds, so the new text
    // is kept in memory only.
    if (kept_unread_) {
        if (unread_notice_.Due(now) || final_) {
            Trace(kTraceCallId, 0,
                  "Moving file: ERROR the queue in %s was not read and is not written over: %zu "
                  "moves are kept in memory only",
                  path_.c_str(), moves);
        }
        return false;
    }
    const fs::path path = platform::MapWindowsPath(path_);
    if (const uint32_t error = journal_.FinishRewrite(text, path.parent_path()); error != 0) {
        SayWriteFailed(error, moves, now);
        return false;
    }
    // A nonzero said time means a failure was reported; the recovery is traced once and the notice
    // cleared.
    if (write_notice_.said) {
        write_notice_ = {};
        Trace(kTraceCallId, 0, "Moving file: the queue in %s is kept again: %zu moves",
              path_.c_str(), moves);
    }
    // The set-aside queues are dealt with only after the new queue is on the disk, so their moves
    // are never held in neither file.
    for (const auto& [aside, damaged] : taken_in_) {
        uint32_t asideError = 0;
        std::error_code error;
        if (damaged) {
            if (const std::optional<std::string> kept = SetAside(aside, kDamagedMark, asideError)) {
                Trace(kTraceCallId, 0,
                      "Moving file: the queue set aside as %s is taken in, and kept as %s for the "
                      "operator, for it is damaged",
                      aside.c_str(), kept->c_str());
            }
        } else if (!fs::remove(platform::MapWindowsPath(aside), error) && error) {
            Trace(kTraceCallId, 0,
                  "Moving file: ERROR the queue set aside as %s is taken in but could not be "
                  "removed (%s): its moves will be taken in again at the next start",
                  aside.c_str(), error.message().c_str());
        } else {
            Trace(kTraceCallId, 0, "Moving file: the queue set aside as %s is taken in and removed",
                  aside.c_str());
        }
    }
    // taken_in_ is cleared whatever the renames and removals gave; a set-aside queue left behind
    // is found again at the next start.
    taken_in_.clear();
    return true;
}

void KeptMoveQueueFile::SayWriteFailed(uint32_t error, size_t moves, int64_t now) {
    const fs::path path = platform::MapWindowsPath(path_);
    // At the final stop the failure is always traced and raised to the operator; otherwise only
    // when the write notice is due.
    if (final_) {
        const std::string reason = platform::WinErrorText(error);
        Trace(kTraceCallId, 0,
              "Moving file: ERROR at the stop the queue could not be kept in %s, error=%u (%s): "
              "%zu moves, and the notes of the files open for writing, that it does not hold are "
              "lost as the node ends",
              path_.c_str(), error, reason.c_str(), moves);
        std::error_code unknown;
        foundation::AlertOperator(platform::Format(
            "The move queue %s could not be written at the stop (%s): %zu moves to the central "
            "server are lost",
            fs::absolute(path, unknown).string().c_str(), reason.c_str(), moves));
    } else if (write_notice_.Due(now)) {
        const std::string reason = platform::WinErrorText(error);
        Trace(kTraceCallId, 0,
              "Moving file: ERROR could not keep the queue in %s, error=%u (%s): %zu moves are "
              "kept in memory only until it can be written, which is tried again at every pass "
              "and at the stop; nothing is removed from the file cache meanwhile",
              path_.c_str(), error, reason.c_str(), moves);
        // Where the debug log may find no room either.
        std::error_code unknown;
        foundation::AlertOperator(platform::Format(
            "The move queue %s cannot be written (%s): %zu moves to the central server are kept "
            "in memory only until it can",
            fs::absolute(path, unknown).string().c_str(), reason.c_str(), moves));
    }
}

// An empty result means nothing is pending. The queue itself comes first, then the oldest pending
// set-aside queue, then a failed listing.
std::string KeptMoveQueueFile::UnreadReason() const {
    if (kept_unread_) {
        return "the queue in " + path_ + " could not be read";
    }
    if (!set_aside_.empty()) {
        return "the queue set aside as " + set_aside_.front() + " could not be read yet";
    }
    if (listing_error_ != 0) {
        return "the folder of the queue in " + path_ + " could not be listed (" +
               platform::OpenErrorText(listing_error_) + ")";
    }
    return {};
}

}  // namespace ruzd::node
