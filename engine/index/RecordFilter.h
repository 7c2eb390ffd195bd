#pragma once
// A record filter of one table: a condition (expression tree) or a record
// callback, turned into the bitmap of the records that pass. Conditions use
// index scans where the optimiser's grade allows and the scan agrees with
// the evaluator; everything else reads records.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/expr/ConstantComparison.h"
#include "engine/expr/ExprNode.h"
#include "engine/expr/ExprRecord.h"
#include "engine/format/EngineFieldDescriptor.h"
#include "engine/format/RecordLayout.h"
#include "engine/format/RecordSlot.h"
#include "engine/index/IndexCursor.h"

namespace orrisel::engine {

class TIndexAccess;

// Records a filter's pass found to pass, kept in ascending order of their
// numbers for the reads that follow the pass (a statement's rows are read
// right after its filter is built); up to `budget` bytes, none when 0.
struct TKeptRecords {
    std::size_t slotSize = 0, budget = 0;
    std::vector<std::uint32_t> numbers;
    std::vector<std::uint8_t> bytes;

    void Clear() {
        numbers.clear();
        bytes.clear();
    }
    // Nothing is kept once the budget is spent, nor a number not above the last.
    void Keep(std::uint32_t number, const std::uint8_t* record) {
        if (bytes.size() + slotSize > budget || (!numbers.empty() && number <= numbers.back())) return;
        numbers.push_back(number);
        bytes.insert(bytes.end(), record, record + slotSize);
    }
    // The kept slot `number`; nullptr when it is not kept.
    const std::uint8_t* Slot(std::uint32_t number) const {
        const auto at = std::lower_bound(numbers.begin(), numbers.end(), number);
        if (at == numbers.end() || *at != number) return nullptr;
        return bytes.data() + static_cast<std::size_t>(at - numbers.begin()) * slotSize;
    }
    bool Holds(const std::uint8_t* p) const { return !bytes.empty() && p >= bytes.data() && p < bytes.data() + bytes.size(); }
};

// One pass of a filter over records in ascending order: what the table read
// for it, kept for the pass's next records.
struct TFilterScan {
    // Whether the pass only evaluates conditions: the table may then read
    // slots ahead into `bytes` past its record cache and hand out cached
    // records in place. A callback may change the table and gets a copy.
    bool readOnly = false;
    std::uint32_t first = 0, count = 0;  // the slots at `slots`
    std::vector<std::uint8_t> bytes;
    // A run the table keeps for later reads, handed out in place: its bytes
    // never change, and stay while the scan holds them.
    std::shared_ptr<const std::uint8_t[]> shared;
    // The run's first slot: in `shared` when set, else in `bytes`.
    const std::uint8_t* slots = nullptr;
    // The run now holds `n` slots from `from` on.
    void Hold(std::uint32_t from, std::uint32_t n) {
        first = from;
        count = n;
        slots = shared ? shared.get() : bytes.data();
    }
    // Slot `number` of `slotSize` bytes; nullptr when the run lacks it.
    const std::uint8_t* Slot(std::uint32_t number, std::size_t slotSize) const {
        if (number < first || number - first >= count) return nullptr;
        return slots + std::size_t{number - first} * slotSize;
    }
    // The records a pass kept (filled by the pass, then taken by its table).
    TKeptRecords kept;
    // Slot `number` of the run, else of the kept records; nullptr when neither holds it.
    const std::uint8_t* Held(std::uint32_t number, std::size_t slotSize) const {
        const std::uint8_t* slot = Slot(number, slotSize);
        return slot != nullptr ? slot : kept.Slot(number);
    }
    void Clear() {
        count = 0;
        shared.reset();
        kept.Clear();
    }
};

// Consecutive slots of a pass read in place, from `first` up to `end`
// (excluded), `stride` bytes apart; empty when the table hands its records
// out one at a time. A slot of the run is the record ReadFilterRecord would
// hand out for its number.
struct TFilterRun {
    const std::uint8_t* slots = nullptr;
    std::uint32_t first = 0, end = 0;
    std::size_t stride = 0;

