#include "platform/socket_owner.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <string>
#include <vector>

#include "platform/owned_fd.h"

namespace ruzd::platform {

namespace {

// The kernel answers at once; the bound only keeps a lost answer from holding the caller.
constexpr int kAnswerPatienceMs = 1000;

enum class DiagAnswer { kFound, kMissing, kFailed };

bool HexNumber(std::string_view text, uint32_t* value) {
    if (text.empty() || text.size() > 8) {
        return false;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value, 16);
    return error == std::errc() && end == text.data() + text.size();
}

// "0100007F:1F90" (IPv4) or 32 hex digits, ':' and the port (IPv6): an IPv4 end, the IPv6 ones
// that carry an IPv4 address included. The address words are the kernel's raw words, in network
// byte order; the port is in host order.
std::optional<TcpEnd> ParseTableEnd(std::string_view text) {
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view address = text.substr(0, colon);
    uint32_t port = 0;
    if (!HexNumber(text.substr(colon + 1), &port) || port > 0xFFFF ||
        (address.size() != 8 && address.size() != 32)) {
        return std::nullopt;
    }
    std::array<uint32_t, 4> words{};
    for (size_t at = 0, word = 0; at < address.size(); at += 8, ++word) {
        if (!HexNumber(address.substr(at, 8), &words[word])) {
            return std::nullopt;
        }
        words[word] = ntohl(words[word]);
    }
    if (address.size() == 8) {
        return TcpEnd{words[0], static_cast<uint16_t>(port)};
    }
    if (words[0] == 0 && words[1] == 0 && words[2] == 0xFFFF) {
        return TcpEnd{words[3], static_cast<uint16_t>(port)};
    }
    return std::nullopt;
}

// The fields of a table line up to the inode: sl, local, remote, state, queues, timer,
// retransmits, uid, timeout, inode. False for a line with fewer.
constexpr size_t kTableFields = 10;
bool TableFields(std::string_view line, std::array<std::string_view, kTableFields>& fields) {
    size_t at = 0;
    for (size_t field = 0; field < kTableFields; ++field) {
        const size_t start = line.find_first_not_of(" \t", at);
        if (start == std::string_view::npos) {
            return false;
        }
        const size_t end = std::min(line.find_first_of(" \t", start), line.size());
        fields[field] = line.substr(start, end - start);
        at = end;
    }
    return true;
}

// Calls `found(own, far, entry)` for every connection's line of `table` (listeners passed over),
// until it returns false.
template <typename Found>
void ForEachTableConnection(std::string_view table, const Found& found) {
    std::array<std::string_view, kTableFields> fields;
    size_t at = 0;
    while (at < table.size()) {
        const size_t end = std::min(table.find('\n', at), table.size());
        const std::string_view line = table.substr(at, end - at);
        at = end + 1;
        if (!TableFields(line, fields) || fields[0].empty() || fields[0].back() != ':') {
            continue;
        }
        const std::optional<TcpEnd> local = ParseTableEnd(fields[1]);
        const std::optional<TcpEnd> remote = ParseTableEnd(fields[2]);
        uint32_t state = 0;
        if (!local || !remote || !HexNumber(fields[3], &state) || state == TCP_LISTEN) {
            continue;
        }
        TcpTableEntry entry;
        const auto [uid_end, uid_error] =
            std::from_chars(fields[7].data(), fields[7].data() + fields[7].size(), entry.uid);
        const auto [inode_end, inode_error] =
            std::from_chars(fields[9].data(), fields[9].data() + fields[9].size(), entry.inode);
        if (uid_error != std::errc() || inode_error != std::errc()) {
            continue;
        }
        if (!found(*local, *remote, entry)) {
            return;
        }
    }
}

// The whole table; none when it cannot be read.
std::optional<std::string> ReadTable(const char* path) {
    OwnedFd file(::open(path, O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        return std::nullopt;
    }
    std::string text;
    char chunk[65536];
    for (;;) {
        const ssize_t count = ::read(file.get(), chunk, sizeof chunk);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return std::nullopt;
        }
        if (count == 0) {
            return text;
        }
        text.append(chunk, static_cast<size_t>(count));
    }
}

// The IPv4 address (network byte order) of an address the kernel reports: an IPv4 one, or an
// IPv6 socket's IPv4-mapped one.
std::optional<uint32_t> ReportedIpv4(uint8_t family, const uint32_t (&words)[4]) {
    if (family == AF_INET) {
        return words[0];
    }
    if (family == AF_INET6 && words[0] == 0 && words[1] == 0 && words[2] == htonl(0xFFFF)) {
        return words[3];
    }
    return std::nullopt;
}

// One exact request: the TCP socket whose own end is `own` and whose far end is `far`. The
// kernel falls back on a listener of `own` when no connection has these ends: that counts as
// found only `for_listener`.
DiagAnswer AskKernel(const TcpEnd& own, const TcpEnd& far, TcpTableEntry* entry,
                     bool for_listener = false) {
    OwnedFd netlink(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (netlink.get() < 0) {
        return DiagAnswer::kFailed;
    }
    timeval patience{kAnswerPatienceMs / 1000, (kAnswerPatienceMs % 1000) * 1000};
    ::setsockopt(netlink.get(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);

    struct {
        nlmsghdr header;
        inet_diag_req_v2 body;
    } request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.header.nlmsg_seq = 1;
    request.body.sdiag_family = AF_INET;
    request.body.sdiag_protocol = IPPROTO_TCP;
    request.body.idiag_states = ~0u;
    request.body.id.idiag_sport = htons(own.port);
    request.body.id.idiag_dport = htons(far.port);
    request.body.id.idiag_src[0] = htonl(own.address);
    request.body.id.idiag_dst[0] = htonl(far.address);
    request.body.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    request.body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(netlink.get(), &request, sizeof request, 0, reinterpret_cast<sockaddr*>(&kernel),
                 sizeof kernel) != static_cast<ssize_t>(sizeof request)) {
        return DiagAnswer::kFailed;
    }
    alignas(nlmsghdr) char answer[8192];
    const ssize_t received = ::recv(netlink.get(), answer, sizeof answer, 0);
    if (received <= 0) {
        return DiagAnswer::kFailed;
    }
    const auto size = static_cast<size_t>(received);
    for (size_t at = 0; at + sizeof(nlmsghdr) <= size;) {
        auto* header = reinterpret_cast<nlmsghdr*>(answer + at);
        if (header->nlmsg_len < sizeof(nlmsghdr) || header->nlmsg_len > size - at) {
            return DiagAnswer::kFailed;
        }
        at += NLMSG_ALIGN(header->nlmsg_len);
        if (header->nlmsg_type == NLMSG_ERROR) {
            if (header->nlmsg_len < NLMSG_LENGTH(sizeof(nlmsgerr))) {
                return DiagAnswer::kFailed;
            }
            const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(header));
            return error->error == -ENOENT ? DiagAnswer::kMissing : DiagAnswer::kFailed;
        }
        if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
            header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) {
            continue;
        }
        const auto* socket = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
        // An IPv6 socket that reached an IPv4 address reports its ends in the mapped form.
        const bool listener = socket->idiag_state == TCP_LISTEN;
        const bool same = listener == for_listener &&
                          socket->id.idiag_sport == request.body.id.idiag_sport &&
                          (listener || (ReportedIpv4(socket->idiag_family, socket->id.idiag_src) ==
                                            request.body.id.idiag_src[0] &&
                                        ReportedIpv4(socket->idiag_family, socket->id.idiag_dst) ==
                                            request.body.id.idiag_dst[0] &&
                                        socket->id.idiag_dport == request.body.id.idiag_dport));
        if (!same) {
            return DiagAnswer::kMissing;
        }
        entry->uid = socket->idiag_uid;
        entry->inode = socket->idiag_inode;
        return DiagAnswer::kFound;
    }
    return DiagAnswer::kFailed;
}

// Whether the diagnostics answer for a listener of our own; none when no listener could be
// made (no descriptor left, say), which tells nothing.
std::optional<bool> ProbeDiagnostics() {
    OwnedFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener.get() < 0 ||
        ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener.get(), 1) != 0 ||
        ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        return std::nullopt;
    }
    const TcpEnd own{INADDR_LOOPBACK, ntohs(address.sin_port)};
    TcpTableEntry entry;
    switch (AskKernel(own, {}, &entry, true)) {
        case DiagAnswer::kFound:
            return true;
        case DiagAnswer::kMissing:
            return false;
        case DiagAnswer::kFailed:
            // No descriptor for the request is no answer; anything else (no such protocol, a
            // request refused) is the kernel's.
            return errno == EMFILE || errno == ENFILE ? std::nullopt : std::optional(false);
    }
    return std::nullopt;
}

