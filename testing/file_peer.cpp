/*
 * Plays the central server on the node's file-transfer connection. Outgoing bytes are deflated
 * with a sync flush and then RC4-encrypted; incoming bytes are decrypted and then inflated into
 * plain_, from which ReadLine takes '\r'-ended lines and ReadBytes takes fixed counts. Each cipher
 * and each zlib stream runs for the whole life of the connection, so bytes must be encoded and
 * decoded in wire order. Handshake comes first: it sends CNPROP encrypted, reads the node's answer
 * and then switches to the settings the node offered. Authorise adds the STARTS exchange and
 * reports any failure to gtest.
 */
#include "testing/file_peer.h"

#include <gtest/gtest.h>
#include <nettle/md5.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "testing/eventually.h"

namespace ruzd::testing {

namespace {
constexpr const char* kPassword = "Rufu+UdzzAepm_3Fi4Mb2Ej0Hi2M-kK4";
}  // namespace

// Hashes the password's characters, without the terminator, and uses the whole 16-byte MD5 digest
// as the RC4 key.
void KeyRc4(arcfour_ctx& context) {
    md5_ctx md5;
    md5_init(&md5);
    md5_update(&md5, std::strlen(kPassword), reinterpret_cast<const uint8_t*>(kPassword));
    uint8_t digest[MD5_DIGEST_SIZE];
    md5_digest(&md5, sizeof digest, digest);
    arcfour_set_key(&context, sizeof digest, digest);
}

FilePeer::FilePeer(unsigned port) : FilePeer(RawConnection::Connect(port)) {}

// Both ciphers get the same key but keep separate keystream positions, one per direction. The zlib
// streams are set up once here and released in the destructor.
FilePeer::FilePeer(RawConnection connection) : connection_(std::move(connection)) {
    KeyRc4(send_cipher_);
    KeyRc4(receive_cipher_);
    deflateInit(&deflate_, Z_DEFAULT_COMPRESSION);
    inflateInit(&inflate_);
}

FilePeer::~FilePeer() {
    deflateEnd(&deflate_);
    inflateEnd(&inflate_);
}

// When no attempt succeeds within the wait, the returned peer is simply unconnected; Connected()
// tells.
std::unique_ptr<FilePeer> FilePeer::ConnectWhenListening(unsigned port) {
    return std::unique_ptr<FilePeer>(new FilePeer(RawConnection::ConnectWhenListening(port)));
}

std::unique_ptr<FilePeer> FilePeer::Authorised(unsigned port) {
    return Authorise(ConnectWhenListening(port), port);
}

std::unique_ptr<FilePeer> FilePeer::AuthorisedFrom(const char* address, unsigned port) {
    RawConnection connection;
    // Each attempt replaces connection, and the lambda reports whether the latest one is valid.
    Eventually([&] {
        connection = RawConnection::ConnectFromAddress(address, port);
        return connection.valid();
    });
    return Authorised(std::move(connection), port);
}

std::unique_ptr<FilePeer> FilePeer::Authorised(RawConnection connection, unsigned port) {
    return Authorise(std::unique_ptr<FilePeer>(new FilePeer(std::move(connection))), port);
}

// Handshake(false) sends no TTSYNC clock. Any failure yields nullptr after recording a non-fatal
// test failure, so the caller must check the pointer.
std::unique_ptr<FilePeer> FilePeer::Authorise(std::unique_ptr<FilePeer> peer, unsigned port) {
    if (!peer->Connected() || !peer->Handshake(false)) {
        ADD_FAILURE() << "no file connection with a handshake on port " << port;
        return nullptr;
    }
    peer->SendText("STARTS 2\r");
    // The answer must be exactly "STARTS 1"; a close or time-out gives nullopt, which also fails
    // this comparison.
    if (const std::optional<std::string> answer = peer->ReadLine(); answer != "STARTS 1") {
        ADD_FAILURE() << "the file connection was not authorised: " << answer.value_or("nothing");
        return nullptr;
    }
    return peer;
}

std::vector<uint8_t> FilePeer::Encode(const uint8_t* data, size_t length) {
    std::vector<uint8_t> wire;
    if (compress_) {
        // The 64 bytes beyond deflateBound are headroom so that one deflate call can take all the
        // input; any input left over throws.
        wire.resize(deflateBound(&deflate_, length) + 64);
        deflate_.next_in = const_cast<uint8_t*>(data);
        deflate_.avail_in = static_cast<uInt>(length);
        deflate_.next_out = wire.data();
        deflate_.avail_out = static_cast<uInt>(wire.size());
        // Z_SYNC_FLUSH ends each message on a byte boundary, so the node can inflate all of it
        // without waiting for later data.
        if (deflate(&deflate_, Z_SYNC_FLUSH) != Z_OK || deflate_.avail_in != 0) {
            throw std::runtime_error("test peer cannot compress");
        }
        // Drops the unused tail of the buffer, leaving exactly the produced bytes.
        wire.erase(wire.end() - deflate_.avail_out, wire.end());
    } else {
        wire.assign(data, data + length);
    }
    // Encryption comes after compression and advances send_cipher_. Wires from Encode must
    // therefore be sent in the order they were encoded, and none may be skipped.
    if (encrypt_) {
        arcfour_crypt(&send_cipher_, wire.size(), wire.data(), wire.data());
    }
    return wire;
}

std::vector<uint8_t> FilePeer::EmptyDeflateBlocks(size_t count) {
    if (!compress_) {
        throw std::runtime_error("test peer does not compress");
    }
    // The stream's header first, when nothing went yet; every message ends on a byte boundary
    // (a sync flush), where a stored block may begin.
    std::vector<uint8_t> wire;
    // total_out counts only deflate's own output, so the stream header is produced just once,
    // before anything else. It is made here unencrypted and then encrypted together with the
    // blocks below, which keeps the keystream in step.
    if (deflate_.total_out == 0) {
        const bool encrypting = std::exchange(encrypt_, false);
        wire = Encode(nullptr, 0);
        encrypt_ = encrypting;
    }
    // These blocks bypass deflate_, whose state stays at its last sync flush, so its next output
    // still continues the stream after them. For example, three blocks add 15 bytes.
    static constexpr uint8_t kEmptyStoredBlock[] = {0x00, 0x00, 0x00, 0xFF, 0xFF};
    for (size_t block = 0; block < count; ++block) {
        wire.insert(wire.end(), std::begin(kEmptyStoredBlock), std::end(kEmptyStoredBlock));
    }
    if (encrypt_) {
        arcfour_crypt(&send_cipher_, wire.size(), wire.data(), wire.data());
    }
    return wire;
}

void FilePeer::SendBytes(const uint8_t* data, size_t length) {
    SendWire(Encode(data, length));
}

void FilePeer::SendWire(const std::vector<uint8_t>& wire) {
    if (!connection_.SendAll(wire)) {
        throw std::runtime_error("test peer cannot send");
    }
}

void FilePeer::SendText(const std::string& text) {
    SendBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// Returns a line already in plain_ before reading more. Each Fill waits up to `patience`, so the
// total wait can exceed it while partial data keeps arriving. Bytes after the '\r' stay for the
// next read.
std::optional<std::string> FilePeer::ReadLine(std::chrono::milliseconds patience) {
    for (;;) {
        const auto end = std::find(plain_.begin(), plain_.end(), '\r');
        if (end != plain_.end()) {
            std::string line(plain_.begin(), end);
            plain_.erase(plain_.begin(), end + 1);
            return line;
        }
        if (!Fill(patience)) {
            return std::nullopt;
        }
    }
}

// Each Fill waits the default patience. On failure, the bytes gathered so far remain in plain_.
std::optional<std::vector<uint8_t>> FilePeer::ReadBytes(size_t count) {
    while (plain_.size() < count) {
        if (!Fill()) {
            return std::nullopt;
        }
    }
    std::vector<uint8_t> bytes(plain_.begin(), plain_.begin() + static_cast<long>(count));
    plain_.erase(plain_.begin(), plain_.begin() + static_cast<long>(count));
    return bytes;
}

// Splits on every single space and keeps empty fields, so the line needs exactly six fields.
// "UPFILE 7 1 a.txt b.txt 42" gives id 7, paths a.txt and b.txt and size 42, while a path
// containing a space makes seven fields and fails.
std::optional<FilePeer::Upload> FilePeer::ReadUpload() {
    const std::optional<std::string> line = ReadLine();
    std::vector<std::string> fields;
    if (line) {
        size_t start = 0;
        for (size_t blank = line->find(' '); blank != std::string::npos;
             start = blank + 1, blank = line->find(' ', start)) {
            fields.push_back(line->substr(start, blank - start));
        }
        fields.push_back(line->substr(start));
    }
    if (fields.size() != 6 || fields[0] != "UPFILE" || fields[2] != "1") {
        ADD_FAILURE() << "no upload announced: " << line.value_or("nothing");
        return std::nullopt;
    }
    return Upload{fields[1], fields[3], fields[4], std::stoul(fields[5])};
}

std::optional<std::string> FilePeer::ReadUploadBytes(const Upload& upload) {
    const std::optional<std::vector<uint8_t>> bytes = ReadBytes(upload.size);
    if (!bytes) {
        return std::nullopt;
    }
    return std::string(bytes->begin(), bytes->end());
}

// The answer is '\r'-ended text, sent under the current settings like any other.
void FilePeer::AnswerUpload(const Upload& upload, bool stored) {
    SendText("TXQRES " + upload.id + (stored ? " 0 stored 1\r" : " 0 refused 0\r"));
}

// Returns whether the `count` bytes arrived before the close; the connection is closed either way.
bool FilePeer::DropInsideUpload(size_t count) {
    const bool taken = ReadBytes(count).has_value();
    Close();
    return taken;
}

// CNPROP goes out encrypted and uncompressed. The answer is received one byte per recv, so nothing
// after its '\r', which may already follow the node's new settings, is decrypted or buffered here.
// Each byte is stored in reply_wire_ as received, before it is decrypted.
std::optional<std::vector<std::string>> FilePeer::Handshake(bool sendClock) {
    SetSettings(true, false);
    SendText("CNPROP 2026-12-08T08:05:10+00:00 CENTRAL\\SERVER\r");
    std::string reply;
    reply_wire_.clear();
    for (;;) {
        std::vector<uint8_t> wire = connection_.ReadSome(kPatience, 1);
        if (wire.empty()) {
            return std::nullopt;
        }
        reply_wire_.push_back(wire[0]);
        arcfour_crypt(&receive_cipher_, 1, wire.data(), wire.data());
        if (wire[0] == '\r') {
            break;
        }
        reply += static_cast<char>(wire[0]);
    }
    std::vector<std::string> fields;
    size_t start = 0;
    // Continuing while start equals the size makes a trailing space yield a final empty field. For
    // example, "CNPROP x 1 0" gives CNPROP, x, 1, 0.
    while (start <= reply.size()) {
        const size_t blank = reply.find(' ', start);
        fields.push_back(reply.substr(start, blank - start));
        if (blank == std::string::npos) {
            break;
        }
        start = blank + 1;
    }
    if (fields.size() < 4 || fields[0] != "CNPROP") {
        return std::nullopt;
    }
    // Any value other than "0" turns that transform on. The acknowledgement and the clock already
    // travel under the new settings.
    SetSettings(fields[2] != "0", fields[3] != "0");
    SendText("CNPROP\r");
    if (sendClock) {
        SendText("TTSYNC " + handshake_clock_ + "\r");
    }
    fields.erase(fields.begin());
    return fields;
}

// Makes one read of what is waiting and decrypts it when encrypt_ is set. Compressed input is
// inflated in 64 KiB pieces until all input is used and the last piece was not full. Z_BUF_ERROR
// only means inflate could make no progress, as when a message is split over reads, so it ends the
// loop; any other result throws.
bool FilePeer::Fill(std::chrono::milliseconds patience) {
    std::vector<uint8_t> wire = connection_.ReadSome(patience);
    if (wire.empty()) {
        return false;
    }
    if (encrypt_) {
        arcfour_crypt(&receive_cipher_, wire.size(), wire.data(), wire.data());
    }
    if (!compress_) {
        plain_.insert(plain_.end(), wire.begin(), wire.end());
        return true;
    }
    inflate_.next_in = wire.data();
    inflate_.avail_in = static_cast<uInt>(wire.size());
    std::vector<uint8_t> out(65536);
    do {
        inflate_.next_out = out.data();
        inflate_.avail_out = static_cast<uInt>(out.size());
        const int result = inflate(&inflate_, Z_SYNC_FLUSH);
        if (result != Z_OK && result != Z_BUF_ERROR) {
            throw std::runtime_error("test peer cannot inflate");
        }
        plain_.insert(plain_.end(), out.begin(),
                      out.begin() + static_cast<long>(out.size() - inflate_.avail_out));
        if (result == Z_BUF_ERROR) {
            break;
        }
    } while (inflate_.avail_in > 0 || inflate_.avail_out == 0);
    return true;
}

}  // namespace ruzd::testing
