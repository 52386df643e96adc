#pragma once

// A stranger of another account of the machine ("nobody", uid 65534, through setpriv) on a node's
// ports: the port_stranger tool (testing/tools/port_stranger.cpp) as a child process, driven a
// command at a time. It connects from 127.0.0.1 like a central server on the same host, or from
// any loopback address, as every local account may. Or strangers of many accounts: the tool run
// as root, each connection the account its command names as the kernel's socket table tells it.
// Only a test run as root can start it.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "testing/child_program.h"
#include "testing/temp_root.h"

namespace ruzd::testing {

class PortStranger {
public:
    enum class Accounts {
        kNobody,
        // Many accounts, which the commands name ("FIRST+COUNT").
        kMany,
    };
    explicit PortStranger(Accounts accounts = Accounts::kNobody);
    ~PortStranger();
    PortStranger(const PortStranger&) = delete;
    PortStranger& operator=(const PortStranger&) = delete;

    // The tool's answer to `command`: the first line it says that begins with `answer`;
    // "nothing" when none came within a minute.
    std::string Ask(const std::string& command, const std::string& answer);
    // How many silent connections it opened so far.
    size_t SilentCount();
    // What the node sent its impostor `index`: the report's first line ("report I starts=S
    // lines=L closed=C") and the lines other than its STARTS answers and heartbeats after it.
    std::vector<std::string> Report(size_t index);

private:
    TempDir folder_;
    std::unique_ptr<ChildProgram> tool_;
};

}  // namespace ruzd::testing
