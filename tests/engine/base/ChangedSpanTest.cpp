#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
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
                                                     std::string(16, 'a') + "X" + std::string(16, 'a'), 16, 1},
                                           // Long enough for whole blocks of 64 to be skipped at both ends.
                                           TSpanCase{"BlockEdges", std::string(300, 'a'),
                                                     std::string(64, 'a') + "X" + std::string(170, 'a') + "Y" +
                                                         std::string(64, 'a'),
                                                     64, 172},
                                           TSpanCase{"LastOfABlock", std::string(200, 'a'),
                                                     std::string(127, 'a') + "X" + std::string(72, 'a'), 127, 1},
                                           TSpanCase{"PageCountAndTail", std::string(4096, 'a'),
                                                     "aX" + std::string(3186, 'a') + "Y" + std::string(907, 'a'),
                                                     1, 3188}),
                         [](const auto& info) { return std::string(info.param.name); });

// Around every edge the search's steps meet (its large and small blocks,
// its words, from either end of a page), two changes anywhere must give the
// span a byte-by-byte search gives.
TEST(ChangedSpanEdgesTest, MatchesAByteByByteSearchAroundEveryStepEdge) {
    constexpr std::size_t Size = 4096;
    const std::vector<std::size_t> places = {0,    1,    7,    8,    63,   64,   65,   447,  448,  511,  512,
                                             513,  575,  576,  1023, 1024, 2047, 2048, 3071, 3520, 3583, 3584,
                                             3585, 4031, 4032, 4087, 4088, 4094, 4095};
    const std::vector<std::uint8_t> before(Size, 0x5A);
    for (const std::size_t low : places) {
        for (const std::size_t high : places) {
            if (high < low) continue;
            std::vector<std::uint8_t> now = before;
            now[low] ^= 0x01;
            now[high] ^= 0x80;
            std::size_t first = 0;
            while (first < Size && before[first] == now[first]) ++first;
            std::size_t end = Size;
            while (end > first && before[end - 1] == now[end - 1]) --end;
            const TByteRange span = ChangedSpan(before.data(), now.data(), Size);
            ASSERT_EQ(span.offset, first) << low << ", " << high;
            ASSERT_EQ(span.length, end - first) << low << ", " << high;
        }
    }
}

// A block known equal on both sides is skipped, never the bytes around it:
// with no change, one or two changes placed before, at either edge of and
// after the block (the block empty, at either end of the image or all of
// it), the span is the one a search of the whole image finds.
TEST(ChangedSpanEdgesTest, AKnownEqualBlockLeavesTheSpanOfTheWholeSearch) {
    constexpr std::size_t Size = 600;
    const std::vector<TByteRange> blocks = {{0, 0}, {13, 0}, {0, 13}, {13, 587}, {0, 600}, {13, 400}, {200, 64}};
    const std::vector<std::size_t> places = {0, 1, 12, 13, 14, 199, 200, 263, 264, 265, 412, 413, 414, 598, 599};
    const std::vector<std::uint8_t> before(Size, 0x5A);
    for (const TByteRange& block : blocks) {
        const auto outside = [&](std::size_t at) { return at < block.offset || at >= block.offset + block.length; };
        for (const std::size_t low : places) {
            for (const std::size_t high : places) {
                if (high < low || !outside(low) || !outside(high)) continue;
                for (int changes = 0; changes <= 2; ++changes) {
                    std::vector<std::uint8_t> now = before;
                    if (changes >= 1) now[low] ^= 0x01;
                    if (changes == 2) now[high] ^= 0x80;
                    const TByteRange whole = ChangedSpan(before.data(), now.data(), Size);
                    const TByteRange around = ChangedSpanAround(before.data(), now.data(), Size, block);
                    ASSERT_EQ(around.offset, whole.offset) << block.offset << "+" << block.length << ": " << low << ", " << high;
                    ASSERT_EQ(around.length, whole.length) << block.offset << "+" << block.length << ": " << low << ", " << high;
                }
            }
        }
    }
}

struct TRunsCase {
    const char* name;
    std::string before;
    std::string now;
    std::size_t gap;
    std::vector<std::pair<std::size_t, std::size_t>> runs;  // offset, length
};

class ChangedRunsTest : public ::testing::TestWithParam<TRunsCase> {};

TEST_P(ChangedRunsTest, PartsWhereEnoughBytesAreUnchanged) {
    const TRunsCase& c = GetParam();
    ASSERT_EQ(c.before.size(), c.now.size());
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    for (const TByteRange& r : ChangedRuns(Bytes(c.before), Bytes(c.now), c.before.size(), c.gap))
        runs.emplace_back(r.offset, r.length);
    EXPECT_EQ(runs, c.runs);
}

