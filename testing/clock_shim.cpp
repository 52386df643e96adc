// A wall clock of the tests' own for a program they start, loaded before the C library with
// LD_PRELOAD (ShiftedClock starts it so): the wall clock (CLOCK_REALTIME and its coarse reading,
// gettimeofday, time) reads the seconds that the file named by RUZD_TEST_CLOCK_SHIFT_FILE holds
// (a decimal number, looked at again at most ten times a second) away from the machine's, while
// the monotonic clocks go on untouched: a clock set back or forward under a running program, as
// an operator or a time daemon sets it, without setting the machine's.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

namespace {

using ClockGettime = int (*)(clockid_t, struct timespec*);

constexpr int64_t kLookAgainNs = 100'000'000;

ClockGettime RealClockGettime() {
    static const auto real = reinterpret_cast<ClockGettime>(dlsym(RTLD_NEXT, "clock_gettime"));
    return real;
}

int64_t MonotonicNs() {
    struct timespec now {};
    RealClockGettime()(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The shift the file holds now, looked at again once the last look is old enough.
int64_t ShiftSeconds() {
    static std::atomic<int64_t> shift{0};
    static std::atomic<int64_t> looked{-kLookAgainNs};
    const int64_t now = MonotonicNs();
    if (now - looked.load() < kLookAgainNs) {
        return shift.load();
    }
    looked.store(now);
    const char* name = std::getenv("RUZD_TEST_CLOCK_SHIFT_FILE");
    if (name == nullptr) {
        return 0;
    }
    const int fd = open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return shift.load();
    }
    char text[32] = {};
    const ssize_t read_bytes = read(fd, text, sizeof text - 1);
    close(fd);
    if (read_bytes > 0) {
        shift.store(std::strtoll(text, nullptr, 10));
    }
    return shift.load();
}

bool IsWallClock(clockid_t id) {
    return id == CLOCK_REALTIME || id == CLOCK_REALTIME_COARSE;
}

}  // namespace

extern "C" int clock_gettime(clockid_t id, struct timespec* now) {
    const int result = RealClockGettime()(id, now);
    if (result == 0 && IsWallClock(id)) {
        now->tv_sec += ShiftSeconds();
    }
    return result;
}

extern "C" int gettimeofday(struct timeval* now, void* /*zone*/) {
    struct timespec wall {};
    const int result = clock_gettime(CLOCK_REALTIME, &wall);
    if (result == 0) {
        now->tv_sec = wall.tv_sec;
        now->tv_usec = wall.tv_nsec / 1000;
    }
    return result;
}

extern "C" time_t time(time_t* now) {
    struct timespec wall {};
    clock_gettime(CLOCK_REALTIME, &wall);
    if (now != nullptr) {
        *now = wall.tv_sec;
    }
    return wall.tv_sec;
}
