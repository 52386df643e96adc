/*
 * Sets up the text-command socket, sends its messages, answers the built-in commands and runs its
 * connections from connect or accept to close. Every message is encoded by the shared transform
 * under the send lock, written at once when nothing is queued and queued otherwise, and OnSend
 * drains the queue when the system makes room. Queue memory and kept received bytes are reported
 * to the buffer account; going over ends the connection, and over_budget_ stops any further send
 * meanwhile. The handshake works through HandshakeLink, which lends it the socket's sending,
 * transform settings and clocks: the connecting side runs it in OnConnect, while on the accepting
 * side a timer ends it.
 */
#include "net/async_socket_ex.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "foundation/static_tools.h"
#include "foundation/time_tools.h"
#include "net/peer_time.h"
#include "net/rc4_cipher.h"
#include "net/station_name.h"
#include "net/text_line.h"
#include "net/text_parameter.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "platform/wsa_error.h"

namespace ruzd::net {

using foundation::CStaticTools;

// What the handshake needs from its socket.
class CAsyncSocketEx::HandshakeLink : public TextHandshake::Link {
public:
    // Made on the stack for each handshake call and never kept, so the reference never outlives
    // the socket.
    explicit HandshakeLink(CAsyncSocketEx& socket) : socket_(socket) {}

