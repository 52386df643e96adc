/*
 * Implements a small file-of-records engine behind BtrieveCall. A caller-owned position block
 * holds a marker and the descriptor of an open file of fixed-length records, each keyed by a
 * 32-bit value at kBtrieveKeyOffset. Open maps the name passed in the key buffer and accepts only
 * a regular file whose length is a whole number of records. GetLast reads the whole file and
 * returns the record with the largest key. Insert appends one record under an exclusive flock and
 * refuses a duplicate key.
 */
#include "platform/btrieve_engine.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/bounded_file_lock.h"
#include "platform/regular_file.h"
#include "platform/win_path.h"

namespace ruzd::platform {
namespace {

// Tells an opened block from one never opened or already closed: Close, Insert and GetLast check
// it before touching the descriptor.
constexpr uint32_t kOpenMagic = 0x56544242;  // marks a position block that holds an open file
// How long Insert waits for another holder's flock before answering kBtrieveLocked.
constexpr uint32_t kLockPatienceMs = 1000;

// Laid over the caller's position block, which must be at least this large.
struct Position {
    uint32_t magic;
    int32_t fd;
};

Position* PositionOf(void* block) {
    return static_cast<Position*>(block);
}

// Copied rather than cast, since the key may sit at an unaligned offset in the byte buffer.
uint32_t KeyOf(const uint8_t* record) {
    uint32_t key = 0;
    std::memcpy(&key, record + kBtrieveKeyOffset, sizeof key);
    return key;
}

// A path that is no regular file reads as not found; any errno not listed becomes an I/O error.
int16_t StatusOfErrno(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
        case EISDIR:
        case kNotARegularFileError:
            return kBtrieveFileNotFound;
        case EACCES:
        case EPERM:
        case EROFS:
            return kBtrieveAccessDenied;
        case ENAMETOOLONG:
            return kBtrieveInvalidFileName;
        default:
            return kBtrieveIoError;
    }
}

// Uses pread from offset 0, so the descriptor's file offset is never moved. A read of 0 before the
// end, as when the file shrank meanwhile, is an I/O error.
int16_t ReadAll(int fd, std::vector<uint8_t>& content) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return kBtrieveIoError;
    }
    if (info.st_size % kBtrieveRecordLength != 0) {
        return kBtrieveCorruptFile;
    }
    content.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t got =
            ::pread(fd, content.data() + done, content.size() - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return kBtrieveIoError;
        }
        done += static_cast<size_t>(got);
    }
    return kBtrieveOk;
}

int16_t Open(Position& position, const void* key_buffer) {
    if (key_buffer == nullptr) {
        return kBtrieveInvalidFileName;
    }
    // The name runs to its terminator, at most 4096 bytes, and is mapped from its Windows form; an
    // empty or unmappable name is an invalid file name.
    const std::string name(static_cast<const char*>(key_buffer),
                           ::strnlen(static_cast<const char*>(key_buffer), 4096));
    const std::filesystem::path path =
        name.empty() ? std::filesystem::path() : MapWindowsPath(name);
    if (path.empty()) {
        return kBtrieveInvalidFileName;
    }
    // A FIFO or a device in the file's place is no file of records: refused at once.
    const int fd = OpenRegularFile(path, O_RDWR);
    if (fd < 0) {
        return StatusOfErrno(errno);
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        return kBtrieveFileNotFound;
    }
    if (info.st_size % kBtrieveRecordLength != 0) {
        ::close(fd);
        return kBtrieveCorruptFile;
    }
    position = Position{kOpenMagic, fd};
    return kBtrieveOk;
}

int16_t GetLast(int fd, void* data, uint16_t* data_length, void* key_buffer) {
    std::vector<uint8_t> content;
    if (const int16_t status = ReadAll(fd, content); status != kBtrieveOk) {
        return status;
    }
    if (content.empty()) {
        return kBtrieveEndOfFile;
    }
    // With >=, a later record of an equal key wins: keys 3, 7, 7 pick the third record.
    const uint8_t* last = nullptr;
    for (size_t offset = 0; offset < content.size(); offset += kBtrieveRecordLength) {
        const uint8_t* record = content.data() + offset;
        if (last == nullptr || KeyOf(record) >= KeyOf(last)) {
            last = record;
        }
    }
    std::memcpy(data, last, kBtrieveRecordLength);
    *data_length = kBtrieveRecordLength;
    if (key_buffer != nullptr) {
        const uint32_t key = KeyOf(last);
        std::memcpy(key_buffer, &key, sizeof key);
    }
    return kBtrieveOk;
}

int16_t Insert(int fd, const void* data) {
    // Locked before reading, so the duplicate scan and the append see no other inserter's record
    // in between.
    if (!LockFileWithin(fd, LOCK_EX, kLockPatienceMs)) {
        return kBtrieveLocked;
    }
    std::vector<uint8_t> content;
    int16_t status = ReadAll(fd, content);
    const uint32_t key = KeyOf(static_cast<const uint8_t*>(data));
    for (size_t offset = 0; status == kBtrieveOk && offset < content.size();
         offset += kBtrieveRecordLength) {
        if (KeyOf(content.data() + offset) == key) {
            status = kBtrieveDuplicateKey;
        }
    }
    if (status == kBtrieveOk) {
        // Appends at the length read under the lock, not at the descriptor's offset.
        const ssize_t written =
            ::pwrite(fd, data, kBtrieveRecordLength, static_cast<off_t>(content.size()));
        if (written != kBtrieveRecordLength || ::fsync(fd) != 0) {
            // A part of a record (a full disk cut the write short) would make the file's
            // length no multiple of a record, and every later open would call it corrupt: the
            // file goes back to its length before this insert, still under the lock, so that
            // the next insert finds it whole.
            status = kBtrieveIoError;
            while (::ftruncate(fd, static_cast<off_t>(content.size())) != 0 && errno == EINTR) {
            }
        }
    }
    ::flock(fd, LOCK_UN);
    return status;
}

}  // namespace

// Open needs no marker. Unknown operations are refused before the marker is checked. GetLast and
// Insert need a buffer of exactly one record and key number 0.
int16_t BtrieveCall(uint16_t operation, void* position_block, void* data, uint16_t* data_length,
                    void* key_buffer, int16_t key_number) {
    if (position_block == nullptr) {
        return kBtrieveFileNotOpen;
    }
    Position& position = *PositionOf(position_block);
    if (operation == kBtrieveOpen) {
        return Open(position, key_buffer);
    }
    if (operation != kBtrieveClose && operation != kBtrieveInsert && operation != kBtrieveGetLast) {
        return kBtrieveInvalidOperation;
    }
    if (position.magic != kOpenMagic) {
        return kBtrieveFileNotOpen;
    }
    if (operation == kBtrieveClose) {
        ::close(position.fd);
        // Clearing the marker makes any later call on this block report file not open rather than
        // use the closed descriptor.
        position = Position{0, 0};
        return kBtrieveOk;
    }
    if (data == nullptr || data_length == nullptr || *data_length != kBtrieveRecordLength) {
        return kBtrieveDataBufferLength;
    }
    if (key_number != 0) {
        return kBtrieveInvalidOperation;
    }
    return operation == kBtrieveGetLast ? GetLast(position.fd, data, data_length, key_buffer)
                                        : Insert(position.fd, data);
}

}  // namespace ruzd::platform
