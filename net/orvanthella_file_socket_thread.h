#pragma once

// The node's file-transfer listener: a thread of its own that listens for the central server's
// file-transfer connections, runs every connection it accepts, and pairs the node's requests
// (REQFIL, UPFILE) with the answers that come back on them. The node manager makes it at
// start-up, tells it the active central server (its address and, on this machine, its account)
// and calls RequestFile, UploadFile, HasCentralSocket and LogStatistics from its own threads.
//
// Of all the connections only one counts: the central server's bound one. The handshake's
// password is public and `STARTS 2` authorises anyone, so neither gives a connection any rights;
// only the bound connection is asked for files and setups, sent recordings and heard for the
// cache and the clock, and only it is spared its group's rate. Who makes room at "Max
// Connections" and how fast the others are read is the admission policy's (AdmissionPolicy).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "net/admission_policy.h"
#include "net/file_cache_owner.h"
#include "net/file_request_table.h"
#include "net/orvanthella_file_socket.h"
#include "net/peer_origin.h"
#include "net/socket_core/peer_owner_finder.h"
#include "net/socket_thread_loop.h"
#include "net/vorurid_adidid_updater.h"

namespace ruzd::net {

// Why an upload failed. Only kRefused is the central server's own word on the file; every
// other failure leaves it as undecided as before the upload.
enum class UploadFailure {
    kNone,
    // The central server answered with its refusal.
    kRefused,
    // There is no file at the path.
    kMissing,
    // The node could not look at or read its own file (a failing disk, a mount gone, something
    // other than a file in its place): no fault of the central server's, and one that may pass.
    kNotRead,
    // The file is larger than "MaximumFileCacheSyncSizeMB" (or the wire's 32 bits) allows: it
    // waits for the operator to raise the setting.
    kTooBig,
    // The file changed while its bytes were sent: what the central server got is not the file.
    kChanged,
    // No central server's connection was there to send it on.
    kNoConnection,
    // No answer came: the central server's connection closed during the upload or before its
    // answer, or the central server took nothing of the file, or answered nothing, for the
    // request's time-out.
    kNoAnswer,
};

class COrvanthellaFileSocketThread {
public:
    static constexpr uint32_t kRequestTimeoutSeconds = 8;
    static constexpr size_t kTransferBufferSize = 1048576;
    // An upload hands its next piece over once no more than this waits to be sent: however
    // slowly the central server reads, an upload holds little more than two pieces.
    static constexpr size_t kUploadWindowBytes = kTransferBufferSize;
    static constexpr uint32_t kDefaultMaximumFileSizeMB = 50;

    static constexpr uint32_t kDefaultPort = 9071;
    // A connection that is not authorised and sends no complete line for this long is closed.
    static constexpr uint64_t kUnauthorisedIdleMs = 30000;
    // A refused FILREM is said at most this often for each address.
    static constexpr uint64_t kFilremRefusalLogIntervalMs = 60000;
    // Addresses remembered for that; beyond it the memory starts afresh.
    static constexpr size_t kRememberedFilremRefusals = 1024;

    // The registry's "Local File Socket TCP port", written back with its default when missing.
    static int32_t ReadListenerPort();

    // Makes the socket of a new connection (and the listening socket); the default makes a
    // plain COrvanthellaFileSocket.
    using SocketFactory = std::function<std::shared_ptr<COrvanthellaFileSocket>(
        std::shared_ptr<SocketReactor>, COrvanthellaFileSocketThread*)>;

    // Starts the thread at once; it listens on `port` (0: not at all). `owner` hears of closed
    // connections and must outlive the thread. The bytes held for connections that are not
    // authorised are bounded by `budget`, by default one of the thread's own of the registry's
    // size. `lookup` tells the owner of a peer of this machine (by default the kernel's socket
    // table, see PeerOwnerFinder). `policy` says who stands where and how fast each peer group is
    // read, by default one of the thread's own at the node's rate.
    COrvanthellaFileSocketThread(FileCacheOwner* owner, int32_t port, SocketFactory factory = {},
                                 std::shared_ptr<BufferBudget> budget = nullptr,
                                 OwnerLookup lookup = {},
                                 std::shared_ptr<AdmissionPolicy> policy = nullptr);
    // Ends the thread, which closes the listener and every connection.
    ~COrvanthellaFileSocketThread();
    COrvanthellaFileSocketThread(const COrvanthellaFileSocketThread&) = delete;
    COrvanthellaFileSocketThread& operator=(const COrvanthellaFileSocketThread&) = delete;

    // Ends the thread and waits for it (up to the socket threads' stop time, then longer with a
    // log line); nothing happens on a second call.
    void Stop();

    // Asks the central server for `sourceName`, to be written to `localPath` (a path inside the
    // file cache), and waits for the transfer, as long as its bytes keep coming. On return
    // `localPath` holds the answer's text, "Timeout File Request" once nothing came for the
    // request's time-out, or "File Socket connection closed (<name>)" at once when the
    // connection closed before the answer. With `expected` (the size and CRC-32 the central server
    // named), a copy that differs from them is taken all the same and logged as a warning.
    bool RequestFile(const std::string& sourceName, std::string& localPath,
                     std::optional<ExpectedFile> expected = std::nullopt);

