#pragma once
// Writing a stored image over the one a file already holds by the span of
// bytes that changed: the file ends up exactly as a whole-image write leaves
// it, while a journal and the disk carry only that span. One write per page
// image, never several: a page on disk is then always wholly old or wholly
// new, which an open that reads pages before it completes a left-behind
// journal, and a reader of a shared file, rely on. A header led by a change
// counter is the exception (WriteHeaderOver): readers trust it by that
// counter, which is written after the rest.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace orrisel::engine {

class TFileHandler;

struct TByteRange {
    std::size_t offset = 0;
    std::size_t length = 0;  // 0: nothing changed
};

// From the first to the last byte where `now` differs from `before` (both
// `size` bytes).
TByteRange ChangedSpan(const std::uint8_t* before, const std::uint8_t* now, std::size_t size);

// ChangedSpan, where the bytes of `same` (inside `size`) are known to be
// equal on both sides, so only those around it are compared.
TByteRange ChangedSpanAround(const std::uint8_t* before, const std::uint8_t* now, std::size_t size,
                             TByteRange same);

// The changed bytes as runs in file order, parted where at least `gap`
// bytes between two changes are unchanged.
std::vector<TByteRange> ChangedRuns(const std::uint8_t* before, const std::uint8_t* now, std::size_t size,
                                    std::size_t gap);

// Collects writes to one file and joins those that continue the previous one,
// so a run of adjacent pages still reaches the file as one write. Nothing
// reaches the file before Flush; while the file's writes are captured (a
// journal's, which joins them the same way) they go to the capture at once.
class TRangeWriter {
public:
    explicit TRangeWriter(TFileHandler& file) : file_(file) {}
    TRangeWriter(const TRangeWriter&) = delete;
    TRangeWriter& operator=(const TRangeWriter&) = delete;

    void Add(std::int64_t position, const std::uint8_t* bytes, std::size_t count);
    // `now` written over `before` at `position`: only the changed span; all
    // of it when `before` is nullptr (unknown). The bytes of `same` are known
    // equal on both sides (copied from `before`) and are not compared.
    void AddChanged(std::int64_t position, const std::uint8_t* before, const std::uint8_t* now, std::size_t size,
                    TByteRange same = {});
    void Flush();

private:
    TFileHandler& file_;
    std::int64_t start_ = 0;
    std::vector<std::uint8_t> bytes_;
};

// `image` written at `position` over `fileImage`, what the file holds there
// (whole when that is empty, unknown), which then holds `image`; left empty
// when the write fails, as the file may then hold either.
void WriteOver(TFileHandler& file, std::int64_t position, std::vector<std::uint8_t>& fileImage,
               const std::uint8_t* image, std::size_t size);

// As WriteOver, for a header led by a change counter of `counterSize`
// bytes that readers judge it by (an open reads it before it takes a lock):
// the changes far apart (the counter and a count near the end) go as runs of
// their own instead of one span carrying the unchanged bytes between them,
// and the counter goes last, alone. A reader that copies the new counter
// then finds every other change in place; one that copies the old counter
// reads the header again when it next compares counters.
void WriteHeaderOver(TFileHandler& file, std::int64_t position, std::vector<std::uint8_t>& fileImage,
                     const std::uint8_t* image, std::size_t size, std::size_t counterSize);

}  // namespace orrisel::engine
