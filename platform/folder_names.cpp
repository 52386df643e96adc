/*
 * Keeps a folder's names in a multiset whose hash and equality both go by FoldWindowsNameCase, so
 * every spelling of one name falls in one equal_range and a look-up touches only that range. Add
 * and Remove scan the range for the exact bytes, so spellings that differ only in case are stored
 * and removed apart, and CaseMatch picks among them.
 */
#include "platform/folder_names.h"

#include <functional>

#include "platform/win_path.h"

namespace ruzd::platform {

// wanted_ only views the caller's string, which must outlive this match.
CaseMatch::CaseMatch(std::string_view wanted)
    : wanted_(wanted), folded_(FoldWindowsNameCase(wanted)) {}

void CaseMatch::Offer(std::string_view candidate) {
    // Once the exact spelling was offered, no later candidate can replace it.
    if (exact_) {
        return;
    }
    if (candidate == wanted_) {
        exact_ = true;
        best_ = std::string(candidate);
        return;
    }
    // Byte order is checked before folding, so a candidate that cannot win costs no fold: with
    // "B.txt" taken, "b.txt" is passed over because 'b' (0x62) sorts after 'B' (0x42).
    if ((!best_ || candidate < *best_) && FoldWindowsNameCase(candidate) == folded_) {
        best_ = std::string(candidate);
    }
}

bool FolderNames::Add(std::string name) {
    const auto [first, last] = names_.equal_range(name);
    for (auto it = first; it != last; ++it) {
        if (*it == name) {
            return false;
        }
    }
    names_.insert(std::move(name));
    return true;
}

bool FolderNames::Remove(const std::string& name) {
    const auto [first, last] = names_.equal_range(name);
    for (auto it = first; it != last; ++it) {
        if (*it == name) {
            names_.erase(it);
            return true;
        }
    }
    return false;
}

std::optional<std::string> FolderNames::Match(std::string_view name) const {
    CaseMatch match(name);
    const auto [first, last] = names_.equal_range(std::string(name));
    for (auto it = first; it != last; ++it) {
        match.Offer(*it);
    }
    return match.Best();
}

size_t FolderNames::FoldedHash::operator()(const std::string& name) const {
    return std::hash<std::string>()(FoldWindowsNameCase(name));
}

bool FolderNames::FoldedEqual::operator()(const std::string& left, const std::string& right) const {
    // Identical spellings are accepted without folding either side.
    return left == right || FoldWindowsNameCase(left) == FoldWindowsNameCase(right);
}

}  // namespace ruzd::platform
