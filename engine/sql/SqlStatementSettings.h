#pragma once
// What a statement opens its tables and evaluates its conditions with: set
// by the statement's caller, read by binding and execution.
#include <cstdint>
#include <functional>

#include "engine/table/TableLocks.h"

namespace orrisel::engine {

// Where the read frame a source's open reads its headers in ends: at the
// open, or left standing for the statement's first read, which then neither
// takes a reader slot of its own nor looks again for changes no writer could
// have made since. Whoever leaves it standing ends it (EndSourceFrames).
enum class TOpenFrame : std::uint8_t { EndedAtOpen, LeftForFirstRead };

struct TStatementSettings {
    static constexpr std::uint16_t kDefaultLanguageId = 1042;

    std::uint16_t languageId = kDefaultLanguageId;  // of the result table
    std::uint16_t sortId = 0;  // with languageId, how conditions compare strings
    std::uint8_t lockRetryCount = TTableLocks::DefaultRetryCount;
    std::uint16_t lockWaitTime = TTableLocks::DefaultWaitTime;
    bool strictChangeDetection = false;
    std::function<bool()> passwordCallback;  // set while a table opens
    // Told the first source's row ordinal and percentage as it moves on;
    // setting `cancel` ends the rows after the current combination.
    std::function<void(std::uint32_t ordinal, std::uint32_t percent, bool& cancel)> progress;
    // The owner the statement's tables are created with.
    void* tableOwner = nullptr;
};

}  // namespace orrisel::engine
