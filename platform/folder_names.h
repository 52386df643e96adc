#pragma once

// The names of one folder as Windows compares them: letters in either case are one name
// (FoldWindowsNameCase), and of several spellings that differ only in case the exact one wins,
// else the first in byte order. A name is found without looking at the others.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace ruzd::platform {

// The spelling a look-up of `wanted` takes among those offered to it.
class CaseMatch {
public:
    explicit CaseMatch(std::string_view wanted);

    // Takes `candidate` into account when it equals the wanted name ignoring case.
    void Offer(std::string_view candidate);
    // The exact spelling when it was offered, else the first offered match in byte order.
    const std::optional<std::string>& Best() const { return best_; }

private:
    std::string_view wanted_;
    std::string folded_;
    bool exact_ = false;
    std::optional<std::string> best_;
};

class FolderNames {
public:
    // False when the name is there already in this spelling.
    bool Add(std::string name);
    // False when no name of this spelling is there.
    bool Remove(const std::string& name);
    // The name equal to `name` ignoring case, as CaseMatch chooses; none when there is none.
    std::optional<std::string> Match(std::string_view name) const;

    size_t Size() const { return names_.size(); }
    void Clear() { names_.clear(); }

private:
    struct FoldedHash {
        size_t operator()(const std::string& name) const;
    };
    struct FoldedEqual {
        bool operator()(const std::string& left, const std::string& right) const;
    };
    // Every spelling of a name in one bucket, so that a look-up sees only its own.
    std::unordered_multiset<std::string, FoldedHash, FoldedEqual> names_;
};

}  // namespace ruzd::platform
