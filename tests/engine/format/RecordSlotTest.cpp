/*
 * Checks that the byte-level slot copy gives exactly what a value round trip gives. For
 * fixed-width fields, CopySlotBytes is compared with reading through SlotFieldValue and storing
 * through StoreSlotField. For text fields, it is compared with GetFieldValue followed by
 * PutFieldValue. Each case first asks CopiesAsSlotBytes whether the two descriptors allow a byte
 * copy, and the last test lists pairs it must refuse. Sources hold patterned or deliberately odd
 * bytes, so any difference between the two paths shows in the compared buffers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/ValueConvert.h"
#include "engine/format/RecordSlot.h"
#include "engine/table/FieldValue.h"

namespace orrisel::engine {
namespace {

namespace ft = fieldtype;

// Sets only type, physical width and offset; every other member keeps the descriptor's defaults,
// so cases needing a subtype or the computed flag set them afterwards.
EngineFieldDescriptor Field(std::uint8_t type, std::uint8_t width, std::uint16_t offset) {
    EngineFieldDescriptor field;
    field.fieldType = type;
    field.physicalSize = width;
    field.offset = offset;
    return field;
}

// The copy stores what reading the value and storing it stores, whatever
// the source slot holds (bytes left behind a null flag, a flag other than 1)
// and whatever the target slot held before.
TEST(RecordSlotTest, CopiedBytesAgreeWithStoringTheValueRead) {
    struct TCase {
        const char* what;
        std::uint8_t type, width, flag;
    };
    const TCase cases[] = {
        {"date", ft::Date, 4, 1},           {"small integer", ft::Int16, 2, 1}, {"float", ft::Float, 8, 1},
        {"bcd", ft::Bcd, 8, 1},             {"timestamp", ft::Timestamp, 8, 1}, {"bytes", ft::Bytes, 12, 1},
        {"null date with bytes left", ft::Date, 4, 0}, {"null float", ft::Float, 8, 0},
        {"damaged flag", ft::Int32, 4, 7},
    };
    for (const TCase& c : cases) {
        // The two slots sit at different offsets so a copy ignoring either offset fails; even the
        // widest case, 12 bytes, ends the source at 25, clear of the target at 30.
        const EngineFieldDescriptor from = Field(c.type, c.width, 13);
        const EngineFieldDescriptor to = Field(c.type, c.width, 30);
        std::vector<std::uint8_t> source(64);
        // Each byte holds i*37+5 cut to 8 bits, so neighbours differ: bytes 0, 1 and 2 hold 5, 42
        // and 79.
        for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i * 37 + 5);
        // The slot's first byte is its null flag; the cases put 1, 0 or 7 there.
        source[from.offset] = c.flag;
        ASSERT_TRUE(CopiesAsSlotBytes(from, to)) << c.what;

        // Both targets start from the same 0xAA filler, so bytes written by only one path show as
        // a difference.
        std::vector<std::uint8_t> copied(64, 0xAA);
        std::vector<std::uint8_t> stored(64, 0xAA);
        CopySlotBytes(source.data(), from, copied.data(), to);
        StoreSlotField(stored.data(), to, IsSlotFieldNull(source.data(), from) ? nullptr : SlotFieldValue(source.data(), from));
        EXPECT_EQ(copied, stored) << c.what;
        // A nonzero flag, 7 included, becomes 1 in the target, and a zero flag stays 0, as storing
        // a null pointer gives.
        EXPECT_EQ(copied[to.offset], c.flag == 0 ? 0 : 1) << c.what;
    }
}

EngineFieldDescriptor TextField(std::uint8_t size, std::uint16_t offset) {
    // A text slot is one flag byte followed by size value bytes, hence size+1: TextField(10, 5)
    // covers bytes 5 to 15.
    EngineFieldDescriptor field = Field(ft::String, static_cast<std::uint8_t>(size + 1), offset);
    field.size = size;
    return field;
}

// A copied text stores what reading it and putting it stores: cut where
// reading cuts it, no half character or trailing blank kept, the target's
// bytes after the terminator left as they were.
TEST(RecordSlotTest, CopiedTextsAgreeWithPuttingTheTextRead) {
    struct TCase {
        const char* what;
        std::uint8_t flag;
        std::string stored;  // the slot's value bytes from the first, the rest as left
    };
    const std::string korean = "\xB0\xA8\xBB\xE7";  // two double-byte characters
    const TCase cases[] = {
        {"plain", 1, std::string("Offering\0junk", 13)},
        {"trailing blanks", 1, std::string("Tithe   \0", 9)},
        {"blanks only read null", 1, std::string("   \0", 4)},
        {"empty with a flag", 1, std::string("\0abc", 4)},
        {"korean", 1, korean + std::string("\0", 1)},
        {"field filled, no terminator", 1, "0123456789ABCDEF"},
        {"half character at the end", 1, korean + "\xB0" + std::string("\0", 1)},
        {"half character where the field ends", 1, "123456789" + korean},
        {"null with bytes left", 0, "left behind"},
        {"damaged flag", 5, std::string("Gift\0", 5)},
    };
    const EngineFieldDescriptor from = TextField(10, 5);
    const EngineFieldDescriptor to = TextField(10, 20);
    ASSERT_TRUE(CopiesAsSlotBytes(from, to));
    for (const TCase& c : cases) {
        std::vector<std::uint8_t> source(40, 0x5A);
        source[from.offset] = c.flag;
        // Value bytes start right after the flag. Up to 20 are written, so the 16-character case
        // leaves its last 6 bytes after the 10-byte field, where a read must not reach.
        std::memcpy(source.data() + from.offset + 1, c.stored.data(), std::min<std::size_t>(c.stored.size(), 20));
        // Each case runs over a zeroed and an 0xAA-filled target, so bytes after the terminator
        // that either path changed would show.
        for (const std::uint8_t before : {std::uint8_t{0}, std::uint8_t{0xAA}}) {
            std::vector<std::uint8_t> copied(40, before);
            std::vector<std::uint8_t> put(40, before);
            CopySlotBytes(source.data(), from, copied.data(), to);
            std::uint8_t value[256] = {};
            // GetFieldValue answers true for a null field, and the put then stores null.
            const bool isNull = GetFieldValue(from, source.data(), value, nullptr);
            PutFieldValue(to, put.data(), isNull ? nullptr : value, nullptr);
            EXPECT_EQ(copied, put) << c.what << ", target bytes " << int(before);
        }
    }
}

TEST(RecordSlotTest, FieldsOfOtherLayoutsDoNotCopyAsBytes) {
    // These differ from a plain 4-byte integer only in subtype or in the computed flag, so each
    // refusal rests on that one member.
    EngineFieldDescriptor autoIncrement = Field(ft::Int32, 4, 9);
    autoIncrement.subType = fieldsubtype::AutoIncrement;
    EngineFieldDescriptor computed = Field(ft::Int32, 4, 9);
    computed.computed = 1;
    struct TCase {
        const char* what;
        EngineFieldDescriptor from, to;
    };
    const TCase cases[] = {
        {"text of another size", TextField(10, 9), TextField(12, 9)},
        {"boolean", Field(ft::Boolean, 2, 9), Field(ft::Boolean, 2, 9)},
        {"memo", Field(ft::Blob, 10, 9), Field(ft::Blob, 10, 9)},
        {"auto-increment source", autoIncrement, Field(ft::Int32, 4, 9)},
        {"computed target", Field(ft::Int32, 4, 9), computed},
        {"other width", Field(ft::Bytes, 8, 9), Field(ft::Bytes, 12, 9)},
        {"other type", Field(ft::Int32, 4, 9), Field(ft::Date, 4, 9)},
    };
    for (const TCase& c : cases) EXPECT_FALSE(CopiesAsSlotBytes(c.from, c.to)) << c.what;
}

}  // namespace
}  // namespace orrisel::engine
