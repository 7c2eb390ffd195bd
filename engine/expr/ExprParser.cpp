/*
 * Turns expression text into a tree of ExpressionNodes by recursive descent. SetText loads the
 * text, and NextToken splits it into identifier, quoted, bracketed, number or single-character
 * tokens. Each Parse* entry starts the grammar at one level: OR chains over AND chains over
 * predicates, then sums, terms, signs and primaries. Every Sub carries its subtree depth, checked
 * against kMaxExpressionDepth, while NestingGuard separately bounds recursion. Flags gate extended
 * predicates, *, parameters and aggregates, and errors are raised as SQL errors that name the
 * context string.
 */
#include "engine/expr/ExprParser.h"

#include <algorithm>
#include <vector>

#include "engine/base/BaseRoutines.h"
#include "engine/base/DbEngineError.h"
#include "engine/expr/ExprError.h"
#include "engine/base/ValueConvert.h"
#include "platform/os/Clock.h"
#include "platform/os/NumberText.h"

namespace orrisel::engine {

namespace {
// A name starts with an IsNameLetter character or underscore and continues with these characters.
bool IsNameChar(char c) { return IsNameLetterOrDigit(c) || c == '_'; }

// Wraps the text in single quotes without doubling any quotes inside it; in this file it is used
// only to build error messages.
std::string Quote(const std::string& s) { return "'" + s + "'"; }
}  // namespace

// Counts recursion through the parse levels, so deep nesting is refused with
// an SQL error instead of exhausting the stack.
class TExpressionParser::NestingGuard {
public:
    explicit NestingGuard(TExpressionParser& p) : p_(p) {
        // The count is undone before raising because a constructor that throws never runs its
        // destructor, so the destructor could not undo it.
        if (++p_.nesting_ > kMaxExpressionDepth) {
            --p_.nesting_;
            RaiseDepthError();
        }
    }
    ~NestingGuard() { --p_.nesting_; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;

private:
    TExpressionParser& p_;
};

void TExpressionParser::SetText(std::string_view text) {
    // The text is zero-terminated for the engine: an embedded zero ends it.
    text_.assign(text.substr(0, std::min(text.size(), text.find('\0'))));
    // All positions and the current token are reset, so NextToken must run before any Parse* call
    // reads the first token.
    pos_ = tokenStart_ = tokenEnd_ = prevTokenEnd_ = markStart_ = 0;
    tokenType_ = ExprToken::End;
    tokenText_.clear();
    nesting_ = 0;
}

bool TExpressionParser::TokenIsKeyword(std::string_view keyword) const {
    // Bracketed tokens count too, so "[and]" acts as the AND keyword; the match ignores case.
    return (tokenType_ == ExprToken::Identifier || tokenType_ == ExprToken::Bracketed) &&
           SameTextIgnoreCase(tokenText_, keyword);
}

std::string TExpressionParser::GetExpressionText() const {
    std::string out;
    // Copies from the mark to the end of the last consumed token, not the current one, and drops
    // line breaks: after "a + b" with "FROM" as the current token, the result is "a + b".
    for (std::size_t i = markStart_; i < prevTokenEnd_ && i < text_.size(); ++i)
        if (text_[i] != '\r' && text_[i] != '\n') out += text_[i];
    if (out.size() > kExprTextMax)
        RaiseSqlError("Source column expression exceeds maximum expression length of 255 characters");
    return out;
}

// ---- tokenizer ---------------------------------------------------------

void TExpressionParser::SkipBlanksAndComment() {
    // Every control character and the space count as blanks.
    auto skipBlanks = [this] {
        while (pos_ < text_.size() && static_cast<unsigned char>(text_[pos_]) <= 32) ++pos_;
    };
    skipBlanks();
    // A comment is recognised only where a token would start, and the blanks after it are skipped
    // too.
    if (pos_ + 1 < text_.size() && text_[pos_] == '/' && text_[pos_ + 1] == '*') {
        const std::size_t close = text_.find("*/", pos_ + 2);
        if (close == std::string::npos)
            RaiseSqlError("Missing ending comment slash and asterisk in SQL statement");
        pos_ = close + 2;
        skipBlanks();
    }
}

int TExpressionParser::NextToken() {
    // Saved before advancing so that GetExpressionText ends at the token just consumed.
    prevTokenEnd_ = tokenEnd_;
    SkipBlanksAndComment();
    tokenStart_ = pos_;
    tokenText_.clear();
    if (pos_ >= text_.size()) {
        tokenType_ = ExprToken::End;
    } else {
        const char c = text_[pos_];
        // Names start with a letter or underscore; a leading digit goes to ScanNumber instead.
        if (IsNameLetter(c) || c == '_') {
            while (pos_ < text_.size() && IsNameChar(text_[pos_])) ++pos_;
            tokenType_ = ExprToken::Identifier;
            tokenText_.assign(text_, tokenStart_, pos_ - tokenStart_);
        } else if (c == '\'' || c == '"') {
            ScanQuoted(static_cast<char>(c));
        } else if (c == '[') {
            ScanBracketed();
        } else if (IsDigitChar(c)) {
            ScanNumber();
        } else {
            // Any other character is a token of its own, typed by its character code, which is
            // what TokenIs('=') and similar calls compare against.
            ++pos_;
            tokenType_ = static_cast<unsigned char>(c);
            tokenText_.assign(1, c);
        }
    }
    // Long tokens are cut to kExprTextMax only after scanning, so the position still moves past
    // the whole token.
    if (tokenText_.size() > kExprTextMax) tokenText_.resize(kExprTextMax);
    tokenEnd_ = pos_;
    return tokenType_;
}

// Into the token's own text, whose room outlasts the token; the text
// between quotes goes over a run at a time.
void TExpressionParser::ScanQuoted(char quote) {
    ++pos_;
    std::string& body = tokenText_;
    for (;;) {
        const std::size_t close = text_.find(quote, pos_);
        // Appends the run up to the next quote, or up to the end of the text when none is left.
        body.append(text_, pos_, (close == std::string::npos ? text_.size() : close) - pos_);
        if (close == std::string::npos) {
            pos_ = text_.size();
            const char* which = quote == '\'' ? "Missing single quote after '" : "Missing double quote after '";
            RaiseSqlError(which + body.substr(0, kExprTextMax) + "' in SQL statement");
        }
        // A doubled quote is one literal quote: 'it''s' gives it's, and scanning resumes after the
        // pair.
        if (close + 1 < text_.size() && text_[close + 1] == quote) {
            body += quote;
            pos_ = close + 2;
            continue;
        }
        pos_ = close + 1;
        break;
    }
    // Both quote kinds make the same token type; QuotedPrimary decides whether it is a string, a
    // boolean or a correlation name.
    tokenType_ = ExprToken::Quoted;
}

void TExpressionParser::ScanBracketed() {
    // The first ']' closes the name, and the text between the brackets is taken as is, blanks
    // included.
    const std::size_t close = text_.find(']', pos_ + 1);
    if (close == std::string::npos) {
        RaiseSqlError("Missing right bracket after '" + text_.substr(pos_ + 1, kExprTextMax) +
                      "' in SQL statement");
    }
    tokenType_ = ExprToken::Bracketed;
    tokenText_.assign(text_, pos_ + 1, close - pos_ - 1);
    pos_ = close + 1;
}

void TExpressionParser::ScanNumber() {
    while (pos_ < text_.size() && IsDigitChar(text_[pos_])) ++pos_;
    // Digits alone make an integer; a following '.', 'E' or 'e' makes it a float, and the scan
    // continues.
    tokenType_ = ExprToken::Integer;
    auto isFloatChar = [this](std::size_t i) {
        const char c = text_[i];
        if (IsDigitChar(c) || c == '.' || c == 'E' || c == 'e') return true;
        // A sign belongs to the number only right after the exponent letter, so "2e-3" is one
        // token but "2-3" is three. Index i-1 always lies inside the token, since a digit starts
        // it.
        return (c == '+' || c == '-') && (text_[i - 1] == 'E' || text_[i - 1] == 'e');
    };
    if (pos_ < text_.size() && (text_[pos_] == '.' || text_[pos_] == 'E' || text_[pos_] == 'e')) {
        tokenType_ = ExprToken::Float;
        while (pos_ < text_.size() && isFloatChar(pos_)) ++pos_;
    }
    // Loose runs such as "1.2.3" become one float token, and NumberConstant's conversion decides
    // whether it is valid.
    tokenText_.assign(text_, tokenStart_, pos_ - tokenStart_);
}

// ---- helpers -----------------------------------------------------------

void TExpressionParser::Fail(const std::string& message) const {
    // Every parse error ends with the context string given to Run.
    RaiseSqlError(message + " in " + context_);
}

void TExpressionParser::FailFound(const std::string& message) const {
    Fail(message + Quote(tokenText_));
}

void TExpressionParser::Expect(int typeOrChar, const char* message) {
    if (!TokenIs(typeOrChar)) FailFound(message);
    NextToken();
}

void TExpressionParser::RequireExtended() {
    if (!(flags_ & ExprFlag::Extended))
        Fail("Extended predicate operators (LIKE, BETWEEN, IN, IS NULL) are not allowed");
}

void TExpressionParser::CheckDepth(int depth) const {
    if (depth > kMaxExpressionDepth) RaiseDepthError();
}

TExpressionParser::Sub TExpressionParser::Join(ExprNodePtr op, Sub left, Sub right) {
    // A node's depth is one more than its deeper child, and leaves are 1, so "a + b * c" has depth
    // 3.
    const int depth = 1 + std::max(left.depth, right.depth);
    CheckDepth(depth);
    op->left = std::move(left.node);
    op->right = std::move(right.node);
    return {std::move(op), depth};
}

TExpressionParser::Sub TExpressionParser::Wrap(ExprNodePtr op, Sub operand) {
    CheckDepth(operand.depth + 1);
    op->left = std::move(operand.node);
    return {std::move(op), operand.depth + 1};
}

ExprNodePtr TExpressionParser::BoolConstant(const std::string& text, bool value) const {
    auto node = MakeNode(NodeKind::Constant, 0, text);
    node->dataType = ExprType::Boolean;
    node->size = 2;
    node->SetBool(value);
    return node;
}

// The current token must already be the expression's first. Run does not advance before parsing
// and leaves the token after the expression current for the caller to check.
ExprNodePtr TExpressionParser::Run(Sub (TExpressionParser::*level)(), int flags, std::string_view context) {
    flags_ = flags;
    context_ = context;
    return (this->*level)().node;
}

// Each entry point starts the grammar at a different level, so a caller can parse just a sum, for
// example, without allowing comparisons.
ExprNodePtr TExpressionParser::ParseCondition(int f, std::string_view c) { return Run(&TExpressionParser::Condition, f, c); }
ExprNodePtr TExpressionParser::ParsePredicate(int f, std::string_view c) { return Run(&TExpressionParser::Predicate, f, c); }
ExprNodePtr TExpressionParser::ParseSum(int f, std::string_view c) { return Run(&TExpressionParser::Sum, f, c); }
ExprNodePtr TExpressionParser::ParseTerm(int f, std::string_view c) { return Run(&TExpressionParser::Term, f, c); }
ExprNodePtr TExpressionParser::ParseUnary(int f, std::string_view c) { return Run(&TExpressionParser::Unary, f, c); }
ExprNodePtr TExpressionParser::ParsePrimary(int f, std::string_view c) { return Run(&TExpressionParser::Primary, f, c); }

// ---- grammar -----------------------------------------------------------

TExpressionParser::Sub TExpressionParser::Condition() { return Chain(&TExpressionParser::AndTerm, "OR", ExprCode::Or); }

// Predicate sits below AND, so AND binds tighter than OR: "a OR b AND c" parses as a OR (b AND c).
TExpressionParser::Sub TExpressionParser::AndTerm() { return Chain(&TExpressionParser::Predicate, "AND", ExprCode::And); }

// operand { keyword operand }, left-associative.
TExpressionParser::Sub TExpressionParser::Chain(Sub (TExpressionParser::*operand)(), const char* keyword,
                                                std::int32_t code) {
    // Chains group to the left: "a AND b AND c" becomes (a AND b) AND c.
    Sub left = (this->*operand)();
    while (TokenIsKeyword(keyword)) {
        auto op = MakeNode(NodeKind::Binary, code, tokenText_);
        NextToken();
        left = Join(std::move(op), std::move(left), (this->*operand)());
    }
    return left;
}

TExpressionParser::Sub TExpressionParser::Predicate() {
    NestingGuard guard(*this);
    Sub left = Sum();
    // Comparison operators arrive as single-character tokens.
    if (TokenIs('=') || TokenIs('<') || TokenIs('>')) return Comparison(std::move(left));
    if (TokenIsKeyword("LIKE")) return Like(std::move(left), false);
    if (TokenIsKeyword("BETWEEN")) return Between(std::move(left), false);
    if (TokenIsKeyword("IN")) return In(std::move(left), false);
    if (TokenIsKeyword("IS")) return IsNull(std::move(left));
    // After an operand, NOT must start NOT LIKE, NOT BETWEEN or NOT IN; anything else is an error.
    if (TokenIsKeyword("NOT")) {
        NextToken();
        if (TokenIsKeyword("LIKE")) return Like(std::move(left), true);
        if (TokenIsKeyword("BETWEEN")) return Between(std::move(left), true);
        if (TokenIsKeyword("IN")) return In(std::move(left), true);
        FailFound("Unknown or unexpected symbol ");
    }
    return left;
}

TExpressionParser::Sub TExpressionParser::Comparison(Sub left) {
    std::string written = tokenText_;
    std::int32_t code = ExprCode::Equal;
    const int first = tokenType_;
    NextToken();
    // Two-character operators are built from two tokens, so "< =" written with a blank is also
    // read as <=.
    if (first == '<' && (TokenIs('>') || TokenIs('='))) {
        code = TokenIs('>') ? ExprCode::NotEqual : ExprCode::LessEqual;
        written += tokenText_;
        NextToken();
    } else if (first == '>' && TokenIs('=')) {
        code = ExprCode::GreaterEqual;
        written += tokenText_;
        NextToken();
    } else if (first != '=') {
        code = first == '<' ? ExprCode::Less : ExprCode::Greater;
    }
    auto op = MakeNode(NodeKind::Binary, code, written);
    // The right side is a whole predicate, so comparisons group to the right: "a = b = c" parses
    // as a = (b = c).
    return Join(std::move(op), std::move(left), Predicate());
}

TExpressionParser::Sub TExpressionParser::Like(Sub left, bool negated) {
    RequireExtended();
    auto op = MakeNode(NodeKind::ExtendedPredicate, negated ? ExprCode::NotLike : ExprCode::Like, tokenText_);
    NextToken();
    // The pattern is parsed as a full predicate and becomes the LIKE node's right child.
    return Join(std::move(op), std::move(left), Predicate());
}

// List items and BETWEEN bounds hang off one another's right link, so an
// item that already uses that link cannot be represented; the type check
// would refuse it as not constant anyway.
ExprNodePtr TExpressionParser::ChainItem(Sub item, const char* op) {
    // An item with a right child, such as "1 + 2", is refused. A unary item like "-3" has only a
    // left child and passes, and the optimiser folds it later.
    if (item.node->right) {
        Fail(std::string("Constant expression expected after ") + op + " operator, instead found " +
             Quote(item.node->text));
    }
    return std::move(item.node);
}

TExpressionParser::Sub TExpressionParser::Between(Sub left, bool negated) {
    RequireExtended();
    const char* name = negated ? "NOT BETWEEN" : "BETWEEN";
    auto op = MakeNode(NodeKind::ExtendedPredicate, negated ? ExprCode::NotBetween : ExprCode::Between, tokenText_);
    NextToken();
    // Predicate stops at AND because AND is handled above it, which leaves the keyword for BETWEEN
    // to consume.
    Sub low = Predicate();
    if (!TokenIsKeyword("AND")) FailFound("Expected AND operator in BETWEEN operator, instead found ");
    NextToken();
    Sub high = Predicate();
    // The high bound hangs below the low one, so the chain is as deep as the low bound or one more
    // than the high bound, whichever is greater.
    const int depth = std::max(low.depth, high.depth + 1);
    ExprNodePtr lowNode = ChainItem(std::move(low), name);
    lowNode->right = ChainItem(std::move(high), name);
    // The tested value becomes the left child, and the chain from low bound to high bound becomes
    // the right child.
    return Join(std::move(op), std::move(left), Sub{std::move(lowNode), depth});
}

TExpressionParser::Sub TExpressionParser::In(Sub left, bool negated) {
    RequireExtended();
    const char* name = negated ? "NOT IN" : "IN";
    auto op = MakeNode(NodeKind::ExtendedPredicate, negated ? ExprCode::NotIn : ExprCode::In, tokenText_);
    NextToken();
    Expect('(', negated ? "Expected left parentheses for IN operator, instead found "
                        : "Expected left parentheses after IN operator, instead found ");
    // An empty list is refused before any item is parsed.
    if (TokenIs(')'))
        Fail("You must provide at least one value as an operand of the IN operator ");
    std::vector<Sub> items;
    items.push_back(Predicate());
    while (TokenIs(',')) {
        NextToken();
        items.push_back(Predicate());
        // Each further item adds one level to the chain, so the depth limit also bounds the list's
        // length.
        CheckDepth(static_cast<int>(items.size()) + 1);
    }
    Expect(')', "Expected right parentheses after IN operator, instead found ");
    // Chain from the last item back to the first.
    Sub chain;
    // Building from the back leaves the first item at the head of the chain, each item one level
    // above the next.
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        const int depth = std::max(it->depth, chain.depth + 1);
        ExprNodePtr item = ChainItem(std::move(*it), name);
        item->right = std::move(chain.node);
        chain = {std::move(item), depth};
    }
    return Join(std::move(op), std::move(left), std::move(chain));
}

TExpressionParser::Sub TExpressionParser::IsNull(Sub left) {
    RequireExtended();
    // IS NULL becomes an equality with a null constant and IS NOT NULL an inequality, both as
    // plain Binary nodes.
    auto op = MakeNode(NodeKind::Binary, ExprCode::Equal, tokenText_);
    NextToken();
    if (TokenIsKeyword("NOT")) {
        op->code = ExprCode::NotEqual;
        NextToken();
    }
    if (!TokenIsKeyword("NULL")) Fail("Unknown or unexpected symbol " + Quote(tokenText_) + " found");
    auto null = MakeNode(NodeKind::Constant, 0, tokenText_);
    null->isNull = true;
    NextToken();
    return Join(std::move(op), std::move(left), Sub{std::move(null), 1});
}

TExpressionParser::Sub TExpressionParser::Sum() {
    Sub left = Term();
    for (;;) {
        std::int32_t code = 0;
        std::string written = tokenText_;
        if (TokenIs('+')) {
            code = ExprCode::Add;
        } else if (TokenIs('-')) {
            code = ExprCode::Subtract;
        } else if (TokenIs('|')) {
            NextToken();
            if (!TokenIs('|')) {
                FailFound("Second concatenation symbol '|' expected after first concatentation "
                          "symbol, instead found ");
            }
            code = ExprCode::Add;
            written = "||";
        } else {
            return left;
        }
        NextToken();
        // Sums group to the left: "a - b - c" becomes (a - b) - c; terms in Term group the same
        // way.
        left = Join(MakeNode(NodeKind::Binary, code, written), std::move(left), Term());
    }
}

TExpressionParser::Sub TExpressionParser::Term() {
    Sub left = Unary();
    while (TokenIs('*') || TokenIs('/')) {
        auto op = MakeNode(NodeKind::Binary, TokenIs('*') ? ExprCode::Multiply : ExprCode::Divide, tokenText_);
        NextToken();
        left = Join(std::move(op), std::move(left), Unary());
    }
    return left;
}

TExpressionParser::Sub TExpressionParser::Unary() {
    std::int32_t code = 0;
    // At most one prefix is read, and its operand is a Primary: "- -3" and "NOT NOT x" need
    // parentheses, and "NOT a = b" compares (NOT a) with b.
    if (TokenIsKeyword("NOT")) code = ExprCode::Not;
    else if (TokenIs('+')) code = ExprCode::Plus;
    else if (TokenIs('-')) code = ExprCode::Negate;
    if (code == 0) return Primary();
    auto op = MakeNode(NodeKind::Unary, code, tokenText_);
    NextToken();
    Sub operand = Primary();
    // A sign copies its operand's type, size and decimals, which the optimiser keeps when it folds
    // a signed constant; NOT copies nothing.
    if (code != ExprCode::Not) {
        // A sign takes its operand's type.
        op->dataType = operand.node->dataType;
        op->subType = operand.node->subType;
        op->size = operand.node->size;
        op->decimals = operand.node->decimals;
    }
    return Wrap(std::move(op), std::move(operand));
}

TExpressionParser::Sub TExpressionParser::Primary() {
    // Counting recursion here also counts nesting through parentheses, which reach Primary again
    // by way of Condition.
    NestingGuard guard(*this);
    switch (tokenType_) {
        case ExprToken::Float:
        case ExprToken::Integer: return NumberConstant();
        case ExprToken::Quoted: return QuotedPrimary();
        case ExprToken::Identifier:
        case ExprToken::Bracketed: return NamePrimary();
        default: break;
    }
    if (TokenIs('*')) {
        if (!(flags_ & ExprFlag::Star)) Fail("* (all columns) symbol is not allowed");
        auto node = MakeNode(NodeKind::Column, 0, "*");
        node->columnName = "*";
        NextToken();
        return {std::move(node), 1};
    }
    if (TokenIs('?')) {
        if (!(flags_ & ExprFlag::Parameters)) Fail("Parameters are not allowed");
        auto node = MakeNode(NodeKind::Constant, 0, tokenText_);
        node->isParameter = true;
        NextToken();
        return {std::move(node), 1};
    }
    if (TokenIs('(')) {
        NextToken();
        // Parentheses restart at Condition, so any full condition can nest inside them.
        Sub inner = Condition();
        if (!TokenIs(')')) FailFound("Right parentheses expected, instead found ");
        NextToken();
        return inner;
    }
    Fail("Unknown or unexpected symbol " + Quote(tokenText_) + " found");
}

TExpressionParser::Sub TExpressionParser::NumberConstant() {
    auto node = MakeNode(NodeKind::Constant, 0, tokenText_);
    try {
        if (tokenType_ == ExprToken::Float) {
            node->dataType = ExprType::Float;
            node->size = 8;
            node->SetDouble(os::StrToFloat(tokenText_));
        } else {
            node->dataType = ExprType::Int32;
            node->size = 4;
            node->SetInt32(os::StrToInt(tokenText_));
        }
    } catch (const os::EConvertError& e) {
        // Conversion failures, including loose floats such as "1.2.3", are raised again through
        // RaiseConvertError together with the token text.
        RaiseConvertError(e, tokenText_);
    }
    NextToken();
    return {std::move(node), 1};
}

TExpressionParser::Sub TExpressionParser::QuotedPrimary() {
    std::string body = tokenText_;
    NextToken();
    // A quoted name followed by '.' is a correlation name, not a string.
    if (TokenIs('.')) return ColumnReference(std::move(body));
    // Quoted 'TRUE' and 'FALSE', in any case, become boolean constants instead of strings.
    if (SameTextIgnoreCase(body, "TRUE") || SameTextIgnoreCase(body, "FALSE"))
        return {BoolConstant(body, SameTextIgnoreCase(body, "TRUE")), 1};
    auto node = MakeNode(NodeKind::Constant, 0, body);
    node->dataType = ExprType::String;
    // The empty string '' becomes a null string constant of size 1.
    if (body.empty()) {
        node->isNull = true;
        node->size = 1;
    } else {
        node->SetString(body);
        // Size is the length plus one, capped at kExprValueSize: 'abc' gives 4.
        node->size = static_cast<std::uint8_t>(std::min(body.size(), kExprValueSize - 1) + 1);
    }
    return {std::move(node), 1};
}

TExpressionParser::Sub TExpressionParser::NamePrimary() {
    // Bracketed [TRUE] and [FALSE] also count, because TokenIsKeyword accepts bracketed tokens.
    if (TokenIsKeyword("TRUE") || TokenIsKeyword("FALSE")) {
        auto node = BoolConstant(tokenText_, TokenIsKeyword("TRUE"));
        NextToken();
        return {std::move(node), 1};
    }
    if (TokenIsKeyword("NULL")) {
        auto node = MakeNode(NodeKind::Constant, 0, tokenText_);
        node->isNull = true;
        NextToken();
        return {std::move(node), 1};
    }
    if (TokenIsKeyword("DATE") || TokenIsKeyword("NOW")) {
        auto node = MakeNode(NodeKind::Constant, 0, tokenText_);
        // DATE and NOW read the clock once, while parsing, so the constant holds the time of the
        // parse.
        const TDateTime now = os::Now();
        if (TokenIsKeyword("DATE")) {
            node->dataType = ExprType::Date;
            node->size = 4;
            node->SetInt32(DateTimeToDateValue(now));
        } else {
            node->dataType = ExprType::Timestamp;
            node->size = 8;
            node->SetDouble(DateTimeToTimestamp(now));
        }
        NextToken();
        return {std::move(node), 1};
    }
    // Aggregate names are checked before column names; a zero code means the name is not an
    // aggregate.
    if (const std::int32_t code = AggregateCode(tokenText_)) return Aggregate(code);
    if (TokenIsKeyword("UPPER")) return CaseFunction(ExprCode::Upper);
    if (TokenIsKeyword("LOWER")) return CaseFunction(ExprCode::Lower);
    if (TokenIsKeyword("SUBSTRING")) return SubstringFunction();
    if (TokenIsKeyword("TRIM")) return TrimFunction();
    if (TokenIsKeyword("EXTRACT")) return ExtractFunction();
    std::string name = tokenText_;
    const bool bracketed = tokenType_ == ExprToken::Bracketed;
    NextToken();
    // A bracketed name followed by '(' is still read as a column and leaves '(' as the current
    // token; an unbracketed one is refused as an unknown function.
    if (TokenIs('(') && !bracketed)
        Fail("Unknown or unexpected function " + Quote(name) + " found");
    return ColumnReference(std::move(name));
}

// The current token follows the first name: "." brings the column after a
// correlation name, anything else leaves a plain column.
TExpressionParser::Sub TExpressionParser::ColumnReference(std::string first) {
    auto node = MakeNode(NodeKind::Column, 0, first);
    node->columnName = first;
    if (!TokenIs('.')) return {std::move(node), 1};
    NextToken();
    // "name.*" is accepted only when the Star flag is set.
    if (TokenIs('*')) {
        if (!(flags_ & ExprFlag::Star)) Fail("* (all columns) symbol is not allowed");
    } else if (!TokenIs(ExprToken::Identifier) && !TokenIs(ExprToken::Quoted) &&
               !TokenIs(ExprToken::Bracketed)) {
        FailFound("Symbol or string expression expected after table correlation name separator "
                  "'.', instead found ");
    }
    node->correlationName = first;
    node->columnName = tokenText_;
    // The joined "correlation.column" text is cut to kExprTextMax like any token.
    node->text = first + "." + tokenText_;
    if (node->text.size() > kExprTextMax) node->text.resize(kExprTextMax);
    NextToken();
    return {std::move(node), 1};
}

TExpressionParser::Sub TExpressionParser::Aggregate(std::int32_t code) {
    if (!(flags_ & ExprFlag::Aggregates)) Fail("Aggregate functions are not allowed");
    const std::string name = tokenText_;
    auto node = MakeNode(NodeKind::Function, code, name);
    NextToken();
    // The argument is a Sum, so a comparison inside an aggregate is refused at the closing
    // parenthesis.
    ExpectBuilt('(', [&] { return "Left parentheses expectedafter aggregate function " + Quote(name) + ", instead found "; });
    Sub arg = Sum();
    ExpectBuilt(')', [&] { return "Right parentheses expected after aggregate " + name + " function argument, instead found "; });
    return Wrap(std::move(node), std::move(arg));
}

TExpressionParser::Sub TExpressionParser::CaseFunction(std::int32_t code) {
    const std::string_view word = code == ExprCode::Upper ? "UPPER" : "LOWER";
    auto node = MakeNode(NodeKind::Function, code, tokenText_);
    node->dataType = ExprType::String;
    NextToken();
    ExpectBuilt('(', [&] { return "Left parentheses expectedafter " + std::string(word) + " keyword, instead found "; });
    Sub arg = Sum();
    ExpectBuilt(')', [&] { return "Right parentheses expected after " + std::string(word) + " function argument, instead found "; });
    return Wrap(std::move(node), std::move(arg));
}

TExpressionParser::Sub TExpressionParser::SubstringFunction() {
    auto node = MakeNode(NodeKind::Function, ExprCode::Substring, tokenText_);
    node->dataType = ExprType::String;
    NextToken();
    Expect('(', "Left parentheses expected after SUBSTRING keyword, instead found ");
    Sub source = Sum();
    if (!TokenIsKeyword("FROM"))
        FailFound("FROM keyword expected after first SUBSTRING function argument, instead found ");
    NextToken();
    Sub from = Primary();
    // The start and the optional count chain through the right link, like BETWEEN bounds, and the
    // depth is computed the same way.
    int fromDepth = from.depth;
    ExprNodePtr fromNode = ChainItem(std::move(from), "SUBSTRING");
    if (TokenIsKeyword("FOR")) {
        NextToken();
        Sub count = Primary();
        fromDepth = std::max(fromDepth, count.depth + 1);
        fromNode->right = ChainItem(std::move(count), "SUBSTRING");
    }
    Expect(')', "Right parentheses expected after SUBSTRING function arguments, instead found ");
    // The source becomes the left child, and the chain from start to count becomes the right
    // child.
    return Join(std::move(node), std::move(source), Sub{std::move(fromNode), fromDepth});
}

TExpressionParser::Sub TExpressionParser::TrimFunction() {
    auto node = MakeNode(NodeKind::Function, 0, tokenText_);
    node->dataType = ExprType::String;
    NextToken();
    Expect('(', "Left parentheses expected after TRIM keyword, instead found ");
    // A mode keyword is required; TRIM has no form without one.
    if (TokenIsKeyword("LEADING")) node->code = ExprCode::TrimLeading;
    else if (TokenIsKeyword("TRAILING")) node->code = ExprCode::TrimTrailing;
    else if (TokenIsKeyword("BOTH")) node->code = ExprCode::TrimBoth;
    else FailFound("LEADING, TRAILING, or BOTH keyword expected after TRIM keyword, instead found ");
    NextToken();
    // The trim character is a single primary, read before FROM.
    Sub trimChar = Primary();
    if (!TokenIsKeyword("FROM"))
        FailFound("FROM keyword expected after second TRIM function argument, instead found ");
    NextToken();
    Sub source = Sum();
    Expect(')', "Right parentheses expected after TRIM function arguments, instead found ");
    // The source becomes the left child and the trim character the right child.
    return Join(std::move(node), std::move(source), std::move(trimChar));
}

TExpressionParser::Sub TExpressionParser::ExtractFunction() {
    auto node = MakeNode(NodeKind::Function, 0, tokenText_);
    node->dataType = ExprType::Int32;
    NextToken();
    Expect('(', "Left parentheses expected after EXTRACT keyword, instead found ");
    if (TokenIsKeyword("YEAR")) node->code = ExprCode::ExtractYear;
    else if (TokenIsKeyword("MONTH")) node->code = ExprCode::ExtractMonth;
    else if (TokenIsKeyword("DAY")) node->code = ExprCode::ExtractDay;
    else FailFound("YEAR, MONTH, or DAY keyword expected after EXTRACT keyword, instead found ");
    NextToken();
    if (!TokenIsKeyword("FROM"))
        FailFound("FROM keyword expected after second EXTRACT function argument, instead found ");
    NextToken();
    // The argument is a single primary, so an expression needs parentheses.
    Sub arg = Primary();
    Expect(')', "Right parentheses expected after EXTRACT function arguments, instead found ");
    return Wrap(std::move(node), std::move(arg));
}

}  // namespace orrisel::engine
