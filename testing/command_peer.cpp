/*
 * Builds frames for the node's command port with the stream writer and reads the replies back into
 * payloads, for tests that play the central server. MessageFrame captures the frame a writer
 * flushes, and MessagePayload runs it through a client-side frame cutter so that it compares equal
 * to what CommandPeer receives. CommandPeer sends through writer_, whose callback counts the bytes
 * and writes them to connection_. It feeds what it reads to cutter_, which queues whole payloads
 * in payloads_, and Receive, ReceiveCode and Unread all work on that queue.
 */
#include "testing/command_peer.h"

#include <algorithm>
#include <utility>

#include "net/input_stream_socket.h"

namespace ruzd::testing {
namespace {

constexpr int32_t kKeepAliveEcho = 1;
constexpr int32_t kCnInit = 11;
constexpr int32_t kCnPing = 12;
constexpr int32_t kDxOpen = 45;
constexpr int32_t kNoSuchCommand = 30000;

}  // namespace

std::vector<uint8_t> MessageFrame(int32_t code, const ValueWriter& write) {
    std::vector<uint8_t> frame;
    // The callback assigns rather than appends, so frame ends up as the bytes of the last call
    // made to it.
    net::CCallbackOutputStream writer([&frame](const uint8_t* bytes, int length, const std::string&,
                                               unsigned) { frame.assign(bytes, bytes + length); });
    writer.BeginMessage(code);
    if (write) {
        write(writer);
    }
    writer.Flush();
    return frame;
}

Payload MessagePayload(int32_t code, const ValueWriter& write) {
    const std::vector<uint8_t> frame = MessageFrame(code, write);
    Payload payload;
    net::CFrameCutter cutter(net::CFrameCutter::Side::kClient);
    // This is cut the same way CommandPeer's own cutter_ cuts what the node sends, so the payload
    // compares equal to one returned by Receive.
    cutter.Append(frame.data(), frame.size(), [&payload](const uint8_t* bytes, int length) {
        payload.assign(bytes, bytes + length);
    });
    return payload;
}

std::vector<int32_t> LeadingInts(const Payload& payload, size_t count) {
    net::CInputStreamSocket reader(payload.data(), static_cast<int>(payload.size()));
    std::vector<int32_t> values;
    // Reading stops at count values, at the end of the data, or at the first read the reader
    // reports as failed, whose value is left out. The result can therefore be shorter than count.
    while (values.size() < count && reader.HasMoreData()) {
        int32_t value = 0;
        reader.ReadInt(value);
        if (!reader.IsOk()) {
            break;
        }
        values.push_back(value);
    }
    return values;
}

std::vector<uint8_t> ValidCommandFrames() {
    std::vector<uint8_t> frames;
    // 64 << 10 is 65536 bytes; the loop stops after the first frame that reaches it, so the result
    // is slightly longer. Codes cycle with id: 0 ping, 1 open, 2 unknown, 3 ping again.
    for (int32_t id = 0; frames.size() < (size_t{64} << 10); ++id) {
        const int32_t code = id % 3 == 0 ? kCnPing : id % 3 == 1 ? kDxOpen : kNoSuchCommand;
        const std::vector<uint8_t> frame =
            MessageFrame(code, [id](net::COutputStreamSocket& writer) {
                writer.WriteInt(id).WriteInt(1).WriteInt(1).WriteInt(1);
            });
        frames.insert(frames.end(), frame.begin(), frame.end());
    }
    return frames;
}

CommandPeer::CommandPeer(unsigned port, const std::function<bool()>& gave_up)
    : CommandPeer(RawConnection::ConnectWhenListening(port, kPatience, gave_up)) {}

CommandPeer::CommandPeer(RawConnection connection)
    : connection_(std::move(connection)),
      writer_([this](const uint8_t* frame, int length, const std::string&, unsigned) {
          sent_bytes_ += static_cast<uint64_t>(length);
          connection_.SendAll(frame, static_cast<size_t>(length));
      }) {
    // A command sent right after another leaves at once, as from the central server, rather than
    // waiting for the node's delayed acknowledgement of the first (some 40 ms each).
    connection_.SendAtOnce();
}

void CommandPeer::Send(int32_t code, int32_t id, const ValueWriter& write) {
    writer_.BeginMessage(code).WriteInt(id);
    if (write) {
        write(writer_);
    }
    writer_.Flush();
}

void CommandPeer::SendFrame(const std::vector<uint8_t>& frame) {
    // Frames sent here bypass writer_, so they are counted here instead.
    sent_bytes_ += frame.size();
    connection_.SendAll(frame.data(), frame.size());
}

void CommandPeer::SendInts(int32_t code, int32_t id, const std::vector<int32_t>& values) {
    Send(code, id, [&values](net::COutputStreamSocket& writer) {
        for (int32_t value : values) {
            writer.WriteInt(value);
        }
    });
}

void CommandPeer::SendInit(int32_t id, const std::string& host, int32_t level) {
    Send(kCnInit, id, [&](net::COutputStreamSocket& writer) {
        writer.WriteInt(0).WriteString(host).WriteInt(level);
    });
}

std::optional<Payload> CommandPeer::Receive(std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    // Without patience, what came already is looked at once.
    bool looked = false;
    // Payloads already queued, unread ones included, are handed out before the connection is read.
    while (payloads_.empty()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 && looked) {
            return std::nullopt;
        }
        looked = true;
        const std::vector<uint8_t> chunk =
            connection_.ReadSome(std::max(left, std::chrono::milliseconds(0)), 4096);
        // An empty chunk, from a timeout or a close, ends the wait. A chunk may hold part of a
        // frame, which cutter_ keeps until the rest comes, or several frames, which are all
        // queued.
        if (chunk.empty()) {
            return std::nullopt;
        }
        cutter_.Append(chunk.data(), chunk.size(), [this](const uint8_t* payload, int length) {
            payloads_.emplace_back(payload, payload + length);
        });
    }
    Payload first = std::move(payloads_.front());
    payloads_.pop_front();
    return first;
}

