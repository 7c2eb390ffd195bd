#pragma once
// Name resolution of a bound statement: which of its sources holds a
// column, the column reference binder over the open sources, and which of
// its result columns an ORDER BY or GROUP BY item names.
#include <cstdint>
#include <string>

#include "engine/format/EngineFieldDescriptor.h"
#include "engine/expr/ExprRecord.h"
#include "engine/sql/SqlStatementItems.h"

namespace orrisel::engine {

// A stored field as expressions see it: an auto-increment field is a plain
// 32-bit integer.
ExprFieldInfo SourceFieldInfo(const EngineFieldDescriptor& field);

// The source of a column: with a correlation name that source (which must
// hold the field), else the first source in list order holding it; "*" or
// an empty name gives the correlated or first source. `fieldNumber` is the
// field found (0 for "*" or an empty name). nullptr when none.
TSourceDataFile* FindColumnSource(const TOwnedList<TSourceDataFile>& sources, const std::string& correlationName,
                                  const std::string& columnName, std::uint16_t& fieldNumber);

// Binds column references against the open sources.
class TSourceColumnBinder : public ExprColumnBinder {
public:
    explicit TSourceColumnBinder(const TOwnedList<TSourceDataFile>& sources) : sources_(sources) {}
    bool BindColumn(ExpressionNode& column) override;

private:
    const TOwnedList<TSourceDataFile>& sources_;
};

// The result column an ORDER BY (groupBy false) or GROUP BY item names; a
// GROUP BY name matches an aggregate column only through its result name.
const TResultDataField* FindResultColumn(const TOwnedList<TResultDataField>& columns, const std::string& correlationName,
                                         const std::string& columnName, bool groupBy);

}  // namespace orrisel::engine

namespace orrisel::engine {

// The result column number an ORDER BY or GROUP BY item designates: its
// column number (1 to N) or the column its name finds; 11949 naming the
// clause otherwise.
std::uint16_t DesignatedResultColumn(const TOwnedList<TResultDataField>& columns, std::uint16_t columnNumber,
                                     const std::string& correlationName, const std::string& columnName,
                                     bool groupBy);

}  // namespace orrisel::engine
