#include "engine/base/ChangedSpan.h"

#include <algorithm>
#include <cstring>

#include "engine/base/FileHandler.h"

namespace orrisel::engine {

namespace {

std::uint64_t Word(const std::uint8_t* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// A write of its own costs a system call and a journal entry, about what
// copying a kilobyte through the journal and into the file costs.
constexpr std::size_t HeaderRunGap = 1024;

}  // namespace

// Blocks of 512 bytes a step, then 64 (the library's wide compare: one
// call per large block costs little more than one per small one), then
// eight bytes a step up to the words that differ; the bytes within them one
// by one. Index pages are compared at every write of one, mostly equal over
// kilobytes on both sides of a change.
TByteRange ChangedSpan(const std::uint8_t* before, const std::uint8_t* now, std::size_t size) {
    constexpr std::size_t Large = 512, Block = 64;
    std::size_t first = 0;
    while (size - first >= Large && std::memcmp(before + first, now + first, Large) == 0) first += Large;
    while (size - first >= Block && std::memcmp(before + first, now + first, Block) == 0) first += Block;
    while (size - first >= 8 && Word(before + first) == Word(now + first)) first += 8;
    while (first < size && before[first] == now[first]) ++first;
    if (first == size) return {};
    std::size_t end = size;
    while (end - first >= Large && std::memcmp(before + end - Large, now + end - Large, Large) == 0) end -= Large;
    while (end - first >= Block && std::memcmp(before + end - Block, now + end - Block, Block) == 0) end -= Block;
    while (end - first >= 8 && Word(before + end - 8) == Word(now + end - 8)) end -= 8;
    while (before[end - 1] == now[end - 1]) --end;
    return {first, end - first};
}

TByteRange ChangedSpanAround(const std::uint8_t* before, const std::uint8_t* now, std::size_t size,
                             TByteRange same) {
    const std::size_t sameEnd = same.offset + same.length;
    const TByteRange head = ChangedSpan(before, now, same.offset);
    const TByteRange tail = ChangedSpan(before + sameEnd, now + sameEnd, size - sameEnd);
    if (tail.length == 0) return head;
    const std::size_t first = head.length != 0 ? head.offset : sameEnd + tail.offset;
    return {first, sameEnd + tail.offset + tail.length - first};
}

std::vector<TByteRange> ChangedRuns(const std::uint8_t* before, const std::uint8_t* now, std::size_t size,
                                    std::size_t gap) {
    std::vector<TByteRange> runs;
    std::size_t at = 0;
    while (at < size) {
        const TByteRange rest = ChangedSpan(before + at, now + at, size - at);
        if (rest.length == 0) break;
        const std::size_t start = at + rest.offset;
        // Grown while the next `gap` bytes past its end hold a change.
        std::size_t end = start + 1;
        for (;;) {
            const std::size_t window = std::min(gap, size - end);
            const TByteRange more = ChangedSpan(before + end, now + end, window);
            if (more.length == 0) break;
            end += more.offset + more.length;
        }
        runs.push_back({start, end - start});
        at = end;
    }
    return runs;
}

void TRangeWriter::Add(std::int64_t position, const std::uint8_t* bytes, std::size_t count) {
    // A capture joins writes that continue each other itself, and keeps
    // them until its commit: the bytes go straight into it, not through a
    // copy of their own.
    if (file_.Capturing()) {
        file_.Seek(position, 0);
        file_.Write(bytes, static_cast<std::int32_t>(count));
        return;
    }
    if (!bytes_.empty() && start_ + static_cast<std::int64_t>(bytes_.size()) != position) Flush();
    if (bytes_.empty()) start_ = position;
    bytes_.insert(bytes_.end(), bytes, bytes + count);
}

void TRangeWriter::AddChanged(std::int64_t position, const std::uint8_t* before, const std::uint8_t* now,
                              std::size_t size, TByteRange same) {
    if (before == nullptr) {
        Add(position, now, size);
        return;
    }
    const TByteRange span = ChangedSpanAround(before, now, size, same);
    if (span.length != 0) Add(position + static_cast<std::int64_t>(span.offset), now + span.offset, span.length);
}

void TRangeWriter::Flush() {
    if (bytes_.empty()) return;
    file_.Seek(start_, 0);
    file_.Write(bytes_.data(), static_cast<std::int32_t>(bytes_.size()));
    bytes_.clear();
}

void WriteOver(TFileHandler& file, std::int64_t position, std::vector<std::uint8_t>& fileImage,
               const std::uint8_t* image, std::size_t size) {
    TRangeWriter writer(file);
    writer.AddChanged(position, fileImage.size() == size ? fileImage.data() : nullptr, image, size);
    fileImage.clear();
    writer.Flush();
    fileImage.assign(image, image + size);
}

void WriteHeaderOver(TFileHandler& file, std::int64_t position, std::vector<std::uint8_t>& fileImage,
                     const std::uint8_t* image, std::size_t size, std::size_t counterSize) {
    if (fileImage.size() != size || counterSize > size) {
        WriteOver(file, position, fileImage, image, size);
        return;
    }
    const std::vector<TByteRange> runs =
        ChangedRuns(fileImage.data() + counterSize, image + counterSize, size - counterSize, HeaderRunGap);
    const bool counterChanged = std::memcmp(fileImage.data(), image, counterSize) != 0;
    fileImage.clear();
    const auto write = [&](std::size_t offset, std::size_t length) {
        file.Seek(position + static_cast<std::int64_t>(offset), 0);
        file.Write(image + offset, static_cast<std::int32_t>(length));
    };
    for (const TByteRange& run : runs) write(counterSize + run.offset, run.length);
    if (counterChanged) write(0, counterSize);
    fileImage.assign(image, image + size);
}

}  // namespace orrisel::engine