    void SendLine(const std::string& line) override { socket_.SendText(line); }
    bool Encryption() const override { return socket_.transform_.Encryption(); }
    bool Compression() const override { return socket_.transform_.Compression(); }
    // Under the send lock, so that a concurrent SendRaw never encodes with one setting changed and
    // the other not.
    void ApplySettings(bool encrypt, bool compress) override {
        platform::CriticalSectionLock guard(socket_.send_lock_);
        socket_.transform_.SetEncryption(encrypt);
        socket_.transform_.SetCompression(compress);
    }
    void OfferedSettings(bool& encrypt, bool& compress) override {
        // The offer comes from the virtual GetDefaultConnectionProperties, so a subclass decides
        // what is offered.
        socket_.GetDefaultConnectionProperties(encrypt, compress);
    }
    std::string OwnTimeText() override {
        return FormatIsoLocalTime(platform::CurrentClock().Now(),
                                  CStaticTools::GetLocalUtcOffsetMinutes());
    }
    std::optional<std::string> OwnStationName() override { return GetStationName(); }
    std::string ClockSyncText() override { return foundation::TimeTools::GetLocalIsoTimestamp(); }
    platform::WallTime Now() override { return platform::CurrentClock().Now(); }

private:
    CAsyncSocketEx& socket_;
};

CAsyncSocketEx::CAsyncSocketEx(const std::shared_ptr<SocketReactor>& reactor,
                               bool encryptionConfigured, bool compressionConfigured)
    : AsyncSocket(reactor),
      encryption_configured_(encryptionConfigured),
      compression_configured_(compressionConfigured),
      line_(kInitialLineCapacity),
      compressed_(kInitialCompressedCapacity) {
    // Streams are built first: the reset then applies the configured encryption and compression to
    // a transform that is already initialised.
    BuildStreams();
    ResetConnectionState();
}

CAsyncSocketEx::~CAsyncSocketEx() {
    // The queue is emptied first, which zeroes its accounting and drops write interest, before the
    // streams the transform used are released.
    EmptySendQueue();
    ReleaseStreams();
}

void CAsyncSocketEx::BuildStreams() {
    platform::CriticalSectionLock guard(send_lock_);
    transform_.InitCrypto(kFileSocketPassword);
    transform_.InitCompression(-1);
}

void CAsyncSocketEx::ReleaseStreams() {
    platform::CriticalSectionLock guard(send_lock_);
    transform_.ReleaseCrypto();
    transform_.EndCompression();
}

void CAsyncSocketEx::EmptySendQueue() {
    platform::CriticalSectionLock guard(send_lock_);
    send_queue_.clear();
    queued_bytes_ = 0;
    queued_memory_ = 0;
    // Reported with `grew` false, so emptying the queue never ends the connection for its budget.
    AccountQueueLocked(false);
    SetWantWrite(false);
}

void CAsyncSocketEx::SetAuthorised(bool authorised) {
    authorised_.store(authorised);
    TrustChanged();
}

void CAsyncSocketEx::TrustChanged() {
    if (buffer_account_) {
        // A trusted connection's bytes stop counting against the listener's budget; an untrusted
        // one's count again.
        buffer_account_->SetCounted(!IsTrusted());
    }
    if (!IsTrusted()) {
        return;
    }
    // It waits for no turn of its group's any more.
    Reading().Leave();
    // On the socket's thread, where its turns are; the round after it watches the connection for
    // reading again.
    if (const std::shared_ptr<SocketReactor> reactor = Reactor()) {
        // Only a weak pointer is held, so a task that runs after the socket is gone does nothing.
        reactor->Post([weak = weak_from_this()] {
            if (const auto self = std::static_pointer_cast<CAsyncSocketEx>(weak.lock())) {
                self->ContinueLater();
            }
        });
    }
}

void CAsyncSocketEx::AccountQueueLocked(bool grew) {
    // A failed Hold means the account is over budget, but only a growth ends the connection; a
    // flush that leaves the queue still over it lets the queue drain.
    if (buffer_account_ && !buffer_account_->Hold(BufferAccount::kQueued, queued_memory_) && grew) {
        EndOverBudget();
    }
}

void CAsyncSocketEx::AccountReceived() {
    // The compressed piece still being inflated is held as much as the text it became.
    const size_t kept = line_.Size() + (block_.discard ? 0 : block_.data.size()) +
                        (inflating_ ? piece_received_ : 0);
    if (buffer_account_ && !buffer_account_->Hold(BufferAccount::kReceived, kept) &&
        !over_budget_.exchange(true)) {
        EmptySendQueue();
        EndConnection(OverBudgetReason());
    }
}

void CAsyncSocketEx::EndOverBudget() {
    // Several threads may cross the budget at once; the exchange lets only the first go on.
    if (over_budget_.exchange(true)) {
        return;
    }
    EmptySendQueue();
    // Ended on the socket's thread, never in the middle of a send or of a command.
    if (const std::shared_ptr<SocketReactor> reactor = Reactor()) {
        reactor->Post([weak = weak_from_this()] {
            const auto self = std::static_pointer_cast<CAsyncSocketEx>(weak.lock());
            // The connection may have closed between the post and the task, and is then left
            // alone.
            if (self && self->IsOpen()) {
                self->EndConnection(self->OverBudgetReason());
            }
        });
    }
}

std::string CAsyncSocketEx::OverBudgetReason() const {
    // Both callers get here only after a Hold on the account failed, so buffer_account_ is set.
    return buffer_account_->OverLimitReason();
}

bool CAsyncSocketEx::CreateSocket(uint16_t port, const std::string& address) {
    {
        platform::CriticalSectionLock guard(commands_lock_);
        // Registered on first use rather than in the constructor, because a virtual call made
        // there would not reach a subclass's RegisterCommands.
        if (commands_.empty()) {
            RegisterCommands();
        }
    }
    // The queue and state are reset before the system socket is made, so that a reused object
    // starts clean.
    EmptySendQueue();
    ResetConnectionState();
    return Create(port, address);
}

void CAsyncSocketEx::RegisterCommand(const std::string& word, CSocketCommand command) {
    platform::CriticalSectionLock guard(commands_lock_);
    // A later registration of the same word replaces the earlier one, so a subclass can replace a
    // built-in after calling the base.
    commands_.insert_or_assign(word, std::move(command));
}

void CAsyncSocketEx::RegisterCommands() {
    // Parameter rules: CURTIM exactly one, CNPROP any number, TTSYNC none or one, HEARTB at least
    // one.
    RegisterCommand(
        "CURTIM",
        CSocketCommand(ParametersHandler([this](const SocketParameters& p) { SocketCmdCURTIM(p); }),
                       false, kExactlyOneOfCounts, {1}));
    RegisterCommand(
        "CNPROP",
        CSocketCommand(ParametersHandler([this](const SocketParameters& p) { SocketCmdCNPROP(p); }),
                       false, kAnyCount));
    RegisterCommand(
        "TTSYNC",
        CSocketCommand(ParametersHandler([this](const SocketParameters& p) { SocketCmdTTSYNC(p); }),
                       false, kExactlyOneOfCounts, {0, 1}));
    RegisterCommand(
        "HEARTB",
        CSocketCommand(ParametersHandler([this](const SocketParameters& p) { SocketCmdHEARTB(p); }),
                       false, kAtLeastFirstCount, {1}));
}

void CAsyncSocketEx::ResetConnectionState() {
    DropReceivedText();
    inflating_ = false;
    SetAuthorised(false);
    over_budget_.store(false);
    // With detection on, text is taken as wide (two bytes a character) until the peer shows
    // otherwise.
    if (auto_detect_) {
        detected_ = false;
        wide_ = true;
        char_size_ = 2;
    }
    handshake_.Reset();
    {
        platform::CriticalSectionLock guard(send_lock_);
        // The transform goes back to the configured settings; the handshake may change them later
        // through ApplySettings.
        transform_.SetEncryption(encryption_configured_);
        transform_.SetCompression(compression_configured_);
    }
    DropPendingBlock();
}

void CAsyncSocketEx::SetTextMode(bool autoDetect, bool wide) {
    auto_detect_ = autoDetect;
    // Only a fixed mode counts as detected already: with detection on there is still something to
    // find out.
    detected_ = !autoDetect;
    wide_ = wide;
    char_size_ = wide ? 2 : 1;
}

void CAsyncSocketEx::GetDefaultConnectionProperties(bool& encrypt, bool& compress) {
    // The base offers encryption without compression whatever was configured; subclasses override
    // it to offer otherwise.
    encrypt = true;
    compress = false;
}

bool CAsyncSocketEx::IsEncrypted() const {
    return transform_.Encryption();
}

bool CAsyncSocketEx::IsCompressed() const {
    return transform_.Compression();
}

// ---- Sending ----

bool CAsyncSocketEx::SendText(const std::string& text) {
    // Encoded as wide or narrow text according to the mode in force.
    const std::string bytes = EncodeLineText(text, wide_);
    return SendRaw(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

bool CAsyncSocketEx::SendFormatted(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const bool sent = SendFormattedV(format, args);
    va_end(args);
    return sent;
}

bool CAsyncSocketEx::SendFormattedV(const char* format, va_list args) {
    return SendText(platform::FormatV(format, args));
}

bool CAsyncSocketEx::SendRaw(const uint8_t* data, size_t length) {
    if (data == nullptr) {
        return false;
    }
    platform::CriticalSectionLock guard(send_lock_);
    if (!IsConnected() || over_budget_.load()) {
        return false;
    }
    std::vector<uint8_t> wire;
    wire.reserve(length + 64);
    // A failed compression or encryption drops the message and returns false.
    if (!transform_.Encode(data, length, wire)) {
        return false;
    }
    // Something waits already: the new message goes behind it so that bytes leave in order.
    if (!send_queue_.empty()) {
        queued_bytes_ += wire.size();
        send_queue_.push_back(CSocketSendBuffer{std::move(wire), 0});
        queued_memory_ += send_queue_.back().Held();
        // A socket that waits for room is flushed when the room comes (OnSend): a write now
        // would only offer the system what it refused a moment ago, once for every message.
        if (!WantsWrite()) {
            FlushSendQueue();
        }
        AccountQueueLocked(true);
        return true;
    }
    // Nothing waits: the whole message is offered to the system directly.
    const int sent = Send(wire.data(), wire.size());
    if (sent >= 0 && static_cast<size_t>(sent) == wire.size()) {
        return true;
    }
    // A negative result counts as nothing taken. For example, of a 1,000-byte message 600 sent
    // leaves 400 queued with its offset at 600.
    const size_t taken = sent > 0 ? static_cast<size_t>(sent) : 0;
    queued_bytes_ += wire.size() - taken;
    send_queue_.push_back(CSocketSendBuffer{std::move(wire), taken});
    queued_memory_ += send_queue_.back().Held();
    // Write interest makes OnSend drain the queue when the system has room.
    SetWantWrite(true);
    AccountQueueLocked(true);
    return true;
}

void CAsyncSocketEx::FlushSendQueue() {
    platform::CriticalSectionLock guard(send_lock_);
    while (!send_queue_.empty()) {
        CSocketSendBuffer& head = send_queue_.front();
        const size_t left = head.data.size() - head.sent;
        const int sent = Send(head.data.data() + head.sent, left);
        // The buffer's capacity is unchanged since it was queued, so the memory taken off matches
        // what was added.
        if (sent >= 0 && static_cast<size_t>(sent) == left) {
            queued_bytes_ -= left;
            queued_memory_ -= head.Held();
            send_queue_.pop_front();
            continue;
        }
        // A partial write advances the offset and stops: the system has no more room now.
        if (sent > 0) {
            head.sent += static_cast<size_t>(sent);
            queued_bytes_ -= static_cast<size_t>(sent);
        }
        break;
    }
    // Write interest is kept only while something remains.
    SetWantWrite(!send_queue_.empty());
    AccountQueueLocked(false);
}

size_t CAsyncSocketEx::QueuedBytes() const {
    platform::CriticalSectionLock guard(send_lock_);
    return queued_bytes_;
}

void CAsyncSocketEx::SendHeartbeat(const std::string& text, bool isRequest) {
    const std::string stamp =
        text.empty() ? FormatHeartbeatStamp(ToFileTime(platform::CurrentClock().Now())) : text;
    // The stamp is the peer's text when echoed: sent as one parameter, so that it can never
    // end the line early and smuggle a command of its own into the reply.
    SendFormatted("HEARTB %d %s\r", isRequest ? 1 : 0, EncodeParameter(stamp).c_str());
}

std::string CAsyncSocketEx::Describe(int /*direction*/) {
    return {};
}

void CAsyncSocketEx::OnSend(int error) {
    // The queue is drained first, then the base class is notified.
    FlushSendQueue();
    AsyncSocket::OnSend(error);
}

void CAsyncSocketEx::OnPeerTime(const std::string& text) {
    foundation::TimeTools::ApplyServerTime(text);
}

// ---- Built-in commands ----

void CAsyncSocketEx::SocketCmdCURTIM(const SocketParameters& parameters) {
    HandshakeLink link(*this);
    handshake_.RecordPeerTime(parameters[0], link);
}

void CAsyncSocketEx::SocketCmdCNPROP(const SocketParameters& parameters) {
    HandshakeLink link(*this);
    handshake_.OnCnprop(parameters, link);
}

void CAsyncSocketEx::SocketCmdTTSYNC(const SocketParameters& parameters) {
    // Without a parameter TTSYNC is a request, answered with the local time; with one it carries
    // the peer's time, which is applied.
    if (parameters.empty()) {
        SendFormatted("TTSYNC %s\r", foundation::TimeTools::GetLocalIsoTimestamp().c_str());
        return;
    }
    OnPeerTime(parameters[0]);
}

void CAsyncSocketEx::SocketCmdHEARTB(const SocketParameters& parameters) {
    // parameters[0] exists: HEARTB is registered with at least one parameter.
    const bool request = CStaticTools::StrToBool(parameters[0]);
    // A heartbeat without its time stamp is taken as one with an empty stamp.
    const std::string stamp = parameters.size() >= 2 ? parameters[1] : std::string();
    if (request) {
        SendHeartbeat(stamp, false);
        return;
    }
    // The stamp is ours only if the peer echoes it faithfully: one from the future, or from
    // before any round trip could fit in 64 bits, measures nothing.
    const std::optional<uint64_t> sent = ParseHeartbeatStamp(stamp);
    const uint64_t now = ToFileTime(platform::CurrentClock().Now());
    // An unreadable stamp or one later than now is ignored. For example, a stamp 1,000,000 ticks
    // old gives 100 ms.
    if (sent && *sent <= now) {
        const uint64_t milliseconds = (now - *sent) / 10000;
        // Clamped so that a very old stamp cannot overflow the signed result.
        OnHeartbeatRoundTrip(static_cast<int64_t>(
            std::min<uint64_t>(milliseconds, std::numeric_limits<int64_t>::max())));
    }
}

// ---- Connections ----

void CAsyncSocketEx::RunHandshake(uint64_t windowMs) {
    const uint64_t start = platform::CurrentClock().TickMs();
    while (handshake_.State() != kHandshakeDone) {
        // 0 means the connection closed, -1 that nothing could be read now, any other value that
        // data was handled.
        const int result = ProcessReceivedData(0);
        if (result == 0 || handshake_.State() == kHandshakeDone) {
            break;
        }
        const uint64_t elapsed = platform::CurrentClock().TickMs() - start;
        if (elapsed >= windowMs) {
            break;
        }
        // Waits only when nothing was read, at most 50 ms or what is left of the window: with a
        // 3,000 ms window and 2,980 elapsed, it waits 20.
        if (result < 0) {
            WaitReadable(
                static_cast<int>(std::min<uint64_t>(kHandshakePollMs, windowMs - elapsed)));
        }
    }
}

void CAsyncSocketEx::OnConnect(int error) {
    if (error == 0) {
        // Detection starts again for each connection, the current width being its first guess.
        SetTextMode(true, wide_);
        // Rebuilt because OnClose released the streams.
        BuildStreams();
        HandshakeLink link(*this);
        handshake_.BeginConnecting(link);
        RunHandshake(kConnectingHandshakeMs);
        // Finish runs whether or not the handshake completed within the window.
        handshake_.Finish(link);
    }
    // The base class is notified whatever the outcome.
    AsyncSocket::OnConnect(error);
}

bool CAsyncSocketEx::Accept(CAsyncSocketEx& newSocket, sockaddr_in* peer) {
    const int fd = TakeConnection(peer);
    // A negative descriptor means nothing was taken, and nothing is adopted.
    return fd >= 0 && AdoptAccepted(newSocket, fd);
}

bool CAsyncSocketEx::AdoptAccepted(CAsyncSocketEx& newSocket, int fd) {
    {
        platform::CriticalSectionLock guard(newSocket.commands_lock_);
        if (newSocket.commands_.empty()) {
            newSocket.RegisterCommands();
        }
    }
    HandshakeLink link(newSocket);
    // Begun before the connection is adopted; if adoption fails the handshake is reset and the
    // socket left unused.
    newSocket.handshake_.BeginAccepting(link);
    if (!AdoptConnection(newSocket, fd)) {
        newSocket.handshake_.Reset();
        return false;
    }
    // The first timer runs from now with nothing credited yet.
    newSocket.LimitAcceptingHandshake(kAcceptingHandshakeMs, 0);
    return true;
}

void CAsyncSocketEx::LimitAcceptingHandshake(uint64_t after_ms, uint64_t credited_ms) {
    const std::shared_ptr<SocketReactor> reactor = Reactor();
    if (!reactor) {
        return;
    }
    // `credited_ms` is the rate wait already given back. For example, after 1,000 ms with 300
    // waited the timer is set again for 300 with 300 credited; if 450 had been waited by then, 150
    // more with 450 credited.
    reactor->PostAfter(after_ms, [weak = weak_from_this(), credited_ms] {
        const auto self = std::static_pointer_cast<CAsyncSocketEx>(weak.lock());
        if (!self || !self->IsOpen()) {
            return;
        }
        // The time its lines waited for its group's rate is not its own: they may have come in
        // time, behind what the group sent before them.
        const uint64_t waited = self->RateWaitedMs();
        // A completed handshake is finished at once, however long its reading waited.
        if (waited > credited_ms && self->handshake_.State() != kHandshakeDone) {
            self->LimitAcceptingHandshake(waited - credited_ms, waited);
            return;
        }
        HandshakeLink link(*self);
        const bool completed = self->handshake_.Finish(link);
        // What an unfinished handshake left in the received text is dropped, so no later turn
        // takes it as commands.
        if (!completed) {
            self->DropReceivedText();
        }
        self->OnAcceptingHandshakeOver(completed);
    });
}

void CAsyncSocketEx::OnClose(int error) {
    // What the peer was sending will not come whole any more.
    DropPendingBlock();
    inflating_ = false;
    lines_waiting_ = false;
    SetAuthorised(false);
    handshake_.Reset();
    {
        platform::CriticalSectionLock guard(send_lock_);
        // The send side is reset under the lock so that no concurrent send finds a half-cleared
        // queue or released streams.
        transform_.ResetCounters();
        send_queue_.clear();
        queued_bytes_ = 0;
        queued_memory_ = 0;
        AccountQueueLocked(false);
        ReleaseStreams();
    }
    if (buffer_account_) {
        // The received bytes no longer count against the listener's budget.
        buffer_account_->Hold(BufferAccount::kReceived, 0);
    }
    Close();
    AsyncSocket::OnClose(error);
}

void CAsyncSocketEx::CloseFromAnyThread() {
    const std::shared_ptr<SocketReactor> reactor = Reactor();
    // On the socket's own thread the close runs at once; from any other it is posted there.
    if (reactor && !reactor->IsLoopThread()) {
        std::weak_ptr<AsyncSocket> weak = weak_from_this();
        reactor->Post([weak] {
            if (const auto self = std::static_pointer_cast<CAsyncSocketEx>(weak.lock())) {
                // The open check keeps OnClose from running twice when the socket was closed
                // meanwhile.
                if (self->IsOpen()) {
                    self->Close();
                    self->OnClose(0);
                }
            }
        });
        return;
    }
    if (IsOpen()) {
        Close();
        OnClose(0);
    }
}

// ---- Statistics and descriptions ----

uint64_t CAsyncSocketEx::GetSentBytes(bool onWire) const {
    return transform_.SentBytes(onWire);
}

uint64_t CAsyncSocketEx::GetReceivedBytes(bool onWire) const {
    return transform_.ReceivedBytes(onWire);
}

double CAsyncSocketEx::GetSendCompressionRatio() const {
    return transform_.SendCompressionRatio();
}

double CAsyncSocketEx::GetReceiveCompressionRatio() const {
    return transform_.ReceiveCompressionRatio();
}

std::string CAsyncSocketEx::GetLocalAddressText() const {
    std::string address;
    unsigned port = 0;
    // Empty when the system gives no address.
    return GetSockName(address, port) ? platform::Format("%s:%u", address.c_str(), port)
                                      : std::string();
}

std::string CAsyncSocketEx::GetPeerAddressText() const {
    std::string address;
    unsigned port = 0;
    return GetPeerName(address, port) ? platform::Format("%s:%u", address.c_str(), port)
                                      : std::string();
}

std::string CAsyncSocketEx::GetConnectionText() const {
    // The parenthesised parts are always empty here.
    return platform::Format("%s (%s) <-> %s (%s)", GetLocalAddressText().c_str(), "",
                            GetPeerAddressText().c_str(), "");
}

}  // namespace ruzd::net
