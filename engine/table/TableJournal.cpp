#include "engine/table/TableJournal.h"

#include "engine/base/DbEngineError.h"
#include "engine/format/StoredBytes.h"
#include "engine/base/TableFileName.h"
#include "platform/os/FileSystem.h"
#include "platform/os/OsError.h"

namespace orrisel::engine {
namespace {

constexpr std::size_t RecordHead = 12;  // magic, length, entry count
constexpr std::size_t EntryHead = 13;   // file, position, length
constexpr std::uint64_t MaxRecord = 1u << 30;

std::uint32_t Checksum(const std::uint8_t* bytes, std::size_t count) {
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < count; ++i) hash = (hash ^ bytes[i]) * 16777619u;
    return hash;
}

void PutU64(std::uint8_t* p, std::uint64_t v) {
    StoreU32(p, static_cast<std::uint32_t>(v));
    StoreU32(p + 4, static_cast<std::uint32_t>(v >> 32));
}

std::uint64_t GetU64(const std::uint8_t* p) { return LoadU32(p) | (std::uint64_t{LoadU32(p + 4)} << 32); }

}  // namespace

std::string TTableJournal::JournalName(const std::string& tableFileName) {
    return ForceFileExtension(tableFileName, ".JNL");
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
    name_ = JournalName(tableFileName);
    for (int attempt = 0; attempt < 100; ++attempt) {
        try {
            file_ = os::File::Open(name_, os::FileAccess::ReadWrite, os::ShareMode::DenyNone);
            return true;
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
    StopCapture();
    entries_.clear();
    file_.Close();
}

void TTableJournal::Capture(const std::vector<TFileHandler*>& files) {
    entries_.clear();
    files_ = files;
    for (std::size_t id = 0; id < files_.size(); ++id) {
        files_[id]->SetWriteCapture([this, id](std::int64_t position, const void* buffer, std::int32_t count) {
            const auto* bytes = static_cast<const std::uint8_t*>(buffer);
            entries_.push_back({static_cast<std::uint8_t>(id), position, {bytes, bytes + count}});
        });
    }
}

void TTableJournal::StopCapture() {
    for (TFileHandler* f : files_) f->SetWriteCapture(nullptr);
}

void TTableJournal::Discard() {
    StopCapture();
    entries_.clear();
}

std::vector<std::uint8_t> TTableJournal::Encode() const {
    std::size_t size = RecordHead + 4;
    for (const TEntry& e : entries_) size += EntryHead + e.bytes.size();
    std::vector<std::uint8_t> record(size);
    StoreU32(record.data(), Magic);
    StoreU32(record.data() + 4, static_cast<std::uint32_t>(size));
    StoreU32(record.data() + 8, static_cast<std::uint32_t>(entries_.size()));
    std::size_t at = RecordHead;
    for (const TEntry& e : entries_) {
        record[at] = e.file;
        PutU64(record.data() + at + 1, static_cast<std::uint64_t>(e.position));
        StoreU32(record.data() + at + 9, static_cast<std::uint32_t>(e.bytes.size()));
        std::copy(e.bytes.begin(), e.bytes.end(), record.begin() + static_cast<std::ptrdiff_t>(at + EntryHead));
        at += EntryHead + e.bytes.size();
    }
    StoreU32(record.data() + at, Checksum(record.data(), at));
    return record;
}

bool TTableJournal::Decode(const std::vector<std::uint8_t>& record, std::size_t fileCount,
                           std::vector<TEntry>& entries) const {
    if (record.size() < RecordHead + 4 || LoadU32(record.data()) != Magic) return false;
    if (LoadU32(record.data() + 4) != record.size()) return false;
    const std::size_t end = record.size() - 4;
    if (Checksum(record.data(), end) != LoadU32(record.data() + end)) return false;
    const std::uint32_t count = LoadU32(record.data() + 8);
    std::size_t at = RecordHead;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (end - at < EntryHead) return false;
        const std::uint8_t file = record[at];
        const std::uint64_t position = GetU64(record.data() + at + 1);
        const std::uint32_t length = LoadU32(record.data() + at + 9);
        at += EntryHead;
        if (file >= fileCount || position > INT32_MAX || length > end - at) return false;
        entries.push_back({file, static_cast<std::int64_t>(position),
                           {record.begin() + static_cast<std::ptrdiff_t>(at),
                            record.begin() + static_cast<std::ptrdiff_t>(at + length)}});
        at += length;
    }
    return at == end;
}

void TTableJournal::Apply(const std::vector<TEntry>& entries, const std::vector<TFileHandler*>& files) {
    for (const TEntry& e : entries) {
        TFileHandler& f = *files[e.file];
        if (!f.IsOpen()) continue;
        f.Seek(e.position, 0);
        f.Write(e.bytes.data(), static_cast<std::int32_t>(e.bytes.size()));
    }
}

void TTableJournal::Cut() {
    try {
        file_.Seek(0, os::SeekOrigin::Begin);
        file_.Truncate();
    } catch (const os::EOSError&) {
        RaiseEngineError(status::WriteError, name_);
    }
}

void TTableJournal::Commit() {
    StopCapture();
    if (entries_.empty()) return;
    const std::vector<std::uint8_t> record = Encode();
    try {
        file_.Seek(0, os::SeekOrigin::Begin);
        file_.Write(record.data(), record.size());
    } catch (const os::EOSError&) {
        entries_.clear();
        RaiseEngineError(status::WriteError, name_);
    }
    std::vector<TEntry> entries = std::move(entries_);
    entries_.clear();
    Apply(entries, files_);
    Cut();
}

bool TTableJournal::Pending() {
    try {
        return file_.IsOpen() && file_.Size() > 0;
    } catch (const os::EOSError&) {
        return false;
    }
}

bool TTableJournal::Recover(const std::vector<TFileHandler*>& files) {
    if (!Pending()) return false;
    std::vector<std::uint8_t> record;
    try {
        const std::int64_t size = file_.Size();
        if (static_cast<std::uint64_t>(size) > MaxRecord) {
            Cut();
            return false;
        }
        record.resize(static_cast<std::size_t>(size));
        file_.Seek(0, os::SeekOrigin::Begin);
        record.resize(file_.Read(record.data(), record.size()));
    } catch (const os::EOSError&) {
        RaiseEngineError(status::ReadError, name_);
    }
    std::vector<TEntry> entries;
    const bool whole = Decode(record, files.size(), entries);
    if (whole) Apply(entries, files);
    Cut();
    return whole;
}

}  // namespace orrisel::engine
