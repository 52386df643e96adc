// The clean-up's guard finds the files that kept lines name by its index exactly as a search
// of every line for every file finds them: by the first field, by the cache or central path
// anywhere inside a line (spelt any way, junk glued to it or not), by a first field cut short;
// on lines made of the pieces such lines hold, so that near misses abound.

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "net/cache_path.h"
#include "node/clean_up_guard.h"
#include "node/kept_move_queue_file.h"
#include "platform/text.h"
#include "platform/win_path.h"

namespace ruzd::node {
namespace {

// The kept lines searched one by one for each file.
class LineByLineSearch {
public:
    explicit LineByLineSearch(const std::vector<std::string>& lines) {
        for (const std::string& line : lines) {
            const std::string text = platform::Cp1252ToUtf8(line);
            lines_.push_back({platform::WindowsPathKey(KeptMoveQueueFile::FirstPathOf(text)),
                              platform::WindowsPathKey(text),
                              text.find('\t') == std::string::npos});
        }
    }

    bool Names(const std::string& cachePath, const std::string& centralPath) const {
        const std::string cache = platform::WindowsPathKey(cachePath);
        std::string central = platform::WindowsPathKey(centralPath);
        central.erase(0, central.find_first_not_of('\\'));
        for (const Line& line : lines_) {
            const bool cut = line.oneField && line.first.size() > 10 &&
                             line.first.compare(0, 10, "FILECACHE\\") == 0 &&
                             cache.compare(0, line.first.size(), line.first) == 0;
            if (line.first == cache || cut || line.key.find(cache) != std::string::npos ||
                (!central.empty() && line.key.find(central) != std::string::npos)) {
                return true;
            }
        }
        return false;
    }

private:
    struct Line {
        std::string first;
        std::string key;
        bool oneField;
    };
    std::vector<Line> lines_;
};

TEST(CleanUpGuardTest, KeptLinesNameTheFilesALineByLineSearchFinds) {
    const std::vector<std::string> parts = {"C",      "c",  "REC", "rec",   "A.VOX",
                                            "A.VOXX", "AB", "SRV", "SHARE", "FileCache",
                                            ".",      "D:", "C:",  "\xE9"};
    const std::vector<std::string> joints = {"\\", "/", "\\\\", "", " ", "\t", "\x01", "zz"};
    std::mt19937 random(68);
    const auto pick = [&random](const std::vector<std::string>& from) {
        return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(random)];
    };
    const auto pathOf = [&](size_t length, const std::vector<std::string>& between) {
        std::string path;
        for (size_t i = 0; i < length; ++i) {
            path += (i == 0 ? "" : pick(between)) + pick(parts);
        }
        return path;
    };
    std::vector<std::string> lines;
    for (int i = 0; i < 3000; ++i) {
        lines.push_back(pick({"", ".\\", "junk "}) + pathOf(1 + random() % 7, joints));
    }
    auto shared = std::make_shared<std::vector<std::string>>(lines.begin() + 1000, lines.end());
    CleanUpGuard guard;
    for (size_t i = 0; i < 1000; ++i) {
        guard.AddKeptLine(lines[i]);
    }
    guard.AddKeptLines(shared);

    const LineByLineSearch search(lines);
    size_t named = 0;
    for (int i = 0; i < 3000; ++i) {
        const std::string name = platform::AsciiUpper(pathOf(1 + random() % 4, {"\\"}));
        const std::string cachePath = ".\\FileCache\\" + name;
        const std::string centralPath = net::CentralPathOfCacheName(name);
        const bool expected = search.Names(cachePath, centralPath);
        named += expected ? 1 : 0;
        EXPECT_EQ(guard.WhyKept(cachePath, centralPath) == CleanUpGuard::Reason::kNamedByKeptLine,
                  expected)
            << cachePath << " / " << centralPath;
    }
    EXPECT_GT(named, 100u) << "too few files named to tell anything";
    EXPECT_LT(named, 2900u) << "too many files named to tell anything";
}

}  // namespace
}  // namespace ruzd::node
