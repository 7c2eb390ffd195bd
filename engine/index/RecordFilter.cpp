#include "engine/index/RecordFilter.h"

#include <algorithm>
#include <bit>
#include <array>
#include <utility>
#include <vector>

#include "engine/base/BaseRoutines.h"
#include "engine/base/DbSession.h"
#include "engine/expr/ConstantComparison.h"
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

bool IsConnective(const ExpressionNode& node) {
    return (node.kind == NodeKind::Binary && (node.code == And || node.code == Or)) ||
           (node.kind == NodeKind::Unary && node.code == Not);
}

bool IsNullTest(const ExpressionNode& node) {
    return node.kind == NodeKind::Unary && (node.code == IsBlank || node.code == NotBlank);
}

std::uint8_t Combined(std::uint8_t left, std::uint8_t right) {
    if (left == kFull && right == kFull) return kFull;
    if (left == kNone && right == kNone) return kNone;
    return kPartial;
}

// The column a node's index questions are about (under UPPER when folded).
const ExpressionNode* KeyColumn(const ExpressionNode& node, TCaseFold fold) {
    const ExpressionNode* column = node.left.get();
    if (column && fold == TCaseFold::Column) column = column->left.get();
    return column && column->kind == NodeKind::Column ? column : nullptr;
}

// The AND's parts, however it nests.
void CollectAndParts(ExpressionNode& node, std::vector<ExpressionNode*>& parts) {
    if (node.kind == NodeKind::Binary && node.code == And && node.left && node.right) {
        CollectAndParts(*node.left, parts);
        CollectAndParts(*node.right, parts);
    } else {
        parts.push_back(&node);
    }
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
    Bits bits;
    TBitSpan span;
    if (callbackFilter_ || tree_ == nullptr) {
        bits = candidates;
        ScanRecords({}, bits, true);
        span = TBitSpan::Whole(bits.size());
    } else if (tree_->optimisationLevel != kNone && IsConnective(*tree_)) {
        bits = candidates;
        level_ = Evaluate(*tree_, bits, true);
        span = TBitSpan::Whole(bits.size());
    } else {
        // One condition: no copy of the candidates, when an index marks it.
        level_ = EvaluateLeaf(*tree_, candidates, bits, true, span);
    }
    span.to = std::min(span.to, bits.size());
    setBits_ = span;
    // Setting all bits and NOT reach the slots past the table's end in the
    // last byte; a record later added there must not pass unevaluated.
    const std::size_t whole = physicalCount / 8;
    if (whole < bits.size()) {
        bits[whole] &= static_cast<std::uint8_t>((1u << (physicalCount % 8)) - 1);
        std::fill(bits.begin() + static_cast<std::ptrdiff_t>(whole) + 1, bits.end(), 0);
    }
    bitmap_ = std::move(bits);
}

