#pragma once

// The lines of the kept move queue that are neither moves nor notes, in their order. The
// clean-up's guard is handed a share of them as they stand, which copies nothing while the
// queue's lock is held; a line added after a share was handed out goes into a copy of them.
// Like the queue, it is used under the queue's lock.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace ruzd::node {

class KeptLines {
public:
    using const_iterator = std::vector<std::string>::const_iterator;

    size_t size() const { return lines_->size(); }
    bool empty() const { return lines_->empty(); }
    const_iterator begin() const { return lines_->cbegin(); }
    const_iterator end() const { return lines_->cend(); }

    void push_back(std::string line) {
        if (shared_) {
            // A share may still be read on another thread: the change goes into a copy.
            lines_ = std::make_shared<std::vector<std::string>>(*lines_);
            shared_ = false;
        }
        lines_->push_back(std::move(line));
    }

    // The lines as they stand now, which no later change touches.
    std::shared_ptr<const std::vector<std::string>> Share() const {
        shared_ = true;
        return lines_;
    }

private:
    std::shared_ptr<std::vector<std::string>> lines_ = std::make_shared<std::vector<std::string>>();
    // Whether a share of `lines_` was handed out.
    mutable bool shared_ = false;
};

}  // namespace ruzd::node
