/*
 * Implements the event loop of one socket thread. Add and Remove edit the shared handler list
 * under lock_ and bump its version; Post and PostAfter queue tasks or timers and write to the
 * eventfd. Each round of Run copies the list only when its version changed, polls the eventfd and
 * every registered handler, runs the posted tasks, dispatches the ready handlers and then runs the
 * due timers. The registered_ flag links Remove on any thread with dispatch on the loop's thread:
 * a handler whose flag is cleared mid-round is skipped. Quit only sets a flag and wakes the loop,
 * and each stage checks that flag before its next call.
 */
#include "net/socket_core/socket_reactor.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "foundation/peer_log_limit.h"
#include "net/socket_core/socket_options.h"
#include "net/socket_log.h"
#include "platform/clock.h"

namespace ruzd::net {
namespace {

// The task with the log limit in place on the posting thread, put in place while it runs: its
// lines are paid for by the peer whose bytes or command posted it.
std::function<void()> WithPostersLogLimit(std::function<void()> task) {
    // The limit is read from the posting thread's scope; without one the task is returned
    // unwrapped, so no extra lambda is made.
    std::shared_ptr<foundation::PeerLogLimit> limit =
        foundation::ScopedPeerLogLimit::CarryCurrent();
    if (!limit) {
        return task;
    }
    // Capturing the limit by shared pointer keeps it alive until the task runs, even after the
    // posting scope has ended.
    return [limit = std::move(limit), task = std::move(task)] {
        const foundation::ScopedPeerLogLimit scoped(limit.get());
        task();
    };
}

}  // namespace

// Non-blocking, so neither Wake nor the loop's read can block; on failure wake_fd_ stays negative,
// IsValid is false and Run returns at once.
SocketReactor::SocketReactor() : wake_fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (wake_fd_ < 0) {
        SocketLog("Socket thread cannot make its wake-up descriptor: errno %d", errno);
    }
}

SocketReactor::~SocketReactor() {
    // Clearing each flag lets a handler that outlives this reactor be added again, since Add
    // refuses a handler whose flag is already set.
    for (auto& handler : handlers_) {
        handler->registered_.store(false);
    }
    CloseDescriptor(wake_fd_);
}

void SocketReactor::Add(std::shared_ptr<PollHandler> handler) {
    {
        std::lock_guard guard(lock_);
        // The exchange makes a second Add of the same handler a no-op, so it never stands twice in
        // the list.
        if (handler->registered_.exchange(true)) {
            return;
        }
        handlers_.push_back(std::move(handler));
        ++handlers_version_;
    }
    // On the loop's thread the next round picks the handler up anyway; another thread must wake a
    // loop that may be blocked in poll.
    if (!IsLoopThread()) {
        Wake();
    }
}

void SocketReactor::Remove(PollHandler* handler) {
    std::lock_guard guard(lock_);
    // Clearing the flag first is what stops dispatch later in the current round, because Run
    // checks it before every call.
    if (!handler->registered_.exchange(false)) {
        return;
    }
    auto found = std::find_if(handlers_.begin(), handlers_.end(),
                              [handler](const auto& held) { return held.get() == handler; });
    if (found != handlers_.end()) {
        // The loop's own copy keeps the handler alive until its round ends.
        *found = std::move(handlers_.back());
        handlers_.pop_back();
        ++handlers_version_;
    }
}

void SocketReactor::Post(std::function<void()> task) {
    task = WithPostersLogLimit(std::move(task));
    {
        std::lock_guard guard(lock_);
        tasks_.push_back(std::move(task));
    }
    Wake();
}

void SocketReactor::PostAfter(uint64_t delay_ms, std::function<void()> task) {
    // The due time is absolute: posted at tick 5000 with a 300 ms delay, the task is due at 5300
    // and runs in the first round whose RunDueTimers sees a tick of 5300 or more.
    const uint64_t due = platform::CurrentClock().TickMs() + delay_ms;
    task = WithPostersLogLimit(std::move(task));
    {
        std::lock_guard guard(lock_);
        timers_.emplace(due, std::move(task));
    }
    Wake();
}

// With the first timer at 5300, a tick of 5000 gives 300 and a tick of 5300 gives 0; a timer 2500
// ms away gives 1000, and the cap also keeps the cast to int in range.
int SocketReactor::PollTimeoutMs() {
    std::lock_guard guard(lock_);
    if (timers_.empty()) {
        return -1;
    }
    const uint64_t first = timers_.begin()->first;
    const uint64_t now = platform::CurrentClock().TickMs();
    // A clock of the tests may stand still: the loop then looks again now and then.
    return first <= now ? 0 : static_cast<int>(std::min<uint64_t>(first - now, 1000));
}

