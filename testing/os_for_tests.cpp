/*
 * Queries and changes the test's own process and the system beneath it through system calls and
 * /proc: account names, CPU time, process state, file ownership and a listener's backlog. Each
 * scoped class records the old setting in its constructor, reports through valid() whether the
 * change took, and in its destructor puts back only what it changed, so a failed constructor
 * leaves the process as it was.
 */
#include "testing/os_for_tests.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace ruzd::testing {

std::string EffectiveUserName() {
    const passwd* entry = ::getpwuid(::geteuid());
    // getpwuid gives null for an id with no password entry; the name is then empty.
    return entry != nullptr && entry->pw_name != nullptr ? entry->pw_name : "";
}

bool RunningAsRoot() {
    return ::geteuid() == 0;
}

std::optional<int> ListenBacklogOf(uint16_t port) {
    // Without the shims a test may have loaded into the programs it starts: one of them takes
    // the socket diagnostics that ss asks.
    const std::string command =
        "env -u LD_PRELOAD ss -ltnH 'sport = :" + std::to_string(port) + "' 2>/dev/null";
    FILE* output = ::popen(command.c_str(), "r");
    if (output == nullptr) {
        return std::nullopt;
    }
    std::string text;
    char piece[512];
    while (std::fgets(piece, sizeof piece, output) != nullptr) {
        text += piece;
    }
    ::pclose(output);
    // "LISTEN 0 4096 0.0.0.0:9070 0.0.0.0:*": the state, Recv-Q, Send-Q.
    std::istringstream fields(text);
    std::string state;
    int waiting = 0;
    int backlog = 0;
    // From "LISTEN 0 4096 ..." this reads the state LISTEN, 0 waiting and a backlog of 4096; empty
    // output, when nothing listens, fails the first read.
    if (!(fields >> state >> waiting >> backlog) || state != "LISTEN") {
        return std::nullopt;
    }
    return backlog;
}

namespace {
constexpr uid_t kNobody = 65534;
}  // namespace

std::optional<uint32_t> OwnerUid(const std::filesystem::path& path) {
    struct stat found {};
    if (::lstat(path.c_str(), &found) != 0) {
        return std::nullopt;
    }
    return found.st_uid;
}

double ProcessCpuSeconds(int pid) {
    clockid_t clock{};
    timespec used{};
    // Another process's CPU clock is reached through its clock id; a pid of 0 would name the
    // caller itself, so it is refused along with negatives.
    if (pid <= 0 || ::clock_getcpuclockid(pid, &clock) != 0 || ::clock_gettime(clock, &used) != 0) {
        return 0;
    }
    return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) * 1e-9;
}

bool ProcessHasEnded(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return true;
    }
    // The state follows the name in parentheses, which may hold blanks and parentheses itself.
    const size_t after_name = line.rfind(')');
    // Searching from the end copes with a name such as "a) b": in "12 (a) b) Z 1" the last ')' is
    // followed by a space and then the state, so the character two past it is 'Z'.
    return after_name != std::string::npos && after_name + 2 < line.size() &&
           line[after_name + 2] == 'Z';
}

bool BecomeNobody() {
    // The groups and group id go first, since once setuid has dropped root the process may no
    // longer change them.
    return ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
}

SocketsOfAccount::SocketsOfAccount(std::optional<uint32_t> uid) {
    if (!uid) {
        return;
    }
    // setfsuid answers with the id in force before the call, which is kept so the destructor can
    // put it back.
    previous_ = static_cast<uint32_t>(::setfsuid(*uid));
    // An invalid id changes nothing and tells the one in force.
    valid_ = static_cast<uint32_t>(::setfsuid(static_cast<uid_t>(-1))) == *uid;
}

SocketsOfAccount::~SocketsOfAccount() {
    if (previous_) {
        ::setfsuid(*previous_);
    }
}

bool GiveToNobody(const std::filesystem::path& path) {
    return ::lchown(path.c_str(), kNobody, kNobody) == 0;
}

bool GiveToGroupNogroup(const std::filesystem::path& path) {
    return ::lchown(path.c_str(), static_cast<uid_t>(-1), kNobody) == 0;
}

bool MakeFifo(const std::filesystem::path& path) {
    return ::mkfifo(path.c_str(), 0600) == 0;
}

FullFifo::FullFifo(const std::filesystem::path& path) {
    if (!MakeFifo(path)) {
        return;
    }
    // Read and write: the open waits for no other end, and the FIFO stays open to writers.
    fd_ = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        return;
    }
    const std::string chunk(4096, 'x');
    // A non-blocking write of 4096 bytes, no more than PIPE_BUF, is all or nothing, so EAGAIN can
    // come while a few bytes of room remain; the one-byte write below tells that case apart.
    for (;;) {
        const ssize_t written = ::write(fd_, chunk.data(), chunk.size());
        if (written < 0 && errno == EAGAIN) {
            // Not even one byte more goes in.
            full_ = ::write(fd_, chunk.data(), 1) < 0 && errno == EAGAIN;
            return;
        }
        if (written < 0 && errno != EINTR) {
            return;
        }
    }
}

