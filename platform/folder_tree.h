#pragma once

// The files below a folder, met and removed through folder descriptors (see open_folder.h): no
// step of a walk follows a symbolic link, so a folder swapped for a link while the walk is
// inside it, or before the walk comes to it, leads the walk nowhere else.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/open_folder.h"

namespace ruzd::platform {

// A regular file the walk met, with the folder that holds it, through which it is looked at
// and removed.
struct TreeFile {
    const OpenFolder& folder;
    std::string name;
    // Below the walk's root, '/' between the components.
    std::string relative;
    // What the name held when the walk came to it, held while the walk visits it: no file made
    // in its place meanwhile can have its identity.
    OpenFolder::Identity identity;

    // Removes the file, unless its name holds another file now than the walk met (whatever
    // that is, a link too, it stays). 0, the errno, or kOtherFileInPlaceError.
    int RemoveIfUnchanged() const;
};

// What RemoveIfUnchanged says of a file another took the place of since the walk met it.
inline constexpr int kOtherFileInPlaceError = 116;  // ESTALE

// How deep a walk goes below its root; folders deeper still are passed over.
inline constexpr size_t kMaxFolderTreeDepth = 128;

// Calls `visit` for each regular file below `root`, the files of each folder before its
// subfolders, until it returns false. Links (to files or folders), FIFOs and devices are passed
// over, and so is a subfolder that is no real folder by the time it is opened (a link or a file
// swapped in), and an entry that went meanwhile. A folder's files are handed over as its listing
// comes: only the names of its subfolders wait. 0, or the errno of opening `root`, which must
// be a real folder itself.
int WalkFolderTree(const std::filesystem::path& root,
                   const std::function<bool(const TreeFile& file)>& visit);

// Removes everything inside `folder` (files, links as links, and subfolders once emptied the
// same way); the folder itself stays. 0, or the errno of the first removal that failed.
int EmptyFolderTree(const std::filesystem::path& folder);

}  // namespace ruzd::platform
