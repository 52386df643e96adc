/*
 * Bounds how many accepted connections may wait at once, both in all and per group, with limits
 * derived from the process's open-file limit. Enter queues a connection in its group's line and
 * hands back a Wait, whose holder later calls Take to get the socket or drops the Wait to close
 * it. At a limit, Enter makes room only by closing a connection whose peer has already gone;
 * otherwise it turns the newcomer away. All state is guarded by lock_, and each Wait keeps the
 * room alive.
 */
#include "foundation/waiting_connections.h"

#include <algorithm>
#include <string>

#include "platform/open_file_limit.h"
#include "platform/tcp_socket.h"

namespace ruzd::foundation {

WaitingConnections::Limits WaitingConnections::LimitsFor(size_t open_file_limit) {
    // Half the open-file limit, at least 2, and half of that for one group: 1024 gives 512 and
    // 256, while a limit of 1 gives 2 and 1.
    const size_t most = std::max<size_t>(open_file_limit / 2, 2);
    return {most, most / 2};
}

std::shared_ptr<WaitingConnections> WaitingConnections::Process() {
    static auto* room = new std::shared_ptr<WaitingConnections>(
        std::make_shared<WaitingConnections>(LimitsFor(platform::OpenFileLimit())));
    return *room;
}

WaitingConnections::WaitingConnections(Limits limits) : limits_(limits) {}

WaitingConnections::Wait::~Wait() {
    std::lock_guard guard(room_->lock_);
    if (!entry_->over) {
        entry_->connection.reset();
        room_->OverLocked(*entry_);
    }
}

std::shared_ptr<WaitingConnections::Wait> WaitingConnections::Enter(const std::string& group,
                                                                    int fd) {
    std::lock_guard guard(lock_);
    Group& own = groups_[group];
    bool room = true;
    if (own.waiting >= limits_.most_of_a_group) {
        room = EndOneGoneLocked(own);
    } else if (waiting_ >= limits_.most) {
        Group* fullest = FullestLocked();
        room = fullest != nullptr && EndOneGoneLocked(*fullest);
    }
    if (!room) {
        // operator[] may have just made this group; an empty one is erased, so a turned-away name
        // leaves no entry.
        if (own.line.empty()) {
            groups_.erase(group);
        }
        return nullptr;
    }
    auto entry = std::make_shared<Entry>(group, fd);
    own.line.push_back(entry);
    ++own.waiting;
    ++waiting_;
    return std::make_shared<Wait>(shared_from_this(), std::move(entry));
}

std::optional<int> WaitingConnections::Wait::Take() {
    std::lock_guard guard(room_->lock_);
    Entry& entry = *entry_;
    if (entry.over) {
        return std::nullopt;
    }
    std::optional<int> fd;
    // A connection whose peer already left is closed, counted in ended_ and gives none; otherwise
    // the fd is released to the caller, who owns it from then on.
    if (platform::TcpSocketPeerGone(entry.connection.get())) {
        entry.connection.reset();
        ++room_->ended_;
    } else {
        fd = entry.connection.release();
    }
    room_->OverLocked(entry);
    return fd;
}

void WaitingConnections::OverLocked(Entry& entry) {
    entry.over = true;
    --waiting_;
    const auto found = groups_.find(entry.group);
    if (found == groups_.end()) {
        return;
    }
    Group& group = found->second;
    --group.waiting;
    // Finished entries are trimmed only from the front, and next_look moves back one per removal
    // so that it still names the same entry.
    while (!group.line.empty() && group.line.front()->over) {
        group.line.pop_front();
        group.next_look -= std::min<size_t>(group.next_look, 1);
    }
    if (group.line.empty()) {
        groups_.erase(found);
    }
}

bool WaitingConnections::EndOneGoneLocked(Group& group) {
    size_t looks = 0;
    // Looks round-robin from next_look, bounded by kStepsForRoom steps and kLooksForRoom live
    // connections, so the work under the lock stays small and the next call goes on where this one
    // stopped. Finished entries are passed without counting as a look.
    for (size_t step = 0; step < std::min(kStepsForRoom, group.line.size()); ++step) {
        if (group.next_look >= group.line.size()) {
            group.next_look = 0;
        }
        Entry& entry = *group.line[group.next_look++];
        if (entry.over) {
            continue;
        }
        if (platform::TcpSocketPeerGone(entry.connection.get())) {
            entry.connection.reset();
            ++ended_;
            // The group stays: the newcomer takes the place.
            entry.over = true;
            --waiting_;
            --group.waiting;
            return true;
        }
        if (++looks == kLooksForRoom) {
            break;
        }
    }
    return false;
}

WaitingConnections::Group* WaitingConnections::FullestLocked() {
    Group* fullest = nullptr;
    for (auto& [name, group] : groups_) {
        if (fullest == nullptr || group.waiting > fullest->waiting) {
            fullest = &group;
        }
    }
    return fullest;
}

size_t WaitingConnections::Waiting() const {
    std::lock_guard guard(lock_);
    return waiting_;
}

size_t WaitingConnections::WaitingOf(const std::string& group) const {
    std::lock_guard guard(lock_);
    const auto found = groups_.find(group);
    return found == groups_.end() ? 0 : found->second.waiting;
}

std::string WaitingConnections::WhyTurnedAway(const std::string& group) const {
    return std::to_string(WaitingOf(group)) + " connections of " + group +
           " wait for their owner to be found already";
}

uint64_t WaitingConnections::Ended() const {
    std::lock_guard guard(lock_);
    return ended_;
}

}  // namespace ruzd::foundation
