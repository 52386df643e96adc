/*
 * Reads the kept queue file in 64 KiB pieces and hands its lines to a visitor. LineSplitter
 * gathers bytes up to each LF: a line within kMaxLineBytes goes to `line`, a longer one is
 * streamed through a CachePathScanner and reported once through `overlong`, and bytes after the
 * last LF go to `cutLast`. Take must get the pieces in file order, and End is called once after
 * the last.
 */
#include "node/kept_queue_reader.h"

#include <optional>

#include "node/cache_path_scanner.h"
#include "node/kept_queue_lines.h"
#include "platform/owned_fd.h"
#include "platform/regular_file.h"

namespace ruzd::node {
namespace {

// The buffer and at most one line of kMaxLineBytes + 2 bytes are what a read holds.
constexpr size_t kPieceBytes = 64 * 1024;

// The lines of the file as its pieces come: each whole one within the bound, or the paths of a
// longer one.
class LineSplitter {
public:
    explicit LineSplitter(const KeptQueueReader::Visitor& visitor) : visitor_(visitor) {}

    void Take(std::string_view piece) {
        while (!piece.empty()) {
            const size_t end = piece.find('\n');
            const std::string_view part = piece.substr(0, end);
            // Once a line is over the bound, its bytes only feed the scanner and are counted; none
            // are kept.
            if (overlong_) {
                overlong_->Feed(part);
                overlong_bytes_ += part.size();
            } else {
                line_.append(part);
                if (line_.size() > KeptQueueLines::kMaxLineBytes + 1) {
                    // The CR of its end may follow: a line one byte over the bound is no more.
                    BeginOverlong();
                }
            }
            if (end == std::string_view::npos) {
                return;
            }
            EndLine();
            piece.remove_prefix(end + 1);
        }
    }

    void End() {
        if (overlong_) {
            EndOverlong();
        } else if (!line_.empty()) {
            // The cut line keeps any CR it ends with, since only EndLine drops one.
            visitor_.cutLast(line_);
        }
        line_.clear();
    }

private:
    void BeginOverlong() {
        overlong_.emplace();
        overlong_->Feed(line_);
        overlong_bytes_ = line_.size();
        line_.clear();
        // Asks the string to give back the capacity the long line grew, as the rest of it may run
        // to megabytes.
        line_.shrink_to_fit();
    }

    void EndOverlong() {
        overlong_->End();
        visitor_.overlong(overlong_bytes_, overlong_->paths(), overlong_->overflowed());
        overlong_.reset();
    }

    void EndLine() {
        if (overlong_) {
            EndOverlong();
            return;
        }
        if (!line_.empty() && line_.back() == '\r') {
            line_.pop_back();
        }
        // A 4097-byte line without CR passes the check in Take (4097 is not above 4097) and is
        // caught here, where it is turned over to the scanner and reported at once.
        if (line_.size() > KeptQueueLines::kMaxLineBytes) {
            BeginOverlong();
            EndOverlong();
        } else if (!line_.empty()) {
            visitor_.line(line_);
        }
        line_.clear();
    }

    const KeptQueueReader::Visitor& visitor_;
    std::string line_;
    std::optional<CachePathScanner> overlong_;
    uint64_t overlong_bytes_ = 0;
};

}  // namespace

int KeptQueueReader::Read(const std::filesystem::path& path, const Visitor& visitor) {
    int error = 0;
    const platform::OwnedFd file(platform::OpenRegularFileToRead(path, error));
    if (file.get() < 0) {
        return error;
    }
    LineSplitter lines(visitor);
    std::string piece(kPieceBytes, '\0');
    uint64_t offset = 0;
    for (;;) {
        size_t read = 0;
        if (const int readError =
                platform::ReadRegularFileAt(file.get(), offset, piece.data(), piece.size(), read);
            readError != 0) {
            // A failed read returns before End: a last line without LF is then never reported.
            return readError;
        }
        if (read == 0) {
            break;
        }
        lines.Take(std::string_view(piece.data(), read));
        offset += read;
    }
    lines.End();
    return 0;
}

}  // namespace ruzd::node
