#pragma once

// Names found in their folders whatever their case, without reading the folder at each look-up.
// A folder is read whole once, at the first look-up in it; from then on the kernel tells of every
// name made, renamed or removed in it (an inotify watch), by this process or any other, and each
// look-up first takes in what changed since the last one. Each look-up also checks which folder
// lies at the path (its device and inode): a folder removed and made again, or another put in its
// place, is read anew. Where the changes cannot be followed the folder is read as at its first
// look-up, every time, so that an answer never comes from a state that may be out of date: on a
// file system whose changes the kernel may not all tell (another machine's, on a network file
// system), when no watch can be added (the account's watches are used up), once for each folder
// after the kernel's queue of changes ran over, and once after a name was moved in and at once
// out again (as two files swapped are told) while it may still be there.
//
// Memory is bounded: at most Limits::folders folders and Limits::names names in all are kept,
// the folders looked in least recently let go first. Safe from any thread. A process forked from
// one that used an index starts an index of its own at its first look-up.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ruzd::platform {

class FolderNameIndex {
public:
    struct Limits {
        // Room for every folder a central server makes new names in by turns (one for each
        // agent, or each day): a folder let go is read whole again at its next look-up, however
        // many names it holds. Each costs a watch of the kernel's and little memory; the names
        // are what memory is bounded by.
        size_t folders = 1024;
        size_t names = 500'000;
    };

    explicit FolderNameIndex(Limits limits);
    FolderNameIndex() : FolderNameIndex(Limits{}) {}
    ~FolderNameIndex();
    FolderNameIndex(const FolderNameIndex&) = delete;
    FolderNameIndex& operator=(const FolderNameIndex&) = delete;

    // The entry of `folder` whose name equals `name` ignoring case (FoldWindowsNameCase): the
    // exact spelling when it exists, else the first match in byte order; none when there is none
    // or the folder cannot be read.
    std::optional<std::string> Find(const std::filesystem::path& folder, std::string_view name);

    // How many times a folder was read whole since the index began.
    uint64_t FolderReads() const;

    // The index of the process, which FindNameIgnoringCase asks.
    static FolderNameIndex& Shared();

private:
    class Watched;
    std::unique_ptr<Watched> watched_;
};

}  // namespace ruzd::platform
