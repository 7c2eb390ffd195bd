#pragma once
// Tokenizer and recursive-descent parser that turn SQL expression text into
// expression trees. The SQL statement parser drives the tokenizer for its own
// keywords and calls the parse levels for every expression.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/expr/ExprNode.h"

namespace orrisel::engine {

namespace ExprToken {
inline constexpr int End = 0, Identifier = 1, Bracketed = 2, Quoted = 3, Integer = 4, Float = 5;
}

namespace ExprFlag {
inline constexpr int Aggregates = 1, Star = 2, Extended = 4, Parameters = 8;
}

class TExpressionParser {
public:
    TExpressionParser() = default;

    void SetText(std::string_view text);

    int NextToken();
    int TokenType() const { return tokenType_; }
    // At most 255 characters; quotes or brackets stripped, doubled quotes once.
    const std::string& GetTokenText() const { return tokenText_; }
    bool TokenIsKeyword(std::string_view keyword) const;
    // A token type or a one-character token.
    bool TokenIs(int typeOrChar) const { return tokenType_ == typeOrChar; }

    void MarkExpressionStart() { markStart_ = tokenStart_; }
    // The source from the mark to the end of the previous token, line breaks removed.
    std::string GetExpressionText() const;

    // Parse levels; each starts at the current token and leaves the token
    // after the construct current.
    ExprNodePtr ParseCondition(int flags, std::string_view context);
    ExprNodePtr ParsePredicate(int flags, std::string_view context);
    ExprNodePtr ParseSum(int flags, std::string_view context);
    ExprNodePtr ParseTerm(int flags, std::string_view context);
    ExprNodePtr ParseUnary(int flags, std::string_view context);
    ExprNodePtr ParsePrimary(int flags, std::string_view context);

private:
    // A parsed subtree and its depth, so long operator chains are refused
    // before anything walks them recursively.
    struct Sub {
        ExprNodePtr node;
        int depth = 0;
    };
    class NestingGuard;

    Sub Condition();
    Sub AndTerm();
    Sub Chain(Sub (TExpressionParser::*operand)(), const char* keyword, std::int32_t code);
    Sub Predicate();
    Sub Sum();
    Sub Term();
    Sub Unary();
    Sub Primary();
    Sub Comparison(Sub left);
    Sub Like(Sub left, bool negated);
    Sub Between(Sub left, bool negated);
    Sub In(Sub left, bool negated);
    Sub IsNull(Sub left);
    Sub NumberConstant();
    Sub QuotedPrimary();
    Sub NamePrimary();
    Sub ColumnReference(std::string first);
    Sub Aggregate(std::int32_t code);
    Sub CaseFunction(std::int32_t code);
    Sub SubstringFunction();
    Sub TrimFunction();
    Sub ExtractFunction();

    Sub Join(ExprNodePtr op, Sub left, Sub right);
    Sub Wrap(ExprNodePtr op, Sub operand);
    void CheckDepth(int depth) const;
    ExprNodePtr BoolConstant(const std::string& text, bool value) const;
    void Expect(int typeOrChar, const char* message);
    // The message names what was parsed: it is built only for the error.
    template <class MakeMessage>
    void ExpectBuilt(int typeOrChar, MakeMessage&& message) {
        if (!TokenIs(typeOrChar)) FailFound(message());
        NextToken();
    }
    [[noreturn]] void Fail(const std::string& message) const;
    [[noreturn]] void FailFound(const std::string& message) const;
    void RequireExtended();
    ExprNodePtr ChainItem(Sub item, const char* op);
    ExprNodePtr Run(Sub (TExpressionParser::*level)(), int flags, std::string_view context);

    void SkipBlanksAndComment();
    void ScanQuoted(char quote);
    void ScanBracketed();
    void ScanNumber();

    std::string text_;
    std::size_t pos_ = 0;
    std::size_t tokenStart_ = 0;
    std::size_t tokenEnd_ = 0;
    std::size_t prevTokenEnd_ = 0;
    std::size_t markStart_ = 0;
    int tokenType_ = ExprToken::End;
    std::string tokenText_;
    int flags_ = 0;
    std::string context_;
    int nesting_ = 0;
};

}  // namespace orrisel::engine
