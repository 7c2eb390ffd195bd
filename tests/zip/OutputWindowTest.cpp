#include <gtest/gtest.h>

#include "zip/BitInput.h"
#include "zip/CodecHarness.h"
#include "zip/OutputWindow.h"

namespace orrisel::zip::test {
namespace {

TEST(OutputWindow, CopiesAcrossTheWrapAndHandsOnEverythingInOrder) {
    TMemoryOutput out;
    TOutputWindow window(out);
    Bytes expected;
    for (std::size_t i = 0; i < TOutputWindow::Size - 3; ++i) {
        window.Put(static_cast<std::uint8_t>(i * 7));
        expected.push_back(static_cast<std::uint8_t>(i * 7));
    }
    window.Copy(8192, 20);  // the copy crosses the end of the window
    for (int i = 0; i < 20; ++i) expected.push_back(expected[expected.size() - 8192]);
    window.Copy(TOutputWindow::Size, 5);
    for (int i = 0; i < 5; ++i) expected.push_back(expected[expected.size() - TOutputWindow::Size]);
    window.Flush();
    window.Put(1);
    window.Flush();
    expected.push_back(1);
    EXPECT_EQ(out.bytes, expected);
    EXPECT_EQ(window.Produced(), expected.size());
}

TEST(BitInput, ReadsLowBitsFirstAndStopsAtTheLimit) {
    const Bytes data{0xB5, 0x3C, 0xFF};
    TMemoryInput in(data);
    TBitInput bits(in, 2);  // the third byte is beyond the limit
    std::uint32_t value = 0;
    ASSERT_TRUE(bits.Read(3, value));
    EXPECT_EQ(value, 0x5u);
    ASSERT_TRUE(bits.Read(9, value));
    EXPECT_EQ(value, 0x196u);  // 10110 from the first byte under 1100 from the second
    EXPECT_EQ(bits.Peek(8), 0x3u);  // four real bits, zeros beyond
    EXPECT_FALSE(bits.Skip(5));
    EXPECT_TRUE(bits.Read(4, value));
    EXPECT_EQ(value, 0x3u);
    EXPECT_FALSE(bits.Has(1));
    EXPECT_EQ(in.Consumed(), 2u);
}

}  // namespace
}  // namespace orrisel::zip::test
