#include "engine/table/TableJournal.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>

#include "engine/base/DbEngineError.h"
#include "engine/base/DbSession.h"
#include "engine/format/StoredBytes.h"
#include "engine/base/TableFileName.h"
#include "platform/os/FileSystem.h"
#include "platform/os/OsError.h"

namespace orrisel::engine {
namespace {

constexpr std::size_t RecordHead = 12;  // magic, length, entry count
constexpr std::size_t EntryHead = 13;   // file, position, length
constexpr std::size_t ByteChecksumSize = 4;
constexpr std::size_t LaneChecksumSize = 8;
constexpr std::uint64_t MaxRecord = 1u << 30;

void PutU64(std::uint8_t* p, std::uint64_t v) {
    StoreU32(p, static_cast<std::uint32_t>(v));
    StoreU32(p + 4, static_cast<std::uint32_t>(v >> 32));
}

std::uint64_t GetU64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

// The earlier form's checksum, kept to read the records it left.
std::uint32_t ByteChecksum(const std::uint8_t* bytes, std::size_t count) {
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < count; ++i) hash = (hash ^ bytes[i]) * 16777619u;
    return hash;
}

constexpr std::uint64_t K1 = 0x9E3779B97F4A7C15ull;
constexpr std::uint64_t K2 = 0xC2B2AE3D27D4EB4Full;
constexpr std::uint64_t K3 = 0x165667B19E3779F9ull;

// Every step is a bijection of the lane for a fixed word, so one changed
// word always changes its lane.
std::uint64_t Mix(std::uint64_t lane, std::uint64_t word) { return std::rotl(lane + word * K2, 31) * K1; }

// Mix in place, in the order of operations that lets the compiler keep the
// lane in its register: a record's checksum is most of the instructions its
// own bytes cost.
inline void MixInto(std::uint64_t& lane, const std::uint8_t* word) {
    lane += GetU64(word) * K2;
    lane = std::rotl(lane, 31) * K1;
}

inline void MixStripe(std::uint64_t (&lanes)[4], const std::uint8_t* stripe) {
    for (int i = 0; i < 4; ++i) MixInto(lanes[i], stripe + 8 * i);
}

// Four lanes over 32-byte stripes, independent so the multiplications of
// one stripe overlap: many bytes a step instead of one. Two stripes a turn
// halve the loop's own count; the lanes see the stripes in the same order.
std::uint64_t LaneChecksum(const std::uint8_t* bytes, std::size_t count) {
    std::uint64_t lanes[4] = {K1 + K2, K2, 0, 0 - K1};
    const std::uint8_t* at = bytes;
    for (const std::uint8_t* pairsEnd = bytes + (count & ~std::size_t{63}); at != pairsEnd; at += 64) {
        MixStripe(lanes, at);
        MixStripe(lanes, at + 32);
    }
    if ((count & 32) != 0) {
        MixStripe(lanes, at);
        at += 32;
    }
    std::uint64_t hash = std::rotl(lanes[0], 1) + std::rotl(lanes[1], 7) + std::rotl(lanes[2], 12) +
                         std::rotl(lanes[3], 18) + count;
    const std::uint8_t* const end = bytes + count;
    for (; end - at >= 8; at += 8) hash = std::rotl(hash ^ Mix(0, GetU64(at)), 27) * K1 + K3;
    for (; at != end; ++at) hash = std::rotl(hash ^ (*at * K3), 11) * K1;
    hash ^= hash >> 33;
    hash *= K2;
    hash ^= hash >> 29;
    hash *= K3;
    return hash ^ (hash >> 32);
}

}  // namespace

std::string TTableJournal::JournalName(const std::string& tableFileName) {
    return ForceFileExtension(tableFileName, Extension);
}

bool TTableJournal::LeftBehind(const std::string& tableFileName) {
    const std::string name = JournalName(tableFileName);
    if (!os::FileExists(name)) return false;
    try {
        return os::File::Open(name, os::FileAccess::ReadOnly, os::ShareMode::DenyNone).Size() > 0;
    } catch (const os::EOSError&) {
        return false;  // gone again, or not ours to read
    }
}

bool TTableJournal::Open(const std::string& tableFileName) {
    ForceFileExtensionInto(name_, tableFileName, Extension);
    if (record_.capacity() == 0) {
        record_ = TakeSessionBuffer();
        length_ = 0;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        // A table opened for the first time has no journal yet: it is made
        // below, the missing file told without an exception.
        try {
            file_ = CurrentDiskIo()->OpenIfPresent(name_, os::FileAccess::ReadWrite, os::ShareMode::DenyNone);
            if (file_) return true;
        } catch (const os::EOSError&) {
        }
        try {
            os::File::CreateNew(name_).Close();
        } catch (const os::EOSError&) {
            // Another process made it first, or still holds its create claim.
        }
    }
    return false;
}

void TTableJournal::Close() {
    Discard();
    file_.reset();
    GiveSessionBuffer(record_);
}

void TTableJournal::Capture(const std::vector<TFileHandler*>& files) {
    length_ = 0;
    std::memset(Extend(RecordHead), 0, RecordHead);
    lastEntry_ = 0;
    held_ = false;
    files_ = files;
    for (std::size_t id = 0; id < files_.size(); ++id) {
        files_[id]->SetCaptureSpace([this, id](std::int64_t position, std::int32_t count) {
            return Add(static_cast<std::uint8_t>(id), position, count);
        });
    }
}

std::uint8_t* TTableJournal::Extend(std::size_t count) {
    if (record_.size() < length_ + count) record_.resize(length_ + count);
    std::uint8_t* at = record_.data() + length_;
    length_ += count;
    return at;
}

