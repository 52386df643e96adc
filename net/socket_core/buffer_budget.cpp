/*
 * Keeps one total of the bytes held by counted connections. Each BufferAccount keeps its received
 * and queued figures and, under the budget's single mutex, moves the total by the difference
 * whenever they change. The total therefore stays the sum over the counted accounts. A destructor
 * sets both figures to zero to give its bytes back.
 */
#include "net/socket_core/buffer_budget.h"

namespace ruzd::net {

std::shared_ptr<BufferBudget> BufferBudget::Create(size_t limit, size_t active_limit) {
    // The constructor is private. Owning the budget by a shared pointer lets Open use
    // shared_from_this.
    return std::shared_ptr<BufferBudget>(new BufferBudget(limit, active_limit));
}

size_t BufferBudget::Total() const {
    std::lock_guard guard(lock_);
    return total_;
}

std::shared_ptr<BufferAccount> BufferBudget::Open() {
    // Each account keeps its budget alive.
    return std::make_shared<BufferAccount>(shared_from_this());
}

BufferAccount::~BufferAccount() {
    Hold(kReceived, 0);
    Hold(kQueued, 0);
}

bool BufferAccount::Hold(Part part, size_t bytes) {
    std::lock_guard guard(budget_->lock_);
    if (counted_) {
        // For example, with a total of 100, raising this part from 30 to 50 makes the total 120,
        // which is then checked against limit_.
        budget_->total_ = budget_->total_ - held_[part] + bytes;
    }
    held_[part] = bytes;
    if (!counted_) {
        // An uncounted account fails only on queued bytes above active_limit_; received bytes
        // never fail.
        return part != kQueued || budget_->active_limit_ == 0 || bytes <= budget_->active_limit_;
    }
    return budget_->total_ <= budget_->limit_;
}

std::string BufferAccount::OverLimitReason() const {
    bool counted = true;
    {
        std::lock_guard guard(budget_->lock_);
        counted = counted_;
    }
    if (!counted) {
        return "what waits to be sent to the active connection holds more than " +
               std::to_string(budget_->active_limit_) + " bytes of memory";
    }
    return "connections other than the active one hold more than " +
           std::to_string(budget_->limit_) + " bytes";
}

void BufferAccount::SetCounted(bool counted) {
    std::lock_guard guard(budget_->lock_);
    if (counted == counted_) {
        return;
    }
    counted_ = counted;
    // Moving an account in or out of the count adds or removes all it holds.
    if (counted) {
        budget_->total_ += HeldLocked();
    } else {
        budget_->total_ -= HeldLocked();
    }
}

}  // namespace ruzd::net
