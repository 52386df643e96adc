#pragma once

// How a log line shows a name or a text a peer sent (a file's name, a path): as its bytes, but
// NUL as "\0" and every other control byte as "\x" and its two hexadecimal digits, which would
// otherwise cut, garble or forge the line. One longer than kShownNameBytes shows its start and
// its length ("C:\VOX\AAAA... (60000 bytes)"): a line that shows it stays short whatever the peer
// sent. Every line that shows such a name shows it this way.

#include <cstddef>
#include <string>
#include <string_view>

namespace ruzd::foundation {

// The longest name shown whole, escapes included: the longest path Windows takes.
inline constexpr size_t kShownNameBytes = 260;

std::string ShownName(std::string_view name);

// Cuts `text` (a log line) to at most `max_bytes`, at a character's start, ending it with
// "... (N bytes)", N its whole length, as ShownName ends a longer name; one no longer stays whole.
void CutSayingLength(std::string& text, size_t max_bytes);

}  // namespace ruzd::foundation