    // Sends the file at `localPath` to the central server, which stores it under `targetPath`;
    // with `waitForAnswer` waits for its answer, the request's time-out counted from the moment
    // the file's last byte has left the node. False with the reason in `errorText`, and its
    // kind in `failure` when given. The file is opened once and read whole before it is
    // announced: one the node cannot read is not announced at all, and the connection goes on.
    // An upload whose connection closes ends at once, said once for that connection.
    bool UploadFile(int32_t channel, const std::string& localPath, const std::string& targetPath,
                    std::string& errorText, bool waitForAnswer, UploadFailure* failure = nullptr);

    bool HasAuthorisedSocket() const;
    // Whether a connection from `address` (dotted, without port) is authorised.
    bool HasAuthorisedSocketFrom(const std::string& address) const;
    // Whether a connection that may act for a central server of `address` (dotted, without
    // port) whose command connection is of `origin` is authorised: of that address and, on this
    // machine, of the same account or root.
    bool HasAuthorisedSocketOf(const std::string& address, const PeerOrigin& origin) const;

    // The active central server: the address (dotted, without port) and the origin of its
    // command connection (CNINIT). Setting it binds the central server's connection: of the
    // authorised connections that may act for it (HasAuthorisedSocketOf), the one authorised
    // last. The node's requests, uploads and setup requests go on it alone, and only its clock
    // and its FILREM are taken; one authorised later gets none of them while it is open. Once it
    // closes, the next connection that may act for it to be authorised for the first time takes
    // its place; one authorised before (a second STARTS) does not. Only the bound connection is
    // spared its group's rate (COrvanthellaFileSocket::IsTrusted), and only the lines of
    // connections that may act for it are written in full. The central server's account is the
    // policy's from now on (AdmissionPolicy::NoteCentral).
    void SetCentral(const std::string& address, const PeerOrigin& origin);
    // No central server is active (its session ended): nothing is bound.
    void ClearCentral();
    bool HasCentralSocket() const;
    // Whether `socket` is authorised and may act for the active central server.
    bool IsTheCentralsOwn(const COrvanthellaFileSocket& socket) const;
    // Whether `socket` may change the file cache (FILREM): the bound connection alone; while
    // none is bound, nobody.
    bool MayChangeTheCache(const COrvanthellaFileSocket& socket) const;
    // Whether a refused FILREM of `address` is to be said now: once a minute per address.
    bool FirstFilremRefusalOfTheMinute(const std::string& address);
    // Applies the clock the central server's connection sent and that waits to be applied, and
    // drops what the other authorised connections sent. Nothing before a central server is
    // active: a clock sent during the handshake waits for the session.
    void ApplyCentralClock();
    // Two debug-log lines of byte counts per authorised connection.
    void LogStatistics() const;

    // The listening socket's last error, -1 without a listener; its local address.
    int ListenerLastError() const;
    std::string ListenerAddressText() const;

    // Request pairing, for the connections' handlers: only the connection a request went out
    // on may answer it.
    bool SetResult(int32_t id, uint64_t connection, const CSocketResult& result) {
        return requests_.SetResult(id, connection, result);
    }
    std::optional<WaitingFile> WaitingRequest(int32_t id, uint64_t connection) const {
        return requests_.Waiting(id, connection);
    }
    void NoteRequestProgress(int32_t id, uint64_t connection) {
        requests_.NoteProgress(id, connection);
    }
    size_t PendingRequests() const { return requests_.PendingCount(); }

    // For the thread's sockets: a new connection, for which one is closed while the thread holds
    // its "Max Connections" already (AdmissionPolicy::MakeRoom; the newcomer is closed when none
    // stands as low as it), a closed one, a new socket.
    void AddSocket(const std::shared_ptr<COrvanthellaFileSocket>& socket);
    void RemoveSocket(const COrvanthellaFileSocket* socket);
    std::shared_ptr<COrvanthellaFileSocket> MakeSocket();
    // A connection finished its handshake: from now on it is closed once it has sent no
    // complete line for kUnauthorisedIdleMs while not authorised, not counting the time its
    // reading waited for its group's rate.
    void HandshakeDone(const std::shared_ptr<COrvanthellaFileSocket>& socket);
    // A connection is authorised: it is marked so, its place in the order of authorisations is
    // noted, and at its first authorisation it becomes the central server's when that has none
    // and it may act for it; the clock it sent is taken or dropped.
    void NoteAuthorised(const std::shared_ptr<COrvanthellaFileSocket>& socket);
    // Who stands where, and how fast each peer group is read: every connection but the central
    // server's bound one is read at its group's rate (COrvanthellaFileSocket::ReadAtTheRateOf).
    const std::shared_ptr<AdmissionPolicy>& Policy() const { return policy_; }
    // Who owns the peers of the listener's connections.
    PeerOwnerFinder& OwnerFinder() { return owner_finder_; }
    // Has the bound connection asked for the setup it offered, once no other update is under
    // way (any thread; done on the thread's own).
    void AskTheCentralForItsSetup();
    // The update the connection `serial` was asked for ended (came, failed or was dropped):
    // another may be asked for.
    void EndUpdateTurn(uint64_t serial);
    // The folder of the update just handed to the update service in place of the one handed
    // over before, which is returned (empty: none) to be removed.
    std::string SwapHandedUpdateFolder(std::string folder);
    FileCacheOwner* Owner() const { return owner_; }
    // The connections held that finished their handshake.
    size_t SocketCount() const;

