/*
 * Gathers the keys of kept lines, the keys of their first fields, and the first fields cut short
 * below the cache folder, then sorts them all in Build so that Names answers with binary searches.
 * Every AddLine and AddNamedKey call must come before Build, and Names only after it: each lookup
 * relies on sorted vectors without duplicates. Build also sets down, in starts_, each place after
 * a backslash in each line key, sorted by the text from there on. InsideALine finds a file's name
 * among those places with lower_bound, then checks the folder text just before it.
 */
#include "node/kept_line_index.h"

#include <algorithm>

#include "node/kept_move_queue_file.h"
#include "platform/text.h"
#include "platform/win_path.h"

namespace ruzd::node {
namespace {

// A cut first field names the files it begins only once it reaches below the cache folder: a
// field cut shorter would name every file of the cache.
constexpr std::string_view kCacheFolderPrefix = "FILECACHE\\";

// Sorting and dropping repeats readies each vector for std::binary_search and std::lower_bound.
template <typename Text>
void SortUnique(std::vector<Text>& texts) {
    std::sort(texts.begin(), texts.end());
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
}

}  // namespace

void KeptLineIndex::AddLine(std::string_view line) {
    const std::string text = platform::Cp1252ToUtf8(std::string(line));
    std::string first = platform::WindowsPathKey(KeptMoveQueueFile::FirstPathOf(text));
    // Only a line with no tab counts as cut inside its first field, and only when that field
    // starts with the prefix and goes past it: a field of just "FILECACHE\" is never a cut key.
    if (text.find('\t') == std::string::npos && first.size() > kCacheFolderPrefix.size() &&
        first.compare(0, kCacheFolderPrefix.size(), kCacheFolderPrefix) == 0) {
        cut_keys_.push_back(first);
    }
    named_keys_.push_back(std::move(first));
    // InsideALine searches the key of the whole line, junk included, not only its first field.
    line_keys_.push_back(platform::WindowsPathKey(text));
}

void KeptLineIndex::AddNamedKey(std::string key) {
    named_keys_.push_back(std::move(key));
}

void KeptLineIndex::Build() {
    SortUnique(line_keys_);
    SortUnique(named_keys_);
    SortUnique(cut_keys_);
    cut_lengths_.clear();
    for (const std::string& cut : cut_keys_) {
        cut_lengths_.push_back(cut.size());
    }
    // The distinct lengths, in rising order, let BeginsWithACutField try one prefix per length and
    // stop at the first length longer than the key.
    SortUnique(cut_lengths_);
    starts_.clear();
    for (uint32_t line = 0; line < line_keys_.size(); ++line) {
        const std::string& key = line_keys_[line];
        for (size_t at = key.find('\\'); at != std::string::npos; at = key.find('\\', at + 1)) {
            // A backslash at the very end of a key begins no component, so it gives no start.
            if (at + 1 < key.size()) {
                starts_.push_back(Start{line, static_cast<uint32_t>(at + 1)});
            }
        }
    }
    // Starts are ordered by their suffix text, read through TextFrom from line_keys_. line_keys_
    // must stay as sorted here, or these offsets point into other lines.
    std::sort(starts_.begin(), starts_.end(), [this](const Start& left, const Start& right) {
        return TextFrom(left) < TextFrom(right);
    });
}

std::string_view KeptLineIndex::TextFrom(const Start& start) const {
    return std::string_view(line_keys_[start.line]).substr(start.offset);
}

bool KeptLineIndex::Names(std::string_view cacheKey, std::string_view centralKey) const {
    return std::binary_search(named_keys_.begin(), named_keys_.end(), cacheKey) ||
           BeginsWithACutField(cacheKey) || InsideALine(cacheKey) ||
           (!centralKey.empty() && InsideALine(centralKey));
}

// With cut keys "FILECACHE\AB" (12 characters) and "FILECACHE\ABCD" (14), the key "FILECACHE\ABX"
// (13) is cut to 12 characters, "FILECACHE\AB", which is found; length 14 is never tried.
bool KeptLineIndex::BeginsWithACutField(std::string_view cacheKey) const {
    for (const size_t length : cut_lengths_) {
        if (length > cacheKey.size()) {
            break;
        }
        if (std::binary_search(cut_keys_.begin(), cut_keys_.end(), cacheKey.substr(0, length))) {
            return true;
        }
    }
    return false;
}

bool KeptLineIndex::InsideALine(std::string_view path) const {
    const size_t separator = path.rfind('\\');
    if (separator == std::string_view::npos || separator + 1 == path.size()) {
        // Nothing anchors the search at a component's start (a file right in the cache folder,
        // whose central path has no separator): every line is searched.
        return std::any_of(line_keys_.begin(), line_keys_.end(), [path](const std::string& line) {
            return line.find(path) != std::string::npos;
        });
    }
    // The folder keeps its trailing separator, so the text before a start must end with the whole
    // folder, backslash included.
    const std::string_view folder = path.substr(0, separator + 1);
    const std::string_view name = path.substr(separator + 1);
    // lower_bound gives the first start whose text is not less than the name; all starts whose
    // text begins with the name follow it in one run.
    auto at = std::lower_bound(
        starts_.begin(), starts_.end(), name,
        [this](const Start& start, std::string_view text) { return TextFrom(start) < text; });
    for (; at != starts_.end() && TextFrom(*at).substr(0, name.size()) == name; ++at) {
        const std::string_view line = line_keys_[at->line];
        // The offset test keeps the subtraction from wrapping. For "A\B\f.txt" and the line key
        // "xA\B\f.txt", the start at offset 5 reads "f.txt", and substr(1, 4) is "A\B\", so the
        // file is named.
        if (at->offset >= folder.size() &&
            line.substr(at->offset - folder.size(), folder.size()) == folder) {
            return true;
        }
    }
    return false;
}

}  // namespace ruzd::node
