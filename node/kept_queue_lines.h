#pragma once

// The lines of the kept move queue (".\MoveFileQueue.txt"). The file is a journal: each line
// records one change of the queue, and read back in order, the latest line about a name wins.
// Each line is in Windows-1252 and ends with CR LF; its fields are tab-separated:
//
//   <source> <target> <retries> <channel>      a move queued, or its retries spent (-1: given up)
//   <cache path> <central path> open <channel> <size> <modified>
//                                               a file open for writing, with its size and time
//                                               at its open ("-" "-" when there was no file)
//   <path> done                                 the move of <path> left the queue
//   <path> closed                               the file at <path> is no longer open for writing,
//                                               and its close queued no move
//   <text> kept                                 a line not understood, kept as it stands (one
//                                               cut short at the file's end, which whole could
//                                               read as something it never said), or a name
//                                               that a damaged part of a queue held; an empty
//                                               text: it held more names than were kept
//
// Moves and notes are the lines the node has always written, which a file written whole (the
// journal compacted) holds alone. In a path (and a kept text) a tab is written as 0x0C and ';'
// as 0x07, as ever; every other byte below 0x20 (0x0C and 0x07 among them) as ESC (0x1B) and its
// two hexadecimal digits; an empty path is the single byte 0x08. So every name reads back as
// it was written. The names the node writes now are those a Windows file may have
// (platform/windows_name.h), which hold no byte below 0x20: in a damaged part of the file, each
// is found whole up to its field's end (CachePathScanner), but where a ';' cuts it short.
// Lines of older nodes may hold any name, and read as ever.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "node/queue_records.h"

namespace ruzd::node {

class KeptQueueLines {
public:
    // A line longer than this (in the file's bytes, without its end) is no line of the node's:
    // a name whose line would be longer is refused before it is written.
    static constexpr size_t kMaxLineBytes = 4096;

    // What a line (in the file's bytes, without its end) records.
    struct MoveDone {
        std::string source;
    };
    struct NoteEnded {
        std::string cachePath;
    };
    struct KeptText {
        std::string text;  // in the file's bytes, as the line not understood stood
    };
    using Line = std::variant<std::monostate, CMoveFileToCentral, OpenRecordingNote, MoveDone,
                              NoteEnded, KeptText>;

    // A line in the file's bytes, without its end; the paths of moves and notes are UTF-8.
    static std::string MoveLine(const CMoveFileToCentral& move);
    static std::string NoteLine(const OpenRecordingNote& note);
    static std::string DoneLine(const std::string& source);
    static std::string ClosedLine(const std::string& cachePath);
    // `text` in the file's bytes, as a line not understood stands.
    static std::string KeptLine(const std::string& text);
    // The line with its end, as it is appended to the file.
    static std::string Record(const std::string& line);

    // What a line of the file (its bytes, without the end) records: a move is due at `now`.
    static Line Parse(std::string_view line, int64_t now);

    // Whether the note, and the move its close would queue, read back exactly as they are
    // written, within the line's bound whatever the stamp of the file at its open, their names
    // those a Windows file may have: a name that does not (a character outside Windows-1252, a
    // line too long, a name no Windows file has, which the scanner of a damaged part would not
    // find) is refused at its open, for its recording would be lost to a restart or the
    // clean-up.
    static bool ReadsBackAsWritten(const OpenRecordingNote& note);

    // Whether `c` ends a field or a line of the file (a tab, CR or LF), which no path holds as
    // it stands.
    static bool EndsAField(char c);

    // The path a line (in UTF-8) names first (its first field, unescaped): what the cache path
    // of a move or a note would be, whatever the rest of the line holds.
    static std::string FirstPathOf(std::string_view line);

    // A path (or a kept text) as its field holds it, and back.
    static std::string EscapePath(std::string_view path);
    static std::string UnescapePath(std::string_view text);
};

}  // namespace ruzd::node
