#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/base/MemoryFile.h"

namespace orrisel::engine {
namespace {

TEST(MemoryFileTest, CapacityGrowsInWholeGranules) {
    struct Case {
        std::int32_t size, capacity;
    };
    const Case cases[] = {{1, 65535}, {65535, 65535}, {65536, 131070}, {131070, 131070}, {0, 0}, {10, 65535}};
    TMemoryFile file("M.DAT");
    for (const auto& c : cases) {
        file.SetSize(c.size);
        EXPECT_EQ(file.Size(), c.size);
        EXPECT_EQ(file.Capacity(), c.capacity) << c.size;
    }
}

TEST(MemoryFileTest, LockList) {
    struct Step {
        bool lock;
        std::int64_t offset, length;
        bool ok;
    };
    const Step steps[] = {
        {true, 10, 10, true},    // 10-19
        {true, 15, 10, false},   // 15-24 overlaps
        {true, 5, 6, false},     // 5-10 overlaps its first byte
        {true, 20, 10, true},    // 20-29
        {false, 10, 5, false},   // no range 10+5
        {false, 10, 10, true},
        {false, 10, 10, false},  // already gone
        {true, 12, 3, true},
    };
    TMemoryFile file("M.DAT");
    for (const auto& s : steps) {
        EXPECT_EQ(s.lock ? file.Lock(s.offset, s.length) : file.Unlock(s.offset, s.length), s.ok)
            << (s.lock ? "lock " : "unlock ") << s.offset << "+" << s.length;
    }
    ASSERT_EQ(file.Locks().size(), 2u);
    EXPECT_EQ(file.Locks()[0].first, 20);
    EXPECT_EQ(file.Locks()[1].last, 14);
}

TEST(MemoryFileTest, HandlesReadWriteSeekAndTruncate) {
    TMemoryFile file("M.DAT");
    std::int32_t a = file.OpenHandle(), b = file.OpenHandle();
    EXPECT_NE(a, b);
    EXPECT_EQ(file.Write(a, "hello world", 11), 11);
    char buf[32] = {};
    EXPECT_EQ(file.Read(b, buf, 5), 5);
    EXPECT_EQ(std::string(buf, 5), "hello");
    EXPECT_EQ(file.Read(b, buf, 32), 6);  // only up to the size
    EXPECT_EQ(file.Read(b, buf, 32), 0);
    EXPECT_EQ(file.Seek(b, 0, 2), 11);
    EXPECT_EQ(file.Seek(a, 5, 0), 5);
    EXPECT_EQ(file.Write(a, nullptr, 0), 0);  // truncates at 5
    EXPECT_EQ(file.Size(), 5);
    EXPECT_EQ(file.Seek(a, 3, 1), 8);
    EXPECT_EQ(file.Write(a, "!", 1), 1);  // the gap reads as zeros
    file.Seek(b, 5, 0);
    EXPECT_EQ(file.Read(b, buf, 4), 4);
    EXPECT_EQ(std::memcmp(buf, "\0\0\0!", 4), 0);
    EXPECT_EQ(file.Seek(b, 12, 0), 12);
    EXPECT_EQ(file.Write(b, nullptr, 0), 0);  // the end moves out to the position
    EXPECT_EQ(file.Size(), 12);
    EXPECT_EQ(file.Read(99, buf, 4), 0);
    EXPECT_EQ(file.Write(99, "x", 1), 0);

    // A closed number is reused without clashing with a still open one.
    file.CloseHandle(a);
    std::int32_t c = file.OpenHandle();
    EXPECT_NE(c, b);
    EXPECT_EQ(file.OpenCount(), 2);
}

// Writes that end past the file's end, against a plain byte string: the
// bytes before the old end are overwritten, a gap reads as zero (also where
// a truncated file once held bytes) and the written bytes land as given.
TEST(MemoryFileTest, WritesPastTheEndMatchAByteString) {
    struct Step {
        std::int64_t position;
        std::string bytes;  // empty: truncate at the position
    };
    const Step steps[] = {
        {0, "abcdefgh"},   // an empty file grows
        {6, "XYZW"},       // straddles the end
        {10, "12"},        // starts at the end
        {4, ""},           // cut back to 4
        {7, "qr"},         // a gap where bytes were before the cut
        {2, "LONGER-THAN-ALL"},
        {65530, "granule"},  // across a granule, after a long gap
        {3, "m"},          // inside: no growth
    };
    TMemoryFile file("M.DAT");
    const std::int32_t handle = file.OpenHandle();
    std::string model;
    for (const auto& step : steps) {
        file.Seek(handle, step.position, 0);
        const auto at = static_cast<std::size_t>(step.position);
        if (step.bytes.empty()) {
            EXPECT_EQ(file.Write(handle, nullptr, 0), 0);
            model.resize(at);
        } else {
            const auto n = static_cast<std::int32_t>(step.bytes.size());
            EXPECT_EQ(file.Write(handle, step.bytes.data(), n), n);
            if (model.size() < at + step.bytes.size()) model.resize(at + step.bytes.size(), '\0');
            model.replace(at, step.bytes.size(), step.bytes);
        }
        ASSERT_EQ(file.Size(), static_cast<std::int32_t>(model.size())) << step.position;
        EXPECT_EQ(file.Capacity() % TMemoryFile::Granule, 0);
        EXPECT_GE(file.Capacity(), file.Size());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.Data()), model.size()), model) << step.position;
    }
}

