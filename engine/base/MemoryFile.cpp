/*
 * Implements memory files and the per-session list that names them. A TMemoryFile keeps its bytes
 * in a vector sized to the file, while Reserve records a capacity rounded up in Granule steps;
 * Read and Write move a per-handle position, and a write past the end goes through GrowBy. Lock
 * and Unlock keep a flat list of ranges with no owner, so any overlap is refused, even for the
 * same caller. TMemoryFileList owns files through shared pointers, matches names with
 * SameFileName, and checks open handles and the exclusive flag in Create, Open, Rename and Delete.
 */
#include "engine/base/MemoryFile.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "engine/base/BaseRoutines.h"
#include "engine/base/DbEngineError.h"
#include "engine/base/LocaleText.h"

namespace orrisel::engine {

void TMemoryFile::SetSize(std::int32_t n) {
    n = std::max(n, 0);
    try {
        Reserve(n);
        // Bytes between the old and the new size read as zero, never as stale data.
        data_.resize(static_cast<std::size_t>(n));
        // Emptying the file also gives the vector's memory back; Reserve has already set capacity_
        // to 0.
        if (n == 0) data_.shrink_to_fit();
    } catch (const std::bad_alloc&) {
        RaiseEngineError(status::OutOfMemory, name_);
    }
    size_ = n;
}

void TMemoryFile::Reserve(std::int32_t n) {
    // Rounded up to Granule: n = 1 gives 65535, n = 65536 gives 131070, n = 0 gives 0.
    const std::int64_t wanted = (std::int64_t{n} + Granule - 1) / Granule * Granule;
    if (wanted > static_cast<std::int64_t>(data_.capacity()))
        data_.reserve(std::max(static_cast<std::size_t>(wanted), 2 * data_.capacity()));
    capacity_ = static_cast<std::int32_t>(wanted);
}

// A write past the end: the gap before it reads as zero, the bytes it brings
// are appended as they are, not zeroed first and copied over.
void TMemoryFile::GrowBy(std::int64_t position, const std::uint8_t* bytes, std::int32_t count) {
    const auto end = static_cast<std::int32_t>(position + count);
    try {
        Reserve(end);
        // over counts the bytes of the write that land on existing data: size 10, position 8,
        // count 5 copies 2 in place and appends 3, ending at 13.
        const auto over = static_cast<std::int32_t>(std::max<std::int64_t>(size_ - position, 0));
        // A write starting past the end zero-fills the gap first and over is 0: size 10, position
        // 15, count 5 leaves zeros at 10 to 14 and ends at 20.
        if (position > size_) data_.resize(static_cast<std::size_t>(position));
        else std::memcpy(data_.data() + position, bytes, static_cast<std::size_t>(over));
        data_.insert(data_.end(), bytes + over, bytes + count);
    } catch (const std::bad_alloc&) {
        RaiseEngineError(status::OutOfMemory, name_);
    }
    size_ = end;
}

std::int32_t TMemoryFile::OpenHandle() {
    // The lowest free number from 1: with 1, 2 and 3 open and 2 then closed, the next handle is 2
    // again.
    std::int32_t number = 1;
    while (FindHandle(number)) ++number;
    handles_.push_back({number, 0});
    return number;
}

void TMemoryFile::CloseHandle(std::int32_t handle) {
    std::erase_if(handles_, [handle](const THandle& h) { return h.number == handle; });
}

TMemoryFile::THandle* TMemoryFile::FindHandle(std::int32_t handle) {
    auto it = std::find_if(handles_.begin(), handles_.end(),
                           [handle](const THandle& h) { return h.number == handle; });
    return it == handles_.end() ? nullptr : &*it;
}

std::int32_t TMemoryFile::Read(std::int32_t handle, void* buffer, std::int32_t count) {
    THandle* h = FindHandle(handle);
    // A position that Seek left before 0 or past the end reads nothing.
    if (!h || count <= 0 || h->position < 0 || h->position > size_) return 0;
    const auto n = static_cast<std::int32_t>(std::min<std::int64_t>(count, size_ - h->position));
    if (n > 0) std::memcpy(buffer, data_.data() + h->position, static_cast<std::size_t>(n));  // an empty file has no data
    h->position += n;
    return n;
}

std::int32_t TMemoryFile::Write(std::int32_t handle, const void* buffer, std::int32_t count) {
    THandle* h = FindHandle(handle);
    if (!h || count < 0 || h->position < 0) return 0;
    const std::int64_t end = h->position + count;
    // Checked before the truncating path, so an over-long write changes nothing.
    if (end > std::numeric_limits<std::int32_t>::max()) return 0;  // beyond what a file can hold
    if (count == 0) {  // the end of the file moves to the position, either way
        SetSize(static_cast<std::int32_t>(h->position));
        return 0;
    }
    if (end > size_) GrowBy(h->position, static_cast<const std::uint8_t*>(buffer), count);
    else std::memcpy(data_.data() + h->position, buffer, static_cast<std::size_t>(count));
    h->position = end;
    return count;
}

std::int64_t TMemoryFile::Seek(std::int32_t handle, std::int64_t offset, int origin) {
    THandle* h = FindHandle(handle);
    if (!h) return 0;
    switch (origin) {
    case 0: h->position = offset; break;
    case 1: h->position += offset; break;
    default: h->position = size_ - offset; break;
    }
    return h->position;
}

bool TMemoryFile::Lock(std::int64_t offset, std::int64_t length) {
    // Inclusive bounds: offset 100 with length 100 covers bytes 100 to 199.
    const TLockRange range{offset, offset + length - 1, length};
    const bool conflict = std::any_of(locks_.begin(), locks_.end(), [&](const TLockRange& e) {
        // Two ranges overlap when either one's first byte lies in the other: with 100 to 199 held,
        // a request at 150 for 100 is refused, one at 50 for 50 is granted.
        return (range.first >= e.first && range.first <= e.last) ||
               (e.first >= range.first && e.first <= range.last);
    });
    if (conflict) return false;
    locks_.push_back(range);
    return true;
}

bool TMemoryFile::Unlock(std::int64_t offset, std::int64_t length) {
    auto it = std::find_if(locks_.begin(), locks_.end(), [&](const TLockRange& e) {
        // Only an exact match releases; unlocking part of a range, or a span covering two, fails.
        return e.first == offset && e.length == length;
    });
    if (it == locks_.end()) return false;
    locks_.erase(it);
    return true;
}

TMemoryFile* TMemoryFileList::Find(std::string_view name) const {
    return Share(name).get();
}

std::shared_ptr<TMemoryFile> TMemoryFileList::Share(std::string_view name) const {
    auto it = std::find_if(files_.begin(), files_.end(),
                           [name](const auto& f) { return SameFileName(f->Name(), name); });
    return it == files_.end() ? nullptr : *it;
}

std::shared_ptr<TMemoryFile> TMemoryFileList::Share(const TMemoryFile* file) const {
    auto it = std::find_if(files_.begin(), files_.end(), [file](const auto& f) { return f.get() == file; });
    return it == files_.end() ? nullptr : *it;
}

bool TMemoryFileList::Exists(std::string_view name) const {
    return Find(name) != nullptr;
}

std::int32_t TMemoryFileList::Create(std::string_view name, TMemoryFile*& file) {
    if (TrimChar(ExtractBaseName(name), ' ').empty()) return -status::BadPath;
    file = Find(name);
    if (file && file->OpenCount() > 0) return -status::AccessDenied;
    // An existing closed file is emptied and reused, not replaced, so a caller holding it through
    // Share sees it truncated.
    if (file) {
        file->SetSize(0);
    } else {
        files_.push_back(std::make_shared<TMemoryFile>(std::string(name)));
        file = files_.back().get();
    }
    // The creator's handle is exclusive: every Open is refused until it closes.
    file->SetExclusive(true);
    return file->OpenHandle();
}

std::int32_t TMemoryFileList::Open(std::string_view name, TMemoryFile*& file, bool exclusive) {
    TMemoryFile* found = Find(name);
    if (!found) return -status::BadPath;
    // The first opener sets the sharing mode; later shared opens may join a shared file, but an
    // exclusive request, or any request on an exclusive file, is refused.
    if (found->OpenCount() == 0) {
        found->SetExclusive(exclusive);
    } else if (found->Exclusive() || exclusive) {
        return -status::AccessDenied;
    }
    file = found;
    return found->OpenHandle();
}

bool TMemoryFileList::Rename(std::string_view oldName, std::string_view newName) {
    TMemoryFile* file = Find(oldName);
    if (!file || file->OpenCount() > 0) return false;
    // Another listed file of the new name would make lookups ambiguous.
    if (TMemoryFile* other = Find(newName); other && other != file) return false;
    // A new name equal to the old apart from case or blanks passes, since the only match is the
    // file itself.
    file->SetName(std::string(newName));
    return true;
}

bool TMemoryFileList::Delete(std::string_view name) {
    auto it = std::find_if(files_.begin(), files_.end(),
                           [name](const auto& f) { return SameFileName(f->Name(), name); });
    if (it == files_.end() || (*it)->OpenCount() > 0) return false;
    // Only the list's reference goes; a caller holding the file through Share keeps it alive.
    files_.erase(it);
    return true;
}

namespace {

void CopyContent(TMemoryFile& from, std::int32_t fromHandle, TMemoryFile& to, std::int32_t toHandle) {
    std::vector<std::uint8_t> buffer(TMemoryFile::Granule);
    std::int32_t got;
    do {
        // Stops at the first short read: 70000 bytes take 65535 then 4465; exactly 65535 take a
        // full chunk, then an empty read that writes nothing.
        got = from.Read(fromHandle, buffer.data(), TMemoryFile::Granule);
        if (got > 0) to.Write(toHandle, buffer.data(), got);  // a 0-byte write would truncate
    } while (got == TMemoryFile::Granule);
}

}  // namespace

std::int32_t TMemoryFileList::CopyTo(TMemoryFile& source, std::int32_t sourceHandle,
                                     std::string_view targetName) {
    TMemoryFile* target = nullptr;
    // Create refuses a target that is open, the source itself included, and empties an existing
    // closed one.
    std::int32_t handle = Create(targetName, target);
    if (handle < 0) return handle;
    source.Seek(sourceHandle, 0, 0);
    CopyContent(source, sourceHandle, *target, handle);
    target->CloseHandle(handle);
    return 0;
}

std::int32_t TMemoryFileList::CopyFrom(TMemoryFile& target, std::int32_t targetHandle,
                                       std::string_view sourceName) {
    TMemoryFile* source = nullptr;
    // Opening the source exclusively fails while any other handle has it open.
    std::int32_t handle = Open(sourceName, source, true);
    if (handle < 0) return handle;
    // Nothing truncates the target, so a longer target keeps its bytes past the copied length.
    target.Seek(targetHandle, 0, 0);
    CopyContent(*source, handle, target, targetHandle);
    source->CloseHandle(handle);
    return 0;
}

}  // namespace orrisel::engine
