#pragma once
// The filter node tree of a dataset filter and its compiled form, the
// FilterBuffer the engine's record filter reads: a 10-byte header, the node
// area (root first, parents before children) and the literal area.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/FieldType.h"

namespace orrisel::engine {

// Filter options (the dataset's foCaseInsensitive and foNoPartialCompare).
namespace FilterOption {
inline constexpr std::uint8_t CaseInsensitive = 1, NoPartialCompare = 2;
}

// What the compiler needs of one dataset field.
struct TFilterField {
    std::string name;
    std::uint16_t number = 0;  // the field's number in the dataset
    data::TFieldType type = data::ftUnknown;
    std::uint16_t size = 0;  // for BCD fields: the decimals
};

// The dataset's fields by name; the dataset layer provides it.
class TFilterFieldList {
public:
    virtual ~TFilterFieldList() = default;
    // The field of that name without regard to case, or nullptr.
    virtual const TFilterField* FindField(std::string_view name) const = 0;
};

enum class FilterNodeKind : std::uint8_t { Field = 0, Constant = 1, Operator = 2 };

// Constants are texts (literals, converted to the compared field's type when
// written), booleans or NULL.
enum class FilterConstant : std::uint8_t { Text, Boolean, Null };

struct TFilterNode {
    FilterNodeKind kind = FilterNodeKind::Field;
    bool partial = false;
    std::int32_t op = 0;  // operator codes as in expression trees
    std::string text;     // field name, constant text
    FilterConstant constant = FilterConstant::Text;
    bool boolValue = false;
    TFilterNode* left = nullptr;
    TFilterNode* right = nullptr;
    int depth = 1;  // nodes on the longest path below and including this one
};

// Deeper trees and larger buffers than these are refused: the buffer's
// offsets are 16-bit, and writing walks the tree recursively.
inline constexpr int kMaxFilterDepth = 1024;
inline constexpr std::size_t kMaxFilterBufferSize = 0xFFFF;

class TFilterExpr {
public:
    TFilterExpr(const TFilterFieldList& fields, std::uint8_t options) : fields_(fields), options_(options) {}
    TFilterExpr(const TFilterExpr&) = delete;
    TFilterExpr& operator=(const TFilterExpr&) = delete;

    TFilterNode* NewFieldNode(std::string name);
    TFilterNode* NewTextNode(std::string text);
    TFilterNode* NewBooleanNode(bool value, std::string word);
    TFilterNode* NewNullNode();
    TFilterNode* NewOperatorNode(std::int32_t op, TFilterNode* left, TFilterNode* right = nullptr);
    // Locate and Lookup: field <op> value, the value given as text.
    TFilterNode* NewCompareNode(std::string fieldName, std::int32_t op, std::string value);

    // The FilterBuffer of the tree; raises the dataset's database error.
    std::vector<std::uint8_t> GetFilterData(const TFilterNode& root) const;

private:
    TFilterNode* Add(std::unique_ptr<TFilterNode> node);

    const TFilterFieldList& fields_;
    std::uint8_t options_;
    std::vector<std::unique_ptr<TFilterNode>> nodes_;  // every node, freed together
};

// The dataset's error with this message.
[[noreturn]] void RaiseFilterError(const std::string& message);

}  // namespace orrisel::engine
