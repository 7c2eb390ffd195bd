#pragma once
// Statements kept by the current engine session between runs of the same
// text. A caller that prepares a text for one run and frees the statement
// afterwards (a dataset's ExecSQL) hands it here, closed; the next
// preparation of that text for that database directory takes it up again
// instead of parsing and binding the text anew. Only a statement
// TDataQuery::Resumable answers for is kept (an INSERT, UPDATE or DELETE; a
// SELECT that ran into a temporary result, which its close handed to the
// session's kept results), and a statement taken up is used only when
// opening its tables again finds the fields it was bound with
// (TDataQuery::Resume); else the text is prepared afresh. What is kept
// holds no file and no lock: another process sees nothing of it. SELECTs
// are kept apart from the other statements (TFileSession::KeptQueries).
#include <memory>
#include <string>
#include <string_view>

#include "engine/sql/DataQuery.h"

namespace orrisel::engine {

// The statement kept for `text` prepared for `directory` (as
// TDataQuery::StoredDirectory gives it: the statement's own
// DatabaseDirectory()), no longer kept; nullptr when there is none (or no
// current session). The caller applies its settings and calls Resume, or
// prepares the text afresh. The name it was kept under is moved into `key`
// (left as it was when none is found), for KeepStatement to keep it under
// again without spelling it anew.
std::unique_ptr<TDataQuery> TakeKeptStatement(std::string_view directory, std::string_view text, std::string& key);

// Keeps a closed statement prepared from `text` for the next preparation
// of that text; any other statement (or none, or without a current
// session) is freed. A statement kept earlier under the same text goes.
// `key` is taken as its name when it is the one for the statement's
// directory and `text`, else spelt over (any string will do, an empty one).
void KeepStatement(std::unique_ptr<TDataQuery> statement, std::string_view text, std::string key = {}) noexcept;

}  // namespace orrisel::engine
