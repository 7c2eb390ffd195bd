#pragma once
// The end-of-central-directory record and the search for it.
#include <cstdint>
#include <optional>
#include <string>

namespace orrisel::zip {

class TStream;

constexpr std::uint32_t EndCentralSize = 22;

class TEndCentral {
public:
    TEndCentral() { Clear(); }
    void Clear();
    // Copies every member but the comment-changed flag.
    void Assign(const TEndCentral& source);

    std::uint32_t signature = 0x06054b50;
    std::uint16_t thisDisk = 0;
    std::uint16_t centralStartDisk = 0;
    std::uint16_t entriesThisDisk = 0;
    std::uint16_t totalEntries = 0;
    std::uint32_t centralSize = 0;
    std::uint32_t centralOffset = 0;
    std::uint16_t commentLength = 0;
    std::optional<std::string> comment;  // read on demand
    std::uint32_t commentOffset = 0;
    bool commentChanged = false;
    // Where the record itself was found (not part of the record).
    std::uint32_t recordOffset = 0;

    void SetComment(const std::optional<std::string>& text);
    bool HasComment() const noexcept { return commentLength > 0; }
    std::uint32_t RecordSize() const noexcept { return EndCentralSize + commentLength; }

    void WriteEndCentral(TStream& stream) const;
    // Searches backwards from the end for a record whose comment fits in the
    // file; false when there is none.
    bool FindEndCentral(TStream& stream);

private:
    void Take(const std::uint8_t* record, std::uint32_t offset);
};

}  // namespace orrisel::zip
