/*
 * Runs one socket thread's life in a fixed order on that thread: make the socket, signal ready,
 * wait for the predecessor or a stop, open unless a stop came, run the reactor, then close once
 * and set finished. Stop posts a task that runs `last`, closes and quits the reactor, and it also
 * sets the stop event, so a stop during the predecessor wait skips the open. The thread holds
 * LoopState through a shared pointer, so it can finish after the object is gone.
 */
#include "net/socket_thread_loop.h"

#include "net/socket_log.h"

namespace ruzd::net {

void SocketThreadLoop::LoopState::CloseOnce() {
    // The exchange makes the close run once, whether the stop task or the thread's exit reaches it
    // first.
    if (!closed.exchange(true) && close) {
        close();
    }
}

SocketThreadLoop::SocketThreadLoop(std::string name)
    : name_(name), state_(std::make_shared<LoopState>()), thread_(std::move(name)) {}

SocketThreadLoop::~SocketThreadLoop() {
    Stop();
}

void SocketThreadLoop::Start(Steps steps, std::shared_ptr<platform::Waitable> predecessor) {
    // The close is stored before the thread starts, so the thread's CloseOnce always sees it.
    state_->close = std::move(steps.close);
    const bool started =
        thread_.Start([shared = state_, create = std::move(steps.create),
                       open = std::move(steps.open), predecessor = std::move(predecessor)] {
            const bool made = create();
            if (!made) {
                // Nothing will run the reactor: a task posted to it now would keep the shared
                // state alive through the reactor's own queue.
                shared->stopping.store(true);
            }
            shared->ready.Set();
            if (made) {
                if (predecessor) {
                    platform::Waitable* objects[] = {predecessor.get(), &shared->stop};
                    platform::WaitForMultiple(objects, false, platform::kInfinite);
                }
                if (!shared->stop.IsSet()) {
                    open();
                }
                // Set before Run so that waiters learn the open was tried; the Set after the
                // branch covers a failed create.
                shared->opened->Set();
                shared->reactor->Run();
            }
            shared->opened->Set();
            shared->CloseOnce();
            shared->finished->Set();
        });
    if (!started) {
        SocketLog("Cannot start socket thread %s", name_.c_str());
        state_->opened->Set();
        state_->finished->Set();
        return;
    }
    // The time-out only bounds the wait: Start can return before create has finished.
    state_->ready.Wait(kReadyTimeoutMs);
}

void SocketThreadLoop::Post(std::function<void()> task) {
    // Once stopping, a task is dropped, since a reactor that has quit would never run it.
    if (!state_->stopping.load()) {
        state_->reactor->Post(std::move(task));
    }
}

void SocketThreadLoop::Stop(std::function<void()> last) {
    if (!thread_.started()) {
        return;
    }
    // Only the first call posts the stop task and sets the event; later calls only wait.
    if (!state_->stopping.exchange(true)) {
        state_->reactor->Post([shared = state_, last = std::move(last)] {
            if (last) {
                last();
            }
            shared->CloseOnce();
            shared->reactor->Quit();
        });
        state_->stop.Set();
    }
    // Waiting here would block the very thread that must finish; the posted task ends the loop
    // once the current work returns.
    if (thread_.IsCurrent()) {
        return;
    }
    if (!thread_.WaitForEnd(kStopTimeoutMs)) {
        SocketLog("Socket thread %s did not end within %u ms; still waiting for it", name_.c_str(),
                  kStopTimeoutMs);
    }
    thread_.Join();
}

}  // namespace ruzd::net