void TFilter::UpdateRecord(std::uint32_t recordNumber, std::span<const std::uint8_t> record) {
    const std::size_t bytes = recordNumber / 8 + 1;
    if (bitmap_.size() < bytes) bitmap_.resize(bytes, 0);
    BitmapSetBit(recordNumber, bitmap_.data());
    if (!Accepts(record.data(), recordNumber)) BitmapClearBit(recordNumber, bitmap_.data());
    else setBits_.Take(recordNumber);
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

namespace {

// A pass's run of slots in a buffer the session lends: each read overwrites
// the slots it hands out, so nothing of it is cleared.
struct TLentRun {
    TFilterScan& scan;
    explicit TLentRun(TFilterScan& lent) : scan(lent) { scan.bytes = TakeSessionBuffer(); }
    ~TLentRun() { GiveSessionBuffer(scan.bytes); }
    TLentRun(const TLentRun&) = delete;
    TLentRun& operator=(const TLentRun&) = delete;
};

}  // namespace

namespace {

// `visit` with every record from `from` up to `end` (excluded) whose bit is
// set, the bitmap read a byte at a time: within a run of slots most bits
// are set, and a byte's bits need no search of their own.
template <typename Visit>
void ForEachSetBit(const std::uint8_t* bitmap, std::uint32_t from, std::uint32_t end, Visit&& visit) {
    for (std::uint32_t n = from; n < end;) {
        const std::uint32_t at = n - 1;
        const unsigned above = static_cast<unsigned>(bitmap[at / 8] >> (at % 8));
        if (above == 0) {
            n = (at / 8 + 1) * 8 + 1;
            continue;
        }
        n += static_cast<std::uint32_t>(std::countr_zero(above));
        if (n >= end) return;
        visit(n);
        ++n;
    }
}

}  // namespace

// AND mode: only the records whose bits are set matter, and only those are
// read; otherwise every live record is.
void TFilter::ScanRecords(std::span<const ExpressionNode* const> nodes, Bits& bits, bool andMode) {
    if (!andMode) BitmapSetAll(bits.data(), bits.size());
    const std::uint32_t highest = std::min<std::uint32_t>(physicalCount_, static_cast<std::uint32_t>(bits.size() * 8));
    // Only the set bits, found a word at a time: a narrow candidate set in a
    // large table costs its candidates, not the table's size.
    TFilterScan scan;
    const TLentRun lent(scan);
    scan.readOnly = !callbackFilter_;
    if (scan.readOnly) records_.StartKeeping(scan.kept);
    const std::vector<TNodeTest> tests = CompileNodes(nodes);
    const auto decide = [&](std::uint32_t r, const std::uint8_t* record) {
        const bool pass = callbackFilter_ ? callback_(callbackData_, record, r)
                                          : std::all_of(tests.begin(), tests.end(), [&](const TNodeTest& test) {
                                                return test.compiled ? test.compiled->Holds(record)
                                                                     : NodeAccepts(test.node, record);
                                            });
        if (!pass) BitmapClearBit(r, bits.data());
        else if (scan.kept.budget != 0) scan.kept.Keep(r, record);
    };
    for (std::uint32_t r = 0; BitmapFindNext(bits.data(), bits.size(), highest, r);) {
        // A read-only pass takes the slots the table read together as they
        // lie, without asking for each; the others come one at a time.
        const TFilterRun run = scan.readOnly ? records_.ReadFilterRun(r, scan) : TFilterRun{};
        if (!run.Holds(r)) {
            if (const std::uint8_t* record = records_.ReadFilterRecord(r, scan)) decide(r, record);
            continue;
        }
        const std::uint32_t end = std::min(run.end, highest + 1);
        ForEachSetBit(bits.data(), r, end, [&](std::uint32_t n) {
            if (const std::uint8_t* record = run.Live(n)) decide(n, record);
        });
        r = end - 1;
    }
    if (scan.kept.budget != 0) records_.TakeKeptRecords(scan.kept);
}

// A column compared with constants reads its bytes in place for every
// record of the scan; other nodes go through the evaluator.
std::vector<TFilter::TNodeTest> TFilter::CompileNodes(std::span<const ExpressionNode* const> nodes) const {
    std::vector<TNodeTest> tests;
    for (const ExpressionNode* node : nodes) {
        TNodeTest& test = tests.emplace_back(TNodeTest{node, std::nullopt});
        const ExpressionNode* column = node ? TConstantComparison::ColumnOf(*node) : nullptr;
        EngineFieldDescriptor field;
        if (column == nullptr || !records_.FilterFieldDescriptor(column->fieldNumber, field)) continue;
        test.compiled = TConstantComparison::Compile(*node, field, file_.Table().SortId(), file_.Table().LocaleId());
    }
    return tests;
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
    }
    TBitSpan span;
    return EvaluateLeaf(node, bits, bits, andMode, span);
}

std::uint8_t TFilter::EvaluateLeaf(const ExpressionNode& node, const Bits& candidates, Bits& out, bool andMode,
                                   TBitSpan& span) {
    const ExpressionNode* part = &node;
    Bits matches;
    span = TBitSpan{};
    if (node.optimisationLevel != kNone && ScanIndex({&part, 1}, matches, &span)) {
        // The index gives every record it matches; in AND mode only the
        // candidates count, so the next operand reads no record outside
        // them. Outside the marks there is nothing to narrow.
        matches.resize(std::max(matches.size(), candidates.size()), 0);
        if (andMode) {
            // Past the candidates' end no record is a candidate.
            const std::size_t to = std::min(span.to, matches.size());
            const std::size_t common = std::min(to, candidates.size());
            if (span.from < common) BitmapAnd(candidates.data() + span.from, matches.data() + span.from, common - span.from);
            const std::size_t past = std::max(span.from, common);
            if (past < to) std::fill(matches.begin() + static_cast<std::ptrdiff_t>(past),
                                     matches.begin() + static_cast<std::ptrdiff_t>(to), std::uint8_t{0});
        }
        out = std::move(matches);
        return kFull;
    }
    if (&out != &candidates) out = candidates;
    ScanRecords({&part, 1}, out, andMode);
    span = TBitSpan::Whole(out.size());
    return kNone;
}

