#include "node/given_up_recording.h"

#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "net/cache_path.h"
#include "node/below_the_cache.h"
#include "platform/file_replacement.h"
#include "platform/open_folder.h"
#include "platform/own_path.h"
#include "platform/regular_file.h"
#include "platform/text.h"
#include "platform/win_error.h"
#include "platform/win_path.h"

namespace ruzd::node {
namespace {

namespace fs = std::filesystem;
using SetAsideResult = MoveFileQueue::SetAsideResult;

// Names tried beside a taken one before setting aside is given up for this pass.
constexpr int kMaxNames = 1000;

std::string ErrorText(int error) {
    return std::generic_category().message(error);
}

// Opens each folder from `top` (open; `name` in Windows form) down through `relative`, made
// when `make`, never following a link: a link or a file in the way is refused. 0, or the errno
// of the step that failed with the reason in `reason`.
int OpenFoldersBelow(const platform::OpenFolder& top, std::string name, const fs::path& relative,
                     bool make, platform::OpenFolder& folder, std::string& reason) {
    int error = folder.OpenBelow(top, fs::path(), false);
    for (auto part = relative.begin(); error == 0 && part != relative.end(); ++part) {
        if (part->empty() || *part == ".") {
            continue;
        }
        name = platform::JoinWindowsPath(name, part->string());
        platform::OpenFolder next;
        error = make ? next.OpenOrMakeInside(folder, part->string())
                     : next.OpenInside(folder, part->string());
        folder = std::move(next);
    }
    if (platform::OpenFolder::IsLinkOrFileInPlace(error)) {
        reason = name + " is no folder (a link or a file in its place)";
    } else if (error != 0) {
        reason = name + (make ? " could not be made: " : ": ") + ErrorText(error);
    }
    return error;
}

// The name in .\FileCacheProblems under which the recording `below` (its path below
// .\FileCache) was set aside last: its own name, or the highest of the free names beside it
// that a file holds. None when none does (or the folder cannot be reached).
std::optional<std::string> SetAsideNameOf(const std::string& below) {
    const fs::path problems = platform::MapWindowsPath(kFileCacheProblemsFolder);
    const std::optional<fs::path> place = platform::MapWindowsPathWithin(problems, below);
    if (problems.empty() || !place) {
        return std::nullopt;
    }
    const std::string windowsFolder =
        platform::JoinWindowsPath(kFileCacheProblemsFolder, platform::WindowsFolder(below));
    std::optional<std::string> found;
    for (int number = 1; number <= kMaxNames; ++number) {
        const fs::path name = number == 1
                                  ? place->filename()
                                  : fs::path(place->stem().string() + "-" + std::to_string(number) +
                                             place->extension().string());
        std::error_code error;
        if (!fs::is_regular_file(fs::symlink_status(place->parent_path() / name, error))) {
            break;
        }
        found = platform::JoinWindowsPath(windowsFolder, name.string());
    }
    return found;
}

}  // namespace

SetAsideResult SetAsideGivenUpRecording(const std::string& cachePath, std::string& text) {
    const std::optional<std::string> below = PathBelowTheCache(cachePath);
    const fs::path cache = platform::MapWindowsPath(net::kFileCacheFolder);
    const fs::path from = platform::MapWindowsPath(cachePath);
    const fs::path relative = from.lexically_relative(cache);
    if (!below || from.empty() || cache.empty() || relative.empty() || *relative.begin() == "..") {
        text = "it lies outside " + std::string(net::kFileCacheFolder);
        return SetAsideResult::kKept;
    }
    // The recording is taken from its folder, and put into its new one, through descriptors of
    // both reached without following a link: a folder swapped for a link on either way leads
    // the rename nowhere else.
    platform::OpenFolder cacheFolder;
    platform::OpenFolder source;
    int error = cacheFolder.Open(cache);
    text = ErrorText(error);
    if (error == 0) {
        error = OpenFoldersBelow(cacheFolder, std::string(net::kFileCacheFolder),
                                 relative.parent_path(), false, source, text);
    }
    const std::string name = relative.filename().string();
    if (error == 0) {
        source.IdentityOf(name, &error);
        text = ErrorText(error);
    }
    if (error == platform::kNoSuchFileError) {
        text = SetAsideNameOf(*below).value_or("");
        return SetAsideResult::kGone;
    }
    if (error != 0) {
        // Whether it is there cannot be told: it stays.
        return SetAsideResult::kKept;
    }
    const fs::path problems = platform::MapWindowsPath(kFileCacheProblemsFolder);
    const std::optional<fs::path> place = platform::MapWindowsPathWithin(problems, *below);
    if (problems.empty() || !place) {
        text = "its name has no place in " + std::string(kFileCacheProblemsFolder);
        return SetAsideResult::kKept;
    }
    platform::CreateFoldersClosedToOthers(problems);
    platform::OpenFolder problemsFolder;
    platform::OpenFolder target;
    if (const int opened = problemsFolder.Open(problems); opened != 0) {
        text = std::string(kFileCacheProblemsFolder) + ": " + ErrorText(opened);
        return SetAsideResult::kKept;
    }
    if (OpenFoldersBelow(problemsFolder, std::string(kFileCacheProblemsFolder),
                         place->lexically_relative(problems).parent_path(), true, target,
                         text) != 0) {
        return SetAsideResult::kKept;
    }
    const std::string windowsFolder =
        platform::JoinWindowsPath(kFileCacheProblemsFolder, platform::WindowsFolder(*below));
    const std::string stem = place->stem().string();
    const std::string extension = place->extension().string();
    for (int number = 1; number <= kMaxNames; ++number) {
        const std::string to = number == 1 ? place->filename().string()
                                           : stem + "-" + std::to_string(number) + extension;
        const platform::DurableRename renamed =
            platform::RenameFileDurably(source, name, target, to);
        if (!renamed.Renamed() && (renamed.error == platform::kErrorFileExists ||
                                   renamed.error == platform::kErrorAlreadyExists)) {
            continue;
        }
        const std::string newName = platform::JoinWindowsPath(windowsFolder, to);
        if (renamed.outcome == platform::DurableRename::Outcome::kDurable) {
            text = newName;
            return SetAsideResult::kSetAside;
        }
        if (renamed.Renamed()) {
            // Only a folder's flush failed: the recording is there under its new name.
            text = newName +
                   " (renamed, not yet durable: " + platform::WinErrorText(renamed.error) + ")";
            return SetAsideResult::kSetAside;
        }
        int gone = 0;
        source.IdentityOf(name, &gone);
        if (gone == platform::kNoSuchFileError) {
            text = SetAsideNameOf(*below).value_or("");
            return SetAsideResult::kGone;
        }
        text = platform::WinErrorText(renamed.error);
        return SetAsideResult::kKept;
    }
    text = platform::Format(
        "no free name beside %s",
        platform::JoinWindowsPath(windowsFolder, place->filename().string()).c_str());
    return SetAsideResult::kKept;
}

}  // namespace ruzd::node
