/*
 * Writes an archive as one or more temporary part files and moves them onto their final names in
 * Commit. Each part tracks its own written size, and Room derives the space left from the first or
 * the later capacity. WriteRecord keeps a record whole by opening a new part when needed, while
 * WriteData spills across parts. Rewrite patches earlier records in place. Unless Commit
 * completes, the destructor deletes every temporary file.
 */
#include "zip/PartWriter.h"

#include "platform/os/FileSystem.h"
#include "platform/os/OsError.h"
#include "zip/FileUtils.h"
#include "zip/ZipErrors.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>

namespace orrisel::zip {

TPartWriter::TPartWriter(const std::string& folder, std::uint64_t firstCapacity, std::uint64_t nextCapacity)
    : folder_(folder), firstCapacity_(firstCapacity), nextCapacity_(nextCapacity) {
    // The first part is opened at once, so parts_ is never empty and back() is always valid.
    OpenPart();
}

TPartWriter::~TPartWriter() {
    // When Commit has not completed, the temporary files are deleted, so a failed write leaves no
    // partial archive behind.
    if (!committed_) Discard();
}

void TPartWriter::Discard() noexcept {
    for (Part& part : parts_) {
        part.stream.reset();
        if (part.name.empty()) continue;  // already in place
        // Deletion errors are swallowed because Discard runs from the destructor and is noexcept.
        try {
            os::DeleteFile(part.name);
        } catch (...) {
        }
    }
    parts_.clear();
}

void TPartWriter::OpenPart() {
    Part part;
    part.name = MakeTempFileName(folder_);
    // The name is recorded before the file is created, so Discard still tries to delete it even if
    // creating the stream throws.
    parts_.push_back(std::move(part));
    parts_.back().stream = std::make_unique<TLFNFileStream>(parts_.back().name, TFileMode::Create);
}

std::uint64_t TPartWriter::Room() const {
    // A first capacity of 0 means a single unsplit part with no limit.
    if (firstCapacity_ == 0) return std::numeric_limits<std::uint64_t>::max();
    // With a first capacity of 1000 and a next capacity of 500, the second part has 300 bytes of
    // room after 200 have been written.
    const std::uint64_t capacity = parts_.size() == 1 ? firstCapacity_ : nextCapacity_;
    return capacity > parts_.back().size ? capacity - parts_.back().size : 0;
}

void TPartWriter::CheckGrowth(std::uint64_t count) const {
    // The check covers only the current part, since each part's offsets are returned as 32 bits by
    // Position.
    if (parts_.back().size + count > MaxPartSize)
        throw EUnsupportedZip("The archive would grow past 4 GiB, which needs Zip64 (not supported)");
}

void TPartWriter::MakeRoom(std::uint64_t size) {
    if (Room() >= size) return;
    // An empty part is kept rather than replaced by another empty one; if the record still does
    // not fit, the next line throws.
    if (parts_.back().size > 0) OpenPart();
    // For example, with capacity 65536 a 70000-byte record throws even in a fresh part.
    if (Room() < size) throw EUnsupportedZip("A record of " + std::to_string(size) + " bytes does not fit into a part");
}

void TPartWriter::WriteRecord(const std::vector<std::uint8_t>& record) {
    MakeRoom(record.size());
    CheckGrowth(record.size());
    parts_.back().stream->WriteBuffer(record.data(), record.size());
    parts_.back().size += record.size();
}

void TPartWriter::WriteData(const std::uint8_t* data, std::size_t count) {
    while (count > 0) {
        // For an unsplit archive Room is the maximum, so the whole count is written in one pass.
        if (Room() == 0) OpenPart();
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, Room()));
        CheckGrowth(n);
        parts_.back().stream->WriteBuffer(data, n);
        parts_.back().size += n;
        data += n;
        count -= n;
    }
}

void TPartWriter::Rewrite(int part, std::uint32_t offset, const std::vector<std::uint8_t>& bytes) {
    Part& target = parts_.at(static_cast<std::size_t>(part));
    // The patch must lie within bytes this part already holds.
    if (offset + bytes.size() > target.size) throw EStreamError("Seek error");
    target.stream->SetPosition(offset);
    target.stream->WriteBuffer(bytes.data(), bytes.size());
    // The position goes back to the end so that later writes keep appending.
    target.stream->SetPosition(static_cast<std::int64_t>(target.size));
}

void TPartWriter::Commit(const std::vector<std::string>& finalNames) {
    if (finalNames.size() != parts_.size()) throw EStreamError("Part names do not match the parts written");
    for (Part& part : parts_) {
        // Every part is flushed through the stream buffer and the OS before any rename, so the
        // files are complete on disk before they take their final names.
        if (!part.stream->FlushBuffer()) throw EStreamError("Could not write " + part.name);
        part.stream->GetHandle().Flush();
        part.stream.reset();
    }
    std::vector<os::File> claims;
    for (const std::string& name : finalNames)
        if (os::FileExists(name)) claims.push_back(os::File::Open(name, os::FileAccess::ReadOnly, os::ShareMode::Exclusive));
    for (std::size_t i = 0; i < parts_.size(); ++i) {
        const std::string target = os::ResolvePath(finalNames[i]);
        if (std::rename(os::SystemPath(parts_[i].name).c_str(), os::SystemPath(target).c_str()) != 0)
            os::ThrowOsError(errno, "Cannot replace", target);
        parts_[i].name.clear();  // no longer ours to delete
    }
    // This is set only after every rename. If a rename fails, the destructor deletes the remaining
    // temporary files, while parts already renamed are skipped because their names were cleared.
    committed_ = true;
}

}  // namespace orrisel::zip
