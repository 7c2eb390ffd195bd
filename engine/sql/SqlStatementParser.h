#pragma once
// The SQL statement grammar: reads SELECT, INSERT, UPDATE and DELETE
// through an expression parser holding the text and fills a fresh parsed
// statement's lists and flags. Every syntax error is status 11949.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/expr/ExprParser.h"
#include "engine/sql/SqlParsedStatement.h"

namespace orrisel::engine {

class TSqlStatementParser {
public:
    // Table names that are not path-qualified get `databaseDirectory` (with
    // its trailing separator) in front.
    TSqlStatementParser(TParsedStatement& statement, TExpressionParser& parser, const std::string& databaseDirectory)
        : q_(statement), p_(parser), databaseDirectory_(databaseDirectory) {}
    // Reads the whole text; the first token is read here.
    void Parse();

private:
    // How one kind of statement reads a table name and its correlation name.
    struct SourceRules {
        const char* nameMessage;        // no name where the table belongs
        const char* memoryNameMessage;  // no name after MEMORY
        bool asAllowed;
        bool (TSqlStatementParser::*implicitCorrelation)() const;
    };

    void ParseSelect();
    void ParseSelectItem();
    void ClassifySelectItem(TResultDataField& field);
    void ParseAlias(TResultDataField& field);
    void ParseInto();
    void ParseFrom();
    void ParseJoin();
    void ParseGroupBy();
    void ParseOrderBy();
    void ParseSelectOptions();
    void ParseInsert();
    void ParseUpdate();
    void ParseDelete();

    void ParseSource(const SourceRules& rules, bool atFront = false);
    void AddSource(std::unique_ptr<TSourceDataFile> source, bool atFront);
    std::string QualifyTableName(const std::string& name) const;
    void ParseCondition(std::uint8_t joinKind);
    void ParseTargetColumn(bool primaryOnly);
    void ParseValue();
    template <typename Item>
    void ParseColumnItem(Item& item, const char* message);
    void ParseOptionalWhere();
    void ExpectEnd(const char* statement);

    bool SelectCorrelation() const;
    bool JoinCorrelation() const;
    bool UpdateCorrelation() const;
    bool DeleteCorrelation() const;
    bool InsertCorrelation() const;

    bool IsName() const;
    bool IsJoinKeyword() const;
    bool IsEmptyExpression() const;
    void Next() { p_.NextToken(); }
    void ExpectKeyword(const char* keyword, const char* message);
    [[noreturn]] void FailFound(const std::string& message) const;

    TParsedStatement& q_;
    TExpressionParser& p_;
    const std::string& databaseDirectory_;
    std::uint16_t sourceCount_ = 0;
    int conditionDepth_ = 0;
    // As written; a statement names a few sources, so a scan costs less
    // than hashing them.
    std::vector<std::string> correlations_;
};

}  // namespace orrisel::engine
