#pragma once
// An 8192-byte buffer over another stream, and the buffered file stream that
// all archive and file access goes through.
#include "zip/FileStream.h"
#include "zip/Stream.h"

#include <memory>
#include <vector>

namespace orrisel::zip {

class TS_BufferStream : public TStream {
public:
    static constexpr std::size_t BufferSize = 8192;

    explicit TS_BufferStream(TStream& stream);
    ~TS_BufferStream() override;

    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void* buffer, std::size_t count) override;
    // Origins 0, 1, 2; from the end the offset's absolute value counts back.
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t Size() override;

    // Steps back over the last byte read, storing `byte` there;
    // EStreamError "Putback overflow" at the buffer's start.
    void PutBack(std::uint8_t byte);
    // Writes pending bytes out; false when the underlying stream took fewer.
    bool FlushBuffer();

protected:
    virtual bool FillBuffer();
    virtual void AfterFill() {}
    virtual void AfterFlush() {}

private:
    enum class State { Idle, Reading, Writing };
    std::int64_t LogicalPosition();
    void DropReadBuffer();

    TStream& stream_;
    std::vector<std::uint8_t> buffer_;
    std::size_t position_ = 0;
    std::size_t end_ = 0;
    State state_ = State::Idle;
};

class TLFNFileStream : public TS_BufferStream {
public:
    TLFNFileStream(const std::string& name, TFileMode mode);
    ~TLFNFileStream() override;
    os::File& GetHandle() noexcept { return file_->Handle(); }

private:
    std::unique_ptr<TFileStream> file_;
    TLFNFileStream(std::unique_ptr<TFileStream> file);
};

}  // namespace orrisel::zip