TcpPeerOwner OwnerOf(const TcpTableEntry& entry) {
    TcpPeerOwner owner{TcpPeerPlace::kThisMachine, std::nullopt};
    // A socket no process holds (closed before it was accepted, or in TIME-WAIT) is listed
    // with user 0: that is nobody's word that root is there.
    if (entry.inode != 0) {
        owner.uid = entry.uid;
    }
    return owner;
}

}  // namespace

std::string TcpEndText(const TcpEnd& end) {
    char text[INET_ADDRSTRLEN] = {};
    const in_addr address{htonl(end.address)};
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    return std::string(text) + ":" + std::to_string(end.port);
}

bool TcpDiagnosticsAnswer() {
    enum : int { kNotKnown, kAnswer, kMissing };
    static std::atomic<int> known{kNotKnown};
    const int state = known.load(std::memory_order_relaxed);
    if (state != kNotKnown) {
        return state == kAnswer;
    }
    const std::optional<bool> answer = ProbeDiagnostics();
    if (!answer) {
        // Asked again at the next look-up; meanwhile the kernel is asked, which costs little
        // whatever it answers.
        return true;
    }
    known.store(*answer ? kAnswer : kMissing);
    return *answer;
}

TcpPeerOwner LookUpTcpPeerOwner(const TcpEnd& here, const TcpEnd& peer) {
    if (!TcpDiagnosticsAnswer()) {
        return LookUpTcpPeerOwnersInTables({{here, peer}}).front();
    }
    TcpTableEntry entry;
    switch (AskKernel(peer, here, &entry)) {
        case DiagAnswer::kFound:
            return OwnerOf(entry);
        case DiagAnswer::kMissing:
            // Another machine's peer, or one of this machine gone already: which, the tables
            // could tell only by our own end, at a cost that grows with them. The peer's
            // address tells whether it is this machine's (see net's PeerOrigin).
            return {TcpPeerPlace::kElsewhere, std::nullopt};
        case DiagAnswer::kFailed:
            break;
    }
    return {};
}

