#pragma once
// A dataset's fields for the filter text compiler, as a plain list.
#include <string_view>
#include <utility>
#include <vector>

#include "engine/expr/ExprNode.h"
#include "engine/expr/FilterExpr.h"

namespace orrisel::engine::testing {

class FilterFieldVector : public TFilterFieldList {
public:
    explicit FilterFieldVector(std::vector<TFilterField> fields) : fields_(std::move(fields)) {}
    const TFilterField* FindField(std::string_view name) const override {
        for (const auto& f : fields_)
            if (SameTextIgnoreCase(f.name, name)) return &f;
        return nullptr;
    }

private:
    std::vector<TFilterField> fields_;
};

}  // namespace orrisel::engine::testing
