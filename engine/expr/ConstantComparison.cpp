#include "engine/expr/ConstantComparison.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "engine/base/LocaleText.h"
#include "engine/expr/ExprText.h"
#include "engine/format/SlotField.h"
#include "engine/format/StoredBytes.h"
#include "platform/os/Cp949.h"

namespace orrisel::engine {

namespace {

using namespace ExprCode;

// A value holder's text: at most its 254 bytes, up to the first zero.
constexpr std::size_t kHolderTextMax = kExprValueSize - 1;

bool IsPlainColumn(const ExpressionNode* node) {
    return node != nullptr && node->kind == NodeKind::Column && !node->left && !node->right && node->columnName != "*";
}

bool IsConstant(const ExpressionNode* node) { return node != nullptr && node->kind == NodeKind::Constant; }

// ContainsAtCharacterStart on a stored text that runs to its first zero or
// to `most` bytes, in one walk that finds its end on the way: `text` holds
// no zero, so equal bytes never run past the end.
bool StoredTextContains(const char* stored, std::size_t most, std::string_view text) {
    const std::size_t length = text.size();
    if (length > most) return false;
    // Most texts hold the text's bytes nowhere, even where its first byte
    // stands (a common lead byte): a search of the bytes rules them out, and
    // only a text holding them is walked by its characters.
    const char* const last = stored + (most - length);
    const char* from = stored;
    while (true) {
        const std::size_t span = static_cast<std::size_t>(last - from) + 1;
        const auto* found = static_cast<const char*>(std::memchr(from, text.front(), span));
        if (found == nullptr) return false;
        if (std::memcmp(found, text.data(), length) == 0) break;
        if (found == last) return false;
        from = found + 1;
    }
    std::size_t at = 0;
    while (at < most && stored[at] != 0) {
        if (at + length > most) return false;
        if (stored[at] == text.front() && std::memcmp(stored + at, text.data(), length) == 0) return true;
        // A lead byte with nothing after it stands alone, as the end follows.
        const bool lead = os::IsCp949LeadByte(static_cast<unsigned char>(stored[at]));
        const bool pair = lead && at + 1 < most && stored[at + 1] != 0;
        at += pair ? 2 : 1;
    }
    return false;
}

// The types whose order the evaluator takes from one number (or the
// collator, for texts) when both sides have the type.
bool IsCompiledType(std::uint8_t type) {
    using namespace ExprType;
    switch (type) {
        case String: case Date: case Time: case Timestamp: case Boolean: case Int16: case UInt16: case Int32:
        case Float: return true;
        default: return false;
    }
}

// The value bytes as the evaluator's number: integers, days and
// milliseconds exactly, booleans as their truth.
long double NumberOf(std::uint8_t type, const std::uint8_t* bytes) {
    using namespace ExprType;
    switch (type) {
        case Int16: return static_cast<std::int16_t>(LoadU16(bytes));
        case UInt16: return LoadU16(bytes);
        case Boolean: return LoadU16(bytes) != 0 ? 1 : 0;
        case Float: case Timestamp: return LoadF64(bytes);
        default: return static_cast<std::int32_t>(LoadU32(bytes));
    }
}

int Sign(long double d) { return d < 0 ? -1 : d > 0 ? 1 : 0; }

// The constants the form compares with, in the order the evaluator reads them.
std::vector<const ExpressionNode*> ConstantsOf(const ExpressionNode& condition) {
    std::vector<const ExpressionNode*> constants;
    const ExpressionNode* right = condition.right.get();
    if (condition.kind == NodeKind::ExtendedPredicate && (condition.code == In || condition.code == NotIn)) {
        for (; right != nullptr; right = right->right.get()) constants.push_back(right);
    } else if (condition.kind == NodeKind::ExtendedPredicate && (condition.code == Between || condition.code == NotBetween)) {
        constants.push_back(right);
        if (right != nullptr && right->right) constants.push_back(right->right.get());
    } else if (condition.kind != NodeKind::Unary) {
        constants.push_back(right);
    }
    return constants;
}

}  // namespace

const ExpressionNode* TConstantComparison::ColumnOf(const ExpressionNode& condition) {
    bool shape = false;
    switch (condition.kind) {
        case NodeKind::Binary: shape = condition.code >= ExprCode::Equal && condition.code <= LessEqual; break;
        case NodeKind::CompareWithOptions: shape = true; break;
        case NodeKind::Unary: shape = condition.code == IsBlank || condition.code == NotBlank; break;
        case NodeKind::ExtendedPredicate:
            shape = condition.code == Like || condition.code == NotLike || condition.code == In ||
                    condition.code == NotIn || condition.code == Between || condition.code == NotBetween;
            break;
        default: break;
    }
    if (!shape || !IsPlainColumn(condition.left.get())) return nullptr;
    const std::vector<const ExpressionNode*> constants = ConstantsOf(condition);
    const bool allConstant = std::all_of(constants.begin(), constants.end(), IsConstant);
    const bool someNeeded = condition.kind == NodeKind::Unary || !constants.empty();
    return allConstant && someNeeded ? condition.left.get() : nullptr;
}

std::optional<TConstantComparison> TConstantComparison::Compile(const ExpressionNode& condition,
                                                                const EngineFieldDescriptor& field,
                                                                std::uint16_t sortId, std::uint16_t localeId) {
    const ExpressionNode* column = ColumnOf(condition);
    // A null flag on the condition itself makes its result null, which
    // callers read differently: left to the evaluator.
    if (column == nullptr || condition.isNull || field.computed != 0 || field.IsBlob()) return std::nullopt;
    TConstantComparison test;
    test.code_ = condition.code;
    test.type_ = column->dataType;
    test.text_ = test.type_ == ExprType::String;
    switch (condition.kind) {
        case NodeKind::Unary: test.form_ = Form::NullTest; break;
        case NodeKind::CompareWithOptions: test.form_ = Form::CompareWithOptions; break;
        case NodeKind::Binary: test.form_ = Form::Compare; break;
        default:
            test.form_ = condition.code == Like || condition.code == NotLike ? Form::Like
                         : condition.code == In || condition.code == NotIn   ? Form::In
                                                                             : Form::Between;
            break;
    }
    const bool textOnly = test.form_ == Form::CompareWithOptions || test.form_ == Form::Like;
    if (test.form_ != Form::NullTest && (!IsCompiledType(test.type_) || (textOnly && !test.text_))) return std::nullopt;
    for (const ExpressionNode* node : ConstantsOf(condition)) {
        if (node->dataType != test.type_) return std::nullopt;
        Constant constant;
        constant.isNull = node->isNull;
        const auto* bytes = reinterpret_cast<const char*>(node->value.data());
        constant.text.assign(bytes, ::strnlen(bytes, kHolderTextMax));
        constant.number = NumberOf(test.type_, node->value.data());
        test.constants_.push_back(std::move(constant));
    }
    if (test.form_ == Form::Like) test.contained_ = std::string(ContainedLikeText(test.constants_.front().text));
    const TSlotField slot = TSlotField::Of(field);
    test.nullable_ = slot.nullable;
    test.flagAt_ = slot.flagAt;
    test.valueAt_ = slot.valueAt;
    test.size_ = slot.size;
    test.sortId_ = sortId;
    test.localeId_ = localeId;
    test.partialLength_ = condition.partialLength;
    test.caseInsensitive_ = condition.caseInsensitive;
    const bool equality = (test.form_ == Form::Compare && (test.code_ == ExprCode::Equal || test.code_ == NotEqual)) ||
                          test.form_ == Form::In;
    test.byteEquality_ = test.text_ && equality;
    if (test.byteEquality_ && test.form_ == Form::Compare) test.image_ = StoredImage(test.constants_.front(), test.size_);
    return test;
}

// The text ends at its first zero or at the field's last byte: a field
// holding a constant that fits holds its bytes and, where there is room,
// the zero after them. None for a null constant or one that cannot fit.
std::optional<std::string> TConstantComparison::StoredImage(const Constant& constant, std::uint16_t size) {
    const std::size_t most = size == 0 ? 0 : size - 1u;
    if (constant.isNull || constant.text.size() > most) return std::nullopt;
    std::string image = constant.text;
    if (image.size() < most) image.push_back('\0');
    return image;
}

// As the field layer hands the value over: a null field reads as zero
// bytes, a text ends at the field's last byte at the latest.
TConstantComparison::Value TConstantComparison::Read(const std::uint8_t* record) const {
    Value value;
    value.isNull = nullable_ && record[flagAt_] == 0;
    if (value.isNull) return value;
    const std::uint8_t* bytes = record + valueAt_;
    if (text_) {
        value.text = reinterpret_cast<const char*>(bytes);
        value.length = size_ == 0 ? 0 : ::strnlen(value.text, size_ - 1u);
    } else {
        std::array<std::uint8_t, 8> number{};
        std::copy_n(bytes, std::min<std::size_t>(size_, number.size()), number.begin());
        value.number = NumberOf(type_, number.data());
    }
    return value;
}

// Only equal bytes are equal texts in every order.
bool TConstantComparison::Equal(const Value& value, const Constant& constant) const {
    if (value.isNull || constant.isNull) return value.isNull && constant.isNull;
    if (text_) return std::string_view(value.text, value.length) == constant.text;
    return Sign(value.number - constant.number) == 0;
}

namespace {

// Whether the `T`-wide bytes at `at` are the same in both.
template <typename T>
bool SameAt(const std::uint8_t* a, const char* b, std::size_t at) {
    T x, y;
    std::memcpy(&x, a + at, sizeof x);
    std::memcpy(&y, b + at, sizeof y);
    return x == y;
}

// Whether the first `n` bytes are the same: up to 16 in two loads from
// each (from the front and from the back, overlapping), which never read
// past the n bytes; a row's short texts compared without a call.
bool SameBytes(const std::uint8_t* a, const char* b, std::size_t n) {
    if (n >= 8) return n <= 16 ? SameAt<std::uint64_t>(a, b, 0) && SameAt<std::uint64_t>(a, b, n - 8)
                               : std::memcmp(a, b, n) == 0;
    if (n >= 4) return SameAt<std::uint32_t>(a, b, 0) && SameAt<std::uint32_t>(a, b, n - 4);
    if (n >= 2) return SameAt<std::uint16_t>(a, b, 0) && SameAt<std::uint16_t>(a, b, n - 2);
    return n == 0 || a[0] == static_cast<std::uint8_t>(b[0]);
}

}  // namespace

// The stored text runs to its first zero or to the field's last byte; a
// constant holds no zero, so equal leading bytes plus an end right after
// them make the texts equal, without measuring the stored one first.
bool TConstantComparison::StoredTextEquals(const std::uint8_t* text, const Constant& constant) const {
    const std::size_t length = constant.text.size();
    const std::size_t most = size_ == 0 ? 0 : size_ - 1u;
    if (length > most || (length < most && text[length] != 0)) return false;
    return SameBytes(text, constant.text.data(), length);
}

// Asked of every row a scan or join reads: one comparison of bytes where
// the constant is one text a field can hold.
bool TConstantComparison::EqualityOnStoredText(const std::uint8_t* record) const {
    if (!image_) return EqualityOnStoredTexts(record);
    const bool isNull = nullable_ && record[flagAt_] == 0;
    const bool equal = !isNull && SameBytes(record + valueAt_, image_->data(), image_->size());
    return code_ == NotEqual ? !equal : equal;
}

bool TConstantComparison::EqualityOnStoredTexts(const std::uint8_t* record) const {
    const bool isNull = nullable_ && record[flagAt_] == 0;
    const std::uint8_t* text = record + valueAt_;
    const auto equal = [&](const Constant& c) {
        return isNull || c.isNull ? isNull && c.isNull : StoredTextEquals(text, c);
    };
    const bool found = form_ == Form::In ? std::any_of(constants_.begin(), constants_.end(), equal)
                                         : equal(constants_.front());
    return code_ == NotEqual || code_ == NotIn ? !found : found;
}

// The collator takes terminated texts; a record's text may end at its field's end.
std::array<char, 256> TConstantComparison::Terminated(const Value& value) {
    std::array<char, 256> text;
    std::copy_n(value.text, value.length, text.begin());
    text[value.length] = 0;
    return text;
}

int TConstantComparison::Order(const Value& value, const Constant& constant) const {
    if (!text_) return Sign(value.number - constant.number);
    // Equal bytes are equal texts in every collation: the collator only sees texts that differ.
    if (std::string_view(value.text, value.length) == constant.text) return 0;
    return LocaleCompareStr(localeId_, sortId_, Terminated(value).data(), constant.text.c_str(), 0, false);
}

bool TConstantComparison::Answer(const Value& value) const {
    if (form_ == Form::NullTest) return code_ == IsBlank ? value.isNull : !value.isNull;
    const Constant& first = constants_.front();  // every other form has one
    switch (form_) {
        case Form::NullTest: break;
        case Form::Compare: {
            if (code_ == ExprCode::Equal) return Equal(value, first);
            if (code_ == NotEqual) return !Equal(value, first);
            const int c = Order(value, first);
            return code_ == Greater ? c > 0 : code_ == Less ? c < 0 : code_ == GreaterEqual ? c >= 0 : c <= 0;
        }
        case Form::CompareWithOptions: {
            bool equal = value.isNull && first.isNull;
            if (!value.isNull && !first.isNull) {
                equal = std::string_view(value.text, value.length) == first.text ||
                        LocaleCompareStr(localeId_, sortId_, Terminated(value).data(), first.text.c_str(),
                                         partialLength_, caseInsensitive_) == 0;
            }
            return code_ == NotEqual ? !equal : equal;
        }
        case Form::Like: {
            bool match = !value.isNull && !first.isNull;
            if (match) {
                const std::string_view text(value.text, value.length);
                match = contained_.empty() ? MatchLikeByCharacter(text, first.text)
                                           : ContainsAtCharacterStart(text, contained_);
            }
            return code_ == NotLike ? !match : match;
        }
        case Form::In: {
            const bool found = std::any_of(constants_.begin(), constants_.end(),
                                           [&](const Constant& c) { return Equal(value, c); });
            return code_ == NotIn ? !found : found;
        }
        case Form::Between: {
            bool inside = Order(value, first) >= 0;
            if (inside && constants_.size() > 1) inside = Order(value, constants_[1]) <= 0;
            return code_ == NotBetween ? !inside : inside;
        }
    }
    return false;
}

bool TConstantComparison::HoldsOtherwise(const std::uint8_t* record) const {
    if (form_ != Form::Like || contained_.empty() || constants_.front().isNull) return Answer(Read(record));
    // LIKE '%text%' walks the stored text once, without measuring it first.
    const bool isNull = nullable_ && record[flagAt_] == 0;
    const auto* stored = reinterpret_cast<const char*>(record + valueAt_);
    const bool match = !isNull && StoredTextContains(stored, size_ == 0 ? 0 : size_ - 1u, contained_);
    return code_ == NotLike ? !match : match;
}

}  // namespace orrisel::engine
