#pragma once
// In-memory files of memory tables: a growable byte array with a name, open
// handles each with its own position, and a list of locked byte ranges that
// behaves like the operating system's byte-range locks. Reached only through
// the file handler, under the engine's file lock.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orrisel::engine {

class TMemoryFile {
public:
    static constexpr std::int32_t Granule = 65535;  // capacity grows in these steps

    struct TLockRange {
        std::int64_t first;
        std::int64_t last;
        std::int64_t length;
    };

    explicit TMemoryFile(std::string name) : name_(std::move(name)) {}

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    bool Exclusive() const { return exclusive_; }
    void SetExclusive(bool exclusive) { exclusive_ = exclusive; }
    std::int32_t Size() const { return size_; }
    const std::uint8_t* Data() const { return data_.data(); }
    std::int32_t Capacity() const { return capacity_; }
    // Capacity becomes n rounded up to a multiple of Granule.
    void SetSize(std::int32_t n);

    // A new handle at position 0; its number is held by no other open handle.
    std::int32_t OpenHandle();
    // Unknown handles are ignored.
    void CloseHandle(std::int32_t handle);
    std::int32_t OpenCount() const { return static_cast<std::int32_t>(handles_.size()); }

    // Unknown handles read, write and seek nothing and return 0.
    std::int32_t Read(std::int32_t handle, void* buffer, std::int32_t count);
    // A count of 0 truncates at the handle's position.
    std::int32_t Write(std::int32_t handle, const void* buffer, std::int32_t count);
    // Origin 0 start, 1 current, 2 end (position = size - offset).
    std::int64_t Seek(std::int32_t handle, std::int64_t offset, int origin);

    // False when the range overlaps a locked one, whoever holds it.
    bool Lock(std::int64_t offset, std::int64_t length);
    // False unless a locked range starts at offset with that length.
    bool Unlock(std::int64_t offset, std::int64_t length);
    const std::vector<TLockRange>& Locks() const { return locks_; }

private:
    struct THandle {
        std::int32_t number;
        std::int64_t position;
    };
    THandle* FindHandle(std::int32_t handle);
    // Capacity for n bytes, rounded up to a multiple of Granule.
    void Reserve(std::int32_t n);
    // Writes `count` bytes at `position`, which ends past the file's end.
    void GrowBy(std::int64_t position, const std::uint8_t* bytes, std::int32_t count);

    bool exclusive_ = false;
    std::string name_;
    std::int32_t size_ = 0;
    std::int32_t capacity_ = 0;
    // Sized to the file: only bytes the file reaches are ever zero-filled.
    std::vector<std::uint8_t> data_;
    std::vector<TLockRange> locks_;
    std::vector<THandle> handles_;
};

// The memory files of one engine session, found by name (blanks trimmed,
// letter case ignored). Results below zero are negated status codes.
class TMemoryFileList {
public:
    std::int32_t Create(std::string_view name, TMemoryFile*& file);
    std::int32_t Open(std::string_view name, TMemoryFile*& file, bool exclusive);
    bool Rename(std::string_view oldName, std::string_view newName);
    bool Delete(std::string_view name);
    bool Exists(std::string_view name) const;
    TMemoryFile* Find(std::string_view name) const;
    // The named file, kept alive for the caller beyond its removal from
    // the list (or the list's end); null when none is listed.
    std::shared_ptr<TMemoryFile> Share(std::string_view name) const;
    // The same for a file Create or Open has just given: found without
    // comparing names.
    std::shared_ptr<TMemoryFile> Share(const TMemoryFile* file) const;
    // Copies the source's content into a newly created target file.
    std::int32_t CopyTo(TMemoryFile& source, std::int32_t sourceHandle, std::string_view targetName);
    // Overwrites the target from position 0 with the named file's content.
    std::int32_t CopyFrom(TMemoryFile& target, std::int32_t targetHandle, std::string_view sourceName);

private:
    std::vector<std::shared_ptr<TMemoryFile>> files_;
};

}  // namespace orrisel::engine