TcpPeerOwner LookUpAcceptedPeerOwner(int socket) {
    sockaddr_in own{};
    sockaddr_in far{};
    socklen_t own_length = sizeof own;
    socklen_t far_length = sizeof far;
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&own), &own_length) != 0 ||
        getpeername(socket, reinterpret_cast<sockaddr*>(&far), &far_length) != 0 ||
        own.sin_family != AF_INET || far.sin_family != AF_INET) {
        return {};
    }
    return LookUpTcpPeerOwner({ntohl(own.sin_addr.s_addr), ntohs(own.sin_port)},
                              {ntohl(far.sin_addr.s_addr), ntohs(far.sin_port)});
}

std::vector<TcpPeerOwner> LookUpTcpPeerOwnersInTables(
    const std::vector<TcpConnectionEnds>& connections) {
    std::vector<TcpPeerOwner> owners(connections.size());
    std::vector<bool> found(connections.size(), false);
    size_t left = connections.size();
    bool every_table_read = true;
    for (const char* path : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        if (left == 0) {
            break;
        }
        const std::optional<std::string> table = ReadTable(path);
        if (!table) {
            every_table_read = false;
            continue;
        }
        // The peer's line: its own end is the peer's, its far end ours.
        ForEachTableConnection(
            *table, [&](const TcpEnd& own, const TcpEnd& far, const TcpTableEntry& entry) {
                for (size_t index = 0; index < connections.size(); ++index) {
                    if (!found[index] && connections[index].peer == own &&
                        connections[index].here == far) {
                        found[index] = true;
                        owners[index] = OwnerOf(entry);
                        --left;
                    }
                }
                return left > 0;
            });
    }
    for (size_t index = 0; index < connections.size(); ++index) {
        if (!found[index] && every_table_read) {
            owners[index] = {TcpPeerPlace::kElsewhere, std::nullopt};
        }
    }
    return owners;
}

std::optional<TcpTableEntry> FindTcpTableEntry(std::string_view table, const TcpEnd& own,
                                               const TcpEnd& far) {
    std::optional<TcpTableEntry> found;
    ForEachTableConnection(
        table, [&](const TcpEnd& local, const TcpEnd& remote, const TcpTableEntry& entry) {
            if (local == own && remote == far) {
                found = entry;
            }
            return !found;
        });
    return found;
}

}  // namespace ruzd::platform
