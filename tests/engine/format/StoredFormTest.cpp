/*
 * Checks that encoding a field descriptor or a data file header and decoding the bytes again gives
 * exactly what StoredFieldDescriptor or StoredDataFileHeader predicts for the in-memory value.
 * Each case starts from one base value, changes it through a lambda, and compares the prediction
 * with the round trip. Truncation of long texts, cuts inside double-byte characters, members kept
 * only in memory and password handling must therefore be predicted exactly as the bytes behave.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/format/DataFileHeader.h"
#include "engine/format/EngineFieldDescriptor.h"

namespace orrisel::engine {
namespace {

// Two-byte Korean characters (CP949 "가"): an odd field capacity falls in
// the middle of one.
std::string Korean(std::size_t characters) {
    std::string text;
    // Each character adds two bytes, so Korean(n) is 2n bytes long.
    for (std::size_t i = 0; i < characters; ++i) text += "\xB0\xA1";
    return text;
}

// A table created by this process is taken as a read would give it back:
// what the stored forms promise must be exactly that.
TEST(StoredFormTest, FieldDescriptorIsWhatDecodingTheStoredBytesGives) {
    struct TCase {
        const char* what;
        std::function<void(EngineFieldDescriptor&)> change;
    };
    const std::vector<TCase> cases = {
        {"plain", [](EngineFieldDescriptor&) {}},
        {"texts filling their fields",
         [](EngineFieldDescriptor& f) {
             f.name = std::string(30, 'N');
             f.description = std::string(50, 'D');
             f.computedText = std::string(255, 'C');
         }},
        {"texts longer than their fields",
         [](EngineFieldDescriptor& f) {
             f.description = std::string(80, 'D');
             f.minimum = std::string(51, '1');
             f.maximum = std::string(60, '9');
             f.defaultValue = std::string(70, 'x');
             f.computedText = std::string(300, 'C');
         }},
        {"Korean texts cut inside a character",
         [](EngineFieldDescriptor& f) {
             f.description = Korean(26);
             // The leading 'a' shifts every character boundary by one byte compared with
             // Korean(26) above, so between the two cases a cut at either parity of capacity is
             // tried.
             f.defaultValue = "a" + Korean(30);
         }},
        {"a tree handle, kept in memory only", [](EngineFieldDescriptor& f) { f.treeHandle = 7; }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        EngineFieldDescriptor field;
        field.fieldNumber = 3;
        field.name = "Item";
        field.fieldType = 1;
        field.size = 30;
        field.physicalSize = 31;
        field.offset = 12;
        field.required = 1;
        c.change(field);
        const FieldDescriptorBytes bytes = EncodeFieldDescriptor(field);
        // Whole descriptors are compared, so the stored form must predict every member, including
        // the tree handle of the last case.
        EXPECT_EQ(StoredFieldDescriptor(field), DecodeFieldDescriptor(bytes.data(), "T.DAT"));
    }
}

TEST(StoredFormTest, DataFileHeaderIsWhatDecodingTheStoredBytesGives) {
    struct TCase {
        const char* what;
        std::function<void(DataFileHeader&)> change;
    };
    const std::vector<TCase> cases = {
        {"plain", [](DataFileHeader&) {}},
        {"description longer than its field", [](DataFileHeader& h) { h.description = std::string(64, 'Q'); }},
        {"Korean description cut inside a character", [](DataFileHeader& h) { h.description = "a" + Korean(30); }},
        {"encrypted", [](DataFileHeader& h) {
             // Encryption, a password and an over-long double-byte description together, so the
             // description's cut is checked alongside the encrypted fields.
             h.encrypted = 1;
             h.password = "secret";
             h.description = Korean(40);
         }},
        {"a password without encryption is not stored", [](DataFileHeader& h) { h.password = "secret"; }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        DataFileHeader header;
        header.changeCounter = 5;
        header.nextRecordNumber = 9;
        header.recordSize = 40;
        header.fieldCount = 3;
        header.lastWriteStamp = 45123.25;
        header.description = "Query Result Set";
        header.modified = 1;
        c.change(header);
        // The prediction must also drop a password when encrypted is 0, as the last case requires.
        EXPECT_EQ(StoredDataFileHeader(header), DecodeDataFileHeader(EncodeDataFileHeader(header), "T.DAT"));
    }
}

}  // namespace
}  // namespace orrisel::engine
