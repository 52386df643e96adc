#include "foundation/shown_name.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace ruzd::foundation {
namespace {

TEST(ShownName, ControlBytesAreEscapedAndALongNameShowsItsStartAndItsLength) {
    using namespace std::string_literals;
    EXPECT_EQ(ShownName("C:\\VOX\\PROMPT.VOX"), "C:\\VOX\\PROMPT.VOX");
    // A NUL, a line end and an escape would cut, break or colour the line.
    EXPECT_EQ(ShownName("C:\\REC\\x\0y\r\n\x1b.vox"s), "C:\\REC\\x\\0y\\x0D\\x0A\\x1B.vox");

    // Shown whole up to the longest path, escapes counted.
    const std::string longest = "C:\\" + std::string(kShownNameBytes - 3, 'A');
    EXPECT_EQ(ShownName(longest), longest);
    const std::string name = "C:\\REC\\" + std::string(60000 - 7, '\x01');
    const std::string shown = ShownName(name);
    EXPECT_LE(shown.size(), kShownNameBytes);
    EXPECT_THAT(shown, ::testing::StartsWith("C:\\REC\\\\x01\\x01"));
    EXPECT_THAT(shown, ::testing::EndsWith("\\x01... (60000 bytes)"));

    // Not cut inside a character.
    std::string accents = "C:\\";
    for (int i = 0; i < 200; ++i) {
        accents += "\xC3\xA9";
    }
    EXPECT_THAT(ShownName(accents), ::testing::EndsWith("\xC3\xA9... (403 bytes)"));
}

}  // namespace
}  // namespace ruzd::foundation