// Parts an index answers go first, each group of bounds on one column as one
// scan from the lowest key to the highest (a month of dates, not two halves
// of the index); the parts no index serves read the remaining records once.
std::uint8_t TFilter::EvaluateAnd(ExpressionNode& node, Bits& bits) {
    if (!node.left || !node.right) {
        const ExpressionNode* part = &node;
        ScanRecords({&part, 1}, bits, true);
        return kNone;
    }
    std::vector<ExpressionNode*> parts;
    CollectAndParts(node, parts);
    std::stable_sort(parts.begin(), parts.end(), [](const ExpressionNode* a, const ExpressionNode* b) {
        return a->optimisationLevel < b->optimisationLevel;
    });
    std::vector<const ExpressionNode*> unserved;
    std::uint8_t level = kNone;
    bool first = true;
    auto narrow = [&](const Bits& result, std::uint8_t partLevel) {
        const std::size_t n = std::min(result.size(), bits.size());
        BitmapAnd(result.data(), bits.data(), n);
        std::fill(bits.begin() + static_cast<std::ptrdiff_t>(n), bits.end(), 0);
        level = first ? partLevel : Combined(level, partLevel);
        first = false;
    };
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (parts[i] == nullptr) continue;
        if (parts[i]->optimisationLevel == kNone) {
            unserved.push_back(parts[i]);
            continue;
        }
        std::vector<const ExpressionNode*> group{parts[i]};
        for (std::size_t j = i + 1; j < parts.size(); ++j)
            if (parts[j] && parts[j]->optimisationLevel != kNone && SameKeyColumn(*parts[i], *parts[j]))
                group.push_back(parts[j]);
        // An index's marks replace the result whole (ScanIndex reads only its
        // size, and a narrowing reads no bit past it): the candidates are
        // copied only for a part that narrows them in place.
        Bits result;
        if (group.size() > 1 && ScanIndex(group, result)) {
            for (std::size_t j = i + 1; j < parts.size(); ++j)
                if (std::find(group.begin(), group.end(), parts[j]) != group.end()) parts[j] = nullptr;
            narrow(result, kFull);
        } else if (IsConnective(*parts[i])) {
            result = bits;
            const std::uint8_t partLevel = Evaluate(*parts[i], result, true);
            narrow(result, partLevel);
        } else if (ScanIndex({&group.front(), 1}, result)) {
            narrow(result, kFull);
        } else {
            // Read with the other unserved parts, after every index has narrowed.
            unserved.push_back(parts[i]);
        }
    }
    if (!unserved.empty()) {
        ScanRecords(unserved, bits, true);
        level = first ? kNone : Combined(level, kNone);
    }
    return level;
}

// The index questions a node asks of its column: comparisons with constants
// that all hold (BETWEEN, bounds ANDed) or any of which holds (IN), possibly
// negated.
struct TFilter::KeyQuestions {
    struct Comparison {
        int op;
        const ExpressionNode* constant;
        std::uint8_t partialLength;
        TCaseFold fold;
    };
    std::vector<Comparison> comparisons;
    bool any = false;
    bool negated = false;
    TCaseFold fold = TCaseFold::None;
};

bool TFilter::Questions(const ExpressionNode& node, KeyQuestions& questions) {
    const ExpressionNode* right = node.right.get();
    TCaseFold fold = node.left && IsUpperOfColumn(*node.left) ? TCaseFold::Column : TCaseFold::None;
    std::uint8_t partialLength = 0;
    std::vector<std::pair<int, const ExpressionNode*>> asked;
    if (IsComparison(node)) {
        questions.negated = node.code == NotEqual;
        asked.emplace_back(questions.negated ? keyop::Equal : node.code, right);
    } else if (node.kind == NodeKind::CompareWithOptions && (node.code == Equal || node.code == NotEqual)) {
        questions.negated = node.code == NotEqual;
        asked.emplace_back(keyop::Equal, right);
        partialLength = node.partialLength;
        if (node.caseInsensitive) fold = TCaseFold::Both;
    } else if (node.kind == NodeKind::ExtendedPredicate && (node.code == In || node.code == NotIn)) {
        questions.any = true;
        questions.negated = node.code == NotIn;
        for (const ExpressionNode* item = right; item != nullptr; item = item->right.get())
            asked.emplace_back(keyop::Equal, item);
    } else if (node.kind == NodeKind::ExtendedPredicate && (node.code == Between || node.code == NotBetween)) {
        questions.negated = node.code == NotBetween;
        if (right != nullptr) asked.emplace_back(keyop::GreaterOrEqual, right);
        if (right != nullptr && right->right) asked.emplace_back(keyop::LessOrEqual, right->right.get());
    } else {
        return false;
    }
    questions.fold = fold;
    for (const auto& [op, constant] : asked) {
        if (constant == nullptr || constant->kind != NodeKind::Constant) return false;
        questions.comparisons.push_back({op, constant, partialLength, fold});
    }
    return !questions.comparisons.empty();
}

