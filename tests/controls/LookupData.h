#pragma once
// A small lookup table for the lookup controls' tests: "Code" (prefix and
// 1, 2, ...) and "Name" (given as UTF-8, stored as CP949).
#include <string>
#include <vector>

#include "platform/data/Field.h"
#include "platform/os/Cp949.h"
#include "support/MemoryDataSet.h"

namespace orrisel::controls::testing {

inline void FillCodeNames(data::testing::TMemoryDataSet& ds, const std::string& prefix,
                          const std::vector<std::string>& names, int nameSize) {
    ds.AddColumn("Code", data::ftString, 8);
    ds.AddColumn("Name", data::ftString, nameSize);
    ds.Open();
    int code = 1;
    for (const std::string& name : names) {
        ds.Append();
        ds.FieldByName("Code").SetAsString(prefix + std::to_string(code++));
        ds.FieldByName("Name").SetAsString(os::Utf8ToCp949(name));
        ds.Post();
    }
    ds.First();
}

}  // namespace orrisel::controls::testing
