#pragma once
// The SQL statement grammar: reads SELECT, INSERT, UPDATE and DELETE
// through the statement's expression parser and fills the statement's
// lists and flags. Every syntax error is status 11949.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>

#include "engine/sql/DataQuery.h"

namespace orrisel::engine {

class TSqlStatementParser {
public:
    explicit TSqlStatementParser(TDataQuery& query) : q_(query), p_(query.Parser()) {}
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

    TDataQuery& q_;
    TExpressionParser& p_;
    std::uint16_t sourceCount_ = 0;
    int conditionDepth_ = 0;
    std::unordered_set<std::string> correlations_;  // upper-cased
};

}  // namespace orrisel::engine
