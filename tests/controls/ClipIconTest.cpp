// Choosing the image of a stored icon that suits the screen.
#include <gtest/gtest.h>

#include <vector>

#include "controls/ClipIcon.h"
#include "platform/os/Exception.h"

namespace orrisel::controls {
namespace {

// An icon directory whose entries have these colour counts.
std::vector<std::uint8_t> IconDirectory(const std::vector<std::uint16_t>& colors) {
    std::vector<std::uint8_t> bytes{0, 0, 1, 0, static_cast<std::uint8_t>(colors.size()), 0};
    for (std::uint16_t c : colors) {
        std::vector<std::uint8_t> entry(16, 0);
        entry[2] = static_cast<std::uint8_t>(c & 0xFF);
        entry[3] = static_cast<std::uint8_t>(c >> 8);
        bytes.insert(bytes.end(), entry.begin(), entry.end());
    }
    return bytes;
}

TEST(ClipIconTest, ScreenColorCounts) {
    EXPECT_EQ(ScreenIconColors(4), 16);
    EXPECT_EQ(ScreenIconColors(8), 256);
    EXPECT_EQ(ScreenIconColors(16), 0);
    EXPECT_EQ(ScreenIconColors(24), 0);
    EXPECT_EQ(ScreenIconColors(32), 0);
}

TEST(ClipIconTest, ChoosesTheEntryForTheScreen) {
    struct Case {
        std::vector<std::uint16_t> colors;
        int bpp;
        std::size_t entry;
    } cases[] = {
        {{2, 16, 256}, 8, 2},      // equal count taken at once
        {{256, 16, 2}, 4, 1},      // equal count, not the first
        {{2, 256, 16}, 4, 2},      // 256 beat the first fit, then 16 matches at once
        {{256, 2, 16}, 3, 2},      // 8 colours: first fitting is 2, then 16 has more
        {{16, 256}, 24, 0},        // nothing fits a true-colour screen: entry 0
        {{16, 0, 256}, 24, 1},     // a 0-count entry matches a true-colour screen
        {{256, 256}, 1, 0},        // nothing fits a 2-colour screen
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> file = IconDirectory(c.colors);
        EXPECT_EQ(ChooseIconEntry(file, c.bpp), c.entry) << c.bpp;
    }
}

TEST(ClipIconTest, DamagedDirectoriesAreRefused) {
    std::vector<std::uint8_t> good = IconDirectory({16, 256});
    const std::vector<std::vector<std::uint8_t>> bad = {
        {},
        {0, 0, 1},
        {0, 0, 2, 0, 1, 0},                                        // a cursor, not an icon
        {0, 0, 1, 0, 0, 0},                                        // no entries
        std::vector<std::uint8_t>(good.begin(), good.end() - 1),  // cut short
    };
    for (const auto& file : bad) EXPECT_THROW(ChooseIconEntry(file, 8), Exception) << file.size();
    EXPECT_EQ(ChooseIconEntry(good, 8), 1u);
}

}  // namespace
}  // namespace orrisel::controls
