#include "engine/index/RecordFilter.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "engine/base/BaseRoutines.h"
#include "engine/expr/ExprEvaluator.h"
#include "engine/index/IndexAccess.h"
#include "engine/index/IndexExprAccess.h"

namespace orrisel::engine {

namespace {

using namespace ExprCode;

constexpr std::uint8_t kFull = 0, kPartial = 1, kNone = 2;

class RecordColumns : public ExprRecordReader {
public:
    RecordColumns(TFilterRecords& records, const std::uint8_t* record) : records_(records), record_(record) {}
    void ReadColumn(const ExpressionNode& column, ExpressionNode& result) override {
        records_.ReadFilterColumn(record_, column, result);
    }

private:
    TFilterRecords& records_;
    const std::uint8_t* record_;
};

// Every column null: what the evaluator answers for a record without the value.
class NullColumns : public ExprRecordReader {
public:
    void ReadColumn(const ExpressionNode&, ExpressionNode& result) override {
        result.ClearValue();
        result.isNull = true;
    }
};

bool IsComparison(const ExpressionNode& node) {
    return node.kind == NodeKind::Binary && node.code >= Equal && node.code <= LessEqual;
}

bool IsNullTest(const ExpressionNode& node) {
    return node.kind == NodeKind::Unary && (node.code == IsBlank || node.code == NotBlank);
}

std::uint8_t Combined(std::uint8_t left, std::uint8_t right) {
    if (left == kFull && right == kFull) return kFull;
    if (left == kNone && right == kNone) return kNone;
    return kPartial;
}

}  // namespace

TFilter::TFilter(TIndexAccess& file, TFilterRecords& records, ExprNodePtr tree, bool restricted)
    : file_(file), records_(records), restricted_(restricted) {
    SetExpression(std::move(tree));
}

TFilter::TFilter(TIndexAccess& file, TFilterRecords& records, TRecordCallback callback, void* data, bool restricted)
    : file_(file),
      records_(records),
      callback_(std::move(callback)),
      callbackData_(data),
      callbackFilter_(true),
      level_(kNone),
      restricted_(restricted) {}

void TFilter::SetExpression(ExprNodePtr tree) {
    tree_ = std::move(tree);
    Grade();
}

void TFilter::Grade() {
    TIndexExprAccess access(file_);
    level_ = tree_ ? AnalyseConditionForIndex(access, 0, *tree_, false) : kNone;
}

void TFilter::BuildBitmap(const std::vector<std::uint8_t>& candidates, std::uint32_t physicalCount) {
    physicalCount_ = physicalCount;
    Bits bits = candidates;
    if (callbackFilter_ || tree_ == nullptr) {
        ScanRecords(tree_.get(), bits, true);
    } else {
        level_ = Evaluate(*tree_, bits, true);
    }
    bitmap_ = std::move(bits);
}

void TFilter::UpdateRecord(std::uint32_t recordNumber, std::span<const std::uint8_t> record) {
    const std::size_t bytes = recordNumber / 8 + 1;
    if (bitmap_.size() < bytes) bitmap_.resize(bytes, 0);
    BitmapSetBit(recordNumber, bitmap_.data());
    if (!Accepts(record.data(), recordNumber)) BitmapClearBit(recordNumber, bitmap_.data());
}

bool TFilter::Accepts(const std::uint8_t* record, std::uint32_t number) {
    if (callbackFilter_) return callback_(callbackData_, record, number);
    return NodeAccepts(tree_.get(), record);
}

bool TFilter::NodeAccepts(const ExpressionNode* node, const std::uint8_t* record) {
    if (node == nullptr) return true;
    RecordColumns columns(records_, record);
    ExpressionNode result;
    EvaluateExpression(*node, &columns, result, file_.Table().SortId(), file_.Table().LocaleId());
    return result.AsBool();
}

bool TFilter::AcceptsNull(const ExpressionNode& node) {
    NullColumns columns;
    ExpressionNode result;
    EvaluateExpression(node, &columns, result, file_.Table().SortId(), file_.Table().LocaleId());
    return result.AsBool();
}

// AND mode: only the records whose bits are set matter, and only those are
// read; otherwise every live record is.
void TFilter::ScanRecords(const ExpressionNode* node, Bits& bits, bool andMode) {
    if (!andMode) BitmapSetAll(bits.data(), bits.size());
    const std::uint32_t highest = std::min<std::uint32_t>(physicalCount_, static_cast<std::uint32_t>(bits.size() * 8));
    for (std::uint32_t r = 1; r <= highest; ++r) {
        if (!BitmapTestBit(r, bits.data())) continue;
        if (!records_.ReadFilterRecord(r, record_)) continue;
        const bool pass = callbackFilter_ ? callback_(callbackData_, record_.data(), r) : NodeAccepts(node, record_.data());
        if (!pass) BitmapClearBit(r, bits.data());
    }
}

std::uint8_t TFilter::Evaluate(ExpressionNode& node, Bits& bits, bool andMode) {
    if (node.optimisationLevel != kNone) {
        if (node.kind == NodeKind::Binary && node.code == And) {
            // Outside AND mode every record counts.
            if (!andMode) BitmapSetAll(bits.data(), bits.size());
            return EvaluateAnd(node, bits);
        }
        if (node.kind == NodeKind::Binary && node.code == Or && node.left && node.right) {
            Bits left = bits;
            const std::uint8_t l = Evaluate(*node.left, left, false);
            Bits right(bits.size(), 0);
            const std::uint8_t r = Evaluate(*node.right, right, false);
            BitmapOr(left.data(), right.data(), right.size());
            bits = std::move(right);
            return std::max(l, r);
        }
        if (node.kind == NodeKind::Unary && node.code == Not && node.left) {
            Bits operand = bits;
            const std::uint8_t level = Evaluate(*node.left, operand, false);
            BitmapNot(operand.data(), bits.data(), bits.size());
            return level;
        }
        // The index gives every record it matches; in AND mode only the
        // candidates count, so the next operand reads no record outside them.
        Bits candidates = andMode ? bits : Bits{};
        if (ScanIndex(node, bits)) {
            if (andMode) {
                candidates.resize(bits.size(), 0);
                BitmapAnd(candidates.data(), bits.data(), bits.size());
            }
            return kFull;
        }
    }
    ScanRecords(&node, bits, andMode);
    return kNone;
}

std::uint8_t TFilter::EvaluateAnd(ExpressionNode& node, Bits& bits) {
    if (!node.left || !node.right) {
        ScanRecords(&node, bits, true);
        return kNone;
    }
    // The better-served operand narrows the records the other one reads.
    if (node.right->optimisationLevel < node.left->optimisationLevel) std::swap(node.left, node.right);
    Bits left = bits;
    const std::uint8_t l = Evaluate(*node.left, left, true);
    Bits right = left;
    const std::uint8_t r = Evaluate(*node.right, right, true);
    BitmapAnd(left.data(), right.data(), right.size());
    bits = std::move(right);
    return Combined(l, r);
}

// The index questions a node asks of its column: comparisons with constants
// that all hold (BETWEEN) or any of which holds (IN), possibly negated.
struct TFilter::KeyQuestions {
    std::vector<std::pair<int, const ExpressionNode*>> comparisons;
    bool any = false;
    bool negated = false;
    std::uint8_t partialLength = 0;
    TCaseFold fold = TCaseFold::None;
};

bool TFilter::Questions(const ExpressionNode& node, KeyQuestions& questions) {
    const ExpressionNode* right = node.right.get();
    if (node.left && IsUpperOfColumn(*node.left)) questions.fold = TCaseFold::Column;
    if (IsComparison(node)) {
        questions.negated = node.code == NotEqual;
        questions.comparisons.emplace_back(questions.negated ? keyop::Equal : node.code, right);
    } else if (node.kind == NodeKind::CompareWithOptions && (node.code == Equal || node.code == NotEqual)) {
        questions.negated = node.code == NotEqual;
        questions.comparisons.emplace_back(keyop::Equal, right);
        questions.partialLength = node.partialLength;
        if (node.caseInsensitive) questions.fold = TCaseFold::Both;
    } else if (node.kind == NodeKind::ExtendedPredicate && (node.code == In || node.code == NotIn)) {
        questions.any = true;
        questions.negated = node.code == NotIn;
        for (const ExpressionNode* item = right; item != nullptr; item = item->right.get())
            questions.comparisons.emplace_back(keyop::Equal, item);
    } else if (node.kind == NodeKind::ExtendedPredicate && (node.code == Between || node.code == NotBetween)) {
        questions.negated = node.code == NotBetween;
        if (right != nullptr) questions.comparisons.emplace_back(keyop::GreaterOrEqual, right);
        if (right != nullptr && right->right) questions.comparisons.emplace_back(keyop::LessOrEqual, right->right.get());
    } else {
        return false;
    }
    return !questions.comparisons.empty() &&
           std::all_of(questions.comparisons.begin(), questions.comparisons.end(),
                       [](const auto& c) { return c.second != nullptr && c.second->kind == NodeKind::Constant; });
}

// A null test, or comparisons of a column with constants, answered from an
// index on the column when the index orders values as the evaluator
// compares them. Null keys are taken in or left out as the evaluator
// answers for a null value, which counts as zero or the empty text in
// ordered comparisons but equals nothing.
bool TFilter::ScanIndex(const ExpressionNode& node, Bits& bits) {
    const bool nullTest = IsNullTest(node);
    KeyQuestions questions;
    if (!nullTest && !Questions(node, questions)) return false;
    const ExpressionNode* column = node.left.get();
    if (column && questions.fold == TCaseFold::Column) column = column->left.get();
    if (!column || column->kind != NodeKind::Column) return false;
    TIndexExprAccess access(file_);
    const auto slot =
        SelectIndexForField(access, column->fieldNumber, questions.fold != TCaseFold::None, nullTest);
    if (!slot) return false;
    bool done = false;
    TIndexCursor& cursor = file_.Cursor();
    cursor.WithIndex(static_cast<std::uint8_t>(*slot), [&] {
        const TKeyLayout& layout = file_.CurrentLayout();
        if (layout.segments.empty() || layout.descending || layout.segments.front().descending) return;
        std::vector<TStoredValue> constants(questions.comparisons.size());
        for (std::size_t i = 0; i < constants.size(); ++i)
            if (!ExactKeyConstant(layout, *questions.comparisons[i].second, questions.fold, constants[i])) return;
        auto scan = [&](int op, const std::uint8_t* value, Bits& out) {
            std::array<std::uint8_t, idx::MaxKeySize> low{}, high{};
            BuildComparisonRangeKeys(layout, op, value, value ? questions.partialLength : 0, low.data(), high.data());
            cursor.MarkKeysBetween(low.data(), high.data(), out);
        };
        Bits matches;
        if (nullTest) {
            scan(node.code, nullptr, matches);
        } else {
            for (std::size_t i = 0; i < constants.size(); ++i) {
                Bits one;
                scan(questions.comparisons[i].first, constants[i].data(), one);
                if (i == 0) matches = std::move(one);
                else if (questions.any) BitmapOr(one.data(), matches.data(), matches.size());
                else BitmapAnd(one.data(), matches.data(), matches.size());
            }
            Bits nulls;
            if (questions.negated) {
                scan(keyop::IsNotNull, nullptr, nulls);
                BitmapNot(matches.data(), matches.data(), matches.size());
                BitmapAnd(nulls.data(), matches.data(), matches.size());
            }
            scan(keyop::IsNull, nullptr, nulls);
            if (AcceptsNull(node)) {
                BitmapOr(nulls.data(), matches.data(), matches.size());
            } else {
                BitmapNot(nulls.data(), nulls.data(), nulls.size());
                BitmapAnd(nulls.data(), matches.data(), matches.size());
            }
        }
        matches.resize(std::max(matches.size(), bits.size()), 0);
        bits = std::move(matches);
        done = true;
    });
    return done;
}

}  // namespace orrisel::engine
