/*
 * Keeps a socket's unsent bytes as blocks, adjusting the byte count and the held-memory count as
 * blocks are added, joined into or dropped from the head.
 */
#include "net/socket_core/send_queue.h"

#include <algorithm>

namespace ruzd::net {

void SendQueue::PushBack(const uint8_t* data, size_t length) {
    if (length == 0) {
        return;
    }
    bytes_ += length;
    if (!blocks_.empty()) {
        std::vector<uint8_t>& last = blocks_.back().own;
        // Within its capacity: the block holds no more memory than before.
        if (!blocks_.back().shared && last.capacity() - last.size() >= length) {
            last.insert(last.end(), data, data + length);
            return;
        }
    }
    Block block;
    // A copy of 100 bytes gets an allocation of at least 16384 bytes, counted as its capacity plus
    // 128; later small copies fill it without raising held_. A copy larger than 16 KiB gets a
    // block of its own size.
    block.own.reserve(std::max(length, kJoinedBlockBytes));
    block.own.assign(data, data + length);
    held_ += block.Held();
    blocks_.push_back(std::move(block));
}

void SendQueue::PushBack(SharedBytes bytes, size_t offset) {
    // An offset at or past the end adds nothing, so no empty block enters the queue.
    if (offset >= bytes->size()) {
        return;
    }
    bytes_ += bytes->size() - offset;
    Block block;
    block.shared = std::move(bytes);
    block.offset = offset;
    held_ += block.Held();
    blocks_.push_back(std::move(block));
}

void SendQueue::Clear() {
    blocks_.clear();
    bytes_ = 0;
    held_ = 0;
}

void SendQueue::Consume(size_t count) {
    bytes_ -= count;
    while (count > 0) {
        Block& head = blocks_.front();
        // Strictly less: a count equal to what is left pops the block rather than leaving an empty
        // head. count must not exceed bytes(), since front() is read unchecked.
        if (count < head.Left()) {
            head.offset += count;
            return;
        }
        count -= head.Left();
        held_ -= head.Held();
        blocks_.pop_front();
    }
}

}  // namespace ruzd::net
