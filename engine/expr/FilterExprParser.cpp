/*
 * Parses filter text into a TFilterNode tree and compiles it, all inside the constructor.
 * NextToken keeps one token of lookahead in token_ and tokenText_. The Parse methods descend from
 * OR through AND, NOT and a single comparison down to primaries; each one consumes tokens with
 * NextToken and builds nodes through expr_. Once the whole text is consumed, the tree goes to
 * GetFilterData and the bytes are kept in data_.
 */
#include "engine/expr/FilterExprParser.h"

#include "engine/base/BaseRoutines.h"
#include "engine/expr/ExprNode.h"

namespace orrisel::engine {

namespace {

// Parentheses nest by recursion; deeper text is refused.
inline constexpr int kMaxFilterNesting = 256;
// Longer string constants keep their first 256 characters; the rest is skipped.
inline constexpr std::size_t kMaxLiteral = 256;

bool IsLeadByte(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x81 && b <= 0xFE;
}

bool IsSymbolStart(char c) { return IsNameLetter(c) || c == '_'; }

bool IsNumberChar(char c) {
    // Signs, points and exponent letters may appear anywhere in a number token, so '1e-5' is one
    // token; whether it is a valid number is settled only when it is converted.
    return IsDigitChar(c) || c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e';
}

}  // namespace

TExprParser::TExprParser(const TFilterFieldList& fields, std::string_view text, std::uint8_t options)
    : expr_(fields, options), text_(text) {
    // Primes the first token, because every Parse method expects token_ to hold the current token.
    NextToken();
    TFilterNode* root = ParseExpression();
    // Text left over after a complete expression, such as the second '=' in 'a = 1 = 2', is
    // refused.
    if (token_ != Token::End) RaiseFilterError("Filter expression incorrectly terminated");
    data_ = expr_.GetFilterData(*root);
}

// ---- tokens ---------------------------------------------------------------

void TExprParser::NextToken() {
    while (pos_ < text_.size() && static_cast<unsigned char>(text_[pos_]) < 33) ++pos_;
    tokenStart_ = pos_;
    tokenText_.clear();
    if (pos_ >= text_.size()) {
        token_ = Token::End;
        return;
    }
    const char c = text_[pos_];
    if (IsSymbolStart(c)) return ScanSymbol();
    if (c == '[') return ScanName();
    if (c == '\'') return ScanString();
    // A leading '-' starts a number, so in a = -5 the -5 is read as one literal.
    if (IsDigitChar(c) || c == '-') return ScanNumber();
    ++pos_;
    tokenText_.assign(1, c);
    switch (c) {
        case '(': token_ = Token::LParen; return;
        case ')': token_ = Token::RParen; return;
        case '=': token_ = Token::Eq; return;
        case '<':
        case '>': break;
        default: RaiseFilterError("Invalid filter expression character: '" + tokenText_ + "'");
    }
    const bool less = c == '<';
    token_ = less ? Token::Lt : Token::Gt;
    // Two-character operators are '<=', '>=' and '<>'; '>' followed by '<' stays Gt.
    if (pos_ < text_.size() && (text_[pos_] == '=' || (less && text_[pos_] == '>'))) {
        token_ = text_[pos_] == '=' ? (less ? Token::Le : Token::Ge) : Token::Ne;
        tokenText_ += text_[pos_++];
    }
}

// Korean text: a lead byte takes its trail byte with it.
void TExprParser::ScanSymbol() {
    while (pos_ < text_.size()) {
        const char c = text_[pos_];
        if (IsLeadByte(c) && pos_ + 1 < text_.size()) pos_ += 2;
        else if (IsNameLetterOrDigit(c) || c == '_') ++pos_;
        else break;
    }
    token_ = Token::Symbol;
    tokenText_ = text_.substr(tokenStart_, pos_ - tokenStart_);
}

void TExprParser::ScanName() {
    const std::size_t close = text_.find(']', pos_ + 1);
    if (close == std::string::npos) RaiseFilterError("Unterminated field name");
    token_ = Token::Name;
    // Brackets allow spaces or keywords in a field name: [Order Date] gives the name Order Date,
    // and a name cannot contain ']'.
    tokenText_ = text_.substr(pos_ + 1, close - pos_ - 1);
    pos_ = close + 1;
}

void TExprParser::ScanString() {
    ++pos_;
    for (;;) {
        if (pos_ >= text_.size()) RaiseFilterError("Unterminated string constant");
        const char c = text_[pos_++];
        if (c == '\'') {
            // A doubled quote stands for one quote: 'O''Brien' gives O'Brien.
            if (pos_ >= text_.size() || text_[pos_] != '\'') break;
            ++pos_;
        }
        // Characters past kMaxLiteral are dropped, but scanning goes on to the closing quote.
        if (tokenText_.size() < kMaxLiteral) tokenText_ += c;
    }
    token_ = Token::Literal;
}

void TExprParser::ScanNumber() {
    while (pos_ < text_.size() && IsNumberChar(text_[pos_])) ++pos_;
    token_ = Token::Literal;
    tokenText_ = text_.substr(tokenStart_, pos_ - tokenStart_);
}

std::string TExprParser::TokenForMessage() const {
    return token_ == Token::End ? "nothing" : "'" + tokenText_ + "'";
}

bool TExprParser::TokenIsWord(std::string_view word) const {
    // Keywords match without regard to case and only as Symbol tokens, so a bracketed [Or] is
    // always a field name.
    return token_ == Token::Symbol && SameTextIgnoreCase(tokenText_, word);
}

// ---- grammar --------------------------------------------------------------

TFilterNode* TExprParser::ParseExpression() {
    TFilterNode* left = ParseTerm();
    while (TokenIsWord("OR")) {
        NextToken();
        // The loop builds left-nested nodes: a OR b OR c becomes (a OR b) OR c, and AND binds
        // tighter because ParseTerm handles it below this level.
        left = expr_.NewOperatorNode(ExprCode::Or, left, ParseTerm());
    }
    return left;
}

TFilterNode* TExprParser::ParseTerm() {
    TFilterNode* left = ParseFactor();
    while (TokenIsWord("AND")) {
        NextToken();
        left = expr_.NewOperatorNode(ExprCode::And, left, ParseFactor());
    }
    return left;
}

TFilterNode* TExprParser::ParseFactor() {
    if (!TokenIsWord("NOT")) return ParseComparison();
    NextToken();
    // NOT binds tighter than AND and applies to one comparison.
    return expr_.NewOperatorNode(ExprCode::Not, ParseComparison());
}

TFilterNode* TExprParser::ParseComparison() {
    TFilterNode* left = ParsePrimary();
    std::int32_t op = 0;
    switch (token_) {
        case Token::Eq: op = ExprCode::Equal; break;
        case Token::Ne: op = ExprCode::NotEqual; break;
        case Token::Gt: op = ExprCode::Greater; break;
        case Token::Lt: op = ExprCode::Less; break;
        case Token::Ge: op = ExprCode::GreaterEqual; break;
        case Token::Le: op = ExprCode::LessEqual; break;
        // Without a comparison operator the primary stands alone, as a boolean field or as a
        // constant that the writer later refuses.
        default: return left;
    }
    NextToken();
    // Only one comparison is taken per factor.
    return expr_.NewOperatorNode(op, left, ParsePrimary());
}

TFilterNode* TExprParser::ParsePrimary() {
    TFilterNode* node = nullptr;
    switch (token_) {
        case Token::Symbol:
            // NULL is checked before the true and false words; any other symbol names a field.
            if (TokenIsWord("NULL")) node = expr_.NewNullNode();
            else if (TokenIsWord(trueWord_)) node = expr_.NewBooleanNode(true, tokenText_);
            else if (TokenIsWord(falseWord_)) node = expr_.NewBooleanNode(false, tokenText_);
            else node = expr_.NewFieldNode(tokenText_);
            break;
        case Token::Name: node = expr_.NewFieldNode(tokenText_); break;
        case Token::Literal: node = expr_.NewTextNode(tokenText_); break;
        case Token::LParen: {
            // nesting_ counts the parentheses open at this point; the matching decrement keeps
            // sibling groups from adding up.
            if (++nesting_ > kMaxFilterNesting)
                RaiseFilterError("Filter expression is nested deeper than " + std::to_string(kMaxFilterNesting) +
                                 " levels");
            NextToken();
            node = ParseExpression();
            if (token_ != Token::RParen) RaiseFilterError("')' expected but " + TokenForMessage() + " found");
            --nesting_;
            break;
        }
        default: RaiseFilterError("Expression expected but " + TokenForMessage() + " found");
    }
    // Consumes the primary's last token, which is the ')' for a parenthesised expression.
    NextToken();
    return node;
}

}  // namespace orrisel::engine