std::string With(std::string text, std::size_t at, const std::string& bytes) {
    return text.replace(at, bytes.size(), bytes);
}

const std::string Blank(64, 'a');

INSTANTIATE_TEST_SUITE_P(
    Cases, ChangedRunsTest,
    ::testing::Values(TRunsCase{"Same", Blank, Blank, 4, {}},
                      TRunsCase{"Empty", "", "", 4, {}},
                      TRunsCase{"One", Blank, With(Blank, 10, "XY"), 4, {{10, 2}}},
                      // Three unchanged bytes between: below the gap of four, one run.
                      TRunsCase{"GapBelow", Blank, With(Blank, 10, "XaaaY"), 4, {{10, 5}}},
                      TRunsCase{"GapReached", Blank, With(Blank, 10, "XaaaaY"), 4, {{10, 1}, {15, 1}}},
                      TRunsCase{"EndsOfTheImage", Blank, With(With(Blank, 0, "XX"), 60, "YYYY"), 8,
                                {{0, 2}, {60, 4}}},
                      // Each change within the gap of the one before: the run grows step by step.
                      TRunsCase{"Chain", Blank, With(Blank, 5, "XaaXaaXaaX"), 3, {{5, 10}}},
                      TRunsCase{"ThreeRuns", Blank, With(With(With(Blank, 2, "X"), 30, "YaY"), 63, "Z"), 16,
                                {{2, 1}, {30, 3}, {63, 1}}},
                      TRunsCase{"AllChanged", "abcd", "WXYZ", 1, {{0, 4}}}),
    [](const auto& info) { return std::string(info.param.name); });

class WriteOverTest : public EngineScratchTest<> {
protected:
    std::string Contents() {
        std::ifstream in(Name("Over.Dat"), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void Create(TFileHandler& file) {
        file.SetExclusive(true);
        file.SetFileName(Name("Over.Dat"));
        file.CreateFile();
    }
};

// The file ends as the image, whatever it held outside the changed span, as
// long as the remembered image is what it held; an unknown one writes whole.
TEST_F(WriteOverTest, WritesTheChangedSpanOrTheWholeImage) {
    TFileHandler file;
    Create(file);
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

// A header led by a four-byte change counter: the changes far apart go as
// writes of their own, the counter last and alone; the file ends as the
// image. An unknown file image still writes the header whole.
TEST_F(WriteOverTest, HeaderChangesGoApartWithTheCounterLast) {
    TFileHandler file;
    Create(file);
    std::vector<std::uint8_t> fileImage;
    std::string header(4096, '\0');
    header.replace(0, 4, "0001");
    WriteHeaderOver(file, 0, fileImage, Bytes(header), header.size(), 4);
    ASSERT_EQ(Contents(), header);

    std::vector<std::pair<std::int64_t, std::string>> writes;
    // Each write's bytes land in the space its capture gave.
    const auto capture = [&](std::int64_t position, std::int32_t count) {
        writes.emplace_back(position, std::string(static_cast<std::size_t>(count), '\0'));
        return reinterpret_cast<std::uint8_t*>(writes.back().second.data());
    };
    file.SetCaptureSpace(capture);
    std::string next = header;
    next.replace(0, 4, "0002");
    next.replace(9, 4, "APPX");
    next.replace(3974, 4, "CNT1");
    WriteHeaderOver(file, 0, fileImage, Bytes(next), next.size(), 4);
    const std::vector<std::pair<std::int64_t, std::string>> expected = {
        {9, "APPX"}, {3974, "CNT1"}, {0, "0002"}};
    EXPECT_EQ(writes, expected);
    file.SetCaptureSpace(nullptr);
    for (const auto& [position, bytes] : writes) {
        file.Seek(position, 0);
        file.Write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    }
    EXPECT_EQ(Contents(), next);

    // Only the counter changed: one write of it.
    writes.clear();
    file.SetCaptureSpace(capture);
    std::string third = next;
    third.replace(0, 4, "0003");
    WriteHeaderOver(file, 0, fileImage, Bytes(third), third.size(), 4);
    EXPECT_EQ(writes, (std::vector<std::pair<std::int64_t, std::string>>{{0, "0003"}}));

    writes.clear();
    fileImage.clear();
    WriteHeaderOver(file, 0, fileImage, Bytes(third), third.size(), 4);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].first, 0);
    EXPECT_EQ(writes[0].second, third);
    file.SetCaptureSpace(nullptr);
    file.Close();
}

}  // namespace
}  // namespace orrisel::engine
