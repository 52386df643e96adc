#include "platform/folder_tree.h"

#include <cerrno>
#include <optional>
#include <vector>

namespace ruzd::platform {
namespace {

using Kind = OpenFolder::Kind;

void WalkInside(const OpenFolder& folder, const std::string& relative, size_t depth,
                const std::function<void(const TreeFile& file)>& visit) {
    std::vector<OpenFolder::Entry> entries;
    folder.List(entries);
    const auto below = [&relative](const std::string& name) {
        return relative.empty() ? name : relative + "/" + name;
    };
    for (const OpenFolder::Entry& entry : entries) {
        if (entry.kind != Kind::kFile) {
            continue;
        }
        const std::optional<OpenFolder::Identity> identity = folder.IdentityOf(entry.name);
        if (!identity) {
            continue;
        }
        visit(TreeFile{folder, entry.name, below(entry.name), *identity});
    }
    if (depth + 1 > kMaxFolderTreeDepth) {
        return;
    }
    for (const OpenFolder::Entry& entry : entries) {
        if (entry.kind != Kind::kFolder) {
            continue;
        }
        OpenFolder inside;
        if (inside.OpenInside(folder, entry.name) == 0) {
            WalkInside(inside, below(entry.name), depth + 1, visit);
        }
    }
}

int EmptyInside(const OpenFolder& folder, size_t depth) {
    std::vector<OpenFolder::Entry> entries;
    int first = folder.List(entries);
    const auto note = [&first](int error) {
        if (first == 0 && error != 0 && error != ENOENT) {
            first = error;
        }
    };
    for (const OpenFolder::Entry& entry : entries) {
        if (entry.kind != Kind::kFolder) {
            note(folder.RemoveFile(entry.name));
            continue;
        }
        OpenFolder inside;
        const int opened = inside.OpenInside(folder, entry.name);
        if (opened == ELOOP || opened == ENOTDIR) {
            // A link or a file took the folder's place: it goes as itself.
            note(folder.RemoveFile(entry.name));
            continue;
        }
        if (opened != 0) {
            note(opened);
            continue;
        }
        if (depth + 1 > kMaxFolderTreeDepth) {
            note(ENAMETOOLONG);
            continue;
        }
        note(EmptyInside(inside, depth + 1));
        note(folder.RemoveEmptyFolder(entry.name));
    }
    return first;
}

}  // namespace

int TreeFile::RemoveIfUnchanged() const {
    if (folder.IdentityOf(name) != identity) {
        return ESTALE;
    }
    return folder.RemoveFile(name);
}

int WalkFolderTree(const std::filesystem::path& root,
                   const std::function<void(const TreeFile& file)>& visit) {
    OpenFolder folder;
    if (const int error = folder.Open(root); error != 0) {
        return error;
    }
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