FullFifo::~FullFifo() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

// Capabilities belong to the thread: the raw system calls change the caller's alone, where the C
// library's set-id calls would change every thread's.
bool DropPriorityRightOfThisThread() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (::syscall(SYS_capget, &header, data) != 0) {
        return false;
    }
    // The capability's bit within its 32-bit word, indexed by CAP_SYS_NICE / 32 below; clearing it
    // from all three sets keeps the thread from using it or handing it on.
    const uint32_t bit = 1u << (CAP_SYS_NICE % 32);
    data[CAP_SYS_NICE / 32].effective &= ~bit;
    data[CAP_SYS_NICE / 32].permitted &= ~bit;
    data[CAP_SYS_NICE / 32].inheritable &= ~bit;
    rlimit nice_limit{};
    // Without the right, only the nice limit lets a thread rise; an account has none by default.
    return ::syscall(SYS_capset, &header, data) == 0 &&
           ::getrlimit(RLIMIT_NICE, &nice_limit) == 0 && nice_limit.rlim_cur == 0;
}

bool RaiseDescriptorLimit(size_t count) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return false;
    }
    if (limit.rlim_cur >= count) {
        return true;
    }
    // Root may raise the hard limit too.
    const rlimit wanted{static_cast<rlim_t>(count), static_cast<rlim_t>(count)};
    // Tried only when the hard limit is below count; without root this fails and the soft limit is
    // then raised as far as the hard one goes. Example: soft 1024, hard 4096 and count 8192 end
    // with soft 4096 and false; count 2048 ends with soft 2048 and true.
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < count &&
        ::setrlimit(RLIMIT_NOFILE, &wanted) == 0) {
        return true;
    }
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? static_cast<rlim_t>(count)
                                                     : std::min<rlim_t>(limit.rlim_max, count);
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur >= count;
}

LastDescriptorLeft::LastDescriptorLeft() {
    rlimit limit{};
    // The lowest free descriptor: every one below it is taken.
    const int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (probe < 0 || ::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        if (probe >= 0) {
            ::close(probe);
        }
        return;
    }
    previous_soft_limit_ = limit.rlim_cur;
    // If the probe got descriptor 7, the soft limit becomes 8, so once the probe is closed
    // descriptor 7 is the only number left.
    limit.rlim_cur = static_cast<rlim_t>(probe) + 1;
    lowered_ = ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
    ::close(probe);
}

LastDescriptorLeft::~LastDescriptorLeft() {
    rlimit limit{};
    if (lowered_ && ::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = static_cast<rlim_t>(previous_soft_limit_);
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

FileSizeLimit::FileSizeLimit(unsigned long long bytes) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) {
        return;
    }
    // signal returns the old disposition: an earlier ignore is kept, and anything else becomes the
    // default in the destructor.
    signal_was_ignored_ = ::signal(SIGXFSZ, SIG_IGN) == SIG_IGN;
    previous_soft_limit_ = limit.rlim_cur;
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    // The hard limit stays, so the destructor can raise the soft one back even without privilege.
    lowered_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

FileSizeLimit::~FileSizeLimit() {
    rlimit limit{};
    if (lowered_ && ::getrlimit(RLIMIT_FSIZE, &limit) == 0) {
        limit.rlim_cur = static_cast<rlim_t>(previous_soft_limit_);
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (!signal_was_ignored_) {
        ::signal(SIGXFSZ, SIG_DFL);
    }
}

TestPipe::TestPipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) == 0) {
        read_fd_ = ends[0];
        write_fd_ = ends[1];
    }
}

TestPipe::~TestPipe() {
    CloseWriteEnd();
    if (read_fd_ >= 0) {
        ::close(read_fd_);
    }
}

void TestPipe::CloseWriteEnd() {
    if (write_fd_ >= 0) {
        ::close(write_fd_);
        write_fd_ = -1;
    }
}

// read returns 0 only once all write ends are closed, this object's own included, so CloseWriteEnd
// must come first or this blocks; an error other than EINTR ends the read with what came so far.
std::string TestPipe::ReadToEnd() {
    std::string bytes;
    char chunk[4096];
    for (;;) {
        const ssize_t read = ::read(read_fd_, chunk, sizeof chunk);
        if (read > 0) {
            bytes.append(chunk, static_cast<size_t>(read));
        } else if (read == 0 || errno != EINTR) {
            return bytes;
        }
    }
}

}  // namespace ruzd::testing
