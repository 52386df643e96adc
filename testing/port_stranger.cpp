/*
 * Drives the port_stranger tool a line at a time: each request writes one command, then reads the
 * tool's lines until one starts with the expected prefix, skipping all others.
 */
#include "testing/port_stranger.h"

#include <chrono>
#include <optional>

namespace ruzd::testing {

PortStranger::PortStranger(Accounts accounts)
    : tool_(accounts == Accounts::kNobody
                ? StartAsNobody("port_stranger", {}, folder_.path())
                : std::make_unique<ChildProgram>((ProgramFolder() / "port_stranger").string(),
                                                 std::vector<std::string>{})) {}

PortStranger::~PortStranger() {
    // Its input ends: it closes every connection and ends.
    tool_.reset();
}

std::string PortStranger::Ask(const std::string& command, const std::string& answer) {
    tool_->WriteLine(command);
    for (;;) {
        const std::optional<std::string> line = tool_->ReadLine(std::chrono::seconds(60));
        if (!line) {
            return "nothing";
        }
        // rfind from position 0 is a prefix test; lines without the prefix are dropped.
        if (line->rfind(answer, 0) == 0) {
            return *line;
        }
    }
}

size_t PortStranger::SilentCount() {
    const std::string answer = Ask("silent-count", "silent ");
    // For "silent 12", the text from index 7, after the seven-character prefix, gives 12.
    return answer == "nothing" ? 0 : std::stoul(answer.substr(7));
}

std::vector<std::string> PortStranger::Report(size_t index) {
    std::vector<std::string> report{Ask("report " + std::to_string(index), "report ")};
    for (;;) {
        const std::optional<std::string> line = tool_->ReadLine(std::chrono::seconds(60));
        if (!line || *line == "end") {
            return report;
        }
        // The text after the first space is kept; a line with no space is kept whole, since npos
        // plus one is 0.
        report.push_back(line->substr(line->find(' ') + 1));
    }
}

}  // namespace ruzd::testing
