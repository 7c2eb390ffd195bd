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
std::string KeyOf(std::string_view directory, std::string_view text) {
    std::string key;
    key.reserve(directory.size() + 1 + text.size());
    key.append(directory).push_back('\0');
    key.append(text);
    return key;
}

}  // namespace

std::unique_ptr<TDataQuery> TakeKeptStatement(std::string_view directory, std::string_view text) {
    TFileSession* session = CurrentEngineSession();
    if (session == nullptr) return nullptr;
    // A text is a SELECT or not: its statement is kept in one of the two.
    const std::string key = KeyOf(directory, text);
    std::unique_ptr<TKeptTables::TEntry> entry = session->KeptStatements().Take(key);
    if (entry == nullptr) entry = session->KeptQueries().Take(key);
    auto* kept = dynamic_cast<TKeptStatement*>(entry.get());
    return kept != nullptr ? std::move(kept->statement) : nullptr;
}

void KeepStatement(std::unique_ptr<TDataQuery> statement, std::string_view text) noexcept {
    TFileSession* session = CurrentEngineSession();
    if (session == nullptr || !statement || !statement->Resumable()) return;
    try {
        auto kept = std::make_unique<TKeptStatement>();
        std::string key = KeyOf(statement->DatabaseDirectory(), text);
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
