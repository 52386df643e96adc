/*
 * Runs the watchdog program as a child of the test through StartProgram and keeps a ChildProcess
 * for it. The destructor, Kill, Signal and WaitForExit reach the process only while that object
 * exists and the process has not ended. Log and error output are read back from their files on
 * every call, so callers poll them with Eventually, as WaitForLog does. The free helpers read the
 * Application log afresh and parse window titles with sscanf.
 */
#include "testing/tormbel_program.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/event_log.h"
#include "testing/child_program.h"
#include "testing/eventually.h"
#include "testing/temp_root.h"

namespace ruzd::testing {
std::vector<uint32_t> StoredEventIds() {
    platform::EventLogReader reader;
    reader.Open();
    std::vector<uint32_t> ids;
    for (const platform::EventRecord& record : reader.records()) {
        ids.push_back(record.event_id);
    }
    return ids;
}

std::optional<int> CountdownOf(const platform::WindowHandle& window) {
    std::string title;
    int seconds = 0;
    // sscanf must match the number after "Tormbel : ", so a title with a remote part ("Tormbel :
    // 42s (57s)") still gives 42. Any other title gives none.
    if (platform::GetWindowText(window, title) &&
        std::sscanf(title.c_str(), "Tormbel : %ds", &seconds) == 1) {
        return seconds;
    }
    return std::nullopt;
}

std::optional<int> RemoteCountdownOf(const platform::WindowHandle& window) {
    std::string title;
    int seconds = 0;
    int remote = 0;
    if (platform::GetWindowText(window, title) &&
        std::sscanf(title.c_str(), "Tormbel : %ds (%ds)", &seconds, &remote) == 2) {
        return remote;
    }
    return std::nullopt;
}

bool WaitForCountdownResets(const platform::WindowHandle& window, int count) {
    int resets = 0;
    int last = -1;
    // Each readable title is compared with the previous one, and only a rise counts as a reset.
    // Readings 5, 4, 30, 29, 31 count two. The first reading only sets `last`, which starts at -1.
    // Unreadable titles are skipped without breaking the chain.
    return Eventually([&] {
        if (const std::optional<int> seconds = CountdownOf(window)) {
            resets += last >= 0 && *seconds > last ? 1 : 0;
            last = *seconds;
        }
        return resets >= count;
    });
}

size_t CountOf(const std::string& all, const std::string& text) {
    size_t count = 0;
    // Searching again from at + 1 counts overlapping matches: "aa" occurs 3 times in "aaaa". An
    // empty `text` matches at every position, giving all.size() + 1.
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) {
        ++count;
    }
    return count;
}

TormbelProcess::TormbelProcess(const std::filesystem::path& root,
                               const std::filesystem::path& workdir,
                               std::vector<std::string> arguments,
                               std::vector<std::string> environment,
                               const std::filesystem::path& read_only_folder, size_t max_open_files,
                               std::vector<std::string> launcher,
                               const std::filesystem::path& output_folder)
    : workdir_(workdir),
      stderr_path_((output_folder.empty() ? workdir : output_folder) / "stderr.txt") {
    // The folder must exist before the program starts in it, and before the error output file is
    // made there when no output folder is given.
    std::filesystem::create_directories(workdir);
    ProgramStart start;
    start.program = ProgramFolder() / "Tormbel";
    start.arguments = std::move(arguments);
    // The launcher's first entry becomes the program, followed by its other entries, the
    // watchdog's path and then the caller's arguments. Launcher {"/usr/bin/strace", "-f"} with
    // arguments {"-x"} runs /usr/bin/strace with {"-f", ".../Tormbel", "-x"}.
    if (!launcher.empty()) {
        start.arguments.insert(start.arguments.begin(), start.program.string());
        start.arguments.insert(start.arguments.begin(), launcher.begin() + 1, launcher.end());
        start.program = launcher.front();
    }
    start.environment = std::move(environment);
    // RUZD_ROOT is appended after the caller's entries.
    start.environment.push_back("RUZD_ROOT=" + root.string());
    start.folder = workdir;
    start.stderr_file = stderr_path_;
    start.read_only_folder = read_only_folder;
    start.max_open_files = max_open_files;
    const pid_t pid = StartProgram(start);
    // When the start fails, child_ stays null, so pid() is -1, Signal and Kill do nothing and
    // WaitForExit gives none.
    EXPECT_GT(pid, 0) << "the watchdog program did not start";
    if (pid > 0) {
        child_ = std::make_unique<platform::ChildProcess>(pid);
    }
}

TormbelProcess::~TormbelProcess() {
    if (child_ != nullptr && !child_->HasEnded()) {
        KillProgram(child_->pid());
        child_->ended().Wait(10000);
    }
}

pid_t TormbelProcess::pid() const {
    return child_ != nullptr ? child_->pid() : -1;
}

void TormbelProcess::Signal(int number) {
    if (child_ != nullptr && !child_->HasEnded()) {
        SendSignal(child_->pid(), number);
    }
}

void TormbelProcess::Kill() {
    if (child_ != nullptr && !child_->HasEnded()) {
        KillProgram(child_->pid());
        child_->ended().Wait(10000);
    }
}

std::optional<int> TormbelProcess::WaitForExit() {
    // Any wait result other than kWaitObject0, such as running out of time, gives none rather than
    // an exit code.
    if (child_ == nullptr || child_->ended().Wait(60000) != platform::kWaitObject0) {
        return std::nullopt;
    }
    return child_->ExitCode();
}

std::string TormbelProcess::Stderr() const {
    return ReadWholeFile(stderr_path_);
}

bool TormbelProcess::HasLog() const {
    return std::filesystem::exists(workdir_ / "Tormbel.log");
}

std::string TormbelProcess::Log() const {
    return ReadWholeFile(workdir_ / "Tormbel.log");
}

bool TormbelProcess::WaitForLog(const std::string& text, size_t count) const {
    return Eventually([&] { return CountOf(Log(), text) >= count; });
}

}  // namespace ruzd::testing
