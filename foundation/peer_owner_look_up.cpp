/*
 * Finds who owns a local peer's socket without blocking the accepting thread. Find answers remote
 * peers at once, and uses the kernel's diagnostics directly when no reader was passed in and they
 * answer. Otherwise it parks the descriptor in WaitingConnections and queues a request on an
 * OwnerTableReader, whose single thread serves all pending requests with one paced table read. A
 * shared Stop flag silences callbacks queued by a destroyed PeerOwnerLookUp.
 */
#include "foundation/peer_owner_look_up.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "foundation/peer_origin.h"

namespace ruzd::foundation {

namespace {

uint64_t SteadyMs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

}  // namespace

std::shared_ptr<OwnerTableReader> OwnerTableReader::Process() {
    // Allocated once and never deleted, so the process's reader outlives static destruction while
    // listeners may still ask.
    static auto* reader =
        new std::shared_ptr<OwnerTableReader>(std::make_shared<OwnerTableReader>());
    return *reader;
}

OwnerTableReader::OwnerTableReader(Read read, Tick tick)
    : read_(std::move(read)), tick_(tick ? std::move(tick) : Tick(SteadyMs)) {}

OwnerTableReader::~OwnerTableReader() {
    {
        std::lock_guard guard(lock_);
        // Done under the lock so no queued found runs after this; the join happens unlocked
        // because Run needs the lock to wake and return.
        stopping_ = true;
        requests_.clear();
    }
    wake_.notify_all();
    thread_.Join();
}

void OwnerTableReader::Ask(const platform::TcpConnectionEnds& ends, Found found) {
    {
        std::lock_guard guard(lock_);
        if (stopping_) {
            return;
        }
        requests_.push_back({ends, std::move(found)});
        // The thread starts lazily at the first request, under the lock so it is started once.
        if (!thread_.started()) {
            thread_.Start([this] { Run(); });
        }
    }
    wake_.notify_one();
}

uint64_t OwnerTableReader::Reads() const {
    std::lock_guard guard(lock_);
    return reads_;
}

void OwnerTableReader::Run() {
    std::unique_lock guard(lock_);
    for (;;) {
        wake_.wait(guard, [&] { return stopping_ || !requests_.empty(); });
        // The pause after the last read: the look-ups that come meanwhile wait for one read.
        while (!stopping_ && read_before_) {
            // The tick never goes back, so this cannot wrap. A read that ended at 1000 with a 200
            // ms pause, checked at 1050, waits 150 ms more, and requests arriving meanwhile join
            // the same read.
            const uint64_t since = tick_() - last_read_end_ms_;
            if (since >= pause_ms_) {
                break;
            }
            wake_.wait_for(guard, std::chrono::milliseconds(pause_ms_ - since));
        }
        if (stopping_) {
            return;
        }
        std::vector<Request> batch;
        batch.swap(requests_);
        // Unlocked during the read so Ask is not held up by a long table.
        guard.unlock();
        const uint64_t cpu_before_ms = platform::CurrentThreadCpuMs();
        std::vector<platform::TcpConnectionEnds> ends;
        ends.reserve(batch.size());
        for (const Request& request : batch) {
            ends.push_back(request.ends);
        }
        std::vector<platform::TcpPeerOwner> owners = read_(ends);
        // Gives exactly one owner per request whatever the read returned: missing entries are
        // default-constructed, extras dropped.
        owners.resize(batch.size());
        guard.lock();
        ++reads_;
        read_before_ = true;
        last_read_end_ms_ = tick_();
        // A read that took 100 ms of CPU gives a 400 ms pause; anything under 50 ms keeps 200.
        pause_ms_ =
            std::max(kPauseMs, kPausePerReadMs * (platform::CurrentThreadCpuMs() - cpu_before_ms));
        guard.unlock();
        // Callbacks run unlocked, so they may call Ask again without deadlock.
        for (size_t index = 0; index < batch.size(); ++index) {
            batch[index].found(owners[index]);
        }
        guard.lock();
    }
}

PeerOwnerLookUp::PeerOwnerLookUp(std::shared_ptr<OwnerTableReader> reader,
                                 std::shared_ptr<WaitingConnections> waiting)
    : own_reader_(reader != nullptr),
      reader_(reader ? std::move(reader) : OwnerTableReader::Process()),
      waiting_(waiting ? std::move(waiting) : WaitingConnections::Process()) {}

PeerOwnerLookUp::~PeerOwnerLookUp() {
    // Taking the callback's lock waits out a found already running; none starts after this.
    std::lock_guard guard(stop_->lock);
    stop_->stopped = true;
}

PeerOwnerLookUp::Answer PeerOwnerLookUp::Find(int fd, const platform::TcpEnd& here,
                                              const platform::TcpEnd& peer,
                                              platform::TcpPeerOwner& owner, Found found,
                                              std::string* group) {
    // Another machine's peer holds no socket here: there is nothing to look up.
    if (!IsAtThisMachine(here, peer)) {
        owner = {platform::TcpPeerPlace::kElsewhere, std::nullopt};
        return Answer::kFound;
    }
    if (!own_reader_ && platform::TcpDiagnosticsAnswer()) {
        owner = platform::LookUpTcpPeerOwner(here, peer);
        return Answer::kFound;
    }
    const std::string network = NetworkOf(peer.address);
    if (group != nullptr) {
        *group = network;
    }
    std::shared_ptr<WaitingConnections::Wait> wait = waiting_->Enter(network, fd);
    if (!wait) {
        return Answer::kTurnedAway;
    }
    reader_->Ask({here, peer}, [stop = stop_, wait = std::move(wait),
                                found = std::move(found)](const platform::TcpPeerOwner& told) {
        // Dropped (its descriptor closed) when nobody is left to take it.
        std::lock_guard guard(stop->lock);
        if (!stop->stopped) {
            found(wait, told);
        }
    });
    return Answer::kWaiting;
}

}  // namespace ruzd::foundation
