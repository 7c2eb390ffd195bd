#pragma once
// What the ways of restructuring a table share: the data-lost answers,
// progress, slots read in physical order and the table's file names.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/table/DataFile.h"
#include "engine/base/DbEngineError.h"

namespace orrisel::engine {

// The data-lost handler's answers over one restructure: once asked to stop
// asking it is not called again.
class TDataLost {
public:
    explicit TDataLost(const TDataLostCallback& callback) : callback_(callback) {}
    void Report(std::uint8_t reason, const std::string& text);
    // A failed insert or key check, by its status.
    void ReportFailure(const EDbEngineError& error);
    bool Continue() const { return continue_; }

private:
    const TDataLostCallback& callback_;
    bool continue_ = true;
    bool stopAsking_ = false;
};

void ReportRestructureProgress(const TDataFile& table, std::uint32_t slot, std::uint32_t slots);

// Slot `number` of an exclusive table: its bytes and whether it holds a record.
bool ReadLiveSlot(TDataFile& table, std::uint32_t number, std::vector<std::uint8_t>& bytes);

// The table's three file names with these extensions.
std::array<std::string, 3> TableFiles(const std::string& name, const char* dat, const char* idx, const char* blb);

bool SameIndexDefinition(const TIndexDescriptor& a, const TIndexDescriptor& b);
bool HasPrimaryIndex(const TTableCreateArgs& args);

}  // namespace orrisel::engine
