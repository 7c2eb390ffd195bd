// The system's disk writes a long run in aligned pieces, or in one call for
// bytes soon dropped again: whatever the run's position and length, the file
// ends up holding exactly the bytes written over what it held, no byte
// before, after or between the pieces lost or doubled.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../BaseScratchDir.h"
#include "engine/base/DiskIo.h"

namespace orrisel::engine {
namespace {

struct TRunCase {
    const char* what;
    std::int64_t position;
    std::size_t count;
};

class DiskIoTest : public EngineScratchTest<::testing::TestWithParam<TRunCase>> {};

// Bytes that differ from their neighbours and from a run written over them.
std::vector<std::uint8_t> Pattern(std::size_t count, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + i / 251 + seed);
    return bytes;
}

TEST_P(DiskIoTest, ALongRunReachesTheFileWhole) {
    const TRunCase& run = GetParam();
    constexpr std::size_t FileSize = 200000;
    const std::vector<std::uint8_t> before = Pattern(FileSize, 7);
    const std::vector<std::uint8_t> bytes = Pattern(run.count, 101);
    std::vector<std::uint8_t> expected = before;
    const auto end = static_cast<std::size_t>(run.position) + run.count;
    if (end > expected.size()) expected.resize(end, 0);
    std::copy(bytes.begin(), bytes.end(), expected.begin() + run.position);

    // In aligned pieces, or in one call (a journal's record): the same bytes.
    for (const bool once : {false, true}) {
        SCOPED_TRACE(once ? "at once" : "in pieces");
        {
            std::unique_ptr<TDiskFile> file = PosixDiskIo()->Create(Name("run.dat"));
            file->WriteAt(before.data(), before.size(), 0);
            if (once) file->WriteAtOnce(bytes.data(), bytes.size(), run.position);
            else file->WriteAt(bytes.data(), bytes.size(), run.position);
        }
        std::unique_ptr<TDiskFile> file = PosixDiskIo()->Open(Name("run.dat"), os::FileAccess::ReadOnly,
                                                              os::ShareMode::DenyNone);
        ASSERT_EQ(file->Size(), static_cast<std::int64_t>(expected.size()));
        std::vector<std::uint8_t> stored(expected.size());
        ASSERT_EQ(file->ReadAt(stored.data(), stored.size(), 0), stored.size());
        EXPECT_EQ(stored, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, DiskIoTest,
    ::testing::Values(TRunCase{"NothingAtAll", 5000, 0}, TRunCase{"OneByteBeforeABoundary", 16383, 1},
                      TRunCase{"TwoBytesAcrossABoundary", 16383, 2}, TRunCase{"AlignedWholePieces", 16384, 49152},
                      TRunCase{"UnalignedAcrossManyPieces", 1234, 150001},
                      TRunCase{"EndingOnABoundary", 100, 32668}, TRunCase{"PastTheEnd", 190000, 40000}),
    [](const ::testing::TestParamInfo<TRunCase>& info) { return std::string(info.param.what); });

class DiskIoShortenTest : public EngineScratchTest<::testing::TestWithParam<std::int64_t>> {};

// A cut that does not ask the size first (the journal's, after a record)
// leaves exactly the bytes before it, to nothing or to part of the file.
TEST_P(DiskIoShortenTest, KeepsExactlyTheBytesBeforeTheCut) {
    const std::int64_t cut = GetParam();
    const std::vector<std::uint8_t> bytes = Pattern(10000, 3);
    {
        std::unique_ptr<TDiskFile> file = PosixDiskIo()->Create(Name("cut.dat"));
        file->WriteAt(bytes.data(), bytes.size(), 0);
        file->Shorten(cut);
        EXPECT_EQ(file->Size(), cut);
    }
    std::unique_ptr<TDiskFile> file = PosixDiskIo()->Open(Name("cut.dat"), os::FileAccess::ReadOnly,
                                                          os::ShareMode::DenyNone);
    std::vector<std::uint8_t> stored(bytes.size());
    stored.resize(file->ReadAt(stored.data(), stored.size(), 0));
    EXPECT_EQ(stored, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + cut));
}

INSTANTIATE_TEST_SUITE_P(Cuts, DiskIoShortenTest, ::testing::Values(0, 1, 4095, 9999));

}  // namespace
}  // namespace orrisel::engine
