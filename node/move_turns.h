#pragma once

// When the queued moves are tried, and what is said while they wait: a move is due once its next
// try is past, or lies further ahead than a try is ever put off (the clock was set back); one
// pass runs at a time; a step of the wall clock against the steady tick is said; and a trouble
// that costs a move no retry (its recording could not be read, no answer came, it could not be
// set aside) is said once an hour at most while it lasts. Used under the queue's lock.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "node/queue_records.h"
#include "node/trouble_notice.h"

namespace ruzd::node {

class MoveTurns {
public:
    // The troubles said once an hour while they last.
    enum class Trouble { kNotRead, kNotAnswered, kNotSetAside };

    // Whether `move` is due at `now`.
    static bool Due(const CMoveFileToCentral& move, int64_t now);
    // Whether a step of the clock put the next try of `move` further off than a try is ever put
    // off, which makes it due at `now` however far off it lies.
    static bool PutOffByClock(const CMoveFileToCentral& move, int64_t now);

    // A pass begins, unless one runs (a wait inside a try dispatching the timer again): false
    // then. EndPass ends it.
    bool BeginPass();
    void EndPass() { pass_running_ = false; }

    // Whether the trouble of the move of `source` is to be said now; and the forgetting of them
    // all once the move is settled.
    bool NoticeDue(const std::string& source, Trouble trouble, int64_t now);
    void ForgetNotices(const std::string& source);

    // The wall clock (`now`) against the steady tick (`tickMs`): one that moved otherwise than
    // the tick since the last reading was set on or back, which is said with the number of moves
    // `stranded` counts (those it would have held back; they are taken as due).
    void CheckClock(int64_t now, uint64_t tickMs,
                    const std::function<size_t(int64_t now)>& stranded);
    // The first reading, at the start.
    void SetClock(int64_t now, uint64_t tickMs) { last_clock_ = {now, tickMs}; }

private:
    bool pass_running_ = false;
    // The wall clock and the tick at the last reading.
    std::optional<std::pair<int64_t, uint64_t>> last_clock_;
    // When each trouble of a source was last said, while it goes on.
    std::map<std::pair<std::string, Trouble>, TroubleNotice> notices_;
};

}  // namespace ruzd::node
