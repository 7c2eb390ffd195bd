#include "engine/sql/KeptStatements.h"

#include <string>
#include <utility>

#include "engine/base/DbSession.h"

namespace orrisel::engine {
namespace {

struct TKeptStatement final : TKeptTables::TEntry {
    std::unique_ptr<TDataQuery> statement;
    std::size_t bytes = 0;
    std::size_t Bytes() const override { return bytes; }
};

// A statement's parse and binding are a few kilobytes; the bound keeps a
// text the size of a long statement from being kept, not the number.
constexpr std::size_t KeptStatementBudget = 256 * 1024;

// The directory completes the text: names without one are found there.
// Spelt over what `key` held, in its room when that is enough.
void SpellKey(std::string& key, std::string_view directory, std::string_view text) {
    key.clear();
    key.reserve(directory.size() + 1 + text.size());
    key.append(directory).push_back('\0');
    key.append(text);
}

// Whether `key` is the one SpellKey spells, told without spelling it.
bool IsKey(std::string_view key, std::string_view directory, std::string_view text) {
    return key.size() == directory.size() + 1 + text.size() && key.starts_with(directory) &&
           key[directory.size()] == '\0' && key.ends_with(text);
}

}  // namespace

std::unique_ptr<TDataQuery> TakeKeptStatement(std::string_view directory, std::string_view text, std::string& key) {
    TFileSession* session = CurrentEngineSession();
    if (session == nullptr) return nullptr;
    // A text is a SELECT or not: its statement is kept in one of the two.
    const auto matches = [&](const std::string& name) { return IsKey(name, directory, text); };
    std::unique_ptr<TKeptTables::TEntry> entry = session->KeptStatements().TakeMatching(matches, key);
    if (entry == nullptr) entry = session->KeptQueries().TakeMatching(matches, key);
    auto* kept = dynamic_cast<TKeptStatement*>(entry.get());
    return kept != nullptr ? std::move(kept->statement) : nullptr;
}

void KeepStatement(std::unique_ptr<TDataQuery> statement, std::string_view text, std::string key) noexcept {
    TFileSession* session = CurrentEngineSession();
    if (session == nullptr || !statement || !statement->Resumable()) return;
    try {
        auto kept = std::make_unique<TKeptStatement>();
        if (!IsKey(key, statement->DatabaseDirectory(), text)) SpellKey(key, statement->DatabaseDirectory(), text);
        kept->bytes = sizeof(TDataQuery) + 4 * key.size();
        kept->statement = std::move(statement);
        TKeptTables& kind = kept->statement->Statement().kind == StatementKind::Select ? session->KeptQueries()
                                                                                       : session->KeptStatements();
        kind.Keep(std::move(key), std::move(kept), KeptStatementBudget);
    } catch (...) {
        // Only the next preparation would have gained by it.
    }
}

}  // namespace orrisel::engine
