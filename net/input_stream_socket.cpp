/*
 * Decodes one received payload of tagged values: a non-negative integer up to
 * kLargestSmallPositive is its own tag byte, other integer tags carry 1, 2 or 4 big-endian
 * magnitude bytes or a small negative in the tag itself, and tags from kTextShort up start text or
 * byte strings with a short, 8- or 16-bit length. Each public read takes the lock and calls a
 * private Decode helper. The helpers check Remaining before every At, move position_ only past
 * what they accept, and clear ok_ through Fail. Attach resets the position and the ok flag, and
 * the reads then run in message order.
 */
#include "net/input_stream_socket.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>

#include "net/stream_format.h"
#include "platform/text.h"

namespace ruzd::net {
namespace {

using namespace stream_format;

// Bytes of an integer form, its tag included.
int IntegerFormSize(uint8_t tag) {
    // The size counts the tag plus its magnitude bytes; any other tag gives 1, which DecodeSigned
    // reads as a one-byte negative.
    switch (tag) {
        case kNegative8:
        case kPositive8:
            return 2;
        case kNegative16:
        case kPositive16:
            return 3;
        case kNegative32:
        case kPositive32:
            return 5;
        default:
            return 1;
    }
}

// Bytes below 0x80 mean the same in Windows-1252 and UTF-8, so such text is copied without
// conversion.
bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

CInputStreamSocket::CInputStreamSocket() = default;

CInputStreamSocket::CInputStreamSocket(const uint8_t* data, int length) {
    Attach(data, length);
}

void CInputStreamSocket::Attach(const uint8_t* data, int length) {
    std::lock_guard lock(lock_);
    position_ = 0;
    // Null data with a zero length passes this check: an empty payload with the ok flag set.
    if (length < 0 || (data == nullptr && length > 0)) {
        data_ = nullptr;
        length_ = 0;
        ok_ = false;
        return;
    }
    data_ = data;
    length_ = length;
    ok_ = true;
}

bool CInputStreamSocket::DecodeSigned(int32_t& value) {
    value = 0;
    if (Remaining() < 1) {
        Fail();
        return false;
    }
    const uint8_t tag = At(0);
    // The tag is the value itself and takes one byte.
    if (tag <= kLargestSmallPositive) {
        value = tag;
        position_ += 1;
        return true;
    }
    if (tag >= kTextShort) {
        Fail();  // text or bytes: left in place for the read that expects them
        return false;
    }
    const int size = IntegerFormSize(tag);
    if (size == 1) {
        // The low six bits are the magnitude: a tag whose low bits are 5 reads as -5.
        value = -static_cast<int32_t>(tag & 0x3F);
        position_ += 1;
        return true;
    }
    // A cut-off magnitude fails with the tag left unconsumed.
    if (Remaining() < size) {
        Fail();
        return false;
    }
    uint32_t magnitude = 0;
    // Big-endian: the bytes 01 02 after a 16-bit tag give 0x0102, which is 258.
    for (int i = 1; i < size; ++i) {
        magnitude = (magnitude << 8) | At(i);
    }
    const bool negative = tag == kNegative8 || tag == kNegative16 || tag == kNegative32;
    // Values beyond 32 bits wrap, as the peer's own reader does: 7A FF FF FF FF is -1.
    value = static_cast<int32_t>(negative ? 0u - magnitude : magnitude);
    position_ += size;
    return true;
}

bool CInputStreamSocket::DecodeUnsigned(uint32_t& value) {
    value = 0;
    if (Remaining() < 1) {
        Fail();
        return false;
    }
    const uint8_t tag = At(0);
    if (tag <= kLargestSmallPositive) {
        value = tag;
        position_ += 1;
        return true;
    }
    if (tag >= kTextShort) {
        Fail();
        return false;
    }
    const int size = IntegerFormSize(tag);
    // Only the positive forms have an unsigned reading; a 32-bit magnitude fits uint32_t whole.
    if (tag == kPositive8 || tag == kPositive16 || tag == kPositive32) {
        if (Remaining() < size) {
            Fail();
            return false;
        }
        for (int i = 1; i < size; ++i) {
            value = (value << 8) | At(i);
        }
        position_ += size;
        return true;
    }
    // A negative value has no unsigned reading: it is skipped, but never past the payload.
    position_ += std::min(size, Remaining());
    Fail();
    return false;
}

bool CInputStreamSocket::DecodeStringHeader(uint8_t shortBase, uint8_t tag16, uint8_t tag8,
                                            int& length) {
    length = 0;
    if (Remaining() < 1) {
        return false;
    }
    const uint8_t tag = At(0);
    if (tag == tag8) {
        if (Remaining() < 2) {
            return false;
        }
        length = At(1);
        position_ += 2;
    } else if (tag == tag16) {
        if (Remaining() < 3) {
            return false;
        }
        // Big-endian length: 01 00 gives 256.
        length = At(1) * 256 + At(2);
        position_ += 3;
    } else if ((tag & kKindMask) == shortBase) {
        // The short form holds its length in the tag's low bits.
        length = tag & kShortLengthMask;
        position_ += 1;
    } else {
        return false;
    }
    return true;
}

bool CInputStreamSocket::DecodeText(std::string& text, bool whole) {
    text.clear();
    int n = 0;
    // When the body is shorter than its header says, the header stays consumed and the read fails.
    if (!DecodeStringHeader(kTextShort, kText16, kText8, n) || Remaining() < n) {
        Fail();
        return false;
    }
    std::string_view bytes(reinterpret_cast<const char*>(data_ + position_), n);
    position_ += n;
    // The peer's text ends at its first NUL; a name, at its last byte that is none.
    if (whole) {
        // With `whole`, "ab\0c\0\0" gives "ab\0c"; without it, "ab". All NULs give empty text
        // either way.
        const size_t last = bytes.find_last_not_of('\0');
        bytes = bytes.substr(0, last == std::string_view::npos ? 0 : last + 1);
    } else {
        bytes = bytes.substr(0, std::min(bytes.find('\0'), bytes.size()));
    }
    if (IsAscii(bytes)) {
        text.assign(bytes);
    } else {
        text = platform::Cp1252ToUtf8(bytes);
    }
    return true;
}

CInputStreamSocket& CInputStreamSocket::ReadInt(int32_t& value) {
    std::lock_guard lock(lock_);
    DecodeSigned(value);
    return *this;
}

CInputStreamSocket& CInputStreamSocket::ReadLong(int32_t& value) {
    return ReadInt(value);
}

CInputStreamSocket& CInputStreamSocket::ReadUInt(uint32_t& value) {
    std::lock_guard lock(lock_);
    DecodeUnsigned(value);
    return *this;
}

CInputStreamSocket& CInputStreamSocket::ReadNonNegative(int32_t& value) {
    std::lock_guard lock(lock_);
    // A failed decode has already cleared the flag and left 0; only a decoded negative is zeroed
    // here.
    if (DecodeSigned(value) && value < 0) {
        value = 0;
        Fail();
    }
    return *this;
}

template <typename Narrow>
CInputStreamSocket& CInputStreamSocket::ReadInRange(Narrow& value) {
    std::lock_guard lock(lock_);
    int32_t wide = 0;
    // A failed decode leaves `wide` at 0, which is inside every narrow range. For ReadByte, 300
    // and -1 both read as 0 and clear the flag.
    DecodeSigned(wide);
    if (wide < std::numeric_limits<Narrow>::min() || wide > std::numeric_limits<Narrow>::max()) {
        wide = 0;
        Fail();
    }
    value = static_cast<Narrow>(wide);
    return *this;
}

CInputStreamSocket& CInputStreamSocket::ReadChar(int8_t& value) {
    return ReadInRange(value);
}

CInputStreamSocket& CInputStreamSocket::ReadByte(uint8_t& value) {
    return ReadInRange(value);
}

CInputStreamSocket& CInputStreamSocket::ReadShort(int16_t& value) {
    return ReadInRange(value);
}

CInputStreamSocket& CInputStreamSocket::ReadWord(uint16_t& value) {
    return ReadInRange(value);
}

CInputStreamSocket& CInputStreamSocket::ReadString(std::string& text) {
    std::lock_guard lock(lock_);
    DecodeText(text);
    return *this;
}

CInputStreamSocket& CInputStreamSocket::ReadName(std::string& name) {
    std::lock_guard lock(lock_);
    DecodeText(name, true);
    return *this;
}

bool CInputStreamSocket::ReadStringBuffer(char* buffer, int size) {
    if (buffer == nullptr || size <= 0) {
        return false;
    }
    std::lock_guard lock(lock_);
    // The buffer is emptied first, so every failure after this point leaves it empty.
    buffer[0] = '\0';
    std::string text;
    if (!DecodeText(text)) {
        return false;
    }
    // The size counts the terminator: 4 bytes of text need a size of at least 5.
    if (text.size() + 1 > static_cast<size_t>(size)) {
        Fail();
        return false;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

bool CInputStreamSocket::ReadBytes(uint8_t* buffer, int length) {
    std::lock_guard lock(lock_);
    if (length < 0 || (buffer == nullptr && length > 0)) {
        Fail();
        return false;
    }
    if (length > 0) {
        // The buffer is zeroed before decoding, so every later failure leaves it all zeros.
        std::memset(buffer, 0, length);
    }
    int n = 0;
    if (!DecodeStringHeader(kBytesShort, kBytes16, kBytes8, n)) {
        Fail();
        return false;
    }
    // A string of another length is skipped, but never past the payload end, so the next read
    // starts after it.
    if (n != length) {
        position_ += std::min(n, Remaining());
        Fail();
        return false;
    }
    // The length matches but the body is cut off: nothing is copied, and the header stays
    // consumed.
    if (Remaining() < n) {
        Fail();
        return false;
    }
    if (n > 0) {
        std::memcpy(buffer, data_ + position_, n);
        position_ += n;
    }
    return true;
}

bool CInputStreamSocket::IsOk() const {
    std::lock_guard lock(lock_);
    return ok_;
}

bool CInputStreamSocket::HasMoreData() const {
    std::lock_guard lock(lock_);
    // After a refused Attach the length is 0, so this is false.
    return position_ < length_;
}

int CInputStreamSocket::Position() const {
    std::lock_guard lock(lock_);
    return position_;
}

int CInputStreamSocket::Length() const {
    std::lock_guard lock(lock_);
    return length_;
}

}  // namespace ruzd::net
