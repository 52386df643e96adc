/*
 * Decides, at accept, whether a connection to the GUI link is served, and logs refusals at a
 * limited rate. Admits classifies the peer with OriginOf. A window on this machine is judged by
 * its socket owner's uid against owner_. A window on another machine is judged by its address in
 * the AddressGate. Refusal times per key live in last_logged_, which lock_ guards because Admits
 * may be called from several threads.
 */
#include "app/gui_link/window_admission.h"

#include <optional>
#include <utility>

#include "foundation/debug_channel.h"
#include "foundation/peer_origin.h"
#include "node/manager_log.h"
#include "platform/clock.h"
#include "platform/process_identity.h"

namespace ruzd::app {

namespace {

void LogToDebugFile(const std::string& line) {
    node::ManagerLog(foundation::kDebugChannelSocket, foundation::kDebugNone, line);
}

}  // namespace

WindowAdmission::WindowAdmission(uint32_t owner,
                                 std::shared_ptr<foundation::AddressGate> other_machines,
                                 Logger log)
    : owner_(owner),
      other_machines_(std::move(other_machines)),
      log_(log ? std::move(log) : Logger(LogToDebugFile)) {}

bool WindowAdmission::Admits(const platform::TcpEnd& here, const platform::TcpEnd& peer,
                             const platform::TcpPeerOwner& found) {
    // Who the window is, by the rule every listener of the node keeps.
    const foundation::PeerOrigin origin = foundation::OriginOf(here, peer, found);
    if (origin.this_machine && origin.uid) {
        if (origin.MayTakeTheSession(owner_)) {
            return true;
        }
        // Only the first refusal of each uid within kRefusalLogIntervalMs is logged; the rest are
        // refused silently.
        if (FirstRefusalOfTheMinute(*origin.uid)) {
            log_("GUI link: window of " + UserText(*origin.uid) + " at " +
                 platform::TcpEndText(peer) + " refused: only " + UserText(owner_) +
                 " and root may use the link (logged once a minute per user)");
        }
        return false;
    }
    if (origin.this_machine) {
        // The uid is not known, so all such refusals share one log slot: kUnknownUser, which lies
        // above every uint32 uid.
        if (FirstRefusalOfTheMinute(kUnknownUser)) {
            log_("GUI link: window at " + platform::TcpEndText(peer) +
                 " refused: the user it belongs to cannot be told (logged once a minute)");
        }
        return false;
    }
    // Another machine's window: its address decides.
    if (other_machines_ && !other_machines_->AdmitsEveryone() &&
        other_machines_->Admits(peer.address)) {
        return true;
    }
    // The gate does its own per-address log limiting with the current tick.
    if (other_machines_ &&
        other_machines_->ShouldLogRefusal(peer.address, platform::CurrentClock().TickMs())) {
        log_("GUI link: window at " + platform::TcpEndText(peer) +
             " refused: another machine's window needs its address in \"Central Server "
             "Addresses\" (logged once a minute per address)");
    }
    return false;
}

bool WindowAdmission::FirstRefusalOfTheMinute(uint64_t key) {
    const uint64_t now = platform::CurrentClock().TickMs();
    std::lock_guard lock(lock_);
    const auto found = last_logged_.find(key);
    // Example: a refusal logged at tick 10,000 suppresses another at 69,999 (difference 59,999),
    // while one at 70,000 is logged.
    if (found != last_logged_.end() && now - found->second < kRefusalLogIntervalMs) {
        return false;
    }
    // Clearing only for a new key caps the map at kRememberedUsers entries; a key already present
    // just updates its time.
    if (found == last_logged_.end() && last_logged_.size() >= kRememberedUsers) {
        last_logged_.clear();
    }
    last_logged_[key] = now;
    return true;
}

std::string WindowAdmission::UserText(uint32_t uid) const {
    const std::optional<std::string> name = platform::UserName(uid);
    // Gives "user 1000" when the name lookup fails.
    return "user " + std::to_string(uid) + (name ? " (" + *name + ")" : std::string());
}

}  // namespace ruzd::app