    // For tests: how long a request waits for its answer, and how long the updater launcher
    // keeps its connection to the update service open.
    void SetRequestTimeoutSeconds(uint32_t seconds) { request_timeout_seconds_ = seconds; }
    void SetUpdaterPauseMs(uint32_t pauseMs) { updater_pause_ms_ = pauseMs; }
    uint32_t UpdaterPauseMs() const { return updater_pause_ms_.load(); }
    int32_t Port() const { return port_; }

private:
    // Makes the listening socket and listens; false when it cannot.
    bool InitInstance();
    void ExitInstance();
    void EmptyIncomingFolder();
    std::shared_ptr<COrvanthellaFileSocket> FirstAuthorisedSocket() const;
    std::shared_ptr<COrvanthellaFileSocket> CentralSocket() const;
    std::shared_ptr<COrvanthellaFileSocket> CentralSocketLocked() const;
    // Binds the authorised connection that may act for the central server authorised last;
    // none when there is none. Under sockets_lock_.
    void BindCentralSocketLocked();
    // Makes the connection `serial` (0: none) the central server's bound one, and tells every
    // connection whether it is; under sockets_lock_.
    void BindLocked(uint64_t serial);
    // Whether `socket` is authorised and may act for the active central server (its address,
    // its account on this machine); under sockets_lock_.
    bool IsTheCentralsOwnLocked(const COrvanthellaFileSocket& socket) const;
    // Whether `socket`, of the address `address`, may act for a central server of `central`
    // and `origin`.
    static bool MayActFor(const COrvanthellaFileSocket& socket, const std::string& central,
                          const PeerOrigin& origin);
    // How an upload's bytes went.
    enum class UploadStream {
        kSent,        // all of them left the node
        kNotTaken,    // the central server stopped taking them, or the connection closed
        kReadFailed,  // the file could not be read (the Win32 code in `read_error`)
    };
    // Hands the `size` bytes of the file open as `fd` to `socket` after the line, a piece at a
    // time as the central server takes them, and returns once the last of them has left the
    // node. A file that shrank meanwhile is padded with zeros up to the announced count; one
    // that cannot be read stops the upload inside that count.
    UploadStream StreamUpload(COrvanthellaFileSocket& socket, const std::string& line, int fd,
                              uint64_t size, std::vector<uint8_t>& buffer, uint32_t& read_error);
    // A new id for a request that goes out on `socket`: the connection's close ends it, however
    // the close and the registration meet.
    int32_t NewRequestOn(const COrvanthellaFileSocket& socket, std::string localPath = {},
                         std::optional<ExpectedFile> expected = std::nullopt);
    // Looks at `socket` again after `after_ms`; `received` is its line count now, and
    // `waited` how long its reading has waited for its group's rate so far.
    void WatchIdleUnauthorised(std::weak_ptr<COrvanthellaFileSocket> socket, uint64_t received,
                               uint64_t waited, uint64_t after_ms);

    FileCacheOwner* const owner_;
    const int32_t port_;
    const SocketFactory factory_;
    const std::shared_ptr<BufferBudget> budget_;
    std::atomic<uint32_t> request_timeout_seconds_{kRequestTimeoutSeconds};
    std::atomic<uint32_t> updater_pause_ms_{CVoruridAdididUpdater::kDefaultPauseMs};

    // Set on the thread before it runs, read on it afterwards.
    bool listening_ = false;
    mutable std::mutex listener_lock_;
    std::shared_ptr<COrvanthellaFileSocket> listener_;

    const size_t max_connections_;
    mutable std::mutex sockets_lock_;
    // What was said of the limit, so that it is said once while it holds; under sockets_lock_.
    ConnectionRoom room_;
    std::map<const COrvanthellaFileSocket*, std::shared_ptr<COrvanthellaFileSocket>> sockets_;
    uint64_t last_serial_ = 0;
    // Guarded by sockets_lock_: the active central server's address and the origin of its
    // command connection, the serial of its bound connection (0: none bound), the last number
    // given to an authorisation, and the connection an update was asked of (0: none; one at a
    // time).
    std::string central_address_;
    PeerOrigin central_origin_;
    uint64_t central_serial_ = 0;
    uint64_t last_authorisation_ = 0;
    uint64_t update_serial_ = 0;
    std::string handed_update_folder_;

    PeerOwnerFinder owner_finder_;
    // When a refused FILREM was last said, by address.
    std::mutex filrem_log_lock_;
    std::map<std::string, uint64_t> filrem_refusals_logged_;

    const std::shared_ptr<AdmissionPolicy> policy_;
    FileRequestTable requests_;
    SocketThreadLoop loop_;
};

}  // namespace ruzd::net
