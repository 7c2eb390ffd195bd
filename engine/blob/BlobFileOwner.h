#pragma once
// What a ".BLB" file needs from the table that owns it.
#include <cstdint>

namespace orrisel::engine {

class TBlobFileOwner {
public:
    virtual ~TBlobFileOwner() = default;

    // The table's block size (512 when its header says 0).
    virtual std::uint32_t GetBlobBlockSize() const = 0;
    virtual bool IsEncrypted() const = 0;
    virtual bool StrictChangeDetection() const = 0;
    // Called before blocks are read from the file outside a write: takes
    // the table's reader slots and checks every file for other processes'
    // changes. True when a change was found and the caches were dropped;
    // the read then starts again.
    virtual bool BeginRead() = 0;
};

}  // namespace orrisel::engine