void CommandPeer::Unread(const std::vector<Payload>& messages) {
    // The messages are inserted at the front as one block, so messages[0] is the next to come.
    payloads_.insert(payloads_.begin(), messages.begin(), messages.end());
}

std::optional<std::vector<int32_t>> CommandPeer::ReceiveInts(std::chrono::milliseconds patience) {
    const std::optional<Payload> payload = Receive(patience);
    if (!payload) {
        return std::nullopt;
    }
    return LeadingInts(*payload);
}

std::optional<Payload> CommandPeer::ReceiveCode(int32_t code, std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        // Once the time is over, what came already is still looked through.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        std::optional<Payload> payload = Receive(std::max(left, std::chrono::milliseconds(0)));
        // Payloads with other codes are dropped, not kept for later reads; getting no payload at
        // all ends the search.
        if (!payload || LeadingInts(*payload, 1) == std::vector<int32_t>{code}) {
            return payload;
        }
    }
}

bool CommandPeer::AwaitCommandsAccepted(const std::function<bool()>& gave_up) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    for (int32_t attempt = 0; std::chrono::steady_clock::now() < deadline; ++attempt) {
        if (gave_up && gave_up()) {
            return false;
        }
        // Each keep-alive carries id 100 + attempt and attempt as its one value. Example: attempt
        // 0 gets no echo within 500 ms, so attempt 1 is sent, and both are then answered. The echo
        // whose second integer is 0 is passed over, and the one carrying 1 returns true.
        SendInts(kCnPing, 100 + attempt, {attempt});
        std::optional<Payload> echo = ReceiveCode(kKeepAliveEcho, std::chrono::milliseconds(500));
        // The keep-alives sent after the one answered are answered too: their echoes are taken
        // here, so that none of them comes when the caller waits for the answer to its next
        // command.
        while (echo) {
            const std::vector<int32_t> values = LeadingInts(*echo, 2);
            if (values.size() == 2 && values[1] == attempt) {
                return true;
            }
            // Later echoes are waited for with the default patience, not 500 ms.
            echo = ReceiveCode(kKeepAliveEcho);
        }
    }
    return false;
}

}  // namespace ruzd::testing
