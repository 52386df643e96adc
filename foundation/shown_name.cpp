#include "foundation/shown_name.h"

#include "platform/text.h"

namespace ruzd::foundation {
namespace {

// How much of a longer name is shown.
constexpr size_t kShownStartBytes = 200;

size_t ShownSize(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte == 0 ? 2 : byte < 0x20 ? 4 : 1;
}

void AppendShown(std::string& out, char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0) {
        out += "\\0";
    } else if (byte < 0x20) {
        out += platform::Format("\\x%02X", byte);
    } else {
        out += c;
    }
}

// The start of the character `at` is in (its bytes after the first are 10xxxxxx): a text cut
// there keeps its characters whole.
size_t CharacterStart(std::string_view text, size_t at) {
    while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) {
        --at;
    }
    return at;
}

// What ends a text cut short: its whole length.
std::string SaidLength(size_t bytes) {
    return platform::Format("... (%zu bytes)", bytes);
}

}  // namespace

std::string ShownName(std::string_view name) {
    size_t whole = 0;
    for (const char c : name) {
        whole += ShownSize(c);
    }
    size_t end = name.size();
    if (whole > kShownNameBytes) {
        size_t shown = 0;
        for (end = 0; end < name.size() && shown + ShownSize(name[end]) <= kShownStartBytes;
             ++end) {
            shown += ShownSize(name[end]);
        }
        end = CharacterStart(name, end);
    }
    std::string out;
    out.reserve(whole > kShownNameBytes ? kShownStartBytes + 24 : whole);
    for (size_t i = 0; i < end; ++i) {
        AppendShown(out, name[i]);
    }
    if (end < name.size()) {
        out += SaidLength(name.size());
    }
    return out;
}

void CutSayingLength(std::string& text, size_t max_bytes) {
    if (text.size() <= max_bytes) {
        return;
    }
    const std::string said = SaidLength(text.size());
    text.resize(CharacterStart(text, max_bytes > said.size() ? max_bytes - said.size() : 0));
    text += said;
}

}  // namespace ruzd::foundation
