/*
 * Walks and empties folder trees through OpenFolder descriptors, one recursion per subfolder, down
 * to kMaxFolderTreeDepth. Each level lists its folder once: files are handled during the listing,
 * while subfolder names are gathered and opened through OpenInside only after the listing ends.
 * WalkFolderTree holds each file with HoldEntry while `visit` runs, so that RemoveIfUnchanged can
 * compare identities. EmptyInside removes depth first and reports the first error other than
 * ENOENT.
 */
#include "platform/folder_tree.h"

#include <cerrno>
#include <optional>
#include <vector>

namespace ruzd::platform {
namespace {

using Kind = OpenFolder::Kind;

// False once `visit` ended the walk.
bool WalkInside(const OpenFolder& folder, const std::string& relative, size_t depth,
                const std::function<bool(const TreeFile& file)>& visit) {
    // "a" below "" stays "a"; "b" below "x/y" becomes "x/y/b".
    const auto below = [&relative](const std::string& name) {
        return relative.empty() ? name : relative + "/" + name;
    };
    bool going = true;
    std::vector<std::string> subfolders;
    folder.ForEachEntry([&](const OpenFolder::Entry& entry) {
        if (entry.kind == Kind::kFolder) {
            subfolders.push_back(entry.name);
        } else if (entry.kind == Kind::kFile) {
            // held keeps the file open until `visit` returns, so no file made meanwhile can take
            // its identity.
            OwnedFd held;
            if (const std::optional<OpenFolder::Identity> identity =
                    folder.HoldEntry(entry.name, held)) {
                going = visit(TreeFile{folder, entry.name, below(entry.name), *identity});
            }
        }
        return going;
    });
    // The root is depth 0, so folders down to 128 levels below it have their files visited; deeper
    // subfolders are skipped without error.
    if (depth + 1 > kMaxFolderTreeDepth) {
        return going;
    }
    // The loop stops as soon as a deeper walk returns false. A subfolder that fails to open (gone,
    // or a link or file swapped in) is skipped.
    for (size_t i = 0; going && i < subfolders.size(); ++i) {
        OpenFolder inside;
        if (inside.OpenInside(folder, subfolders[i]) == 0) {
            going = WalkInside(inside, below(subfolders[i]), depth + 1, visit);
        }
    }
    return going;
}

int EmptyInside(const OpenFolder& folder, size_t depth) {
    int first = 0;
    const auto note = [&first](int error) {
        // Only the first error is kept. ENOENT counts as done, because an entry that went
        // meanwhile needs no removing.
        if (first == 0 && error != 0 && error != ENOENT) {
            first = error;
        }
    };
    std::vector<std::string> subfolders;
    note(folder.ForEachEntry([&](const OpenFolder::Entry& entry) {
        if (entry.kind == Kind::kFolder) {
            subfolders.push_back(entry.name);
        } else {
            // Whatever is not listed as a folder, a link included, is unlinked as itself.
            note(folder.RemoveFile(entry.name));
        }
        return true;
    }));
    for (const std::string& name : subfolders) {
        OpenFolder inside;
        const int opened = inside.OpenInside(folder, name);
        if (OpenFolder::IsLinkOrFileInPlace(opened)) {
            // A link or a file took the folder's place: it goes as itself.
            note(folder.RemoveFile(name));
            continue;
        }
        if (opened != 0) {
            note(opened);
            continue;
        }
        // Past the depth limit the subfolder stays and ENAMETOOLONG is noted, so the call cannot
        // return 0.
        if (depth + 1 > kMaxFolderTreeDepth) {
            note(ENAMETOOLONG);
            continue;
        }
        note(EmptyInside(inside, depth + 1));
        // If emptying left something behind, this removal fails too, but its error is kept only
        // when none came first.
        note(folder.RemoveEmptyFolder(name));
    }
    return first;
}

}  // namespace

// The header spells the value out, so it must agree with this platform's ESTALE.
static_assert(kOtherFileInPlaceError == ESTALE);

int TreeFile::RemoveIfUnchanged() const {
    // A missing name also gives kOtherFileInPlaceError, because IdentityOf returns none, which
    // differs from any held identity.
    if (folder.IdentityOf(name) != identity) {
        return kOtherFileInPlaceError;
    }
    return folder.RemoveFile(name);
}

int WalkFolderTree(const std::filesystem::path& root,
                   const std::function<bool(const TreeFile& file)>& visit) {
    OpenFolder folder;
    if (const int error = folder.Open(root); error != 0) {
        return error;
    }
    // Whether `visit` stopped the walk is dropped: only opening the root can make the call fail.
    WalkInside(folder, std::string(), 0, visit);
    return 0;
}

int EmptyFolderTree(const std::filesystem::path& folder) {
    OpenFolder open;
    if (const int error = open.Open(folder); error != 0) {
        return error;
    }
    return EmptyInside(open, 0);
}

}  // namespace ruzd::platform
