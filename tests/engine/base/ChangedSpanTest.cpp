#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../BaseScratchDir.h"
#include "engine/base/ChangedSpan.h"
#include "engine/base/FileHandler.h"

namespace orrisel::engine {
namespace {

const std::uint8_t* Bytes(const std::string& text) { return reinterpret_cast<const std::uint8_t*>(text.data()); }

struct TSpanCase {
    const char* name;
    std::string before;
    std::string now;
    std::size_t offset;
    std::size_t length;
};

class ChangedSpanTest : public ::testing::TestWithParam<TSpanCase> {};

TEST_P(ChangedSpanTest, RunsFromTheFirstToTheLastDifferingByte) {
    const TSpanCase& c = GetParam();
    ASSERT_EQ(c.before.size(), c.now.size());
    const TByteRange span = ChangedSpan(Bytes(c.before), Bytes(c.now), c.before.size());
    EXPECT_EQ(span.offset, c.offset);
    EXPECT_EQ(span.length, c.length);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChangedSpanTest,
                         ::testing::Values(TSpanCase{"Same", "abcdefgh", "abcdefgh", 0, 0},
                                           TSpanCase{"First", "abcdefgh", "Xbcdefgh", 0, 1},
                                           TSpanCase{"Last", "abcdefgh", "abcdefgX", 7, 1},
                                           TSpanCase{"All", "abcd", "WXYZ", 0, 4},
                                           TSpanCase{"TwoPlaces", "abcdefgh", "aXcdefYh", 1, 6},
                                           TSpanCase{"Empty", "", "", 0, 0},
                                           // Long enough for whole words to be skipped at both ends.
                                           TSpanCase{"LongSame", std::string(37, 'a'), std::string(37, 'a'), 0, 0},
                                           TSpanCase{"WordEdges", std::string(40, 'a'),
                                                     std::string(7, 'a') + "XX" + std::string(22, 'a') + "Y" +
                                                         std::string(8, 'a'),
                                                     7, 25},
                                           TSpanCase{"LastOfOddTail", std::string(21, 'a'),
                                                     std::string(20, 'a') + "X", 20, 1},
                                           TSpanCase{"FirstOfLong", std::string(19, 'a'),
                                                     "X" + std::string(18, 'a'), 0, 1},
                                           TSpanCase{"OneInTheMiddle", std::string(33, 'a'),
                                                     std::string(16, 'a') + "X" + std::string(16, 'a'), 16, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

class WriteOverTest : public EngineScratchTest<> {
protected:
    std::string Contents() {
        std::ifstream in(Name("Over.Dat"), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
};

// The file ends as the image, whatever it held outside the changed span, as
// long as the remembered image is what it held; an unknown one writes whole.
TEST_F(WriteOverTest, WritesTheChangedSpanOrTheWholeImage) {
    TFileHandler file;
    file.SetExclusive(true);
    file.SetFileName(Name("Over.Dat"));
    file.CreateFile();
    std::vector<std::uint8_t> fileImage;
    const std::string first = "0123456789";
    WriteOver(file, 0, fileImage, Bytes(first), first.size());
    EXPECT_EQ(Contents(), first);
    ASSERT_EQ(fileImage.size(), first.size());

    // Written behind its back: only the span 2..7 is rewritten.
    file.Seek(0, 0);
    file.Write("x", 1);
    const std::string second = "01ab4567c9";
    WriteOver(file, 0, fileImage, Bytes(second), second.size());
    EXPECT_EQ(Contents(), "x1ab4567c9");

    fileImage.clear();
    WriteOver(file, 0, fileImage, Bytes(second), second.size());
    EXPECT_EQ(Contents(), second);
    file.Close();
}

}  // namespace
}  // namespace orrisel::engine
