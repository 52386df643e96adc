/*
 * Reads the node's connection and buffer limits and its allowed central-server addresses from the
 * registry section "Pelwix". It converts the KB and MB settings to bytes and builds the node's
 * shared BufferBudget from them. Malformed address entries are logged once, when the gate is
 * built. Refused peers are logged at most once a minute per address, and each line is charged to
 * the strangers' log budget.
 */
#include "net/connection_limit.h"

#include "foundation/peer_log_limit.h"
#include "foundation/registry.h"
#include "net/socket_core/buffer_budget.h"
#include "net/socket_log.h"
#include "platform/clock.h"

namespace ruzd::net {
namespace {

// A value of the node's section; `fallback` when missing or 0.
uint32_t ReadPositiveDword(const char* name, uint32_t fallback) {
    foundation::CRegistry registry("Pelwix");
    uint32_t value = 0;
    // A failed read and a stored 0 are treated alike: both give the fallback, so a limit can never
    // be set to zero.
    if (!registry.ReadDword(name, &value) || value == 0) {
        value = fallback;
    }
    return value;
}

}  // namespace

uint32_t ReadMaxConnections() {
    return ReadPositiveDword("Max Connections", kDefaultMaxConnections);
}

size_t ReadOtherConnectionsBufferLimit() {
    // The value is widened to size_t before it is multiplied. The default of 4096 KB gives 4 194
    // 304 bytes.
    return static_cast<size_t>(
               ReadPositiveDword("Other Connections Buffer KB", kDefaultOtherConnectionsBufferKB)) *
           1024;
}

size_t ReadActiveConnectionBufferLimit() {
    // The default of 64 MB gives 67 108 864 bytes.
    return static_cast<size_t>(
               ReadPositiveDword("Active Connection Buffer MB", kDefaultActiveConnectionBufferMB)) *
           1024 * 1024;
}

std::shared_ptr<BufferBudget> CreateNodeBufferBudget() {
    return BufferBudget::Create(ReadOtherConnectionsBufferLimit(),
                                ReadActiveConnectionBufferLimit());
}

std::string ReadCentralServerAddressList() {
    std::string list;
    if (!foundation::CRegistry("Pelwix").ReadString("Central Server Addresses", list)) {
        // The list is cleared on failure so that a missing value reads as empty, which the gate
        // takes as letting every peer in.
        list.clear();
    }
    return list;
}

std::shared_ptr<foundation::AddressGate> ReadCentralServerAddresses(const char* port_name) {
    auto gate = std::make_shared<foundation::AddressGate>(ReadCentralServerAddressList());
    // Bad entries are reported but not fatal; the gate simply matches no peer through them.
    for (const std::string& bad : gate->BadEntries()) {
        SocketLog(
            "%s: \"Central Server Addresses\" entry \"%s\" is neither an address nor an "
            "address range: it lets nobody in",
            port_name, bad.c_str());
    }
    return gate;
}

void LogRefusedPeer(foundation::AddressGate& gate, uint32_t address, const std::string& peer,
                    const char* port_name) {
    // The gate decides by address and the current tick, so the line is skipped before any log
    // budget is spent.
    if (!gate.ShouldLogRefusal(address, platform::CurrentClock().TickMs())) {
        return;
    }
    // A refused peer is a stranger too: its line is paid for from the strangers' log budget, or
    // the ever new addresses of a range would each write one a minute.
    foundation::PeerLogLimit limit(peer);
    {
        const foundation::ScopedPeerLogLimit limited(&limit);
        SocketLog(
            "%s: connection from %s refused: not in \"Central Server Addresses\" (logged "
            "once a minute per address)",
            port_name, peer.c_str());
    }
    // Runs after the scoped limit has ended, outside the budget it reports on.
    limit.ReportSuppressed();
}

}  // namespace ruzd::net