// Plain bounds or equalities (nothing negated, no IN) on one column, served
// by the same index: they can be one key range.
bool TFilter::SameKeyColumn(const ExpressionNode& a, const ExpressionNode& b) {
    KeyQuestions qa, qb;
    if (!Questions(a, qa) || !Questions(b, qb) || qa.any || qb.any || qa.negated || qb.negated) return false;
    if ((qa.fold == TCaseFold::None) != (qb.fold == TCaseFold::None)) return false;
    const ExpressionNode* ca = KeyColumn(a, qa.fold);
    const ExpressionNode* cb = KeyColumn(b, qb.fold);
    return ca && cb && ca->fieldNumber == cb->fieldNumber;
}

// A null test, or comparisons of a column with constants, answered from an
// index on the column when the index orders values as the evaluator
// compares them. Several parts (SameKeyColumn) must all hold and make one
// key range. Null keys are taken in or left out as the evaluator answers
// for a null value, which counts as zero or the empty text in ordered
// comparisons but equals nothing.
bool TFilter::ScanIndex(std::span<const ExpressionNode* const> parts, Bits& bits, TBitSpan* span) {
    const ExpressionNode& node = *parts.front();
    const bool nullTest = parts.size() == 1 && IsNullTest(node);
    KeyQuestions questions;
    if (!nullTest && !Questions(node, questions)) return false;
    for (std::size_t i = 1; i < parts.size(); ++i) {
        KeyQuestions more;
        if (!Questions(*parts[i], more) || !SameKeyColumn(node, *parts[i])) return false;
        questions.comparisons.insert(questions.comparisons.end(), more.comparisons.begin(), more.comparisons.end());
    }
    const ExpressionNode* column = nullTest ? node.left.get() : KeyColumn(node, questions.fold);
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
        for (std::size_t i = 0; i < constants.size(); ++i) {
            const auto& c = questions.comparisons[i];
            if (!ExactKeyConstant(layout, *c.constant, c.fold, constants[i])) return;
        }
        const std::size_t k = file_.CurrentKeySize();
        using Key = std::array<std::uint8_t, idx::MaxKeySize>;
        auto range = [&](int op, const std::uint8_t* value, std::uint8_t partialLength, Key& low, Key& high) {
            BuildComparisonRangeKeys(layout, op, value, value ? partialLength : 0, low.data(), high.data());
        };
        TBitSpan marked;
        auto scan = [&](int op, const std::uint8_t* value, std::uint8_t partialLength, Bits& out) {
            Key low{}, high{};
            range(op, value, partialLength, low, high);
            cursor.MarkKeysBetween(low.data(), high.data(), out, &marked);
        };
        Bits matches;
        if (nullTest) {
            scan(node.code, nullptr, 0, matches);
        } else {
            if (questions.any) {
                for (std::size_t i = 0; i < constants.size(); ++i) {
                    Bits one;
                    scan(questions.comparisons[i].op, constants[i].data(), questions.comparisons[i].partialLength, one);
                    if (i == 0) matches = std::move(one);
                    else BitmapOr(one.data(), matches.data(), matches.size());
                }
            } else {
                // Every comparison holds: the highest low key to the lowest
                // high key; an empty range reads no key.
                Key low{}, high{};
                for (std::size_t i = 0; i < constants.size(); ++i) {
                    Key l{}, h{};
                    range(questions.comparisons[i].op, constants[i].data(), questions.comparisons[i].partialLength, l, h);
                    if (i == 0 || file_.CompareKeys(l.data(), low.data(), k, false) > 0) low = l;
                    if (i == 0 || file_.CompareKeys(h.data(), high.data(), k, false) < 0) high = h;
                }
                cursor.MarkKeysBetween(low.data(), high.data(), matches, &marked);
            }
            Bits nulls;
            if (questions.negated) {
                scan(keyop::IsNotNull, nullptr, 0, nulls);
                BitmapNot(matches.data(), matches.data(), matches.size());
                BitmapAnd(nulls.data(), matches.data(), matches.size());
            }
            // Null keys sort apart from every value's (a first byte of 0, not 1): a plain range
            // never holds one and a negation kept only keys with a value, so the null keys are
            // read only for a test that takes them in.
            const bool acceptsNull = std::all_of(parts.begin(), parts.end(),
                                                 [&](const ExpressionNode* part) { return AcceptsNull(*part); });
            if (acceptsNull) {
                scan(keyop::IsNull, nullptr, 0, nulls);
                BitmapOr(nulls.data(), matches.data(), matches.size());
            }
        }
        matches.resize(std::max(matches.size(), bits.size()), 0);
        bits = std::move(matches);
        if (span != nullptr) *span = marked;
        done = true;
    });
    return done;
}

}  // namespace orrisel::engine
