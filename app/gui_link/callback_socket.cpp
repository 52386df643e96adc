/*
 * Node side of the GUI link: a listener accepts windows, the first int of each message picks a
 * member handler from handlers_, and node events (port status, connection state, status text) are
 * both remembered under status_lock_ and sent through the listener. A window's request for
 * everything replays the remembered state, with ports in the order they first reported, so a
 * window that joins late sees what earlier ones saw. Debug settings pass through settings_, whose
 * get and set the handlers share. A message box goes out with an id taken from requests_ and
 * blocks until an answer read by OnResult completes that id or the time limit passes. Until Listen
 * has stored a listener, each event only updates the remembered state.
 */
#include "app/gui_link/callback_socket.h"

#include <algorithm>

#include "app/gui_link/debug_settings_values.h"
#include "app/gui_link/file_request.h"
#include "app/gui_link/gui_link_protocol.h"
#include "app/gui_link/window_admission.h"
#include "foundation/debug_channel.h"
#include "foundation/threaded_message_box.h"
#include "net/admission_policy.h"
#include "net/client_stream_socket.h"
#include "net/connection_limit.h"
#include "net/socket_core/buffer_budget.h"
#include "node/manager_log.h"
#include "platform/event.h"
#include "platform/message_box.h"
#include "platform/process_identity.h"

