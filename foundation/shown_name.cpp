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

// The bytes of a character after its first are 10xxxxxx.
bool InsideCharacter(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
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
        while (end > 0 && InsideCharacter(name[end])) {
            --end;
        }
    }
    std::string out;
    out.reserve(whole > kShownNameBytes ? kShownStartBytes + 24 : whole);
    for (size_t i = 0; i < end; ++i) {
        AppendShown(out, name[i]);
    }
    if (end < name.size()) {
        out += platform::Format("... (%zu bytes)", name.size());
    }
    return out;
}

}  // namespace ruzd::foundation
