#pragma once

// Who is at the other end of a TCP connection accepted on this machine. When the peer is a
// socket of this machine too (a loopback connection, or one to one of the machine's own
// addresses), the kernel knows the user that owns it: a listener that serves only some local
// accounts asks at accept, before it reads or sends anything.
//
// The kernel is asked through its socket diagnostics, one exact request per connection, which
// costs the same whatever the peer does. Only where they are missing (found out once per
// process) are the socket tables /proc/net/tcp and /proc/net/tcp6 read, which costs as much as
// the tables are long: a thread that serves anyone else leaves that read to a thread of its own
// (foundation's PeerOwnerLookUp).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ruzd::platform {

// One end of an IPv4 TCP connection; the address in host byte order (127.0.0.1 is 0x7F000001).
struct TcpEnd {
    uint32_t address = 0;
    uint16_t port = 0;

    bool operator==(const TcpEnd&) const = default;
};

// "127.0.0.1:9072".
std::string TcpEndText(const TcpEnd& end);

enum class TcpPeerPlace {
    kThisMachine,  // the peer is a socket of this machine
    // No socket of this machine holds the peer's end: another machine's, or a peer of this
    // machine that was gone (reset) before it was looked up.
    kElsewhere,
    kUnknown,  // the kernel could not be asked, nor the tables read
};

struct TcpPeerOwner {
    TcpPeerPlace place = TcpPeerPlace::kUnknown;
    // kThisMachine: the user that owns the peer's socket; none when no process holds it any
    // more (closed before it was accepted, or in TIME-WAIT), whose owner the kernel no longer
    // tells.
    std::optional<uint32_t> uid;
};

// Whether the kernel's socket diagnostics answer here: found out once per process, by asking
// them for a listener of its own. Where they do not, a look-up reads the tables.
bool TcpDiagnosticsAnswer();

// The peer of the connection accepted here whose own end is `here` and whose peer's end is
// `peer`: one exact request to the kernel or, where its diagnostics are missing, one read of the
// tables.
TcpPeerOwner LookUpTcpPeerOwner(const TcpEnd& here, const TcpEnd& peer);

// The ends of the accepted IPv4 connection `socket`: false when it cannot tell them (an IPv6
// connection among them).
bool TcpSocketEnds(int socket, TcpEnd& here, TcpEnd& peer);

// The two ends of a connection accepted here.
struct TcpConnectionEnds {
    TcpEnd here;
    TcpEnd peer;
};

// The owners of the peers of many connections, in their order, from the tables alone, each
// read at most once for all of them (/proc/net/tcp6 only for those /proc/net/tcp lacks). The
// tables are read a piece at a time, whatever their length, and a line is passed over as soon as
// its state or its far port tells it is none of the peers': a table grown long by sockets in
// TIME-WAIT (a stranger's own short connections) costs its reading, not its holding.
std::vector<TcpPeerOwner> LookUpTcpPeerOwnersInTables(
    const std::vector<TcpConnectionEnds>& connections);

// Whether `address` (host byte order) is one of this machine's: a loopback address or one of
// its interfaces' (asked of the system at most once a second). A peer from any other address is
// no socket of this machine, and no table need be read to tell.
bool IsAddressOfThisMachine(uint32_t address);

// A socket's line in a table of the form of /proc/net/tcp or /proc/net/tcp6.
struct TcpTableEntry {
    uint32_t uid = 0;
    // 0 when no process holds the socket.
    uint64_t inode = 0;
};

// The line of the socket whose own end is `own` and whose far end is `far` in `table` (the text
// of /proc/net/tcp or /proc/net/tcp6; IPv4-mapped IPv6 ends count as IPv4); none when the table
// has no such line.
std::optional<TcpTableEntry> FindTcpTableEntry(std::string_view table, const TcpEnd& own,
                                               const TcpEnd& far);

}  // namespace ruzd::platform
