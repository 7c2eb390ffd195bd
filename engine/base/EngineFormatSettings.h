#pragma once
// The run-time format settings the engine swaps in around its conversions:
// fixed US settings for SQL text, a table's own locale for its default,
// minimum and maximum value texts.
#include <cstdint>

#include "platform/os/FormatSettings.h"

namespace orrisel::engine {

using TEngineFormatSettings = os::TFormatSettings;

// The settings of the thread's locale (the user's, Korean here), of the
// locale (sort id << 16 | language id), or the fixed US settings when
// neither the flag nor a language id is given; read once and kept for the
// life of the program.
const TEngineFormatSettings& BuildFormatSettings(bool useThreadLocale, std::uint16_t languageId,
                                                 std::uint16_t sortId);
// A copy of the settings in place, under the engine's format lock.
TEngineFormatSettings SaveFormatSettings();
// Sets the process's own settings, the ones in place outside every scope.
void ApplyFormatSettings(const TEngineFormatSettings& settings);

// Puts the settings in place for its lifetime and the ones it found back
// after it, also when the work in between fails. Only pointers move: the
// settings must outlive the scope (the built sets live for the program).
class TFormatSettingsScope {
public:
    explicit TFormatSettingsScope(const TEngineFormatSettings& settings);
    explicit TFormatSettingsScope(TEngineFormatSettings&&) = delete;
    ~TFormatSettingsScope();
    TFormatSettingsScope(const TFormatSettingsScope&) = delete;
    TFormatSettingsScope& operator=(const TFormatSettingsScope&) = delete;

private:
    const TEngineFormatSettings* saved_;
};

}  // namespace orrisel::engine