namespace ruzd::app {

namespace {

void Log(const std::string& line) {
    node::ManagerLog(foundation::kDebugChannelSocket, foundation::kDebugNone, line);
}

// The rules the listener applies to each connection: the bind address, a per-connection admission
// check, and an unrated policy that reads admitted windows as fast as they send.
net::ListenerScope GuiListenerScope() {
    net::ListenerScope scope;
    scope.bind_address = ReadGuiBindAddress();
    // Windows are no central servers: the link's own rules decide whom it serves.
    scope.central_servers_only = false;
    const std::shared_ptr<foundation::AddressGate> otherMachines =
        net::ReadCentralServerAddresses("GUI link");
    // A bind address that does not start with "127." is reachable from other machines, so the log
    // says which addresses may connect, and adds that none may when the gate reports
    // AdmitsEveryone.
    if (scope.bind_address.rfind("127.", 0) != 0) {
        Log("GUI link: listening on " + scope.bind_address +
            "; windows of other machines are served only from \"Central Server Addresses\"" +
            (otherMachines->AdmitsEveryone() ? ", which is empty: none is" : ""));
    }
    // Shared into the lambda so that it lives as long as any copy of admit; each connection is
    // judged by its local end, its peer and the peer's owning account, against the node's
    // effective user id and the central server gate.
    auto admission = std::make_shared<WindowAdmission>(platform::EffectiveUserId(), otherMachines);
    scope.admit = [admission](const platform::TcpEnd& here, const platform::TcpEnd& peer,
                              const platform::TcpPeerOwner& owner) {
        return admission->Admits(here, peer, owner);
    };
    // Room at "Max Connections" by the node's rule; the windows it lets in (the node's account
    // and root) are read as fast as they send.
    scope.admission = net::AdmissionPolicy::Unrated();
    return scope;
}

}  // namespace

// Message ids that have no entry in this map are ignored by OnSocketReceiveInfo, and the peer is
// not marked as proven.
CVesmarinCallbackSocket::CVesmarinCallbackSocket(DebugSettingsAccess settings)
    : settings_(std::move(settings)) {
    handlers_[kGuiRequestEverything] = &CVesmarinCallbackSocket::OnSendAll;
    handlers_[kGuiSetDebugSettings] = &CVesmarinCallbackSocket::OnSetDebugSettings;
    handlers_[kGuiFileRequest] = &CVesmarinCallbackSocket::OnFileRequest;
    handlers_[kGuiAnswer] = &CVesmarinCallbackSocket::OnResult;
}

// The request table is shut first; the listener is then taken out of listener_ before it stops, so
// other threads calling Listener() get null and skip their sends.
CVesmarinCallbackSocket::~CVesmarinCallbackSocket() {
    Shut();
    if (auto listener = listener_.Exchange(nullptr)) {
        listener->Stop();
    }
}

// Calling it again is a no-op while a listener exists; without a valid port no listener is made,
// and every later send is skipped.
void CVesmarinCallbackSocket::Listen() {
    if (Listener()) {
        return;
    }
    const std::optional<uint32_t> port = ReadGuiLinkPort();
    if (!port) {
        // The start refuses such a value (GuiLinkPortProblem); one written meanwhile takes no
        // port rather than another node's.
        return;
    }
    port_.store(*port);
    // A window's first request is answered through the listener: it listens once it is here.
    const auto published = std::make_shared<platform::Event>(true);
    listener_.Exchange(std::make_shared<net::CServerStreamSocketThread>(
        this, static_cast<int>(port_.load()), net::BufferBudget::Create(kBufferBudgetBytes),
        GuiListenerScope(), published));
    published->Set();
    if (const auto listener = Listener()) {
        // Returns only once the socket listens, so a window may connect as soon as Listen returns.
        listener->WaitListening();
    }
}

void CVesmarinCallbackSocket::Shut() {
    requests_.Shut();
}

bool CVesmarinCallbackSocket::HasWindows() const {
    const auto listener = Listener();
    return listener && listener->HasClients();
}

void CVesmarinCallbackSocket::OnVesmarinStatus(int32_t portType, int32_t ldev,
                                               const std::string& text, int32_t value) {
    {
        std::lock_guard lock(status_lock_);
        auto& ports = statuses_[portType];
        // try_emplace adds an entry only on the first report of a port, so report_order_ keeps the
        // first-report order with no duplicates; for example, reports for (1,0), (2,3), (1,0) give
        // the order (1,0), (2,3), with (1,0) holding the latest text and value.
        auto [entry, added] = ports.try_emplace(ldev);
        if (added) {
            report_order_.emplace_back(portType, ldev);
        }
        entry->second = {text, value};
    }
    // The message is sent after status_lock_ is released; without a listener the state is only
    // remembered, to be replayed by OnSendAll.
    const auto listener = Listener();
    if (!listener) {
        return;
    }
    listener->BeginMessage(kGuiPortStatus)
        .WriteInt(portType)
        .WriteInt(ldev)
        .WriteString(text)
        .WriteInt(value);
    listener->Flush();
}

void CVesmarinCallbackSocket::OnVesmarinConnectionState(int32_t connected, int32_t starting) {
    {
        std::lock_guard lock(status_lock_);
        connected_ = connected;
        starting_ = starting;
    }
    const auto listener = Listener();
    if (!listener) {
        return;
    }
    listener->BeginMessage(kGuiConnectionState).WriteInt(connected).WriteInt(starting);
    listener->Flush();
}

void CVesmarinCallbackSocket::OnVesmarinStatusText(const std::string& text) {
    {
        std::lock_guard lock(status_lock_);
        status_text_ = text;
    }
    const auto listener = Listener();
    if (!listener) {
        return;
    }
    listener->BeginMessage(kGuiStatusText).WriteString(text);
    listener->Flush();
}

void CVesmarinCallbackSocket::OnSocketReceiveInfo(net::CClientStreamSocket* message) {
    int32_t id = 0;
    if (!message->ReadInt(id).IsOk()) {
        Log("GUI link: a message without an id is dropped");
        return;
    }
    const auto handler = handlers_.find(id);
    if (handler == handlers_.end()) {
        return;
    }
    // A window that speaks the link's language keeps its connection however long it then idles.
    message->PeerSocket()->MarkProven();
    (this->*handler->second)(*message);
}

void CVesmarinCallbackSocket::OnSendAll(net::CClientStreamSocket&) {
    const auto listener = Listener();
    if (!listener) {
        return;
    }
    listener->BeginMessage(kGuiVersion).WriteInt(kGuiLinkVersion);
    // The lock is held across every message below, so the replayed state is one consistent
    // snapshot, and no update can change statuses_ or report_order_ while they are walked.
    std::lock_guard lock(status_lock_);
    listener->BeginMessage(kGuiConnectionState).WriteInt(connected_).WriteInt(starting_);
    listener->BeginMessage(kGuiStatusText).WriteString(status_text_);
    listener->BeginMessage(kGuiDebugSettings);
    WriteDebugSettingsValues(*listener, SettingsForWindows());
    for (const auto& [type, ldev] : report_order_) {
        // Every pair in report_order_ was added together with its entry, so operator[] here only
        // finds entries and never creates one.
        const LastStatus& status = statuses_[type][ldev];
        listener->BeginMessage(kGuiPortStatus)
            .WriteInt(type)
            .WriteInt(ldev)
            .WriteString(status.text)
            .WriteInt(status.value);
    }
    listener->Flush();
}

void CVesmarinCallbackSocket::SendDebugSettings() {
    const auto listener = Listener();
    if (!listener) {
        return;
    }
    listener->BeginMessage(kGuiDebugSettings);
    WriteDebugSettingsValues(*listener, SettingsForWindows());
    listener->Flush();
}

// Windows are shown the full form of the directory; the registry form, such as ".\debug\", stays
// unchanged in settings_.
DebugSettings CVesmarinCallbackSocket::SettingsForWindows() const {
    DebugSettings settings = settings_.get();
    settings.directory = FullDebugDirectory(settings.directory);
    return settings;
}

void CVesmarinCallbackSocket::OnSetDebugSettings(net::CClientStreamSocket& message) {
    const std::optional<DebugSettings> wanted = ReadDebugSettingsValues(message);
    // A file type above 5 lies outside the interval codes; an empty directory, or one containing a
    // NUL, names no folder. Either way the whole message is dropped and nothing changes.
    if (!wanted || wanted->fileType > 5 || wanted->directory.empty() ||
        wanted->directory.find('\0') != std::string::npos) {
        Log("GUI link: debug settings that do not read are dropped");
        return;
    }
    DebugSettings settings = settings_.get();
    // Any nonzero value is normalised to 1.
    settings.enabled = wanted->enabled != 0 ? 1 : 0;
    settings.traceLevel = wanted->traceLevel;
    // The folder in force sent back, as the link shows it or by another name, keeps the
    // registry's text.
    if (!NamesDebugDirectory(wanted->directory, settings.directory)) {
        settings.directory = wanted->directory;
        if (settings.directory.back() != '\\' && settings.directory.back() != '/') {
            settings.directory += '\\';
        }
    }
    // folderMaxMB is not carried by the link, so it keeps the value already in settings_.
    settings.maxFilesToKeep = wanted->maxFilesToKeep;
    settings.fileType = wanted->fileType;
    settings_.set(settings);
    // Echoed to the windows so that each one shows what is now in force.
    SendDebugSettings();
}

void CVesmarinCallbackSocket::OnFileRequest(net::CClientStreamSocket& message) {
    int32_t requestId = 0;
    std::string path;
    if (!message.ReadInt(requestId).ReadName(path).IsOk()) {
        Log("GUI link: a file request that does not read is dropped");
        return;
    }
    const FileAnswer answer = ServeFileRequest(path, settings_.get().directory);
    // The answer goes on the requesting connection only. Its byte count comes first, then the
    // bytes in pieces of at most kGuiFileChunkBytes; with pieces of 4 bytes, 10 bytes would go as
    // 4, 4 and 2.
    message.BeginMessage(kGuiFileAnswer)
        .WriteInt(requestId)
        .WriteInt(answer.success ? 1 : 0)
        .WriteString(answer.text)
        .WriteUInt(static_cast<uint32_t>(answer.contents.size()));
    for (size_t at = 0; at < answer.contents.size(); at += kGuiFileChunkBytes) {
        const size_t chunk = std::min<size_t>(kGuiFileChunkBytes, answer.contents.size() - at);
        message.WriteBytes(answer.contents.data() + at, static_cast<int>(chunk));
    }
    message.Flush();
}

void CVesmarinCallbackSocket::OnResult(net::CClientStreamSocket& message) {
    // CompleteFrom reads the answer and hands it to the ShowMessageBox call that waits on its id.
    if (!requests_.CompleteFrom(message)) {
        Log("GUI link: an answer that does not read is dropped");
    }
}

int32_t CVesmarinCallbackSocket::ShowMessageBox(bool applicationThread, const std::string& text,
                                                uint32_t type, uint32_t helpId) {
    // With no window connected, the default answer for the box type is returned at once; the
    // listener is checked again because it may be gone by the next line.
    if (!HasWindows()) {
        return platform::DefaultButtonAnswer(type);
    }
    const auto listener = Listener();
    if (!listener) {
        return platform::DefaultButtonAnswer(type);
    }
    const int32_t requestId = requests_.Open();
    listener->BeginMessage(kGuiShowMessageBox)
        .WriteInt(requestId)
        .WriteInt(applicationThread ? 1 : 0)
        .WriteString(text)
        .WriteUInt(type)
        .WriteUInt(helpId);
    listener->Flush();
    // Blocks this thread for at most message_box_limit_ms_; a missing answer is reported as
    // kMessageBoxTimedOut, not as a button.
    const std::optional<GuiAnswer> answer = requests_.Wait(requestId, message_box_limit_ms_.load());
    if (!answer) {
        Log("GUI link: no window answered the message box " + std::to_string(requestId));
        return static_cast<int32_t>(foundation::kMessageBoxTimedOut);
    }
    return answer->value;
}

}  // namespace ruzd::app
