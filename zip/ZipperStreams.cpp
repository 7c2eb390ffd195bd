/*
 * Implements the codec ends declared alongside. The input counts each file read, folds it into a
 * running CRC-32 and rejects entries past the non-Zip64 limit. The output encrypts a copy of each
 * chunk when keys are present, then hands it to the part writer.
 */
#include "zip/ZipperStreams.h"

#include "zip/PartWriter.h"
#include "zip/Stream.h"
#include "zip/ZipErrors.h"

#include <vector>

namespace orrisel::zip {

TFileEntryInput::TFileEntryInput(TStream& file, std::function<void(std::uint64_t)> afterRead)
    : file_(file), afterRead_(std::move(afterRead)) {}

std::size_t TFileEntryInput::Read(std::uint8_t* buffer, std::size_t count) {
    const std::size_t got = file_.Read(buffer, count);
    if (got == 0) return 0;
    read_ += got;
    // The check runs before the CRC update and callback, so a file that grows while read fails at
    // the first read crossing the limit.
    if (read_ > MaxEntrySize) throw EUnsupportedZip("A file of 4 GiB or more needs Zip64 (not supported)");
    crc_ = UpdateCrc32(crc_, buffer, got);
    if (afterRead_) afterRead_(read_);
    return got;
}

TArchiveEntryOutput::TArchiveEntryOutput(TPartWriter& archive, std::optional<TZipKeys> keys,
                                         std::function<void()> afterWrite)
    : archive_(archive), keys_(std::move(keys)), afterWrite_(std::move(afterWrite)) {}

void TArchiveEntryOutput::Write(const std::uint8_t* data, std::size_t count) {
    if (keys_) {
        std::vector<std::uint8_t> coded(data, data + count);
        // Each Encrypt call advances the key state, so bytes must pass in order; the copy leaves
        // the caller's buffer unchanged.
        for (std::uint8_t& b : coded) b = keys_->Encrypt(b);
        archive_.WriteData(coded.data(), coded.size());
    } else {
        archive_.WriteData(data, count);
    }
    written_ += count;
    if (afterWrite_) afterWrite_();
}

std::uint32_t StreamCrc32(TStream& stream) {
    std::uint8_t buffer[4096];
    std::uint32_t crc = Crc32Start;
    for (std::size_t got; (got = stream.Read(buffer, sizeof buffer)) > 0;) crc = UpdateCrc32(crc, buffer, got);
    // The final complement matches what Crc() returns for the running value.
    return ~crc;
}

}  // namespace orrisel::zip
