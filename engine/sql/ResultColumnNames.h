#pragma once
// How the binder names the columns of a SELECT result: the alias or a
// default built from the column and its aggregate, made unique among the
// statement's result columns.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/sql/SqlStatementItems.h"

namespace orrisel::engine {

inline constexpr std::size_t kResultNameMax = 30;

// base + "_" + n, the base shortened from the front so that the whole has
// at most 30 characters.
std::string MakeSuffixedName(std::string_view base, int n);

// The result name of `column`: its alias (last 30 characters) or the default
// for the base name and aggregate kind, suffixed until no other of the
// `columns` carries it (letter case aside).
std::string NameResultColumn(const TOwnedList<TResultDataField>& columns, std::string_view baseName, std::string_view alias,
                             const TResultDataField& column, std::uint8_t aggregate);

// The last `maxBytes` bytes at most, without splitting a double-byte character.
std::string_view KeepTailCp949(std::string_view text, std::size_t maxBytes);

}  // namespace orrisel::engine
