#pragma once
// Byte streams: the abstract TStream, TMemoryStream and TFileStream. BLOB
// fields read and write their contents through a stream the dataset makes.
#include "platform/os/Exception.h"
#include "platform/os/File.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orrisel::data {

class EStreamError : public Exception {
public:
    using Exception::Exception;
};

enum TSeekOrigin { soFromBeginning = 0, soFromCurrent = 1, soFromEnd = 2 };

class TStream {
public:
    virtual ~TStream() = default;

    virtual std::int32_t Read(void* buffer, std::int32_t count) = 0;
    virtual std::int32_t Write(const void* buffer, std::int32_t count) = 0;
    virtual std::int32_t Seek(std::int32_t offset, TSeekOrigin origin) = 0;

    std::int32_t Position() { return Seek(0, soFromCurrent); }
    void SetPosition(std::int32_t pos) { Seek(pos, soFromBeginning); }
    std::int32_t Size();
    // Default: seeks to `size` and cuts there through Truncate.
    virtual void SetSize(std::int32_t size);

    // All or nothing: "Stream read error" / "Stream write error".
    void ReadBuffer(void* buffer, std::int32_t count);
    void WriteBuffer(const void* buffer, std::int32_t count);
    // Copies `count` bytes from `source` (0: all of it from its start).
    std::int32_t CopyFrom(TStream& source, std::int32_t count);

protected:
    // Cuts the stream at the current position; streams that cannot shrink
    // raise.
    virtual void Truncate();
};

class TMemoryStream : public TStream {
public:
    std::int32_t Read(void* buffer, std::int32_t count) override;
    std::int32_t Write(const void* buffer, std::int32_t count) override;
    std::int32_t Seek(std::int32_t offset, TSeekOrigin origin) override;
    void SetSize(std::int32_t size) override;

    const std::uint8_t* Memory() const { return data_.data(); }
    const std::vector<std::uint8_t>& Bytes() const { return data_; }
    void Clear();
    void LoadFromStream(TStream& source);
    void SaveToStream(TStream& dest);
    void LoadFromFile(const std::string& path);
    void SaveToFile(const std::string& path);

private:
    std::vector<std::uint8_t> data_;
    std::int32_t position_ = 0;
};

enum TFileStreamMode { fmOpenRead, fmOpenReadWrite, fmCreate };

class TFileStream : public TStream {
public:
    // Read and read-write opens share the file; fmCreate creates or empties
    // it exclusively.
    TFileStream(const std::string& path, TFileStreamMode mode);

    std::int32_t Read(void* buffer, std::int32_t count) override;
    std::int32_t Write(const void* buffer, std::int32_t count) override;
    std::int32_t Seek(std::int32_t offset, TSeekOrigin origin) override;

protected:
    void Truncate() override;

private:
    os::File file_;
};

}  // namespace orrisel::data
