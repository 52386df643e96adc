#pragma once

// The appends to the kept move queue: each change of the queue is a line appended to the file,
// on the disk before its writer goes on, so that what a change costs does not grow with what the
// queue holds. Writers that come while one flushes wait for that flush to end and share the next
// one: however many come at once, they cost one write and one flush together. A write or flush
// that fails leaves the file short of what was added (perhaps with part of a line): nothing more
// is appended until the file is written anew, whole, from the queue (BeginRewrite and
// FinishRewrite), which also takes in what was added while it was written.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>

#include "platform/append_only_file.h"

namespace ruzd::node {

class KeptQueueJournal {
public:
    // What Wait says while nothing is appended: the file is to be written anew.
    static constexpr int kNotAppending = -1;

    explicit KeptQueueJournal(std::filesystem::path path) : path_(std::move(path)) {}

    // Appends from now on to the file as it stands, which ends with a whole line and holds
    // `lines` of them: 0, or the errno of the failure.
    int Attach(size_t lines);
    // Whether appends go to the file, which holds every line added that was written.
    bool Attached() const;
    // The lines the file holds and those added to it since.
    size_t Lines() const;

    // Adds `records` (whole lines, each with its end, `count` of them) after those added
    // before; the ticket to wait for. Called under the lock that orders the queue's changes.
    uint64_t Add(const std::string& records, size_t count);
    // The ticket of the last records added.
    uint64_t Last() const;
    // Whether the records of `ticket` are on the disk.
    bool Kept(uint64_t ticket) const;
    // Waits until the records of `ticket` are on the disk: 0, the errno of the failure, or
    // kNotAppending.
    int Wait(uint64_t ticket);

    // Writing the file anew: BeginRewrite is called under the lock that orders the queue's
    // changes, while the caller renders the queue as `lines` lines; FinishRewrite writes that
    // text and the records added since BeginRewrite into a file beside, flushes it, renames it
    // onto the file, flushes the folder and appends to the new file from then on. 0, or the
    // Win32 code of the failure: one before the rename leaves the file and its appends as they
    // were.
    void BeginRewrite(size_t lines);
    uint32_t FinishRewrite(const std::string& text, const std::filesystem::path& scratchFolder);

private:
    // The records up to ticket `last` are on the disk; with the lock held.
    void KeptUpToLocked(uint64_t last);

    const std::filesystem::path path_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    platform::AppendOnlyFile file_;
    bool attached_ = false;
    // Set while one writer appends and flushes, or a rewrite renames: the others wait.
    bool busy_ = false;
    // Records added and not yet on the disk, by ticket.
    std::deque<std::pair<uint64_t, std::string>> pending_;
    uint64_t added_ = 0;
    uint64_t kept_ = 0;
    size_t lines_ = 0;
    // Set between BeginRewrite and the rename: the records added meanwhile, which the new file
    // is to hold after the rendering.
    bool rewriting_ = false;
    std::string added_since_rendering_;
};

}  // namespace ruzd::node