// Due tasks are moved out under the lock and run after it is released, so a task may call Post or
// PostAfter without deadlocking on lock_.
void SocketReactor::RunDueTimers() {
    std::vector<std::function<void()>> due;
    {
        std::lock_guard guard(lock_);
        const uint64_t now = platform::CurrentClock().TickMs();
        // upper_bound stops at the first key above now, so a timer due exactly now runs; equal
        // keys keep the order in which they were posted.
        const auto waiting = timers_.upper_bound(now);
        for (auto it = timers_.begin(); it != waiting; ++it) {
            due.push_back(std::move(it->second));
        }
        timers_.erase(timers_.begin(), waiting);
    }
    for (auto& task : due) {
        // The remaining due tasks were already erased, so a Quit from an earlier task drops them.
        if (quit_.load()) {
            return;
        }
        task();
    }
}

void SocketReactor::Wake() {
    // Each write adds 1 to the eventfd's counter, and the loop's single read resets it, so several
    // wakes before a round cost one wake-up.
    const uint64_t one = 1;
    if (wake_fd_ >= 0) {
        [[maybe_unused]] ssize_t written = ::write(wake_fd_, &one, sizeof one);
    }
}

void SocketReactor::Quit() {
    quit_.store(true);
    Wake();
}

bool SocketReactor::IsLoopThread() const {
    return loop_thread_.load() == std::this_thread::get_id();
}

void SocketReactor::RunPostedTasks() {
    std::vector<std::function<void()>> tasks;
    {
        std::lock_guard guard(lock_);
        // The swap empties the queue, so tasks posted by these tasks wait for the next wake, which
        // their own Post gives.
        tasks.swap(tasks_);
    }
    for (auto& task : tasks) {
        if (quit_.load()) {
            return;
        }
        task();
    }
}

void SocketReactor::Run() {
    if (wake_fd_ < 0) {
        return;
    }
    loop_thread_.store(std::this_thread::get_id());
    std::vector<std::shared_ptr<PollHandler>> watched;
    std::vector<PollHandler*> polled;
    std::vector<pollfd> fds;
    // UINT64_MAX never equals the initial version 0, so the first round always copies the list.
    uint64_t watched_version = UINT64_MAX;
    while (!quit_.load()) {
        {
            std::lock_guard guard(lock_);
            if (watched_version != handlers_version_) {
                // The copied shared pointers keep every handler of the round alive even when
                // Remove drops it from handlers_ meanwhile.
                watched = handlers_;
                watched_version = handlers_version_;
            }
        }
        // Slot 0 is always the eventfd, with a null entry in polled so the indices of the two
        // vectors line up.
        fds.assign(1, pollfd{wake_fd_, POLLIN, 0});
        polled.assign(1, nullptr);
        bool turn_pending = false;
        for (const auto& handler : watched) {
            const int fd = handler->PollFd();
            if (fd < 0 || !handler->registered_.load()) {
                continue;
            }
            // A pending turn makes poll return at once (timeout 0), so leftover work never waits
            // behind a blocking poll.
            turn_pending = turn_pending || handler->HasPendingTurn();
            // Those served first stand at the front, where the round begins.
            const size_t at = handler->ServedFirst() ? 1 : fds.size();
            fds.insert(fds.begin() + static_cast<std::ptrdiff_t>(at),
                       pollfd{fd, handler->PollEvents(), 0});
            polled.insert(polled.begin() + static_cast<std::ptrdiff_t>(at), handler.get());
        }
        if (::poll(fds.data(), fds.size(), turn_pending ? 0 : PollTimeoutMs()) < 0) {
            if (errno == EINTR) {
                continue;
            }
            SocketLog("Socket thread cannot wait for its sockets: errno %d", errno);
            break;
        }
        // Tasks run before any dispatch, so a Remove or descriptor change made by a task is caught
        // by the checks below in the same round.
        if (fds[0].revents != 0) {
            uint64_t count = 0;
            [[maybe_unused]] ssize_t got = ::read(wake_fd_, &count, sizeof count);
            RunPostedTasks();
        }
        for (size_t i = 1; i < fds.size() && !quit_.load(); ++i) {
            PollHandler* handler = polled[i];
            // A handler removed during this round, or one whose descriptor changed, waits for
            // the next round with fresh readiness.
            if ((fds[i].revents != 0 || handler->HasPendingTurn()) && handler->registered_.load() &&
                handler->PollFd() == fds[i].fd) {
                // A handler that is here only for its pending turn gets 0.
                handler->OnPollEvents(fds[i].revents);
            }
        }
        // Timers run after the round's readiness, as PostAfter promises.
        RunDueTimers();
    }
    loop_thread_.store(std::thread::id{});
}

}  // namespace ruzd::net
