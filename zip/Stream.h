#pragma once
// The byte stream every archive and file access of the library goes through.
#include <cstddef>
#include <cstdint>

namespace orrisel::zip {

enum class TSeekOrigin { Beginning = 0, Current = 1, End = 2 };

class TStream {
public:
    virtual ~TStream() = default;
    // Returns the bytes read; fewer than asked only at the end of the data.
    virtual std::size_t Read(void* buffer, std::size_t count) = 0;
    // Returns the bytes taken; fewer than asked when the medium refuses more.
    virtual std::size_t Write(const void* buffer, std::size_t count) = 0;
    virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;

    std::int64_t Position() { return Seek(0, TSeekOrigin::Current); }
    virtual std::int64_t Size();
    void SetPosition(std::int64_t position) { Seek(position, TSeekOrigin::Beginning); }

    // All or an EStreamError.
    void ReadBuffer(void* buffer, std::size_t count);
    void WriteBuffer(const void* buffer, std::size_t count);
    // Copies `count` bytes from `source` at its position; EStreamError on a short read.
    void CopyFrom(TStream& source, std::uint64_t count);
};

}  // namespace orrisel::zip
