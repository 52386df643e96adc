/*
 * Starts, signals and reaps the tests' child processes through posix_spawn and waitpid.
 * StartProgram turns a ProgramStart into an argument list and an environment, has the child change
 * its descriptors and folder before it runs, and lowers its descriptor limit afterwards. The Run,
 * AsAnotherAccount and lock helpers build on it, the last ones wrapping commands in setpriv with
 * uid and gid 65534. ChildProgram holds two pipes to a helper program and buffers its output into
 * lines; its pid_ turns -1 once the child is reaped, so the destructor does not wait for it again.
 */
#include "testing/child_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "testing/eventually.h"

// POSIX gives environ no header declaration, so the program declares it itself to read the test's
// own variables.
extern char** environ;

namespace ruzd::testing {

// RUZD_TEST_BIN_DIR is a macro, so the folder is fixed when the tests are compiled rather than
// looked up at run time.
std::filesystem::path ProgramFolder() {
    return RUZD_TEST_BIN_DIR;
}

pid_t StartProgram(const ProgramStart& start) {
    // The given variables come first. Each of the test's own is added only when no given one
    // starts with its name and '='. So "PATH=/x" replaces the test's PATH but leaves PATHEXT
    // alone.
    std::vector<std::string> variables = start.environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const std::string_view name = text.substr(0, text.find('=') + 1);
        bool replaced = false;
        for (const std::string& variable : start.environment) {
            replaced = replaced || variable.starts_with(name);
        }
        if (!replaced) {
            variables.emplace_back(text);
        }
    }
    // envp and argv point into the strings of variables and words, which are not changed again
    // before posix_spawn, so the pointers stay valid. Both arrays end with the null pointer that
    // exec requires.
    std::vector<char*> envp;
    for (std::string& variable : variables) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> words;
    // The first word is the file posix_spawn runs, with no PATH search. It is the read-only folder
    // helper when one is asked for, else the runner's first word, else the program itself.
    if (!start.read_only_folder.empty()) {
        words = {(ProgramFolder() / "read_only_folder_run").string(),
                 start.read_only_folder.string()};
    }
    words.insert(words.end(), start.runner.begin(), start.runner.end());
    words.push_back(start.program.string());
    words.insert(words.end(), start.arguments.begin(), start.arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in the child in the order they are added. A stdout_file opened after the
    // stdout_fd duplicate takes its place when both are set. The chdir comes before the opens, so
    // a relative stdout_file or stderr_file is found from the new folder.
    if (start.stdin_fd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, start.stdin_fd, STDIN_FILENO);
    }
    if (start.stdout_fd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, start.stdout_fd, STDOUT_FILENO);
    }
    if (!start.folder.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, start.folder.c_str());
    }
    if (!start.stdout_file.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, start.stdout_file.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    if (!start.stderr_file.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, start.stderr_file.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    pid_t pid = -1;
    // A failed spawn leaves pid unspecified, so it is set back to -1 for callers that test pid >
    // 0.
    if (::posix_spawn(&pid, words[0].c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    if (pid > 0 && start.max_open_files > 0) {
        // The program has hardly begun: what it opens from now on counts against the limit,
        // whether it raised its soft limit to the hard one by now or does so later.
        rlimit limit{};
        ::prlimit(pid, RLIMIT_NOFILE, nullptr, &limit);
        // Example: a hard limit of 1048576 and max_open_files 64 give a soft and a hard limit of
        // 64, which the child cannot raise again without the right to raise hard limits.
        limit.rlim_cur = static_cast<rlim_t>(start.max_open_files);
        limit.rlim_max = std::min(limit.rlim_max, limit.rlim_cur);
        ::prlimit(pid, RLIMIT_NOFILE, &limit, nullptr);
    }
    return pid;
}

int WaitForExitCode(pid_t pid) {
    int status = 0;
    // A wait interrupted by a signal is retried. Any other failure, such as a pid that is not this
    // process's child, gives -1, as does a child ended by a signal.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::optional<int> ExitCodeIfEnded(pid_t pid) {
    int status = 0;
    pid_t reaped = -1;
    do {
        reaped = ::waitpid(pid, &status, WNOHANG);
    } while (reaped < 0 && errno == EINTR);
    // With WNOHANG, waitpid returns 0 while the child still runs. A failure other than EINTR falls
    // through to -1, as if the child had ended.
    if (reaped == 0) {
        return std::nullopt;
    }
    return reaped == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunProgram(const ProgramStart& start) {
    const pid_t pid = StartProgram(start);
    return pid > 0 ? WaitForExitCode(pid) : -1;
}

// A pid of 0 or below would signal a whole process group or every process, so only a positive pid
// is signalled.
void SendSignal(pid_t pid, int signal) {
    if (pid > 0) {
        ::kill(pid, signal);
    }
}

void KillProgram(pid_t pid) {
    SendSignal(pid, SIGKILL);
}

ChildProgram::ChildProgram(const std::string& program, const std::vector<std::string>& arguments) {
    int to_child[2];
    int from_child[2];
    // O_CLOEXEC keeps the test's ends of the pipes out of the child. dup2 onto stdin and stdout
    // clears the flag on the child's copies, so the child keeps those two. If a pipe cannot be
    // made, pid_ stays -1 and started() is false.
    if (::pipe2(to_child, O_CLOEXEC) != 0 || ::pipe2(from_child, O_CLOEXEC) != 0) {
        return;
    }
    ProgramStart start;
    start.program = ProgramFolder() / program;
    start.arguments = arguments;
    start.stdin_fd = to_child[0];
    start.stdout_fd = from_child[1];
    pid_ = StartProgram(start);
    ::close(to_child[0]);
    ::close(from_child[1]);
    // The child's ends were closed just before this, so the child alone holds them. The test's
    // reads then see the end of output once the child closes its stdout, and closing stdin_ gives
    // the child the end of its input.
    stdin_ = to_child[1];
    stdout_ = from_child[0];
}

ChildProgram::~ChildProgram() {
    // Closing stdin first lets a child that reads until the end of input finish by itself within
    // the ten seconds before it is killed.
    CloseStdin();
    if (pid_ > 0 && !WaitFor(std::chrono::seconds(10))) {
        Kill();
        Wait();
    }
    if (stdout_ >= 0) {
        ::close(stdout_);
    }
}

std::optional<std::string> ChildProgram::ReadLine(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // buffered_ keeps whatever a read brought past the last newline for the next call. With
        // "a", a newline and "b" buffered, the call returns "a" and keeps "b".
        const size_t end = buffered_.find('\n');
        if (end != std::string::npos) {
            std::string line = buffered_.substr(0, end);
            buffered_.erase(0, end + 1);
            return line;
        }
        // The time left is worked out again on each pass, so reads that bring no newline do not
        // stretch the whole wait beyond the limit.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return std::nullopt;
        }
        pollfd entry{stdout_, POLLIN, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return std::nullopt;
        }
        char chunk[256];
        const ssize_t got = ::read(stdout_, chunk, sizeof chunk);
        // A read of 0 means the child closed its output; bytes still buffered without a newline
        // are then not returned.
        if (got <= 0) {
            return std::nullopt;
        }
        buffered_.append(chunk, static_cast<size_t>(got));
    }
}

void ChildProgram::WriteLine(const std::string& line) {
    // The write's result is discarded; the (void)! form keeps the compiler from warning about an
    // unused result.
    const std::string text = line + "\n";
    (void)!::write(stdin_, text.data(), text.size());
}

void ChildProgram::CloseStdin() {
    if (stdin_ >= 0) {
        ::close(stdin_);
        // Set to -1 so that a second call, such as the destructor's after a test's own, closes
        // nothing.
        stdin_ = -1;
    }
}

void ChildProgram::Kill(int signal) {
    SendSignal(pid_, signal);
}

void ChildProgram::Suspend() {
    // WUNTRACED makes waitpid also return when the child stops, so the call returns only once
    // SIGSTOP has taken effect.
    Kill(SIGSTOP);
    int status = 0;
    while (::waitpid(pid_, &status, WUNTRACED) < 0 && errno == EINTR) {
    }
}

void ChildProgram::Resume() {
    Kill(SIGCONT);
}

int ChildProgram::Wait() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // Example: a child killed by SIGKILL (9) gives 137. pid_ turns -1 so the destructor neither
    // waits for the child nor kills it.
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool ChildProgram::WaitFor(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        // A waitpid error other than EINTR, such as a child already reaped, also counts as ended.
        // Otherwise the child is looked at again every 10 ms until the limit.
        if (done == pid_ || (done < 0 && errno != EINTR)) {
            pid_ = -1;
            return true;
        }
        ::usleep(10000);
    }
    return false;
}

namespace {

// setpriv's arguments that make its program another account of the machine: "nobody" (65534),
// in no other group.
constexpr const char* kSetpriv = "/usr/bin/setpriv";
// The real and effective uid and gid both become 65534 and the supplementary groups are dropped,
// so no group of the test's account carries over.
std::vector<std::string> AnotherAccountArguments() {
    return {"--reuid=65534", "--regid=65534", "--clear-groups"};
}

}  // namespace

pid_t StartAsAnotherAccount(const std::vector<std::string>& command) {
    ProgramStart start;
    start.program = kSetpriv;
    start.arguments = AnotherAccountArguments();
    // "--" ends setpriv's own options, so words of the command that begin with a dash go to the
    // command.
    start.arguments.push_back("--");
    start.arguments.insert(start.arguments.end(), command.begin(), command.end());
    // Output and error output are discarded; stdin stays the test's own.
    start.stdout_file = "/dev/null";
    start.stderr_file = "/dev/null";
    return StartProgram(start);
}

int RunAsAnotherAccount(const std::vector<std::string>& command) {
    const pid_t pid = StartAsAnotherAccount(command);
    return pid > 0 ? WaitForExitCode(pid) : -1;
}

bool PlantLinksAsAnotherAccount(const std::filesystem::path& target,
                                const std::vector<std::filesystem::path>& links) {
    // sh -c gives the word after the script as $0, here the target, and the rest as the positional
    // parameters that "for link" walks. The first ln that fails ends the script with 1, so the
    // links after it are not made.
    std::vector<std::string> command = {
        "/bin/sh", "-c", "for link; do /usr/bin/ln -s \"$0\" \"$link\" || exit 1; done",
        target.string()};
    for (const std::filesystem::path& link : links) {
        command.push_back(link.string());
    }
    return RunAsAnotherAccount(command) == 0;
}

// $0 is the file. The final exec makes sleep take over the shell's process, descriptor 9 and its
// lock included, so killing that one pid frees the lock.
std::vector<std::string> HoldLockCommand(const char* mode, const std::filesystem::path& file) {
    // Opened for writing where it may be, as flock(1) would create it; read-only otherwise.
    return {"/bin/sh", "-c",
            std::string("command exec 9<>\"$0\" 2>/dev/null || command exec 9<\"$0\" || exit 1; "
                        "/usr/bin/flock ") +
                mode + " 9 && exec /usr/bin/sleep 130",
            file.string()};
}

AnotherAccountLock::AnotherAccountLock(const char* mode, const std::filesystem::path& file)
    : file_(file), pid_(StartAsAnotherAccount(HoldLockCommand(mode, file))) {}

AnotherAccountLock::~AnotherAccountLock() {
    // Once Ended has reaped the child, its pid may belong to another process, so it is neither
    // signalled nor waited for again.
    if (pid_ > 0 && !ended_) {
        KillProgram(pid_);
        WaitForExitCode(pid_);
    }
}

std::optional<int> AnotherAccountLock::Ended() {
    std::optional<int> exit_code;
    // ended_ records whether an exit code was seen, which means ExitCodeIfEnded has reaped the
    // child.
    ended_ = Eventually([&] {
        exit_code = ExitCodeIfEnded(pid_);
        return exit_code.has_value();
    });
    return exit_code;
}

bool AnotherAccountLock::Holds() {
    return Eventually([&] {
        ProgramStart probe;
        probe.program = "/usr/bin/flock";
        // With -n the probe's flock fails at once, rather than waiting, when it cannot take an
        // exclusive lock. A shared or an exclusive lock held by the other account both cause this,
        // and a nonzero exit is taken as held.
        probe.arguments = {"-n", "-x", file_.string(), "/usr/bin/true"};
        return RunProgram(probe) != 0;
    });
}

std::unique_ptr<ChildProgram> StartAsNobody(const std::string& name,
                                            const std::vector<std::string>& arguments,
                                            const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    const fs::path copy = folder / name;
    // A copy that an earlier child still runs cannot be written again.
    fs::copy_file(ProgramFolder() / name, copy, fs::copy_options::skip_existing);
    // Others and the group get only the right to pass through the folder, added to its existing
    // mode, so that account 65534 can reach the copy.
    fs::permissions(folder, fs::perms::others_exec | fs::perms::group_exec, fs::perm_options::add);
    std::vector<std::string> setpriv = AnotherAccountArguments();
    setpriv.push_back(copy.string());
    setpriv.insert(setpriv.end(), arguments.begin(), arguments.end());
    // ChildProgram joins its program to ProgramFolder(), but an absolute path such as
    // /usr/bin/setpriv replaces the left side of /. So setpriv itself runs, with the copy as its
    // command.
    return std::make_unique<ChildProgram>(kSetpriv, setpriv);
}

}  // namespace ruzd::testing
