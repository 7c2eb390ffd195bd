/*
 * Tests how raised engine errors turn a status code and its context (file, field, index, SQL text)
 * into one message, cut long messages, reuse the session's last recorded context, and behave with
 * no running engine. The fixture starts the engine before each test and stops it after, so every
 * raise has a session to record into. A raise throws an EDbEngineError holding a single error
 * entry; its full message is that entry's text behind a fixed prefix naming the code.
 */
#include <gtest/gtest.h>

#include "engine/base/DbEngineError.h"
#include "engine/base/DbSession.h"

namespace orrisel::engine {
namespace {

class EngineErrorTest : public ::testing::Test {
protected:
    void SetUp() override { StartEngine(); }
    void TearDown() override { StopEngine(); }

    // The exception's message for a raise with the given context.
    static std::string Raised(TStatus code, std::string_view file, std::string_view field = {},
                              std::string_view index = {}, std::string_view sql = {}) {
        try {
            RaiseEngineError(code, file, field, index, sql);
        } catch (const EDbEngineError& e) {
            EXPECT_EQ(e.ErrorCount(), 1);
            EXPECT_EQ(e.ErrorCode(), code);
            // The full message must be exactly the prefix, the code, one space and the entry text,
            // with nothing added after it.
            EXPECT_EQ("Database Engine Error # " + std::to_string(code) + " " + e.Errors()[0].message,
                      e.Message());
            return e.Errors()[0].message;
        }
        // Reached only when RaiseEngineError returned instead of throwing.
        ADD_FAILURE() << "nothing raised";
        return {};
    }
};

TEST_F(EngineErrorTest, MessagesJoinTheirPiecesExactly) {
    struct Case {
        TStatus code;
        const char* expected;
    };
    // Every case gets the same five pieces, and each template uses only those it names: 8708 takes
    // the index and file, 10006 the field and file, 11949 only the SQL text, 10758 none. The
    // unlisted code 4242 falls back to a generic text that still names the file.
    const Case cases[] = {
        {8706, "End of file encountered in data file T.DAT"},
        {8708, "Key not found in index ByDate of data file T.DAT"},
        {8711, "End of blob data in data file T.DAT reached prematurely"},
        {9730, "The value for the field Amount in data file T.DAT is below the minimum allowable value"},
        {9993, "A primary index is already defined for data file T.DAT and cannot be added again"},
        {10006, "Invalid default, min or max validity check, or expression specified for Amount in data file T.DAT"},
        {10015, "Password provided for data file T.DATis invalid"},
        {10022, "Invalid secondary index name ByDate specified for data file T.DAT"},
        {10023, "Invalid field number Amount specified in index ByDate for data file T.DAT"},
        {10498, "Insufficient rights to data file T.DAT, a password is required"},
        {10758, "Database engine not initialized"},
        {11016, "There is insufficient operating system memory available for the current operation"},
        {11949, "SQL - Unknown column 'x'"},
        {12292, "Invalid field type specified for index ByDate in data file T.DAT"},
        {4242, "Unknown error occurred with data file T.DAT"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Raised(c.code, "T.DAT", "Amount", "ByDate", "Unknown column 'x'"), c.expected) << c.code;
    }
}

TEST_F(EngineErrorTest, LongMessagesAreCutTo127BytesAtACharacterBoundary) {
    std::string path(100, 'p');
    // A 100-byte path pushes this code's text past the limit, so exactly 127 bytes remain.
    std::string message = Raised(9487, path);
    EXPECT_EQ(message.size(), 127u);
    EXPECT_EQ(message.substr(0, 20), "Maximum or minimum l");

    // A double-byte character that would straddle the cut is dropped whole.
    const std::string prefix = "Access denied to data file ";  // 27 bytes
    std::string korean = std::string(99, 'x') + "\xB0\xA1";      // ends at byte 128
    // The prefix and the x's fill 27 + 99 = 126 bytes; the two-byte character would take bytes 127
    // and 128, so it goes whole and 126 bytes remain.
    EXPECT_EQ(Raised(11013, korean), prefix + std::string(99, 'x'));
}

TEST_F(EngineErrorTest, CheckEngineStatusUsesTheLastRecordedContext) {
    // Status 0 raises nothing. Before any raise the recorded file is empty, so the 8706 message
    // ends right after "data file ".
    EXPECT_NO_THROW(CheckEngineStatus(0));
    try {
        CheckEngineStatus(8706);
        FAIL();
    } catch (const EDbEngineError& e) {
        EXPECT_STREQ(e.what(), "Database Engine Error # 8706 End of file encountered in data file ");
    }
    EXPECT_THROW(RaiseEngineError(9217, "A.DAT"), EDbEngineError);
    try {
        // 8705 borrows A.DAT from the raise of 9217, while the session's recorded code stays 9217.
        CheckEngineStatus(8705);
        FAIL();
    } catch (const EDbEngineError& e) {
        EXPECT_EQ(e.Errors()[0].message, "Beginning of file encountered in data file A.DAT");
        EXPECT_EQ(GetEngineSession().Context().code, 9217);
    }
}

TEST_F(EngineErrorTest, IsADatabaseErrorAndWorksWithoutASession) {
    // With the engine stopped, raising still works and is catchable as the general database error,
    // but asking for the session throws.
    StopEngine();
    try {
        RaiseEngineError(10758);
        FAIL();
    } catch (const data::EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Database Engine Error # 10758 Database engine not initialized");
    }
    EXPECT_THROW(GetEngineSession(), EDbEngineError);
}

}  // namespace
}  // namespace orrisel::engine
