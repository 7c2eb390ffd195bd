#pragma once
// Where a new archive is written: temporary files in the archive's own
// folder, one per part, renamed over their final names only once every part
// is complete and flushed to disk. Until then nothing under a final name is
// touched, and a writer that is not committed deletes its files.
#include "zip/BufferStream.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orrisel::zip {

class TPartWriter {
public:
    // The largest size of a part: offsets past it need Zip64.
    static constexpr std::uint64_t MaxPartSize = 0xFFFFFFFE;

    // Capacities of the first part and of every later one; 0 writes a
    // single part (no split).
    TPartWriter(const std::string& folder, std::uint64_t firstCapacity, std::uint64_t nextCapacity);
    ~TPartWriter();
    TPartWriter(const TPartWriter&) = delete;
    TPartWriter& operator=(const TPartWriter&) = delete;

    int PartNumber() const noexcept { return static_cast<int>(parts_.size()) - 1; }
    int PartCount() const noexcept { return static_cast<int>(parts_.size()); }
    std::uint32_t Position() const noexcept { return static_cast<std::uint32_t>(parts_.back().size); }

    // Opens the next part when the room left is smaller than `size`;
    // EUnsupportedZip when `size` fits no part at all.
    void MakeRoom(std::uint64_t size);
    // A record is never split: the next part is opened first when the room
    // left is smaller. EUnsupportedZip when it fits no part at all.
    void WriteRecord(const std::vector<std::uint8_t>& record);
    // Entry data runs on into the following parts.
    void WriteData(const std::uint8_t* data, std::size_t count);
    // Overwrites bytes written before at `offset` of part `part` (a record,
    // so never across a part's end).
    void Rewrite(int part, std::uint32_t offset, const std::vector<std::uint8_t>& bytes);

    // Flushes every part to disk and renames part i over finalNames[i]. A
    // final name that another program holds open is refused (as Windows
    // refuses to replace an open file) before anything is renamed.
    void Commit(const std::vector<std::string>& finalNames);

private:
    struct Part {
        std::string name;
        std::unique_ptr<TLFNFileStream> stream;
        std::uint64_t size = 0;
    };
    std::uint64_t Room() const;
    void CheckGrowth(std::uint64_t count) const;
    void OpenPart();
    void Discard() noexcept;

    std::string folder_;
    std::uint64_t firstCapacity_, nextCapacity_;
    std::vector<Part> parts_;
    bool committed_ = false;
};

}  // namespace orrisel::zip
