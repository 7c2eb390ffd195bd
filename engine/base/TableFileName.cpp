#include "engine/base/TableFileName.h"

#include <algorithm>
#include <cctype>

#include "engine/base/BaseRoutines.h"

namespace orrisel::engine {

namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

}  // namespace

std::string ForceFileExtension(std::string_view name, std::string_view extension) {
    const std::string trimmed = TrimChar(name, ' ');
    const std::string stem = StripFileExtension(trimmed);
    if (EqualsIgnoringCase(std::string_view(trimmed).substr(stem.size()), extension)) return trimmed;
    return stem + std::string(extension);
}

}  // namespace orrisel::engine
