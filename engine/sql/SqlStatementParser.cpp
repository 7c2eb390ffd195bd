/*
 * Turns the tokens of one SQL statement into the parsed statement q_ by recursive descent over the
 * expression reader p_. Parse reads the first token and hands off by keyword; each statement
 * routine reads its clauses in a fixed order and ends in ExpectEnd, so a clause out of place
 * surfaces as an end-of-statement error. Sources pass through ParseSource with per-statement
 * SourceRules, and AddSource numbers them and refuses duplicate correlation names. Every ON and
 * WHERE condition is ANDed into q_.condition while its depth is tracked in conditionDepth_, and
 * the "?" markers of conditions and values are appended to q_.parameters as they are parsed.
 */
#include "engine/sql/SqlStatementParser.h"

#include <algorithm>
#include <charconv>
#include <initializer_list>

#include "engine/base/BaseRoutines.h"
#include "engine/format/DataFileHeader.h"
#include "engine/base/DbEngineError.h"
#include "engine/base/DbStatus.h"
#include "engine/expr/ExprError.h"
#include "engine/sql/SqlTreeWalks.h"

namespace orrisel::engine {

namespace {

// Clause names handed to the expression parser with each expression it reads.
const char* const kSourceColumns = "source columns";
const char* const kTableColumns = "table columns";
const char* const kValues = "values";
const char* const kConditionClause = "WHERE or JOIN clause";

// Any function code other than the five aggregates gives None, so such an item is later classified
// as computed.
std::uint8_t AggregateKindOf(std::int32_t code) {
    switch (code) {
        case ExprCode::Sum: return AggregateKind::Sum;
        case ExprCode::Min: return AggregateKind::Min;
        case ExprCode::Max: return AggregateKind::Max;
        case ExprCode::Avg: return AggregateKind::Avg;
        case ExprCode::Count: return AggregateKind::Count;
        default: return AggregateKind::None;
    }
}

// Null is not bare, so callers can pass an operand pointer such as e.left straight in.
bool IsBareColumn(const ExpressionNode* node) {
    return node && node->kind == NodeKind::Column && !node->left && !node->right;
}

template <typename T>
T& Append(TOwnedList<T>& list) {
    list.push_back(std::make_unique<T>());
    return *list.back();
}

}  // namespace

// ---- tokens ---------------------------------------------------------------

bool TSqlStatementParser::IsName() const {
    // Quoted tokens count as names, so table, column and alias names may be written quoted.
    return p_.TokenIs(ExprToken::Identifier) || p_.TokenIs(ExprToken::Quoted);
}

bool TSqlStatementParser::IsJoinKeyword() const {
    // FULL is left out here, so ParseFrom can stop its join loop before FULL and reject it
    // separately.
    if (!p_.TokenIs(ExprToken::Identifier)) return false;
    for (const char* k : {"JOIN", "INNER", "LEFT", "RIGHT"})
        if (p_.TokenIsKeyword(k)) return true;
    return false;
}

// Where an expression must start but the text has none.
bool TSqlStatementParser::IsEmptyExpression() const {
    // '=' counts as an end so that a SET item with nothing before '=' reports an empty column
    // instead of a parse error.
    return p_.TokenIs(ExprToken::End) || p_.TokenIs(',') || p_.TokenIs(')') || p_.TokenIs(';') ||
           p_.TokenIs('=');
}

void TSqlStatementParser::FailFound(const std::string& message) const {
    // Each message ends in "instead found ", and the offending token is quoted after it, e.g. FROM
    // keyword expected, instead found 'WHERE'.
    RaiseSqlError(message + "'" + p_.GetTokenText() + "'");
}

void TSqlStatementParser::ExpectKeyword(const char* keyword, const char* message) {
    // The keyword is consumed only on a match; a mismatch raises before Next.
    if (!p_.TokenIsKeyword(keyword)) FailFound(message);
    Next();
}

void TSqlStatementParser::ExpectEnd(const char* statement) {
    // One trailing semicolon is allowed; any token after it, or in its place, fails.
    if (p_.TokenIs(';')) Next();
    if (!p_.TokenIs(ExprToken::End))
        FailFound(std::string("End of ") + statement + " statement expected, instead found ");
}

// ---- statement ------------------------------------------------------------

void TSqlStatementParser::Parse() {
    // Each statement routine expects the current token to be its own keyword, so the first token
    // is read here.
    Next();
    if (p_.TokenIsKeyword("SELECT")) ParseSelect();
    else if (p_.TokenIsKeyword("INSERT")) ParseInsert();
    else if (p_.TokenIsKeyword("UPDATE")) ParseUpdate();
    else if (p_.TokenIsKeyword("DELETE")) ParseDelete();
    else FailFound("SELECT, INSERT, UPDATE, or DELETE keyword expected, instead found ");
}

// ---- SELECT ---------------------------------------------------------------

void TSqlStatementParser::ParseSelect() {
    q_.kind = StatementKind::Select;
    Next();
    // ALL is accepted and ignored; ALL DISTINCT still sets distinct.
    if (p_.TokenIsKeyword("ALL")) Next();
    if (p_.TokenIsKeyword("DISTINCT")) {
        q_.distinct = true;
        Next();
    }
    ParseSelectItem();
    while (p_.TokenIs(',')) {
        Next();
        // Each item gives the result table at least one field: refuse now,
        // not after binding every item.
        if (q_.resultFields.size() >= DataFileHeader::MaxFieldCount) RaiseEngineError(status::FieldLimits);
        ParseSelectItem();
    }
    // The clauses are tried only in this order; e.g. ORDER BY before WHERE leaves WHERE unread and
    // ExpectEnd fails on it.
    if (p_.TokenIsKeyword("INTO")) ParseInto();
    ParseFrom();
    if (p_.TokenIsKeyword("WHERE")) ParseOptionalWhere();
    if (p_.TokenIsKeyword("GROUP")) ParseGroupBy();
    if (p_.TokenIsKeyword("ORDER")) ParseOrderBy();
    ParseSelectOptions();
    ExpectEnd("SELECT");
}

void TSqlStatementParser::ParseSelectItem() {
    auto& field = Append(q_.resultFields);
    // Without the FROM test, SELECT FROM t would parse FROM as a column name.
    if (IsEmptyExpression() || p_.TokenIsKeyword("FROM")) RaiseSqlError("Source column expression is empty");
    // Marks where the item's text starts, so ClassifySelectItem can take it as expressionText.
    p_.MarkExpressionStart();
    field.expression = p_.ParseCondition(ExprFlag::Aggregates | ExprFlag::Star, kSourceColumns);
    ClassifySelectItem(field);
    ParseAlias(field);
}

// Runs before the alias is read: the item's source text ends at the
// previous token.
void TSqlStatementParser::ClassifySelectItem(TResultDataField& field) {
    const ExpressionNode& e = *field.expression;
    // Example: a.x gives correlation a, column x and result name x; "*" gets no result name, since
    // the binder expands it.
    if (IsBareColumn(&e)) {
        field.correlationName = e.correlationName;
        field.columnName = e.columnName;
        if (e.columnName != "*") field.resultName = e.columnName;
        return;
    }
    if (e.kind == NodeKind::Function) field.aggregate = AggregateKindOf(e.code);
    if (field.aggregate == AggregateKind::Avg) q_.hasAvg = true;
    // Example: SUM(price) names the column price and stays non-computed; SUM(price*2) keeps Sum as
    // its aggregate but falls through and is computed, with its text kept.
    if (field.aggregate != AggregateKind::None && (IsBareColumn(e.left.get()) || !e.left)) {
        // The binder names it ("Sum Of " + column).
        if (e.left) {
            field.correlationName = e.left->correlationName;
            field.columnName = e.left->columnName;
        }
        return;
    }
    field.computed = true;
    field.expressionText = p_.GetExpressionText();
    q_.hasComputedColumns = true;
}

void TSqlStatementParser::ParseAlias(TResultDataField& field) {
    // With AS the alias may be written qualified: in AS t.total the first name is replaced, so
    // resultName ends as total.
    if (p_.TokenIsKeyword("AS")) {
        Next();
        if (!IsName()) FailFound("Symbol or string expected after AS keyword, instead found ");
        field.resultName = p_.GetTokenText();
        Next();
        if (!p_.TokenIs('.')) return;
        Next();
        if (!IsName()) FailFound("Symbol or string expected after table correlation name, instead found ");
        field.resultName = p_.GetTokenText();
        Next();
    } else if (IsName() && !p_.TokenIsKeyword("INTO") && !p_.TokenIsKeyword("FROM")) {
        field.resultName = p_.GetTokenText();
        Next();
    }
}

void TSqlStatementParser::ParseInto() {
    q_.openWritable = false;  // a result with a name is never live
    Next();
    const char* message = "Result table name expected in INTO clause, instead found ";
    // MEMORY only sets intoMemory and changes the message; the name must still follow.
    if (p_.TokenIsKeyword("MEMORY")) {
        q_.intoMemory = true;
        message = "Result table name expected in INTO MEMORY clause, instead found ";
        Next();
    }
    if (!IsName()) FailFound(message);
    q_.intoName = p_.GetTokenText();
    Next();
}

void TSqlStatementParser::ParseFrom() {
    // Static, so the rules value is built once and shared by every parse.
    static const SourceRules kFrom{"Table name expected after FROM keyword, instead found ",
                                   "Table name expected after FROM keyword, instead found ", true,
                                   &TSqlStatementParser::SelectCorrelation};
    ExpectKeyword("FROM", "FROM keyword expected, instead found ");
    ParseSource(kFrom);
    // Comma-listed sources count as a join; they must all come before the first JOIN clause, since
    // no comma list is read after the join loop.
    while (p_.TokenIs(',')) {
        q_.hasJoin = true;
        Next();
        ParseSource(kFrom);
    }
    if (!IsJoinKeyword()) return;
    while (IsJoinKeyword()) ParseJoin();
    // FULL is checked only after the join loop has run, i.e. once at least one JOIN clause was
    // read.
    if (p_.TokenIsKeyword("FULL"))
        RaiseSqlError("Full outer joins are currently not supported in SQL SELECT statements");
}

void TSqlStatementParser::ParseJoin() {
    static const SourceRules kJoin{"Table name expected after JOIN keyword, instead found ",
                                   "Table name expected after JOIN keyword, instead found ", true,
                                   &TSqlStatementParser::JoinCorrelation};
    // 1 for JOIN or INNER JOIN, 2 for LEFT, 3 for RIGHT; ParseCondition passes it on to mark the
    // ON comparisons.
    std::uint8_t joinKind = 1;
    if (p_.TokenIsKeyword("INNER")) {
        Next();
        if (!p_.TokenIsKeyword("JOIN")) FailFound("JOIN keyword expected after INNER keyword, instead found ");
    } else if (p_.TokenIsKeyword("LEFT") || p_.TokenIsKeyword("RIGHT")) {
        const bool left = p_.TokenIsKeyword("LEFT");
        joinKind = left ? 2 : 3;
        Next();
        if (p_.TokenIsKeyword("OUTER")) Next();
        if (!p_.TokenIsKeyword("JOIN")) {
            FailFound(left ? "JOIN keyword expected after LEFT or OUTER keyword, instead found "
                           : "JOIN keyword expected after RIGHT or OUTER keyword, instead found ");
        }
    }
    // Consumes JOIN, which for a plain JOIN is the token this call started on.
    Next();
    q_.hasJoin = true;
    // The table of a right join becomes the outermost one.
    ParseSource(kJoin, joinKind == 3);
    ExpectKeyword("ON", "ON keyword expected in JOIN clause, instead found ");
    ParseCondition(joinKind);
}

void TSqlStatementParser::ParseOptionalWhere() {
    // WHERE passes join kind 0, so its comparisons are not marked as joins though they are ANDed
    // into the same condition.
    Next();
    ParseCondition(0);
}

void TSqlStatementParser::ParseGroupBy() {
    Next();
    ExpectKeyword("BY", "BY keyword expected after GROUP keyword, instead found ");
    q_.grouped = true;
    for (;;) {
        ParseColumnItem(Append(q_.groupBy), "Column name or column number expected in GROUP BY clause, instead found ");
        if (!p_.TokenIs(',')) break;
        Next();
    }
}

void TSqlStatementParser::ParseOrderBy() {
    Next();
    ExpectKeyword("BY", "BY keyword expected after ORDER keyword, instead found ");
    q_.hasOrderBy = true;
    for (;;) {
        auto& item = Append(q_.orderBy);
        ParseColumnItem(item, "Column name or column number expected in ORDER BY clause, instead found ");
        // ASC is accepted and ignored, since descending already defaults to false.
        if (p_.TokenIsKeyword("ASC") || p_.TokenIsKeyword("ASCENDING")) {
            Next();
        } else if (p_.TokenIsKeyword("DESC") || p_.TokenIsKeyword("DESCENDING")) {
            item.descending = true;
            Next();
        }
        if (!p_.TokenIs(',')) break;
        Next();
    }
    // NOCASE is read once after the whole list and applies to the statement, not to the last item.
    if (p_.TokenIsKeyword("NOCASE")) {
        q_.noCase = true;
        Next();
    }
}

// name [ . name ] | column number
template <typename Item>
void TSqlStatementParser::ParseColumnItem(Item& item, const char* message) {
    // Example: ORDER BY 2 gives columnNumber 2; 0, 70000 or a token with trailing characters fails
    // with the clause's message.
    if (p_.TokenIs(ExprToken::Integer)) {
        // Column numbers are 16-bit and start at 1; 0 would mean "named".
        const std::string& text = p_.GetTokenText();
        unsigned number = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
        if (ec != std::errc() || end != text.data() + text.size() || number < 1 || number > 0xFFFF)
            FailFound(message);
        item.columnNumber = static_cast<std::uint16_t>(number);
        Next();
        return;
    }
    if (!IsName()) FailFound(message);
    item.columnName = p_.GetTokenText();
    Next();
    if (!p_.TokenIs('.')) return;
    Next();
    if (!IsName()) FailFound(message);
    // In t.name the first name read becomes the correlation name and the second the column.
    item.correlationName = std::move(item.columnName);
    item.columnName = p_.GetTokenText();
    Next();
}

void TSqlStatementParser::ParseSelectOptions() {
    // WITH LOCKS must come before ENCRYPTED WITH; the reverse order leaves tokens for ExpectEnd to
    // reject.
    if (p_.TokenIsKeyword("WITH")) {
        Next();
        ExpectKeyword("LOCKS", "LOCKS keyword expected after WITH keyword, instead found ");
        q_.withLocks = true;
    }
    if (p_.TokenIsKeyword("ENCRYPTED")) {
        Next();
        ExpectKeyword("WITH", "WITH keyword expected after ENCRYPTED keyword, instead found ");
        q_.encrypted = true;
        // The password is the text of whatever token follows WITH, whatever its kind.
        q_.password = p_.GetTokenText();
        Next();
    }
}

// ---- INSERT, UPDATE, DELETE ----------------------------------------------

void TSqlStatementParser::ParseInsert() {
    // INSERT rules refuse AS; a correlation name is taken only from an identifier that is not
    // VALUES.
    static const SourceRules kInsert{"Table name expected after INTO clause, instead found ",
                                     "Table name expected after INTO keyword, instead found ", false,
                                     &TSqlStatementParser::InsertCorrelation};
    q_.kind = StatementKind::Insert;
    q_.openWritable = true;
    Next();
    ExpectKeyword("INTO", "INTO keyword expected, instead found ");
    ParseSource(kInsert);
    // The column list is read with full expression parsing, since commas and ')' end each column.
    if (p_.TokenIs('(')) {
        do {
            Next();
            ParseTargetColumn(false);
        } while (p_.TokenIs(','));
        if (!p_.TokenIs(')')) FailFound("Right parentheses expected after list of table columns, instead found ");
        Next();
    } else {
        // Every field of the table, expanded by the binder.
        auto& all = Append(q_.updateFields);
        all.columnName = "*";
        // The node's columnName is set on its own, since the binder reads columnName, not the node
        // text.
        all.column = MakeNode(NodeKind::Column, 0, "*");
        all.column->columnName = "*";
    }
    ExpectKeyword("VALUES", "VALUES keyword expected, instead found ");
    if (!p_.TokenIs('(')) FailFound("Left parentheses expected after VALUES keyword, instead found ");
    // The number of values is not compared with the number of columns here.
    do {
        Next();
        ParseValue();
    } while (p_.TokenIs(','));
    if (!p_.TokenIs(')')) FailFound("Right parentheses expected after list of values, instead found ");
    Next();
    ExpectEnd("INSERT");
}

void TSqlStatementParser::ParseUpdate() {
    static const SourceRules kUpdate{"Table name expected, instead found ", "Table name expected, instead found ",
                                     true, &TSqlStatementParser::UpdateCorrelation};
    q_.kind = StatementKind::Update;
    q_.openWritable = true;
    Next();
    ParseSource(kUpdate);
    if (!p_.TokenIsKeyword("SET")) FailFound("SET keyword expected, instead found ");
    do {
        Next();
        // Only a primary is parsed, so "col = value" is not read as one comparison and the '='
        // stays for the check below.
        ParseTargetColumn(true);
        if (!p_.TokenIs('=')) FailFound("Assignment (=) operator expected after column name, instead found ");
        Next();
        ParseValue();
    } while (p_.TokenIs(','));
    if (p_.TokenIsKeyword("WHERE")) ParseOptionalWhere();
    ExpectEnd("UPDATE");
}

void TSqlStatementParser::ParseDelete() {
    static const SourceRules kDelete{"Table name expected, instead found ", "Table name expected, instead found ",
                                     true, &TSqlStatementParser::DeleteCorrelation};
    q_.kind = StatementKind::Delete;
    q_.openWritable = true;
    Next();
    ExpectKeyword("FROM", "FROM keyword expected, instead found ");
    ParseSource(kDelete);
    if (p_.TokenIsKeyword("WHERE")) ParseOptionalWhere();
    ExpectEnd("DELETE");
}

void TSqlStatementParser::ParseTargetColumn(bool primaryOnly) {
    if (IsEmptyExpression()) RaiseSqlError("Table column name is empty");
    ExprNodePtr column = primaryOnly ? p_.ParsePrimary(0, kTableColumns) : p_.ParseCondition(0, kTableColumns);
    // Rejects anything but a lone column reference, e.g. a+1 or f(x).
    if (!IsBareColumn(column.get())) RaiseSqlError("Table columns cannot contain expressions");
    auto& field = Append(q_.updateFields);
    field.columnName = column->columnName;
    field.correlationName = column->correlationName;
    field.column = std::move(column);
}

void TSqlStatementParser::ParseValue() {
    if (IsEmptyExpression()) RaiseSqlError("Value expression is empty");
    auto& value = Append(q_.updateValues);
    p_.MarkExpressionStart();
    value.expression = p_.ParseCondition(ExprFlag::Parameters, kValues);
    value.valueText = p_.GetExpressionText();
    // Markers are appended in parse order; UPDATE values precede its WHERE, so the order follows
    // the text.
    CollectParameters(value.expression.get(), q_.parameters);
}

// ---- sources and conditions ------------------------------------------------

bool TSqlStatementParser::SelectCorrelation() const {
    // Quoted names are not taken as implicit correlation names here, unlike UPDATE and DELETE, and
    // the listed keywords end the source instead.
    if (!p_.TokenIs(ExprToken::Identifier)) return false;
    for (const char* k : {"LEFT", "RIGHT", "INNER", "JOIN", "WHERE", "ORDER", "GROUP", "HAVING", "WITH", "ENCRYPTED"})
        if (p_.TokenIsKeyword(k)) return false;
    return true;
}

bool TSqlStatementParser::JoinCorrelation() const {
    return p_.TokenIs(ExprToken::Identifier) && !p_.TokenIsKeyword("ON");
}

bool TSqlStatementParser::UpdateCorrelation() const {
    return p_.TokenIs(ExprToken::Quoted) || (p_.TokenIs(ExprToken::Identifier) && !p_.TokenIsKeyword("SET"));
}

bool TSqlStatementParser::DeleteCorrelation() const {
    return p_.TokenIs(ExprToken::Quoted) || (p_.TokenIs(ExprToken::Identifier) && !p_.TokenIsKeyword("WHERE"));
}

bool TSqlStatementParser::InsertCorrelation() const {
    return p_.TokenIs(ExprToken::Identifier) && !p_.TokenIsKeyword("VALUES");
}

// [MEMORY] table-name [ AS name | implicit correlation ]
void TSqlStatementParser::ParseSource(const SourceRules& rules, bool atFront) {
    auto source = std::make_unique<TSourceDataFile>();
    const char* message = rules.nameMessage;
    if (p_.TokenIsKeyword("MEMORY")) {
        source->inMemory = true;
        message = rules.memoryNameMessage;
        Next();
    }
    if (!IsName()) FailFound(message);
    const std::string name = p_.GetTokenText();
    // The default correlation name is the base of the written name, before any directory is added.
    source->tableName = QualifyTableName(name);
    source->correlationName = ExtractBaseName(name);
    Next();
    // Where AS is not allowed, the statement's implicit-correlation test alone decides.
    if (rules.asAllowed && p_.TokenIsKeyword("AS")) {
        Next();
        if (!IsName()) FailFound("Symbol or string expected after AS keyword, instead found ");
        source->correlationName = p_.GetTokenText();
        Next();
    } else if ((this->*rules.implicitCorrelation)()) {
        source->correlationName = p_.GetTokenText();
        Next();
    }
    AddSource(std::move(source), atFront);
}

std::string TSqlStatementParser::QualifyTableName(const std::string& name) const {
    std::string qualified = IsPathQualified(name) ? name : databaseDirectory_ + name;
    // The qualified name is cut to kExprTextMax characters.
    if (qualified.size() > kExprTextMax) qualified.resize(kExprTextMax);
    return qualified;
}

void TSqlStatementParser::AddSource(std::unique_ptr<TSourceDataFile> source, bool atFront) {
    // Names compare as keywords do: A-Z without regard to case, other bytes as they are.
    for (const std::string& taken : correlations_) {
        // Example: FROM orders o, items O raises, since o and O compare equal.
        if (SameTextIgnoreCase(taken, source->correlationName)) {
            RaiseSqlError("Duplicate table correlation name '" + source->correlationName +
                          "' found in source tables");
        }
    }
    correlations_.push_back(source->correlationName);
    // sourceNumber counts in written order even when a RIGHT JOIN source is put at the front, so
    // it can differ from the list position.
    source->sourceNumber = ++sourceCount_;
    q_.sources.insert(atFront ? q_.sources.begin() : q_.sources.end(), std::move(source));
}

// Every ON and WHERE condition joins the statement's one condition with AND.
void TSqlStatementParser::ParseCondition(std::uint8_t joinKind) {
    if (IsEmptyExpression()) RaiseSqlError("WHERE or JOIN clause is empty");
    ExprNodePtr condition = p_.ParseCondition(ExprFlag::Extended | ExprFlag::Parameters, kConditionClause);
    // Only a condition that can never be boolean is refused here.
    if (IsNeverBoolean(*condition)) RaiseSqlError("WHERE or JOIN clause must be a boolean expression");
    // Collected before ANDing, so markers stay in text order across clauses.
    CollectParameters(condition.get(), q_.parameters);
    if (joinKind != 0) MarkJoinComparisons(*condition, joinKind);
    q_.hasCondition = true;
    // The depth is measured once per condition; combined depths are then tracked in
    // conditionDepth_ without walking the tree again.
    const int depth = TreeDepth(*condition);
    if (!q_.condition) {
        q_.condition = std::move(condition);
        conditionDepth_ = depth;
        return;
    }
    // Example: a condition of depth 3 joined with one of depth 5 gives an AND of depth 6.
    conditionDepth_ = 1 + std::max(conditionDepth_, depth);
    if (conditionDepth_ > kMaxExpressionDepth) RaiseDepthError();
    auto both = MakeNode(NodeKind::Binary, ExprCode::And, "AND");
    both->dataType = ExprType::Boolean;
    // Earlier conditions stay on the left, so three clauses give ((c1 AND c2) AND c3).
    both->left = std::move(q_.condition);
    both->right = std::move(condition);
    q_.condition = std::move(both);
}

}  // namespace orrisel::engine
