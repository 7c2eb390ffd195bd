#pragma once
// Makes the flush at the end of one shared write reach the table's files
// whole or not at all, for a writer process that dies in the middle of it:
// the bytes go first into "<table>.JNL" as one checked record, then into
// their files, and the journal is cut. A record left behind by a writer that
// died is written out again by the next process that opens or writes the
// table; a record cut short or damaged was never begun in place and is
// dropped.
//
// A record is a head (magic, length, entry count), the entries (file id,
// position, length, bytes) and a checksum of all before it. It ends where
// its length says: a commit writes it over the journal's start without
// cutting first, so a longer record a failed commit left may follow it. Writes that
// continue the previous one in the same file join its entry, so they reach
// the file as one write. Records are written with a 64-bit checksum in four
// lanes (`Magic`); records of the earlier form (`ByteMagic`, a 32-bit
// checksum byte by byte) are still read and written out.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/DiskIo.h"
#include "engine/base/FileHandler.h"

namespace orrisel::engine {

class TTableJournal {
public:
    static constexpr std::uint32_t Magic = 0x324E4A4F;      // "OJN2"
    static constexpr std::uint32_t ByteMagic = 0x4C4E4A4F;  // "OJNL"

    // Opens (creating when missing) the journal beside the table's file;
    // false when it cannot be had (a folder without write access): the
    // table then writes without it.
    bool Open(const std::string& tableFileName);
    void Close();
    bool IsOpen() const { return file_ != nullptr; }

    // Collects the writes of the given files (index = file id) until
    // Commit or Discard.
    void Capture(const std::vector<TFileHandler*>& files);
    void Discard();
    void Commit();
    // Whether the last Commit's record reached the journal whole; when it
    // did not, the files got none of its bytes.
    bool RecordHeld() const { return held_; }
    // True when a left-behind record was written into the files.
    bool Recover(const std::vector<TFileHandler*>& files);
    bool Pending();
    // Pending as the open's own look at the journal saw it, with no look of
    // its own: for the check that follows the open at once. Where the disk
    // kept no such look, Pending.
    bool PendingWhenOpened();

    static constexpr std::string_view Extension = ".JNL";
    static std::string JournalName(const std::string& tableFileName);
    // True when the table's journal holds a record (a writer's, live or dead).
    static bool LeftBehind(const std::string& tableFileName);

private:
    // One entry inside a record's bytes.
    struct TEntry {
        std::uint8_t file;
        std::int64_t position;
        const std::uint8_t* bytes;
        std::uint32_t length;
    };
    void StopCapture();
    // The space for a write of `count` bytes at `position` in `file`: its
    // entry's head written (or the previous entry's length grown, when the
    // write continues it), its bytes left for the writer.
    std::uint8_t* Add(std::uint8_t file, std::int64_t position, std::int32_t count);
    // `count` more bytes at the record's end, as they stood.
    std::uint8_t* Extend(std::size_t count);
    // Magic, length and checksum of the captured record.
    void Seal();
    // The entries of a whole record of either form; false when it is cut
    // short, damaged or names a file beyond `fileCount`.
    static bool Decode(const std::vector<std::uint8_t>& record, std::size_t fileCount, std::vector<TEntry>& entries);
    // The entries between the head and `end`, checked against each other
    // and the file count but not against the checksum.
    static bool Walk(const std::vector<std::uint8_t>& record, std::size_t end, std::size_t fileCount,
                     std::vector<TEntry>& entries);
    static void Apply(const std::vector<TEntry>& entries, const std::vector<TFileHandler*>& files);
    void Cut();

    // Through the session's disk, as the table's own files.
    std::unique_ptr<TDiskFile> file_;
    std::string name_;
    std::vector<TFileHandler*> files_;
    // The record being captured: its first length_ bytes. Lent by the
    // session's buffer pool from Open to Close and kept between flushes:
    // grown, never cut back, so the bytes a record takes are written once,
    // by their writer, not cleared first.
    std::vector<std::uint8_t> record_;
    std::size_t length_ = 0;
    std::size_t lastEntry_ = 0;  // offset of the newest entry in record_; 0 for none
    // The committed record's entries, kept for their capacity: a commit
    // lists them again.
    std::vector<TEntry> entries_;
    bool held_ = false;
};

}  // namespace orrisel::engine
