#pragma once
// Compiles a dataset's filter text into a FilterBuffer: a small
// recursive-descent parser over comparisons joined by AND, OR and NOT.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/expr/FilterExpr.h"

namespace orrisel::engine {

class TExprParser {
public:
    // Parses the whole text and writes the buffer; raises the dataset's
    // database error.
    TExprParser(const TFilterFieldList& fields, std::string_view text, std::uint8_t options);

    const std::vector<std::uint8_t>& FilterData() const { return data_; }
    std::size_t DataSize() const { return data_.size(); }

private:
    enum class Token { End, Symbol, Name, Literal, LParen, RParen, Eq, Ne, Lt, Le, Gt, Ge };

    void NextToken();
    void ScanSymbol();
    void ScanName();
    void ScanString();
    void ScanNumber();
    std::string TokenForMessage() const;
    bool TokenIsWord(std::string_view word) const;

    TFilterNode* ParseExpression();
    TFilterNode* ParseTerm();
    TFilterNode* ParseFactor();
    TFilterNode* ParseComparison();
    TFilterNode* ParsePrimary();

    TFilterExpr expr_;
    std::string text_;
    std::size_t pos_ = 0;
    std::size_t tokenStart_ = 0;
    Token token_ = Token::End;
    std::string tokenText_;
    std::string trueWord_ = "True";
    std::string falseWord_ = "False";
    int nesting_ = 0;
    std::vector<std::uint8_t> data_;
};

}  // namespace orrisel::engine
