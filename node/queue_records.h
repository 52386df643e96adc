#pragma once

// What the move queue holds: the moves of files the node wrote to the central server, and the
// notes of the files open for writing in the file cache whose moves are not queued yet.

#include <cstdint>
#include <optional>
#include <string>

namespace ruzd::node {

// One pending move.
struct CMoveFileToCentral {
    static constexpr int64_t kRetryDelaySeconds = 3;
    // The retries of a move given up whose recording could not be set aside yet: it is tried
    // no more, and its recording is kept where it is until it can be.
    static constexpr int32_t kGivenUp = -1;

    int32_t channelId = 0;
    std::string source;  // the local file
    std::string target;  // the central server's path
    int32_t retriesLeft = 0;
    int64_t nextTry = 0;  // seconds of the node's clock

    bool GivenUp() const { return retriesLeft == kGivenUp; }
    // False when no retry is left; else spends one and makes the move due three seconds on.
    bool RetryLater(int64_t now);
    // "'<source>' to '<target>', Retries = <n>".
    std::string DisplayText() const;
};

// A file of the file cache open for writing (a recording, or a voice file opened to be
// written): noted on disk before its open is answered, so that a node that ends (a stop, a
// crash, a power cut) before the file's move is queued finds it at its next start and queues
// it then. The note goes once the move is on disk, or once the file is closed unchanged.
struct OpenRecordingNote {
    // The file as it was when it was opened, to tell at the next start whether anything was
    // written to it since.
    struct Stamp {
        int64_t size = 0;
        int64_t modified = 0;  // nanoseconds of the file system's clock
        bool operator==(const Stamp&) const = default;
    };

    std::string cachePath;    // the local file
    std::string centralPath;  // the central server's path: the move's target
    int32_t channelId = 0;
    // None when there was no file before the open.
    std::optional<Stamp> atOpen;
};

}  // namespace ruzd::node
