#include "node/given_up_recording.h"

#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "net/cache_path.h"
#include "node/below_the_cache.h"
#include "platform/file_replacement.h"
#include "platform/text.h"
#include "platform/win_error.h"
#include "platform/win_path.h"

namespace ruzd::node {
namespace {

namespace fs = std::filesystem;
using SetAsideResult = MoveFileQueue::SetAsideResult;

// Names tried beside a taken one before setting aside is given up for this pass.
constexpr int kMaxNames = 1000;

// Whether nothing is at `path` (a name that leads nowhere); false when that cannot be told.
bool IsGone(const fs::path& path) {
    std::error_code error;
    return fs::symlink_status(path, error).type() == fs::file_type::not_found;
}

// Makes (or finds) each folder from .\FileCacheProblems (`top`) down to `folder` (a path below
// it), never following a link: a link or a file in the way, which could lead the rename
// elsewhere, is refused. The reason when one could not be made or is no folder.
std::optional<std::string> MakeOwnFolders(const fs::path& top, const fs::path& folder) {
    fs::path made = top;
    std::string name(kFileCacheProblemsFolder);
    std::vector<fs::path> steps{fs::path()};
    for (const fs::path& part : folder.lexically_relative(top)) {
        if (part != ".") {
            steps.push_back(part);
        }
    }
    for (const fs::path& step : steps) {
        made /= step;
        name = platform::JoinWindowsPath(name, step.string());
        std::error_code error;
        const fs::file_status status = fs::symlink_status(made, error);
        if (status.type() == fs::file_type::not_found) {
            // mkdir(2) makes the name itself; it follows no link in that place.
            if (!fs::create_directory(made, error) && error) {
                return name + " could not be made: " + error.message();
            }
            continue;
        }
        if (error) {
            return name + ": " + error.message();
        }
        if (status.type() != fs::file_type::directory) {
            return name + " is no folder (a link or a file in its place)";
        }
    }
    return std::nullopt;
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
    const fs::path from = platform::MapWindowsPath(cachePath);
    if (!below || from.empty()) {
        text = "it lies outside " + std::string(net::kFileCacheFolder);
        return SetAsideResult::kKept;
    }
    std::error_code error;
    const fs::file_status status = fs::symlink_status(from, error);
    if (status.type() == fs::file_type::not_found) {
        text = SetAsideNameOf(*below).value_or("");
        return SetAsideResult::kGone;
    }
    if (error) {
        // Whether it is there cannot be told: it stays.
        text = error.message();
        return SetAsideResult::kKept;
    }
    const fs::path problems = platform::MapWindowsPath(kFileCacheProblemsFolder);
    const std::optional<fs::path> place = platform::MapWindowsPathWithin(problems, *below);
    if (problems.empty() || !place) {
        text = "its name has no place in " + std::string(kFileCacheProblemsFolder);
        return SetAsideResult::kKept;
    }
    if (const std::optional<std::string> reason = MakeOwnFolders(problems, place->parent_path())) {
        text = *reason;
        return SetAsideResult::kKept;
    }
    const std::string windowsFolder =
        platform::JoinWindowsPath(kFileCacheProblemsFolder, platform::WindowsFolder(*below));
    const std::string stem = place->stem().string();
    const std::string extension = place->extension().string();
    for (int number = 1; number <= kMaxNames; ++number) {
        const fs::path to =
            number == 1 ? *place
                        : place->parent_path() / (stem + "-" + std::to_string(number) + extension);
        const platform::DurableRename renamed = platform::RenameFileDurably(from, to);
        if (!renamed.Renamed() && (renamed.error == platform::kErrorFileExists ||
                                   renamed.error == platform::kErrorAlreadyExists)) {
            continue;
        }
        const std::string name = platform::JoinWindowsPath(windowsFolder, to.filename().string());
        if (renamed.outcome == platform::DurableRename::Outcome::kDurable) {
            text = name;
            return SetAsideResult::kSetAside;
        }
        if (renamed.Renamed()) {
            // Only the folder's flush failed: the recording is there under its new name.
            text =
                name + " (renamed, not yet durable: " + platform::WinErrorText(renamed.error) + ")";
            return SetAsideResult::kSetAside;
        }
        if (IsGone(from)) {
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
