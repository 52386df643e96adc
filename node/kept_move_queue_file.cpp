#include "node/kept_move_queue_file.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

#include "foundation/operator_alert.h"
#include "foundation/trace.h"
#include "platform/file_replacement.h"
#include "platform/regular_file.h"
#include "platform/replace_file.h"
#include "platform/text.h"
#include "platform/win_error.h"
#include "platform/win_path.h"

namespace ruzd::node {
namespace {

using foundation::kTraceCallId;
using foundation::Trace;

namespace fs = std::filesystem;

constexpr char kEmptyPath = 0x08;
// What a set-aside queue's name adds to the queue's own, before its number.
constexpr std::string_view kSetAsideMark = ".unread-";
// Set-aside names tried before setting aside is given up.
constexpr int kMaxSetAside = 1000;
constexpr char kEscapedTab = 0x0C;
constexpr char kEscapedSemicolon = 0x07;
// The retries field of a note: no number, so that a node that knows no notes keeps the line.
constexpr std::string_view kOpenMark = "open";
// The size and time of a note whose file was not there at its open.
constexpr std::string_view kNoFile = "-";

std::string EscapePath(const std::string& path) {
    if (path.empty()) {
        return std::string(1, kEmptyPath);
    }
    std::string text = path;
    for (char& c : text) {
        if (c == '\t') {
            c = kEscapedTab;
        } else if (c == ';') {
            c = kEscapedSemicolon;
        }
    }
    return text;
}

std::string UnescapePath(std::string_view text) {
    if (text == std::string_view(&kEmptyPath, 1)) {
        return {};
    }
    std::string path(text);
    for (char& c : path) {
        if (c == kEscapedTab) {
            c = '\t';
        } else if (c == kEscapedSemicolon) {
            c = ';';
        }
    }
    return path;
}

std::vector<std::string_view> SplitTabs(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    while (true) {
        const size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
        if (tab == std::string_view::npos) {
            return fields;
        }
        start = tab + 1;
    }
}

template <typename Number>
std::optional<Number> ParseNumber(std::string_view text) {
    // A leading '+' or blank is no number of ours.
    Number value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<CMoveFileToCentral> ParseMove(const std::vector<std::string_view>& fields,
                                            int64_t now) {
    if (fields.size() != 4 || fields[0].empty() || fields[1].empty()) {
        return std::nullopt;
    }
    const std::optional<int32_t> retries = ParseNumber<int32_t>(fields[2]);
    const std::optional<int32_t> channel = ParseNumber<int32_t>(fields[3]);
    if (!retries || !channel) {
        return std::nullopt;
    }
    return CMoveFileToCentral{*channel, UnescapePath(fields[0]), UnescapePath(fields[1]),
                              std::max(*retries, CMoveFileToCentral::kGivenUp), now};
}

std::optional<OpenRecordingNote> ParseNote(const std::vector<std::string_view>& fields) {
    if (fields.size() != 6 || fields[2] != kOpenMark || fields[0].empty() || fields[1].empty()) {
        return std::nullopt;
    }
    const std::optional<int32_t> channel = ParseNumber<int32_t>(fields[3]);
    if (!channel) {
        return std::nullopt;
    }
    OpenRecordingNote note{UnescapePath(fields[0]), UnescapePath(fields[1]), *channel, {}};
    if (note.cachePath.empty()) {
        return std::nullopt;
    }
    if (fields[4] == kNoFile && fields[5] == kNoFile) {
        return note;
    }
    const std::optional<int64_t> size = ParseNumber<int64_t>(fields[4]);
    const std::optional<int64_t> modified = ParseNumber<int64_t>(fields[5]);
    if (!size || !modified || *size < 0) {
        return std::nullopt;
    }
    note.atOpen = OpenRecordingNote::Stamp{*size, *modified};
    return note;
}

}  // namespace

// --- The lines ---

std::string KeptMoveQueueFile::MoveLine(const CMoveFileToCentral& move) {
    return platform::Format("%s\t%s\t%i", EscapePath(move.source).c_str(),
                            EscapePath(move.target).c_str(), move.retriesLeft) +
           platform::Format("\t%ld", static_cast<long>(move.channelId));
}

std::string KeptMoveQueueFile::NoteLine(const OpenRecordingNote& note) {
    std::string line = EscapePath(note.cachePath) + "\t" + EscapePath(note.centralPath) + "\t" +
                       std::string(kOpenMark) + "\t" + std::to_string(note.channelId);
    if (note.atOpen) {
        line +=
            "\t" + std::to_string(note.atOpen->size) + "\t" + std::to_string(note.atOpen->modified);
    } else {
        line += "\t" + std::string(kNoFile) + "\t" + std::string(kNoFile);
    }
    return line;
}

KeptMoveQueueFile::Line KeptMoveQueueFile::ParseLine(std::string_view line, int64_t now) {
    const std::vector<std::string_view> fields = SplitTabs(line);
    if (std::optional<CMoveFileToCentral> move = ParseMove(fields, now)) {
        return std::move(*move);
    }
    if (std::optional<OpenRecordingNote> note = ParseNote(fields)) {
        return std::move(*note);
    }
    return std::monostate{};
}

void KeptMoveQueueFile::AddMove(std::string& text, const CMoveFileToCentral& move) {
    AddUnparsed(text, platform::Utf8ToCp1252(MoveLine(move)));
}

void KeptMoveQueueFile::AddNote(std::string& text, const OpenRecordingNote& note) {
    AddUnparsed(text, platform::Utf8ToCp1252(NoteLine(note)));
}

void KeptMoveQueueFile::AddUnparsed(std::string& text, const std::string& line) {
    text += line;
    text += "\r\n";
}

std::string KeptMoveQueueFile::FirstPathOf(std::string_view line) {
    return UnescapePath(line.substr(0, line.find('\t')));
}

// --- The file ---

KeptMoveQueueFile::KeptMoveQueueFile(std::string windowsPath) : path_(std::move(windowsPath)) {}

void KeptMoveQueueFile::Open(int64_t now, const TakeInContents& takeIn) {
    if (!IsKept()) {
        return;
    }
    Contents contents;
    const int error = Read(path_, now, contents);
    if (error == 0) {
        takeIn(std::move(contents));
    } else if (error != platform::kNoSuchFileError) {
        // Written over, the moves it holds would be lost, and the night's clean-up would then
        // delete their recordings: it goes aside, for its moves to be taken in once it reads,
        // and the queue is kept anew in its place.
        uint32_t asideError = 0;
        if (const std::optional<std::string> aside = SetAside(asideError)) {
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
    if (!FindSetAside(listing_error_)) {
        listing_notice_.said = now;
        Trace(kTraceCallId, 0,
              "Moving file: ERROR the folder of the queue in %s could not be listed (%s): a queue "
              "set aside there by an earlier run may be unread; it is listed again at every pass, "
              "and nothing is removed from the file cache until it can be",
              path_.c_str(), platform::OpenErrorText(listing_error_).c_str());
    }
}

int KeptMoveQueueFile::Read(const std::string& windowsPath, int64_t now, Contents& contents) {
    std::string content;
    const int error = platform::ReadRegularFile(platform::MapWindowsPath(windowsPath), content);
    if (error != 0) {
        return error;
    }
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        if (end == std::string::npos) {
            end = content.size();
        }
        std::string line = content.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty()) {
            continue;
        }
        Line parsed = ParseLine(platform::Cp1252ToUtf8(line), now);
        if (auto* move = std::get_if<CMoveFileToCentral>(&parsed)) {
            contents.moves.push_back(std::move(*move));
        } else if (auto* note = std::get_if<OpenRecordingNote>(&parsed)) {
            contents.notes.push_back(std::move(*note));
        } else {
            // Kept in the file as it stands: it may be a move that someone can still read.
            contents.unparsed.push_back(std::move(line));
        }
    }
    return 0;
}

std::string KeptMoveQueueFile::SetAsideName(int number) const {
    const size_t name = path_.find_last_of("\\/:");
    const size_t dot = path_.rfind('.');
    const size_t stem =
        dot != std::string::npos && (name == std::string::npos || dot > name) ? dot : path_.size();
    return path_.substr(0, stem) + std::string(kSetAsideMark) + std::to_string(number) +
           path_.substr(stem);
}

std::optional<std::string> KeptMoveQueueFile::SetAside(uint32_t& error) {
    const fs::path kept = platform::MapWindowsPath(path_);
    for (int number = 1; number <= kMaxSetAside; ++number) {
        const std::string aside = SetAsideName(number);
        const platform::DurableRename renamed =
            platform::RenameFileDurably(kept, platform::MapWindowsPath(aside));
        error = renamed.error;
        if (renamed.outcome == platform::DurableRename::Outcome::kNotYetDurable) {
            // The file is there under its new name: taken for the old one, it would be written
            // over by the new queue, or its moves never taken in.
            unflushed_error_ = renamed.error;
            Trace(kTraceCallId, 0,
                  "Moving file: ERROR the queue in %s is renamed to %s, but the rename is not yet "
                  "on the disk (%s): the folder is flushed again at every pass",
                  path_.c_str(), aside.c_str(), platform::WinErrorText(renamed.error).c_str());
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
    const std::string stem = kept.stem().string() + std::string(kSetAsideMark);
    const std::string extension = kept.extension().string();
    std::map<int, std::string> found;
    std::error_code listing;
    const fs::path folder = kept.parent_path().empty() ? fs::path(".") : kept.parent_path();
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
        found.emplace(number, SetAsideName(number));
    }
    // What was found before a listing failed is taken all the same.
    for (auto& [number, name] : found) {
        if (std::find(set_aside_.begin(), set_aside_.end(), name) == set_aside_.end() &&
            std::find(taken_in_.begin(), taken_in_.end(), name) == taken_in_.end()) {
            set_aside_.push_back(std::move(name));
        }
    }
    error = listing.value();
    return !listing;
}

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
        if (error == 0 || error == platform::kNoSuchFileError) {
            kept_unread_ = false;
            took = true;
            takeIn(std::move(contents));
            Trace(kTraceCallId, 0, "Moving file: the queue in %s reads now: its moves are taken in",
                  path_.c_str());
        } else if (const std::optional<std::string> aside = SetAside(asideError)) {
            kept_unread_ = false;
            took = true;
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
            const size_t moves = takeIn(std::move(contents));
            Trace(kTraceCallId, 0,
                  "Moving file: the queue set aside as %s reads now: %zu moves of it are taken in",
                  it->c_str(), moves);
            took = true;
            taken_in_.push_back(*it);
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

bool KeptMoveQueueFile::Write(const std::string& text, size_t moves, int64_t now) {
    if (!IsKept()) {
        return true;
    }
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
    if (const uint32_t error =
            platform::ReplaceFileDurably(path, text.data(), text.size(), path.parent_path());
        error != 0) {
        if (final_) {
            const std::string reason = platform::WinErrorText(error);
            Trace(kTraceCallId, 0,
                  "Moving file: ERROR at the stop the queue could not be kept in %s, error=%u "
                  "(%s): %zu moves, and the notes of the files open for writing, that it does not "
                  "hold are lost as the node ends",
                  path_.c_str(), error, reason.c_str(), moves);
            std::error_code unknown;
            foundation::AlertOperator(platform::Format(
                "The move queue %s could not be written at the stop (%s): %zu moves to the "
                "central server are lost",
                fs::absolute(path, unknown).string().c_str(), reason.c_str(), moves));
        } else if (write_notice_.Due(now)) {
            const std::string reason = platform::WinErrorText(error);
            Trace(kTraceCallId, 0,
                  "Moving file: ERROR could not keep the queue in %s, error=%u (%s): %zu moves are "
                  "kept in memory only until it can be written, which is tried again at every "
                  "pass and at the stop; nothing is removed from the file cache meanwhile",
                  path_.c_str(), error, reason.c_str(), moves);
            // Where the debug log may find no room either.
            std::error_code unknown;
            foundation::AlertOperator(platform::Format(
                "The move queue %s cannot be written (%s): %zu moves to the central server are "
                "kept in memory only until it can",
                fs::absolute(path, unknown).string().c_str(), reason.c_str(), moves));
        }
        return false;
    }
    if (write_notice_.said) {
        write_notice_ = {};
        Trace(kTraceCallId, 0, "Moving file: the queue in %s is kept again: %zu moves",
              path_.c_str(), moves);
    }
    for (const std::string& aside : taken_in_) {
        std::error_code error;
        if (!fs::remove(platform::MapWindowsPath(aside), error) && error) {
            Trace(kTraceCallId, 0,
                  "Moving file: ERROR the queue set aside as %s is taken in but could not be "
                  "removed (%s): its moves will be taken in again at the next start",
                  aside.c_str(), error.message().c_str());
        } else {
            Trace(kTraceCallId, 0, "Moving file: the queue set aside as %s is taken in and removed",
                  aside.c_str());
        }
    }
    taken_in_.clear();
    return true;
}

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
