#pragma once
// The evaluator's answers on a small table, for every kind of condition an
// index could serve. The evaluator is the truth: any index path (record
// filters, SQL ranges) must select exactly these records. The traps: a null
// counts as zero (or the empty text) in < <= > >=, UPPER(Name) = 'Kim'
// matches nothing although a case-insensitive key would upper-case the
// constant, and a full-width spelling is not equal to the half-width one
// although width-folded keys are.
#include <cstdint>
#include <string>
#include <vector>

namespace orrisel::engine::testing {

struct AgreementRow {
    const char* name;  // nullptr: null
    bool amountNull;
    std::int32_t amount;
};

// Fields: Name (string, 30) and Amount (32-bit integer); records 1..6.
inline const std::vector<AgreementRow> kAgreementRows = {
    {"Kim", false, 5},
    {"kim", true, 0},
    {"KIM", false, -3},
    {"Lee", false, 10},
    {nullptr, false, 0},
    {"\xA3\xCB\xA3\xC9\xA3\xCD", false, 7},  // full-width KIM
};

struct AgreementCase {
    std::uint16_t localeId;  // 0: bytes; 1042: Korean collation
    const char* condition;
    std::vector<int> records;
};

inline const std::vector<AgreementCase> kAgreementCases = {
    {0, "Amount < 5", {2, 3, 5}},
    {0, "Amount <= 0", {2, 3, 5}},
    {0, "Amount < 1", {2, 3, 5}},
    {0, "Amount >= 0", {1, 2, 4, 5, 6}},
    {0, "Amount = 0", {5}},
    {0, "Amount <> 0", {1, 2, 3, 4, 6}},
    {0, "Amount IS NULL", {2}},
    {0, "Amount IS NOT NULL", {1, 3, 4, 5, 6}},
    {0, "Amount BETWEEN 0 AND 5", {1, 2, 5}},
    {0, "Amount IN (0, 7)", {5, 6}},
    {0, "Amount > -3", {1, 2, 4, 5, 6}},
    {0, "Amount <= -3", {3}},
    {0, "Amount BETWEEN -5 AND 0", {2, 3, 5}},
    {0, "Amount IN (-3, 7)", {3, 6}},
    {0, "Name = 'KIM'", {3}},
    {1042, "Name = 'KIM'", {3}},
    {0, "Name = 'Kim'", {1}},
    {0, "UPPER(Name) = 'KIM'", {1, 2, 3}},
    {0, "UPPER(Name) = 'Kim'", {}},
    {1042, "UPPER(Name) = 'Kim'", {}},
    {0, "Name < 'K'", {5}},
    {0, "Name IS NULL", {5}},
    {0, "Name = 'Lee' OR Amount < 0", {3, 4}},
    {0, "Name >= 'K' AND Amount < 6", {1, 2, 3}},
};

}  // namespace orrisel::engine::testing
