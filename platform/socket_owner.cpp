#include "platform/socket_owner.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <map>
#include <mutex>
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

// The tables are read this much at a time: one piece and a line held, however long they are.
constexpr size_t kTablePieceBytes = 64 << 10;

// Hands each line of the table at `path` to `line`, read a piece at a time, until it returns
// false; false when the table could not be read.
template <typename Line>
bool ReadTableLines(const char* path, const Line& line) {
    OwnedFd file(::open(path, O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        return false;
    }
    std::string pending;
    std::vector<char> piece(kTablePieceBytes);
    for (;;) {
        const ssize_t count = ::read(file.get(), piece.data(), piece.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return false;
        }
        if (count == 0) {
            if (!pending.empty()) {
                line(std::string_view(pending));
            }
            return true;
        }
        pending.append(piece.data(), static_cast<size_t>(count));
        size_t at = 0;
        for (size_t end = pending.find('\n'); end != std::string::npos;
             at = end + 1, end = pending.find('\n', at)) {
            if (!line(std::string_view(pending).substr(at, end - at))) {
                return true;
            }
        }
        pending.erase(0, at);
    }
}

// Whether a line of a table whose addresses are `address_digits` hex digits long is none of a
// peer's, as its fixed layout ("%4d: ADDR:PORT ADDR:PORT ST ...") tells before the line is
// read whole: a socket in TIME-WAIT (no process holds it) or a listener, or one whose far port
// is none of `far_ports`. A line of another layout is not passed over here.
bool NoneOfThePeers(std::string_view line, size_t address_digits,
                    const std::vector<uint16_t>& far_ports) {
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
        return false;
    }
    const size_t end_width = address_digits + 5;
    const size_t remote = colon + 2 + end_width + 1;
    const size_t state = remote + end_width + 1;
    if (line.size() < state + 2 || line[remote - 1] != ' ' || line[state - 1] != ' ' ||
        line[remote + address_digits] != ':') {
        return false;
    }
    const std::string_view state_text = line.substr(state, 2);
    if (state_text == "06" || state_text == "0A") {
        return true;
    }
    uint32_t port = 0;
    if (!HexNumber(line.substr(remote + address_digits + 1, 4), &port)) {
        return false;
    }
    return std::find(far_ports.begin(), far_ports.end(), port) == far_ports.end();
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

bool TcpSocketEnds(int socket, TcpEnd& here, TcpEnd& peer) {
    sockaddr_in own{};
    sockaddr_in far{};
    socklen_t own_length = sizeof own;
    socklen_t far_length = sizeof far;
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&own), &own_length) != 0 ||
        getpeername(socket, reinterpret_cast<sockaddr*>(&far), &far_length) != 0 ||
        own.sin_family != AF_INET || far.sin_family != AF_INET) {
        return false;
    }
    here = {ntohl(own.sin_addr.s_addr), ntohs(own.sin_port)};
    peer = {ntohl(far.sin_addr.s_addr), ntohs(far.sin_port)};
    return true;
}

std::vector<TcpPeerOwner> LookUpTcpPeerOwnersInTables(
    const std::vector<TcpConnectionEnds>& connections) {
    std::vector<TcpPeerOwner> owners(connections.size());
    // The connections by their peer's end: a peer's line has the peer's end as its own.
    std::multimap<std::pair<uint32_t, uint16_t>, size_t> by_peer;
    std::vector<uint16_t> far_ports;
    for (size_t index = 0; index < connections.size(); ++index) {
        const TcpConnectionEnds& ends = connections[index];
        by_peer.emplace(std::make_pair(ends.peer.address, ends.peer.port), index);
        if (std::find(far_ports.begin(), far_ports.end(), ends.here.port) == far_ports.end()) {
            far_ports.push_back(ends.here.port);
        }
    }
    bool every_table_read = true;
    for (const auto& table :
         {std::pair{"/proc/net/tcp", size_t{8}}, std::pair{"/proc/net/tcp6", size_t{32}}}) {
        const char* const path = table.first;
        const size_t address_digits = table.second;
        if (by_peer.empty()) {
            break;
        }
        every_table_read =
            ReadTableLines(
                path,
                [&](std::string_view line) {
                    if (NoneOfThePeers(line, address_digits, far_ports)) {
                        return true;
                    }
                    ForEachTableConnection(line, [&](const TcpEnd& own, const TcpEnd& far,
                                                     const TcpTableEntry& entry) {
                        const auto [first, last] = by_peer.equal_range({own.address, own.port});
                        for (auto found = first; found != last; ++found) {
                            if (connections[found->second].here == far) {
                                owners[found->second] = OwnerOf(entry);
                                by_peer.erase(found);
                                break;
                            }
                        }
                        return true;
                    });
                    return !by_peer.empty();
                }) &&
            every_table_read;
    }
    // Not in the tables: no socket of this machine holds the peer's end.
    for (const auto& [end, index] : by_peer) {
        if (every_table_read) {
            owners[index] = {TcpPeerPlace::kElsewhere, std::nullopt};
        }
    }
    return owners;
}

bool IsAddressOfThisMachine(uint32_t address) {
    if ((address >> 24) == 127) {
        return true;
    }
    static std::mutex lock;
    static std::vector<uint32_t> addresses;
    static std::optional<std::chrono::steady_clock::time_point> asked;
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard guard(lock);
    if (!asked || now - *asked >= std::chrono::seconds(1)) {
        asked = now;
        ifaddrs* interfaces = nullptr;
        if (::getifaddrs(&interfaces) == 0) {
            addresses.clear();
            for (const ifaddrs* at = interfaces; at != nullptr; at = at->ifa_next) {
                if (at->ifa_addr != nullptr && at->ifa_addr->sa_family == AF_INET) {
                    addresses.push_back(
                        ntohl(reinterpret_cast<const sockaddr_in*>(at->ifa_addr)->sin_addr.s_addr));
                }
            }
            ::freeifaddrs(interfaces);
        }
    }
    return std::find(addresses.begin(), addresses.end(), address) != addresses.end();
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
