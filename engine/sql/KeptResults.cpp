#include "engine/sql/KeptResults.h"

#include <string>
#include <utility>

#include "engine/base/BaseRoutines.h"
#include "engine/base/DbSession.h"
#include "engine/base/MemoryFile.h"
#include "engine/index/IndexFile.h"
#include "platform/os/TempNames.h"

namespace orrisel::engine {
namespace {

struct TKeptResult final : TKeptTables::TEntry {
    TResultDefinition definition;
    std::unique_ptr<TDataFile> table;
    std::size_t bytes = 0;
    std::size_t Bytes() const override { return bytes; }
};

// A few small results (the ledger's sums and lists) fit; a large one's
// emptied files keep the room they grew to, and are not kept.
constexpr std::size_t KeptResultBudget = 512 * 1024;

// The directory the session makes temporary disk tables in.
std::string TempDirectory(const TFileSession& session) {
    const std::string& directory = session.PrivateDirectory();
    return AddTrailingBackslash(directory.empty() ? os::ProcessTempDirectory() : directory);
}

// The directory and what tells most definitions apart; the kept
// definition is compared whole before its table is used.
std::string KeyOf(const TFileSession& session, const TResultDefinition& definition) {
    std::string key = session.PrivateDirectory();
    key.push_back('\0');
    key.push_back(definition.hasAvg ? '1' : '0');
    for (const EngineFieldDescriptor& field : definition.args.fields) {
        key.append(field.name).push_back('\0');
        key.push_back(static_cast<char>(field.fieldType));
        key.push_back(static_cast<char>(field.size));
    }
    key.push_back(static_cast<char>(definition.args.indexes.size()));
    return key;
}

std::size_t HeldBytes(TFileHandler& file) {
    const TMemoryFile* memory = file.MemoryFile();
    return memory != nullptr ? static_cast<std::size_t>(memory->Capacity()) : 0;
}

}  // namespace

std::unique_ptr<TDataFile> TakeKeptResult(const TResultDefinition& definition, void* owner) {
    TFileSession* session = CurrentEngineSession();
    if (session == nullptr) return nullptr;
    std::unique_ptr<TKeptTables::TEntry> entry = session->KeptResults().Take(KeyOf(*session, definition));
    auto* kept = dynamic_cast<TKeptResult*>(entry.get());
    // Another definition under the same key goes: its statement keeps its own again.
    if (kept == nullptr || !(kept->definition == definition)) return nullptr;
    kept->table->SetOwner(owner);
    return std::move(kept->table);
}

void KeepResult(std::unique_ptr<TDataFile>& table, TResultDefinition definition) noexcept {
    TFileSession* session = CurrentEngineSession();
    if (session == nullptr || !table) return;
    try {
        // Made in another directory than the session's now: its name is not one the session would give.
        if (!table->FileName().starts_with(TempDirectory(*session))) return;
        if (!table->EmptyForReuse()) return;
        auto kept = std::make_unique<TKeptResult>();
        const std::string key = KeyOf(*session, definition);
        kept->bytes = sizeof(TDataFile) + HeldBytes(*table) + HeldBytes(table->IndexFile()) +
                      table->IndexFile().PageCache().Size() * idx::PageSize + table->IndexFile().SpareHeldRoom();
        kept->definition = std::move(definition);
        table->SetOwner(nullptr);
        kept->table = std::move(table);
        session->KeptResults().Keep(key, std::move(kept), KeptResultBudget);
    } catch (...) {
        // A table still here goes with its owner, as unkept results do; one
        // already kept went with the entry.
    }
}

}  // namespace orrisel::engine