    bool Holds(std::uint32_t number) const { return number >= first && number < end; }
    // Slot `number` of the run when it holds a live record, else nullptr.
    const std::uint8_t* Live(std::uint32_t number) const {
        const std::uint8_t* slot = slots + std::size_t{number - first} * stride;
        return slot[RecordStatusOffset] == SlotInUse ? slot : nullptr;
    }
};

// What a filter needs of its table's records; the data file provides it.
class TFilterRecords {
public:
    virtual ~TFilterRecords() = default;
    // The logical field of that name (case aside), as compiled filters name them.
    virtual bool FindFilterField(std::string_view name, ExprFieldInfo& field) const = 0;
    // Record `number` of the pass, valid until the pass's next read; nullptr
    // when the slot holds no live record. Throws TIndexRestart when another
    // process changed the table.
    virtual const std::uint8_t* ReadFilterRecord(std::uint32_t number, TFilterScan& scan) = 0;
    // The run of a read-only pass's records from `number` on, read as
    // ReadFilterRecord reads them, for a pass that goes through many
    // neighbours; an empty run (by default) when record `number` must be
    // read alone. Throws as ReadFilterRecord does.
    virtual TFilterRun ReadFilterRun(std::uint32_t number, TFilterScan& scan) {
        (void)number, (void)scan;
        return {};
    }
    // A column's value in a record buffer.
    virtual void ReadFilterColumn(const std::uint8_t* record, const ExpressionNode& column,
                                  ExpressionNode& result) = 0;
    // The logical field `number` as ReadFilterColumn reads it from the
    // records of a pass, for tests that read its bytes in place; false
    // when there is no such field.
    virtual bool FilterFieldDescriptor(std::uint16_t number, EngineFieldDescriptor& field) const = 0;
    // Sets what a read-only pass keeps of the records that pass (by default nothing).
    virtual void StartKeeping(TKeptRecords& kept) const { kept.budget = 0; }
    // The records a finished pass kept; the table may hold on to them.
    virtual void TakeKeptRecords(TKeptRecords& kept) { (void)kept; }
};

// The dataset's record callback: accept the record?
using TRecordCallback = std::function<bool(void* data, const std::uint8_t* record, std::uint32_t number)>;

class TFilter : public TIndexFilter {
public:
    // An expression filter: it owns the tree.
    TFilter(TIndexAccess& file, TFilterRecords& records, ExprNodePtr tree, bool restricted);
    // A callback filter.
    TFilter(TIndexAccess& file, TFilterRecords& records, TRecordCallback callback, void* data, bool restricted);

    void Activate() { active_ = true; }
    void Deactivate() { active_ = false; }
    bool Active() const override { return active_; }
    bool Restricted() const { return restricted_; }
    bool CallbackFilter() const { return callbackFilter_; }
    std::uint8_t OptimisationLevel() const { return level_; }
    const ExpressionNode* Tree() const { return tree_.get(); }
    // The new tree replaces (and frees) the old; the level is graded again.
    void SetExpression(ExprNodePtr tree);

    void BuildBitmap(const std::vector<std::uint8_t>& candidates, std::uint32_t physicalCount) override;
    void UpdateRecord(std::uint32_t recordNumber, std::span<const std::uint8_t> record) override;
    const std::vector<std::uint8_t>& Bitmap() const override { return bitmap_; }
    TBitSpan SetBits() const override { return setBits_; }
    std::vector<std::uint8_t>& Bitmap() override { return bitmap_; }
    // Whether the record passes: the evaluator's (or the callback's) answer.
    bool Accepts(const std::uint8_t* record, std::uint32_t number);

private:
    using Bits = std::vector<std::uint8_t>;
    void Grade();
    std::uint8_t Evaluate(ExpressionNode& node, Bits& bits, bool andMode);
    // A node no connective splits, from `candidates` into `out` (which may
    // be `candidates`): an index's marks for it, in AND mode narrowed by the
    // candidates only where the marks lie, else the records read. `span`
    // becomes where the result's set bits lie.
    std::uint8_t EvaluateLeaf(const ExpressionNode& node, const Bits& candidates, Bits& out, bool andMode,
                              TBitSpan& span);
    std::uint8_t EvaluateAnd(ExpressionNode& node, Bits& bits);
    struct TNodeTest {
        const ExpressionNode* node;
        std::optional<TConstantComparison> compiled;
    };
    std::vector<TNodeTest> CompileNodes(std::span<const ExpressionNode* const> nodes) const;
    // Clears the bits of the records some node refuses (the callback, for a callback filter).
    void ScanRecords(std::span<const ExpressionNode* const> nodes, Bits& bits, bool andMode);
    struct KeyQuestions;
    static bool Questions(const ExpressionNode& node, KeyQuestions& questions);
    static bool SameKeyColumn(const ExpressionNode& a, const ExpressionNode& b);
    // `span`, when given, becomes where the marks' set bits lie.
    bool ScanIndex(std::span<const ExpressionNode* const> parts, Bits& bits, TBitSpan* span = nullptr);
    bool NodeAccepts(const ExpressionNode* node, const std::uint8_t* record);
    bool AcceptsNull(const ExpressionNode& node);

    TIndexAccess& file_;
    TFilterRecords& records_;
    ExprNodePtr tree_;
    TRecordCallback callback_;
    void* callbackData_ = nullptr;
    Bits bitmap_;
    TBitSpan setBits_;
    std::uint32_t physicalCount_ = 0;
    bool active_ = false;
    bool callbackFilter_ = false;
    std::uint8_t level_ = 2;
    bool restricted_ = false;
};

}  // namespace orrisel::engine
