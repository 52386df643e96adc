#pragma once

// Whether the way to a file the programs write by name is theirs alone. The platform root (see
// root_problem.h) and the working folder are checked at start; below them, each folder on the way
// must be a real folder, not a symbolic link (whoever made the link chose where it leads), that no
// other account may write (see other_writers.h: it could put such a link in the place of what lies
// in it), and the file itself no link. Such a folder can be changed only by the program's own
// account (or root), so what was checked stays true until the program itself changes it: the
// check cannot be raced, even for a file that a library opens by its name later.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ruzd::platform {

// Why another account could change what `path` names, as a phrase about the path: "it is a
// symbolic link", "its folder /w/FileCache/C is a symbolic link", "another account may write its
// folder /w/FileCache/C/REC (mode 0777, writable by every account)", or "it lies outside the
// working folder and the platform root". The way is checked from the deepest of the working
// folder and the platform root that holds the path (the folder itself included; the folders
// above it do not count), down to the path; what does not exist yet ends the check. `folder`
// says whether the path is one of the programs' own folders (judged as the folders on the way)
// or a file (only a link in its place counts). None when the way is the program's alone.
std::optional<std::string> PathOthersMayChange(const std::filesystem::path& path,
                                               bool folder = false);

// Why the program cannot keep its files in its working folder, as one sentence naming the folder
// and the reason: "Cannot use the working folder /w: another account may write its folder
// /w/debug (owned by uid 65534, nobody)". The working folder itself counts as the platform root
// does (links that lead to it included: the process is in it already); the `folders` the program
// keeps its files in (in it or elsewhere under the root: "Cannot use the folder /r/drives/c/Logs:
// ...") and its `files` are judged as PathOthersMayChange judges them. None when all is well.
std::optional<std::string> WorkingFolderProblem(const std::vector<std::filesystem::path>& folders,
                                                const std::vector<std::filesystem::path>& files);

// Makes `folder` with the parents it lacks, each made by this call with no write right for its
// group or others, whatever the process's umask: true when `folder` is a folder afterwards.
// Folders that are there already are left as they are (the checks above judge them).
bool CreateFoldersClosedToOthers(const std::filesystem::path& folder);

}  // namespace ruzd::platform
