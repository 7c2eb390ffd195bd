#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/base/ValueConvert.h"
#include "engine/format/RecordSlot.h"

namespace orrisel::engine {
namespace {

namespace ft = fieldtype;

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
        const EngineFieldDescriptor from = Field(c.type, c.width, 13);
        const EngineFieldDescriptor to = Field(c.type, c.width, 30);
        std::vector<std::uint8_t> source(64);
        for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i * 37 + 5);
        source[from.offset] = c.flag;
        ASSERT_TRUE(CopiesAsSlotBytes(from, to)) << c.what;

        std::vector<std::uint8_t> copied(64, 0xAA);
        std::vector<std::uint8_t> stored(64, 0xAA);
        CopySlotBytes(source.data(), from, copied.data(), to);
        StoreSlotField(stored.data(), to, IsSlotFieldNull(source.data(), from) ? nullptr : SlotFieldValue(source.data(), from));
        EXPECT_EQ(copied, stored) << c.what;
        EXPECT_EQ(copied[to.offset], c.flag == 0 ? 0 : 1) << c.what;
    }
}

TEST(RecordSlotTest, OnlyFixedWidthFieldsOfOneLayoutCopyAsBytes) {
    EngineFieldDescriptor autoIncrement = Field(ft::Int32, 4, 9);
    autoIncrement.subType = fieldsubtype::AutoIncrement;
    EngineFieldDescriptor computed = Field(ft::Int32, 4, 9);
    computed.computed = 1;
    struct TCase {
        const char* what;
        EngineFieldDescriptor from, to;
    };
    const TCase cases[] = {
        {"text", Field(ft::String, 11, 9), Field(ft::String, 11, 9)},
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
