/*
 * Wraps a TCP socket handle whose events arrive as thread messages. Watch registers notices for
 * the handle, keeps the serial it gets back and files the object in a thread-local map by handle.
 * DispatchSocketNotice, run by the thread's message loop, looks the handle up, drops notices whose
 * serial no longer matches and calls the matching On handler. Accept, send and receive re-arm
 * their own event after each call. PostSocketTask runs a function on a given thread through the
 * same dispatch.
 */
#include "watchdog/async_socket.h"

#include <map>
#include <memory>
#include <utility>

#include "platform/socket_notices.h"
#include "platform/tcp_socket.h"
#include "platform/wsa_error.h"

namespace ruzd::watchdog {
namespace {

// The sockets of this thread by handle.
std::map<int, AsyncSocket*>& Sockets() {
    // Being thread_local, the map finds only sockets watched on this thread, so dispatch must run
    // on the thread that called Watch.
    thread_local std::map<int, AsyncSocket*> sockets;
    return sockets;
}

}  // namespace

AsyncSocket::~AsyncSocket() {
    CloseHandle();
}

std::string AsyncSocket::LocalAddress() const {
    return handle_ >= 0 ? platform::TcpSocketLocalAddress(handle_) : std::string();
}

uint16_t AsyncSocket::LocalPort() const {
    return handle_ >= 0 ? platform::TcpSocketLocalPort(handle_) : 0;
}

bool AsyncSocket::CreateHandle() {
    CloseHandle();
    handle_ = platform::TcpSocketCreate();
    return handle_ >= 0;
}

bool AsyncSocket::ListenOn(uint16_t port) {
    if (!platform::TcpSocketListen(handle_, port)) {
        return false;
    }
    // A listening socket is watched for accept notices only.
    Watch(platform::kFdAccept);
    return true;
}

bool AsyncSocket::LimitReceiveBuffer(int bytes) {
    return platform::TcpSocketLimitReceiveBuffer(handle_, bytes);
}

bool AsyncSocket::ConnectTo(std::string_view host, uint16_t port) {
    if (!platform::TcpSocketConnect(handle_, host, port)) {
        return false;
    }
    Watch(platform::kFdConnect | platform::kFdRead | platform::kFdWrite | platform::kFdClose);
    return true;
}

void AsyncSocket::Adopt(int handle) {
    CloseHandle();
    handle_ = handle;
    // Watches read, write and close, but not connect.
    Watch(platform::kFdRead | platform::kFdWrite | platform::kFdClose);
}

int AsyncSocket::AcceptHandle(int& error) {
    const int accepted = platform::TcpSocketAccept(handle_);
    error = accepted < 0 ? platform::SocketLastError() : 0;
    // On lack of resources, accept notices are armed again only after kAcceptPauseMs, so they do
    // not fire again at once; otherwise they are armed right away.
    if (accepted < 0 && platform::IsLackOfResources(error)) {
        platform::ArmSocketNoticesAfter(handle_, platform::kFdAccept, platform::kAcceptPauseMs);
    } else {
        platform::ArmSocketNotices(handle_, platform::kFdAccept);
    }
    return accepted;
}

int AsyncSocket::SendBytes(const void* data, size_t size, int& error) {
    const int sent = platform::TcpSocketSend(handle_, data, size);
    error = sent < 0 ? platform::SocketLastError() : 0;
    // Only a would-block failure arms the write notice again. A successful send or another error
    // leaves it unarmed.
    if (sent < 0 && error == platform::kWsaEwouldblock) {
        platform::ArmSocketNotices(handle_, platform::kFdWrite);
    }
    return sent;
}

int AsyncSocket::ReceiveBytes(void* buffer, size_t size, int& error) {
    const int got = platform::TcpSocketReceive(handle_, buffer, size);
    error = got < 0 ? platform::SocketLastError() : 0;
    // A result of 0 leaves read notices unarmed; data or an error arms them again.
    if (got != 0) {
        platform::ArmSocketNotices(handle_, platform::kFdRead);
    }
    return got;
}

void AsyncSocket::CloseHandle() {
    if (handle_ < 0) {
        return;
    }
    platform::RemoveSocketNotices(handle_);
    // Removing the map entry and the notices before closing keeps a later socket that gets the
    // same handle number from being routed to this object.
    Sockets().erase(handle_);
    platform::TcpSocketClose(handle_);
    handle_ = -1;
    // A zeroed serial matches no notice still queued for this handle.
    serial_ = 0;
}

void AsyncSocket::ShutdownHandle() {
    if (handle_ >= 0) {
        platform::TcpSocketShutdown(handle_);
    }
}

void AsyncSocket::Watch(uint32_t events) {
    // Each registration replaces the serial, so notices queued under an earlier registration are
    // dropped at dispatch.
    serial_ = platform::RegisterSocketNotices(handle_, kWmSocketNotify, events);
    Sockets()[handle_] = this;
}

bool PostSocketTask(uint32_t thread_id, std::function<void()> task) {
    return platform::PostThreadMessage(
        thread_id, kWmSocketTask, 0, 0,
        std::make_unique<platform::PayloadOf<std::function<void()>>>(std::move(task)));
}

bool DispatchSocketNotice(const platform::Message& message) {
    if (message.id == kWmSocketTask) {
        // A task message with no function, or an empty one, is still reported as handled.
        if (const auto* task = message.PayloadAs<std::function<void()>>(); task && *task) {
            (*task)();
        }
        return true;
    }
    // Returning false leaves any other message to the caller's own handling.
    if (message.id != kWmSocketNotify) {
        return false;
    }
    const int handle = static_cast<int>(message.wparam);
    const platform::SocketNotice notice = platform::DecodeSocketNotice(message.lparam);
    const auto it = Sockets().find(handle);
    // Notices for an unknown handle or a stale serial count as handled but reach no socket.
    if (it == Sockets().end() || it->second->serial_ != notice.serial) {
        return true;
    }
    AsyncSocket* socket = it->second;
    switch (notice.event) {
        case platform::kFdRead:
            socket->OnReceive(notice.error);
            break;
        case platform::kFdWrite:
            socket->OnSend(notice.error);
            break;
        case platform::kFdAccept:
            socket->OnAccept(notice.error);
            break;
        case platform::kFdConnect:
            socket->OnConnect(notice.error);
            break;
        case platform::kFdClose:
            socket->OnClose(notice.error);
            break;
        default:
            break;
    }
    return true;
}

}  // namespace ruzd::watchdog