std::uint8_t* TTableJournal::Add(std::uint8_t file, std::int64_t position, std::int32_t count) {
    const auto length = static_cast<std::uint32_t>(count);
    if (lastEntry_ != 0) {
        std::uint8_t* last = record_.data() + lastEntry_;
        const std::uint32_t lastLength = LoadU32(last + 9);
        const auto lastEnd = static_cast<std::int64_t>(GetU64(last + 1)) + lastLength;
        if (last[0] == file && lastEnd == position) {
            StoreU32(last + 9, lastLength + length);
            return Extend(length);
        }
    }
    lastEntry_ = length_;
    std::uint8_t* head = Extend(EntryHead);
    head[0] = file;
    PutU64(head + 1, static_cast<std::uint64_t>(position));
    StoreU32(head + 9, length);
    StoreU32(record_.data() + 8, LoadU32(record_.data() + 8) + 1);
    return Extend(length);
}

void TTableJournal::StopCapture() {
    for (TFileHandler* f : files_) f->SetCaptureSpace(nullptr);
}

void TTableJournal::Discard() {
    StopCapture();
    length_ = 0;
    lastEntry_ = 0;
}

void TTableJournal::Seal() {
    const std::size_t end = length_;
    std::uint8_t* checksum = Extend(LaneChecksumSize);
    StoreU32(record_.data(), Magic);
    StoreU32(record_.data() + 4, static_cast<std::uint32_t>(length_));
    PutU64(checksum, LaneChecksum(record_.data(), end));
}

bool TTableJournal::Decode(const std::vector<std::uint8_t>& record, std::size_t fileCount,
                           std::vector<TEntry>& entries) {
    if (record.size() < RecordHead || LoadU32(record.data() + 4) != record.size()) return false;
    const std::uint32_t magic = LoadU32(record.data());
    const std::size_t checksum = magic == Magic ? LaneChecksumSize : ByteChecksumSize;
    if ((magic != Magic && magic != ByteMagic) || record.size() < RecordHead + checksum) return false;
    const std::size_t end = record.size() - checksum;
    const bool sound = magic == Magic ? LaneChecksum(record.data(), end) == GetU64(record.data() + end)
                                      : ByteChecksum(record.data(), end) == LoadU32(record.data() + end);
    return sound && Walk(record, end, fileCount, entries);
}

bool TTableJournal::Walk(const std::vector<std::uint8_t>& record, std::size_t end, std::size_t fileCount,
                         std::vector<TEntry>& entries) {
    const std::uint32_t count = LoadU32(record.data() + 8);
    std::size_t at = RecordHead;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (end - at < EntryHead) return false;
        const std::uint8_t file = record[at];
        const std::uint64_t position = GetU64(record.data() + at + 1);
        const std::uint32_t length = LoadU32(record.data() + at + 9);
        at += EntryHead;
        if (file >= fileCount || position > INT32_MAX || length > end - at) return false;
        entries.push_back({file, static_cast<std::int64_t>(position), record.data() + at, length});
        at += length;
    }
    return at == end;
}

void TTableJournal::Apply(const std::vector<TEntry>& entries, const std::vector<TFileHandler*>& files) {
    for (const TEntry& e : entries) {
        TFileHandler& f = *files[e.file];
        if (!f.IsOpen()) continue;
        f.Seek(e.position, 0);
        f.Write(e.bytes, static_cast<std::int32_t>(e.length));
    }
}

// Only a journal that holds a record is cut.
void TTableJournal::Cut() {
    try {
        file_->Shorten(0);
    } catch (const os::EOSError&) {
        RaiseEngineError(status::WriteError, name_);
    }
}

void TTableJournal::Commit() {
    StopCapture();
    if (lastEntry_ == 0) {
        Discard();
        return;
    }
    Seal();
    entries_.clear();
    if (!Walk(record_, length_ - LaneChecksumSize, files_.size(), entries_)) {
        Discard();  // a position beyond any table file: nothing was written
        RaiseEngineError(status::WriteError, name_);
    }
    try {
        // Cut again right after: the record is not kept in the small pieces
        // that suit a lasting file's cached bytes.
        file_->WriteAtOnce(record_.data(), length_, 0);
    } catch (const os::EOSError&) {
        Discard();
        RaiseEngineError(status::WriteError, name_);
    }
    held_ = true;
    Apply(entries_, files_);
    Discard();
    Cut();
}

bool TTableJournal::Pending() {
    try {
        return file_ != nullptr && file_->Size() > 0;
    } catch (const os::EOSError&) {
        return false;
    }
}

bool TTableJournal::PendingWhenOpened() {
    const std::optional<os::FileStamp> opened = file_ != nullptr ? file_->OpenStamp() : std::nullopt;
    // A size the look could not take is never taken for an empty journal.
    if (!opened || opened->size < 0) return Pending();
    return opened->size > 0;
}

bool TTableJournal::Recover(const std::vector<TFileHandler*>& files) {
    if (!Pending()) return false;
    std::vector<std::uint8_t> record;
    try {
        const std::int64_t size = file_->Size();
        if (static_cast<std::uint64_t>(size) > MaxRecord) {
            Cut();
            return false;
        }
        record.resize(static_cast<std::size_t>(size));
        record.resize(file_->ReadAt(record.data(), record.size(), 0));
    } catch (const os::EOSError&) {
        RaiseEngineError(status::ReadError, name_);
    }
    // A commit writes its record over the start of the journal: a longer
    // one an earlier failed commit left may go on past where it ends.
    if (record.size() >= RecordHead) record.resize(std::min<std::size_t>(record.size(), LoadU32(record.data() + 4)));
    std::vector<TEntry> entries;
    const bool whole = Decode(record, files.size(), entries);
    if (whole) Apply(entries, files);
    Cut();
    return whole;
}

}  // namespace orrisel::engine
