#pragma once
// Shared by the expression tests: a compact rendering of trees, parsing
// helpers and an in-memory record the type checker and evaluator read.
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/DbEngineError.h"
#include "engine/base/DbSession.h"
#include "engine/base/EngineFormatSettings.h"
#include "engine/expr/ExprNode.h"
#include "engine/expr/ExprParser.h"
#include "platform/os/Clock.h"

namespace orrisel::engine::testing {

// (op child ...) with operators named by code, constants by value.
std::string Render(const ExpressionNode* node);

// Parses a whole text as a condition; the text must be used up.
ExprNodePtr ParseText(const std::string& text, int flags = 15,
                      const std::string& context = "WHERE or JOIN clause");

// The engine message an SQL error with this text carries ("SQL - " + text, cut).
std::string SqlMessage(const std::string& text);
// The message of the one entry of an engine error.
std::string EntryMessage(const EDbEngineError& e);
// The work raises SQL error 11949 with this text.
void ExpectSqlError(const std::function<void()>& work, const std::string& text);

// One to four random edits of a fuzz input: a byte changed, a word of the
// vocabulary inserted, bytes deleted or repeated, the text put in parentheses.
std::string MutateText(std::string text, const std::vector<std::string>& vocabulary, std::mt19937& rng);

// A fixed clock: 2024-01-07 (a Sunday) 13:30:00.
TDateTime FixedNow();
// The day number of a date.
std::int32_t DayOf(int year, int month, int day);

// The engine started, the clock fixed and the US settings in force, as the
// SQL engine has them while it parses and checks.
class ExprTest : public ::testing::Test {
protected:
    void SetUp() override { StartEngine(); }
    void TearDown() override { StopEngine(); }

private:
    os::ClockOverride clock_{FixedNow()};
    TFormatSettingsScope settings_{BuildFormatSettings(false, 0, 0)};
};

}  // namespace orrisel::engine::testing

#include <vector>

#include "engine/expr/ExprRecord.h"

namespace orrisel::engine::testing {

// One record held in memory: field descriptors and their values.
class MemRecord : public ExprRecordReader {
public:
    MemRecord& Add(const std::string& name, std::uint8_t type, std::uint8_t size,
                   void (*set)(ExpressionNode&, double), double v, std::uint8_t subType = 0,
                   std::uint8_t decimals = 0);
    MemRecord& AddString(const std::string& name, const std::string& text, std::uint8_t size = 31);
    MemRecord& AddNull(const std::string& name, std::uint8_t type, std::uint8_t size);

    ExprFieldListBinder Binder() const;
    void ReadColumn(const ExpressionNode& column, ExpressionNode& result) override;
    int reads = 0;

private:
    struct Slot {
        ExprFieldInfo info;
        bool isNull = false;
        std::array<std::uint8_t, kExprValueSize> value{};
    };
    std::vector<Slot> slots_;
};

// Value setters for MemRecord::Add.
void SetI16(ExpressionNode& n, double v);
void SetU16(ExpressionNode& n, double v);
void SetI32(ExpressionNode& n, double v);
void SetF64(ExpressionNode& n, double v);
void SetBool(ExpressionNode& n, double v);
void SetBcd2(ExpressionNode& n, double v);

// A value as text: null, TRUE, 42, 3.5, 'abc', 2024-01-07, 2024-01-07 13:30:00.000, 12.34.
std::string ValueText(const ExpressionNode& value);

// Parses, checks against the record's fields and evaluates.
std::string EvaluateText(const std::string& text, MemRecord& record);

}  // namespace orrisel::engine::testing