TEST(MemoryFileListTest, CreateOpenAndSharing) {
    TMemoryFileList list;
    TMemoryFile* file = nullptr;
    EXPECT_EQ(list.Create("/x/.DAT", file), -11010);
    EXPECT_EQ(list.Open("/x/T.DAT", file, false), -11010);
    std::int32_t h = list.Create(" /x/T.DAT ", file);
    ASSERT_GT(h, 0);
    file->Write(h, "data", 4);
    EXPECT_EQ(list.Create("/X/t.dat", file), -11013);  // open: not emptied
    EXPECT_EQ(list.Open("/x/T.DAT", file, false), -11013);  // created exclusive
    file->CloseHandle(h);

    std::int32_t h1 = list.Open("/x/t.DAT", file, false);
    std::int32_t h2 = list.Open("/x/T.dat", file, false);
    EXPECT_GT(h1, 0);
    EXPECT_GT(h2, 0);
    EXPECT_EQ(list.Open("/x/T.DAT", file, true), -11013);
    EXPECT_FALSE(list.Delete("/x/T.DAT"));
    EXPECT_FALSE(list.Rename("/x/T.DAT", "/x/U.DAT"));
    file->CloseHandle(h1);
    file->CloseHandle(h2);
    EXPECT_EQ(file->Size(), 4);  // closing keeps the data

    // Creating a closed file again empties it.
    h = list.Create("/x/T.DAT", file);
    EXPECT_EQ(file->Size(), 0);
    file->CloseHandle(h);
    EXPECT_TRUE(list.Rename("/x/T.DAT", "/x/U.DAT"));
    EXPECT_FALSE(list.Exists("/x/T.DAT"));
    // The file given, shared by itself as by its name; kept alive past its removal.
    const std::shared_ptr<TMemoryFile> shared = list.Share(file);
    EXPECT_EQ(shared.get(), file);
    EXPECT_EQ(shared, list.Share("/x/U.DAT"));
    EXPECT_TRUE(list.Delete("/x/u.dat"));
    EXPECT_FALSE(list.Exists("/x/U.DAT"));
    EXPECT_EQ(list.Share(shared.get()), nullptr);
    EXPECT_EQ(shared->Size(), 0);
}

TEST(MemoryFileListTest, CopyToAndCopyFrom) {
    TMemoryFileList list;
    TMemoryFile* source = nullptr;
    std::int32_t hs = list.Create("S.DAT", source);
    std::string content(TMemoryFile::Granule * 2 + 100, 'a');
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + i % 26);
    source->Write(hs, content.data(), static_cast<std::int32_t>(content.size()));
    ASSERT_EQ(list.CopyTo(*source, hs, "C.DAT"), 0);
    TMemoryFile* copy = list.Find("C.DAT");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->OpenCount(), 0);
    ASSERT_EQ(copy->Size(), source->Size());

    // Copy from a smaller file keeps the target's old tail.
    TMemoryFile* small = nullptr;
    std::int32_t hm = list.Create("Small.DAT", small);
    small->Write(hm, "XYZ", 3);
    small->CloseHandle(hm);
    ASSERT_EQ(list.CopyFrom(*source, hs, "Small.DAT"), 0);
    EXPECT_EQ(source->Size(), static_cast<std::int32_t>(content.size()));
    char buf[5];
    source->Seek(hs, 0, 0);
    source->Read(hs, buf, 5);
    EXPECT_EQ(std::string(buf, 5), "XYZde");
    EXPECT_EQ(list.CopyFrom(*source, hs, "Missing.DAT"), -11010);
}

}  // namespace
}  // namespace orrisel::engine
