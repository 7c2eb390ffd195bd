/*
 * Looks up a component message by id in a fixed table, fills its one "%s" with a name, and raises
 * the platform's database error with the result. ComponentError builds on FormatComponentMessage,
 * which builds on ComponentMessage, so all three give the same text for an id.
 */
#include "engine/dataset/ComponentMessages.h"

#include <array>
#include <utility>

#include "platform/data/DatabaseError.h"

namespace orrisel::engine {

namespace {
// The count 17 must match the entries listed. More entries fail to compile. Fewer leave
// value-initialized pairs with id 0 and empty text at the end.
constexpr std::array<std::pair<int, std::string_view>, 17> kMessages{{
    {msg::OpenDatabase, "Cannot perform this operation on an open database."},
    {msg::ActiveSession, "Cannot perform this operation on an active session."},
    {msg::ActiveAutoSession, "Cannot perform this operation on the active auto-session."},
    {msg::OnlyActiveAutoSession, "The active auto-session can be the only active session."},
    {msg::AutoSessionExists, "This auto-session already exists."},
    {msg::HandleError, "Error creating table handle."},
    {msg::UnknownFieldType, "Field '%s' is of unknown type"},
    {msg::UnsupportedFieldType, "Field '%s' is of an unsupported type"},
    {msg::EmptySQLStatement, "No SQL statement available"},
    {msg::NoParameterValue, "No value for parameter '%s'"},
    {msg::NoTableName, "Missing table name."},
    {msg::DuplicateDatabaseName, "Database name %s already exists."},
    {msg::DuplicateSessionName, "Session name %s already exists."},
    {msg::InvalidSessionName, "Session name %s is not valid."},
    {msg::DatabaseNameMissing, "Database name is missing."},
    {msg::InvalidDatabaseName, "Database name %s is not valid."},
    {msg::SessionNameMissing, "Session name is missing."},
}};
}  // namespace

std::string_view ComponentMessage(int id) {
    // A linear scan over the 17 pairs. If an id appeared twice, the first pair would win.
    for (const auto& [key, text] : kMessages)
        if (key == id) return text;
    // An id the table does not hold gives an empty view, and FormatComponentMessage then gives an
    // empty string.
    return {};
}

std::string FormatComponentMessage(int id, std::string_view name) {
    std::string text(ComponentMessage(id));
    // Only the first "%s" is replaced, and a message without one, such as NoTableName, comes back
    // unchanged. Example: DuplicateDatabaseName with "Sales" gives "Database name Sales already
    // exists."
    const auto at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, name);
    return text;
}

void ComponentError(int id, std::string_view name) {
    throw data::EDatabaseError(FormatComponentMessage(id, name));
}

}  // namespace orrisel::engine
