// Samples our test-side encoders make are read by a second decoder, and the
// same samples by ours: both must give back the original bytes. No decoder
// here reads reduced entries; those are cross-checked by a second encoder.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "zip/ImplodeEncoder.h"
#include "zip/OldMethodCodecs.h"
#include "zip/SampleData.h"
#include "zip/ShrinkEncoder.h"
#include "zip/peer/MiniZip.h"

namespace orrisel::zip::test {
namespace {

namespace fs = std::filesystem;

struct TCommandResult {
    int status = -1;
    Bytes output;
};

TCommandResult RunCommand(const std::string& command) {
    TCommandResult result;
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return result;
    std::uint8_t buffer[65536];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        result.output.insert(result.output.end(), buffer, buffer + n);
    }
    result.status = pclose(pipe);
    return result;
}

bool Have(const char* program) {
    return RunCommand(std::string("command -v ") + program).status == 0;
}

class OldMethodsPeer : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "oldzipXXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Write(const TMiniEntry& entry) {
        const fs::path path = dir_ / (entry.name + ".zip");
        const Bytes archive = MiniZip(entry);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(archive.data()),
                   static_cast<std::streamsize>(archive.size()));
        return path.string();
    }

    // The second decoder: unzip must print the original bytes and pass its test.
    void ExpectUnzipReads(const TMiniEntry& entry) {
        if (!Have("unzip")) GTEST_SKIP() << "unzip not installed";
        const std::string archive = Write(entry);
        const TCommandResult printed = RunCommand("unzip -p '" + archive + "' " + entry.name);
        EXPECT_EQ(printed.status, 0);
        EXPECT_EQ(printed.output, entry.plain);
        EXPECT_EQ(RunCommand("unzip -tqq '" + archive + "'").status, 0);
    }

    void ExpectSevenZipTests(const TMiniEntry& entry) {
        if (!Have("7z")) GTEST_SKIP() << "7z not installed";
        EXPECT_EQ(RunCommand("7z t -bd '" + Write(entry) + "'").status, 0);
    }

    fs::path dir_;
};

// The table fills and is cleared partially again and again, as the
// compressors of the time did it.
TEST_F(OldMethodsPeer, ShrinkWithPartialClearsOfAFullTable) {
    const Bytes data = MixedSample(150000, 32);
    TShrinkEncoder encoder;
    const TMiniEntry entry{"shrunk", 1, 0, encoder.Encode(data), data};
    ASSERT_EQ(encoder.stats.finalWidth, 13u);
    ASSERT_GT(encoder.stats.clears, 2);
    ASSERT_GT(encoder.stats.reusedCodes, 1000);
    ASSERT_EQ(RunUnshrink(entry.coded).bytes, data);
    ExpectUnzipReads(entry);
    ExpectSevenZipTests(entry);
}

// The format allows a clear at any time; unzip only copes with clears of a
// full table, so 7z is the second reader here.
TEST_F(OldMethodsPeer, ShrinkWithEarlyPartialClears) {
    const Bytes data = MixedSample(60000, 31);
    TShrinkEncoder encoder(500);
    const TMiniEntry entry{"shrunkearly", 1, 0, encoder.Encode(data), data};
    ASSERT_GT(encoder.stats.reusedCodes, 1000);
    ASSERT_EQ(RunUnshrink(entry.coded).bytes, data);
    ExpectSevenZipTests(entry);
}

TEST_F(OldMethodsPeer, ImplodeInEveryShape) {
    const Bytes data = MixedSample(50000, 33);
    for (bool large : {false, true}) {
        for (bool literalTree : {false, true}) {
            const TImplodeOptions options{large, literalTree};
            SCOPED_TRACE(testing::Message() << "flags " << options.Flags());
            const TMiniEntry entry{"imploded" + std::to_string(options.Flags()), 6,
                                   options.Flags(), Implode(data, options), data};
            ASSERT_EQ(RunExplode(entry.coded, entry.flags, data.size()).bytes, data);
            ExpectUnzipReads(entry);
            ExpectSevenZipTests(entry);
        }
    }
}

}  // namespace
}  // namespace orrisel::zip::test
