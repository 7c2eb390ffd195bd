#pragma once
// Makes the flush at the end of one shared write reach the table's files
// whole or not at all, for a writer process that dies in the middle of it:
// the bytes go first into "<table>.JNL" as one checked record, then into
// their files, and the journal is cut. A record left behind by a writer that
// died is written out again by the next process that opens or writes the
// table; a record cut short was never begun in place and is dropped.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/FileHandler.h"
#include "platform/os/File.h"

namespace orrisel::engine {

class TTableJournal {
public:
    static constexpr std::uint32_t Magic = 0x4C4E4A4F;  // "OJNL"

    // Opens (creating when missing) the journal beside the table's file;
    // false when it cannot be had (a folder without write access): the
    // table then writes without it.
    bool Open(const std::string& tableFileName);
    void Close();
    bool IsOpen() const { return file_.IsOpen(); }

    // Collects the writes of the given files (index = file id) until
    // Commit or Discard.
    void Capture(const std::vector<TFileHandler*>& files);
    void Discard();
    void Commit();
    // True when a left-behind record was written into the files.
    bool Recover(const std::vector<TFileHandler*>& files);
    bool Pending();

    static std::string JournalName(const std::string& tableFileName);
    // True when the table's journal holds a record (a writer's, live or dead).
    static bool LeftBehind(const std::string& tableFileName);

private:
    struct TEntry {
        std::uint8_t file;
        std::int64_t position;
        std::vector<std::uint8_t> bytes;
    };
    void StopCapture();
    static void Apply(const std::vector<TEntry>& entries, const std::vector<TFileHandler*>& files);
    void Cut();
    std::vector<std::uint8_t> Encode() const;
    bool Decode(const std::vector<std::uint8_t>& record, std::size_t fileCount, std::vector<TEntry>& entries) const;

    os::File file_;
    std::string name_;
    std::vector<TFileHandler*> files_;
    std::vector<TEntry> entries_;
};

}  // namespace orrisel::engine
