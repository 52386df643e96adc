#pragma once

// The bytes of a socket that the system could not take yet, as blocks in the order they must
// leave. A block may be shared: a frame sent to many connections is held once, by every queue it
// waits in. A block that went out in part stays at the head with what is left of it.
//
// Copies made for this queue alone join the block before them while it has room, so that a flood
// of small messages (the answers to a peer's keep-alives that it never reads) holds about its
// bytes rather than an allocation and a queue node for each. What the queue holds is counted as
// the memory it takes (held_bytes): each block's allocation whole, and its bookkeeping.

#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace ruzd::net {

// Bytes that may wait in the queues of several connections at once; never changed once made.
using SharedBytes = std::shared_ptr<const std::vector<uint8_t>>;

class SendQueue {
public:
    // The most blocks that one vectored write hands the system.
    static constexpr int kMaxWriteBlocks = 64;
    // The size of a block that copies join.
    static constexpr size_t kJoinedBlockBytes = 16 << 10;
    // What a block holds besides its bytes: its queue node and the allocations' own headers,
    // with a margin.
    static constexpr size_t kBlockOverheadBytes = 128;

    bool empty() const { return blocks_.empty(); }
    size_t blocks() const { return blocks_.size(); }
    size_t bytes() const { return bytes_; }
    // The memory the blocks hold, shared ones counted whole in every queue they wait in.
    size_t held_bytes() const { return held_; }
    // What is left of the head block.
    size_t front_size() const { return blocks_.empty() ? 0 : blocks_.front().Left(); }

    // A copy of the bytes.
    void PushBack(const uint8_t* data, size_t length);
    // The shared bytes themselves, from `offset` on.
    void PushBack(SharedBytes bytes, size_t offset = 0);
    void Clear();

    // Hands the blocks from the head to `write`, up to kMaxWriteBlocks of them at once as an
    // array of iovec (it returns what the system took, or -1 with `error` set), until the queue
    // is empty or a write does not go whole. The result is the errno of a failed write, else 0.
    template <typename WriteFunction>
    int Drain(const WriteFunction& write);

private:
    struct Block {
        // Bytes shared with other queues, or none for the queue's own copy in `own`.
        SharedBytes shared;
        std::vector<uint8_t> own;
        size_t offset = 0;

        const uint8_t* Data() const { return shared ? shared->data() : own.data(); }
        size_t Size() const { return shared ? shared->size() : own.size(); }
        size_t Left() const { return Size() - offset; }
        size_t Held() const {
            return (shared ? shared->capacity() : own.capacity()) + kBlockOverheadBytes;
        }
    };

    // Drops `count` bytes from the head, whole blocks first.
    void Consume(size_t count);

    std::deque<Block> blocks_;
    size_t bytes_ = 0;
    size_t held_ = 0;
};

template <typename WriteFunction>
int SendQueue::Drain(const WriteFunction& write) {
    iovec vector[kMaxWriteBlocks];
    while (!blocks_.empty()) {
        int count = 0;
        size_t offered = 0;
        for (auto block = blocks_.begin(); block != blocks_.end() && count < kMaxWriteBlocks;
             ++block, ++count) {
            vector[count].iov_base = const_cast<uint8_t*>(block->Data() + block->offset);
            vector[count].iov_len = block->Left();
            offered += block->Left();
        }
        int error = 0;
        const ssize_t written = write(static_cast<const iovec*>(vector), count, error);
        if (written <= 0) {
            return written < 0 ? error : 0;
        }
        Consume(static_cast<size_t>(written));
        if (static_cast<size_t>(written) < offered) {
            return 0;
        }
    }
    return 0;
}

}  // namespace ruzd::net
