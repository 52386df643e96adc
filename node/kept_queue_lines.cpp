#include "node/kept_queue_lines.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <vector>

#include "platform/text.h"
#include "platform/windows_name.h"

namespace ruzd::node {
namespace {

constexpr char kEmptyPath = 0x08;
constexpr char kEscapedTab = 0x0C;
constexpr char kEscapedSemicolon = 0x07;
// Any other byte below 0x20 is written as this byte and two hexadecimal digits.
constexpr char kEscape = 0x1B;
constexpr std::string_view kHexDigits = "0123456789ABCDEF";
// The retries field of a note: no number, so that a node that knows no notes keeps the line.
constexpr std::string_view kOpenMark = "open";
// The size and time of a note whose file was not there at its open.
constexpr std::string_view kNoFile = "-";
// The second fields of the lines that end something, and of a line kept as it stood.
constexpr std::string_view kDoneMark = "done";
constexpr std::string_view kClosedMark = "closed";
constexpr std::string_view kKeptMark = "kept";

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

// A path field of the file (its bytes) as the UTF-8 path it names.
std::string PathOf(std::string_view field) {
    return platform::Cp1252ToUtf8(KeptQueueLines::UnescapePath(field));
}

std::string FieldOf(const std::string& path) {
    return KeptQueueLines::EscapePath(platform::Utf8ToCp1252(path));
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
    return CMoveFileToCentral{*channel, PathOf(fields[0]), PathOf(fields[1]),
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
    OpenRecordingNote note{PathOf(fields[0]), PathOf(fields[1]), *channel, {}};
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

std::string KeptQueueLines::EscapePath(std::string_view path) {
    if (path.empty()) {
        return std::string(1, kEmptyPath);
    }
    std::string text;
    text.reserve(path.size());
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\t') {
            text += kEscapedTab;
        } else if (c == ';') {
            text += kEscapedSemicolon;
        } else if (byte < 0x20) {
            text += kEscape;
            text += kHexDigits[byte >> 4];
            text += kHexDigits[byte & 0x0F];
        } else {
            text += c;
        }
    }
    return text;
}

std::string KeptQueueLines::UnescapePath(std::string_view text) {
    if (text == std::string_view(&kEmptyPath, 1)) {
        return {};
    }
    std::string path;
    path.reserve(text.size());
    for (size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c == kEscapedTab) {
            path += '\t';
        } else if (c == kEscapedSemicolon) {
            path += ';';
        } else if (c == kEscape && at + 2 < text.size() &&
                   platform::HexDigitValue(static_cast<unsigned char>(text[at + 1])) >= 0 &&
                   platform::HexDigitValue(static_cast<unsigned char>(text[at + 2])) >= 0) {
            path += static_cast<char>(
                platform::HexDigitValue(static_cast<unsigned char>(text[at + 1])) * 16 +
                platform::HexDigitValue(static_cast<unsigned char>(text[at + 2])));
            at += 2;
        } else {
            // A byte an older node wrote as it stood.
            path += c;
        }
    }
    return path;
}

std::string KeptQueueLines::MoveLine(const CMoveFileToCentral& move) {
    return FieldOf(move.source) + "\t" + FieldOf(move.target) + "\t" +
           std::to_string(move.retriesLeft) + "\t" + std::to_string(move.channelId);
}

std::string KeptQueueLines::NoteLine(const OpenRecordingNote& note) {
    std::string line = FieldOf(note.cachePath) + "\t" + FieldOf(note.centralPath) + "\t" +
                       std::string(kOpenMark) + "\t" + std::to_string(note.channelId);
    if (note.atOpen) {
        line +=
            "\t" + std::to_string(note.atOpen->size) + "\t" + std::to_string(note.atOpen->modified);
    } else {
        line += "\t" + std::string(kNoFile) + "\t" + std::string(kNoFile);
    }
    return line;
}

std::string KeptQueueLines::DoneLine(const std::string& source) {
    return FieldOf(source) + "\t" + std::string(kDoneMark);
}

std::string KeptQueueLines::ClosedLine(const std::string& cachePath) {
    return FieldOf(cachePath) + "\t" + std::string(kClosedMark);
}

std::string KeptQueueLines::KeptLine(const std::string& text) {
    return EscapePath(text) + "\t" + std::string(kKeptMark);
}

std::string KeptQueueLines::Record(const std::string& line) {
    return line + "\r\n";
}

KeptQueueLines::Line KeptQueueLines::Parse(std::string_view line, int64_t now) {
    const std::vector<std::string_view> fields = SplitTabs(line);
    if (std::optional<CMoveFileToCentral> move = ParseMove(fields, now)) {
        return std::move(*move);
    }
    if (std::optional<OpenRecordingNote> note = ParseNote(fields)) {
        return std::move(*note);
    }
    if (fields.size() == 2 && !fields[0].empty()) {
        if (fields[1] == kDoneMark) {
            return MoveDone{PathOf(fields[0])};
        }
        if (fields[1] == kClosedMark) {
            return NoteEnded{PathOf(fields[0])};
        }
        if (fields[1] == kKeptMark) {
            return KeptText{UnescapePath(fields[0])};
        }
    }
    return std::monostate{};
}

bool KeptQueueLines::ReadsBackAsWritten(const OpenRecordingNote& note) {
    if (platform::WindowsNameRefusal(note.cachePath) ||
        platform::WindowsNameRefusal(note.centralPath)) {
        return false;
    }
    // Measured with the widest stamp a file may have at its open: the open of a name whose file
    // is there (a copy, or a recording stored before) writes its size and time into the note,
    // and a note over the bound would read back as damage, its recording never queued.
    OpenRecordingNote widest = note;
    widest.atOpen = OpenRecordingNote::Stamp{std::numeric_limits<int64_t>::max(),
                                             std::numeric_limits<int64_t>::min()};
    if (NoteLine(widest).size() > kMaxLineBytes) {
        return false;
    }
    const Line read = Parse(NoteLine(note), 0);
    const auto* back = std::get_if<OpenRecordingNote>(&read);
    return back != nullptr && back->cachePath == note.cachePath &&
           back->centralPath == note.centralPath && back->channelId == note.channelId &&
           back->atOpen == note.atOpen;
}

bool KeptQueueLines::EndsAField(char c) {
    return c == '\t' || c == '\r' || c == '\n';
}

std::string KeptQueueLines::FirstPathOf(std::string_view line) {
    return UnescapePath(line.substr(0, line.find('\t')));
}

}  // namespace ruzd::node
