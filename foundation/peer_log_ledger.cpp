/*
 * Admit charges a stranger's line to its source's budget and then to the shared strangers' bucket,
 * or a central line to the central budget only; a refused line, and any close it tells, is counted
 * against its budget. Budgets sit in a list kept most recently used first, with a map from source
 * to list node, so Find moves a hit to the front and evicts the back without a search. Summarise
 * turns a count into a line while the minute has room and otherwise folds it. Every public call
 * works under one lock, and most of them also sweep for quiet sources.
 */
#include "foundation/peer_log_ledger.h"

#include <algorithm>

#include "foundation/peer_log_source.h"

namespace ruzd::foundation {

// At least one source is kept, so Find's eviction always finds a budget at the back of the list.
PeerLogLedger::PeerLogLedger(size_t max_sources)
    : max_sources_(std::max<size_t>(max_sources, 1)),
      strangers_lines_(kStrangersBurstLines, kStrangersLineEveryMs, 0) {}

PeerLogLedger::Verdict PeerLogLedger::Admit(const std::string& address, uint64_t now_ms,
                                            bool central, const std::string* close) {
    std::lock_guard guard(lock_);
    Verdict verdict;
    // Find may evict the least recently used source, and then its count goes into
    // verdict.summaries ahead of anything for this line.
    Budget& budget = central ? central_ : Find(PeerLogSource(address), now_ms, verdict.summaries);
    // The source first, so that a source that spent its own budget takes nothing from the
    // others'.
    if (budget.lines.HasLine(now_ms) && (central || strangers_lines_.HasLine(now_ms))) {
        // Neither bucket is taken until both had a line, so a line the shared bucket refuses costs
        // its source nothing either.
        budget.lines.Take();
        if (!central) {
            strangers_lines_.Take();
        }
        verdict.admitted = true;
        // A source's first summary goes out with its next admitted line at once, and later ones
        // only a minute after the last. For example, with a summary at 0 s and refusals since, a
        // line admitted at 30 s brings no summary, but one at 60 s does.
        if (DueWithLine(budget, now_ms)) {
            Summarise(budget, now_ms, verdict.summaries);
        }
    } else {
        // This marks the start of a run of refusals: Summarise zeroes the count, so the next
        // refusal starts a new run.
        if (budget.suppressed == 0) {
            budget.first_suppressed_ms = now_ms;
        }
        ++budget.suppressed;
        if (close != nullptr) {
            ++budget.closes.count;
            // A few words, cut short: the summary stays one line of its own.
            budget.closes.last = close->substr(0, kMaxCloseReasonBytes);
        }
    }
    SweepLocked(now_ms, verdict.summaries);
    return verdict;
}

std::vector<std::string> PeerLogLedger::ConnectionEnded(const std::string& address, uint64_t now_ms,
                                                        bool central) {
    std::lock_guard guard(lock_);
    std::vector<std::string> summaries;
    // Only a source already remembered is summarised here, and an unknown address gets no budget.
    const auto found = central ? by_source_.end() : by_source_.find(PeerLogSource(address));
    Budget* budget = central ? &central_ : found != by_source_.end() ? &*found->second : nullptr;
    if (budget != nullptr && DueWithLine(*budget, now_ms)) {
        Summarise(*budget, now_ms, summaries);
    }
    SweepLocked(now_ms, summaries);
    return summaries;
}

std::vector<std::string> PeerLogLedger::Due(uint64_t now_ms) {
    std::lock_guard guard(lock_);
    std::vector<std::string> summaries;
    SweepLocked(now_ms, summaries);
    return summaries;
}

std::vector<std::string> PeerLogLedger::TakeAll(uint64_t now_ms) {
    std::lock_guard guard(lock_);
    std::vector<std::string> summaries;
    RenewSummaryMinute(now_ms, summaries);
    if (central_.suppressed > 0) {
        Summarise(central_, now_ms, summaries);
    }
    // The central budget comes first, then the sources from most to least recently used; once the
    // minute's room is spent, the rest fold and ReportFoldedLocked writes them last.
    for (Budget& budget : budgets_) {
        if (budget.suppressed > 0) {
            Summarise(budget, now_ms, summaries);
        }
    }
    ReportFoldedLocked(summaries);
    return summaries;
}

size_t PeerLogLedger::RememberedSources() const {
    std::lock_guard guard(lock_);
    return by_source_.size();
}

std::string PeerLogLedger::SummaryText(uint64_t suppressed, const std::string& source,
                                       uint64_t closes, const std::string& last_close) {
    std::string text = std::to_string(suppressed) + " more lines from " + source + " suppressed";
    if (closes > 0) {
        text += ", " + std::to_string(closes) +
                " of them closes of its connections, the last for " + last_close;
    }
    return text;
}

std::string PeerLogLedger::FoldedSummaryText(uint64_t suppressed, uint64_t sources,
                                             uint64_t closes) {
    std::string text = SummaryText(suppressed, std::to_string(sources) + " other sources");
    if (closes > 0) {
        text += ", " + std::to_string(closes) + " of them closes of connections";
    }
    return text;
}

PeerLogLedger::Budget& PeerLogLedger::Find(const std::string& source, uint64_t now_ms,
                                           std::vector<std::string>& out) {
    const auto found = by_source_.find(source);
    if (found != by_source_.end()) {
        // splice relinks the node at the front without copying it, so the iterator stored in
        // by_source_ stays valid.
        budgets_.splice(budgets_.begin(), budgets_, found->second);
        return budgets_.front();
    }
    // When full, the source at the back is reported if it holds a count and then forgotten; a
    // returning source starts over with a fresh burst.
    if (by_source_.size() >= max_sources_) {
        Budget& oldest = budgets_.back();
        if (oldest.suppressed > 0) {
            Summarise(oldest, now_ms, out);
        }
        by_source_.erase(oldest.source);
        budgets_.pop_back();
    }
    budgets_.emplace_front(source, now_ms);
    by_source_.emplace(source, budgets_.begin());
    return budgets_.front();
}

bool PeerLogLedger::DueWithLine(const Budget& budget, uint64_t now_ms) {
    return budget.suppressed > 0 &&
           (!budget.summarised || now_ms - budget.last_summary_ms >= kSummaryEveryMs);
}

bool PeerLogLedger::DueWithoutLine(const Budget& budget, uint64_t now_ms) {
    // Time is counted from the later of the last summary and the run's first refusal. For example,
    // a summary at 0 s and a first refusal at 50 s make a quiet source due at 110 s, not 60 s.
    const uint64_t since = budget.summarised
                               ? std::max(budget.last_summary_ms, budget.first_suppressed_ms)
                               : budget.first_suppressed_ms;
    return budget.suppressed > 0 && now_ms - since >= kSummaryEveryMs;
}

void PeerLogLedger::Summarise(Budget& budget, uint64_t now_ms, std::vector<std::string>& out) {
    RenewSummaryMinute(now_ms, out);
    if (&budget == &central_) {
        // Once a minute at most, and never folded into the strangers' count.
        out.push_back(
            SummaryText(budget.suppressed, budget.source, budget.closes.count, budget.closes.last));
    } else if (summaries_in_minute_ < kSummariesPerMinute) {
        // The minute begins at its first named summary, and RenewSummaryMinute counts sixty
        // seconds from there.
        if (summaries_in_minute_ == 0) {
            summary_minute_ms_ = now_ms;
        }
        ++summaries_in_minute_;
        out.push_back(
            SummaryText(budget.suppressed, budget.source, budget.closes.count, budget.closes.last));
    } else {
        // Past kSummariesPerMinute the count is folded, yet the budget is reset below exactly as
        // if it had been reported.
        folded_lines_ += budget.suppressed;
        folded_closes_ += budget.closes.count;
        ++folded_sources_;
    }
    budget.suppressed = 0;
    budget.closes = Closes{};
    budget.summarised = true;
    budget.last_summary_ms = now_ms;
}

void PeerLogLedger::RenewSummaryMinute(uint64_t now_ms, std::vector<std::string>& out) {
    // With no named summary this minute, nothing was folded either, so there is nothing to renew.
    if (summaries_in_minute_ == 0 || now_ms - summary_minute_ms_ < kSummaryEveryMs) {
        return;
    }
    ReportFoldedLocked(out);
    summaries_in_minute_ = 0;
}

void PeerLogLedger::ReportFoldedLocked(std::vector<std::string>& out) {
    if (folded_lines_ > 0) {
        out.push_back(FoldedSummaryText(folded_lines_, folded_sources_, folded_closes_));
    }
    folded_lines_ = 0;
    folded_sources_ = 0;
    folded_closes_ = 0;
}

void PeerLogLedger::SweepLocked(uint64_t now_ms, std::vector<std::string>& out) {
    // Ticks never go back, so this bounds the walk over every remembered budget to once per
    // kSweepEveryMs.
    if (now_ms < next_sweep_ms_) {
        return;
    }
    next_sweep_ms_ = now_ms + kSweepEveryMs;
    RenewSummaryMinute(now_ms, out);
    if (DueWithoutLine(central_, now_ms)) {
        Summarise(central_, now_ms, out);
    }
    for (Budget& budget : budgets_) {
        if (DueWithoutLine(budget, now_ms)) {
            Summarise(budget, now_ms, out);
        }
    }
}

}  // namespace ruzd::foundation
