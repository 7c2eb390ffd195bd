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
// Copies of the run-time settings, each under the engine's format lock.
TEngineFormatSettings SaveFormatSettings();
void ApplyFormatSettings(const TEngineFormatSettings& settings);

// Applies the settings for its lifetime and puts the saved ones back after
// it, also when the work in between fails.
class TFormatSettingsScope {
public:
    explicit TFormatSettingsScope(const TEngineFormatSettings& settings);
    ~TFormatSettingsScope();
    TFormatSettingsScope(const TFormatSettingsScope&) = delete;
    TFormatSettingsScope& operator=(const TFormatSettingsScope&) = delete;

private:
    TEngineFormatSettings saved_;
};

}  // namespace orrisel::engine
