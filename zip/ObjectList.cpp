/*
 * Implements an object list over a vector of raw pointers with a separately tracked capacity.
 * SetCapacity, Grow and loading keep that capacity within MaxCapacity. An owning list deletes its
 * items when they are freed or cut off by SetCount. A list is saved as a header from a virtual
 * hook, an ownership byte, a little-endian 32-bit count, and then, for each item, its class name
 * and the data written by its registered class; loading creates each object through the same
 * registry. The sorted variant keeps its items in order by binary search over the virtual KeyOf
 * and Compare, and saves its duplicates policy as its header.
 */
#include "zip/ObjectList.h"

#include "zip/ClassRegistry.h"
#include "zip/Stream.h"
#include "zip/ZipErrors.h"

#include <algorithm>
#include <memory>

namespace orrisel::zip {

namespace {

constexpr std::size_t MaxClassNameLength = 63;

std::string IndexMessage(int index) { return "Index " + std::to_string(index) + " is out of range"; }

// Writes the lowest byte first (little-endian), matching ReadUInt32.
void WriteUInt32(TStream& stream, std::uint32_t value) {
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                   static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    stream.WriteBuffer(bytes, 4);
}

std::uint32_t ReadUInt32(TStream& stream) {
    std::uint8_t b[4];
    stream.ReadBuffer(b, 4);
    // b[3] is made unsigned before the 24-bit shift, because a promoted int shifted that far can
    // leave the int range.
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

std::uint8_t ReadByte(TStream& stream) {
    std::uint8_t b = 0;
    stream.ReadBuffer(&b, 1);
    return b;
}

void WriteByte(TStream& stream, std::uint8_t b) { stream.WriteBuffer(&b, 1); }

}  // namespace

TObjectList::~TObjectList() { FreeAll(); }

void TObjectList::FreeAll() {
    if (OwnsObjects) {
        // Deletion must come before Clear, which forgets the pointers.
        for (TZipObject* object : items_) FreeObject(object);
    }
    Clear();
}

void TObjectList::SetCapacity(int value) {
    // A capacity below the count would lose items: refused.
    if (value < Count() || value > MaxCapacity) {
        // Error is a virtual hook that does nothing in this class, so here an invalid capacity
        // simply leaves the capacity unchanged.
        Error();
        return;
    }
    capacity_ = value;
    items_.reserve(static_cast<std::size_t>(value));
}

void TObjectList::SetCount(int value) {
    if (value < 0 || value > MaxCapacity) {
        Error();
        return;
    }
    // Capacity is raised before the count grows, so it never falls below the count.
    if (value > capacity_) SetCapacity(value);
    // Items past the new count are deleted before resize drops them; any new slots start as
    // nullptr.
    if (value < Count() && OwnsObjects) {
        for (int i = value; i < Count(); ++i) FreeObject(items_[static_cast<std::size_t>(i)]);
    }
    items_.resize(static_cast<std::size_t>(value), nullptr);
}

void TObjectList::CheckIndex(int index) const {
    if (index < 0 || index >= Count()) {
        // const_cast is needed because the hook is non-const and a derived list may override it.
        // The exception is thrown whatever the hook does.
        const_cast<TObjectList*>(this)->Error();
        throw EListError(IndexMessage(index));
    }
}

TZipObject* TObjectList::Items(int index) const {
    CheckIndex(index);
    return items_[static_cast<std::size_t>(index)];
}

void TObjectList::Grow() {
    // Capacities up to 4 grow by 4, up to 8 by 8, and larger ones by 16, so 0 becomes 4, then 8,
    // 16 and 32.
    const int delta = capacity_ < 5 ? 4 : capacity_ < 9 ? 8 : 16;
    SetCapacity(std::min(capacity_ + delta, MaxCapacity));
}

void TObjectList::Put(int index, TZipObject* object) {
    CheckIndex(index);
    items_[static_cast<std::size_t>(index)] = object;
}

void TObjectList::FreeObject(TZipObject* object) { delete object; }

void TObjectList::InsertAt(int index, TZipObject* object) {
    if (Count() >= capacity_) Grow();
    // At MaxCapacity, Grow cannot raise the capacity any further, so the insert fails here.
    if (Count() >= capacity_) throw EListError("List capacity out of bounds (" + std::to_string(Count()) + ")");
    // The index is not checked here: Insert checks it, Add passes Count, and the sorted Add passes
    // Find's result.
    items_.insert(items_.begin() + index, object);
}

int TObjectList::Add(TZipObject* object) {
    InsertAt(Count(), object);
    return Count() - 1;
}

void TObjectList::Clear() {
    items_.clear();
    // Storage is released so that the vector matches the capacity_ of 0.
    items_.shrink_to_fit();
    capacity_ = 0;
}

int TObjectList::IndexOf(const TZipObject* object) const {
    const auto found = std::find(items_.begin(), items_.end(), object);
    return found == items_.end() ? -1 : static_cast<int>(found - items_.begin());
}

void TObjectList::Insert(int index, TZipObject* object) {
    if (index < 0 || index > Count()) {
        Error();
        throw EListError(IndexMessage(index));
    }
    InsertAt(index, object);
}

TZipObject* TObjectList::FindAdjacent(const TZipObject* object, int direction) const {
    // A null object starts the walk: direction 1 gives the first item and any other value gives
    // the last.
    if (object == nullptr) return direction == 1 ? First() : Last();
    const int index = IndexOf(object);
    // An object that is not in the list throws, whereas an item at either end simply gives
    // nullptr.
    if (index < 0) throw EListError("tObject " + object->ClassName() + " not in item list");
    const int next = direction == 1 ? index + 1 : index - 1;
    return next >= 0 && next < Count() ? items_[static_cast<std::size_t>(next)] : nullptr;
}

void TObjectList::SaveToStream(TStream& stream) const {
    SaveHeader(stream);
    WriteByte(stream, OwnsObjects ? 1 : 0);
    WriteUInt32(stream, static_cast<std::uint32_t>(Count()));
    for (const TZipObject* object : items_) {
        // A null item has no class name, so it cannot be saved.
        if (object == nullptr) throw EClassNotFound("Nil Source Class!");
        const std::string name = object->ClassName();
        const tRegisterRec* record = FindZipClass(name);
        // The name's length is stored in one byte, and names longer than 63 characters are refused
        // along with unregistered classes.
        if (record == nullptr || name.size() > MaxClassNameLength)
            throw EClassNotFound("Source Class <" + name + "> not registered");
        WriteByte(stream, static_cast<std::uint8_t>(name.size()));
        stream.WriteBuffer(name.data(), name.size());
        record->write(*object, stream);
    }
}

void TObjectList::LoadFromStream(TStream& stream) {
    LoadHeader(stream);
    OwnsObjects = ReadByte(stream) != 0;
    const std::uint32_t count = ReadUInt32(stream);
    // The count is checked against the room left before any allocation, so a corrupt count such as
    // 0xFFFFFFFF fails early. Loaded items are appended after any already present.
    if (count > static_cast<std::uint32_t>(MaxCapacity - Count()))
        throw EListError("List capacity out of bounds (" + std::to_string(count) + ")");
    if (Count() + static_cast<int>(count) > capacity_) SetCapacity(Count() + static_cast<int>(count));
    for (std::uint32_t i = 0; i < count; ++i) {
        // Each item is read as a length byte followed by that many name bytes.
        std::string name(ReadByte(stream), '\0');
        stream.ReadBuffer(name.data(), name.size());
        const tRegisterRec* record = FindZipClass(name);
        if (record == nullptr) throw EClassNotFound("Class <" + name + "> not registered");
        // The unique_ptr holds the new object while read and Add run, so an exception from either
        // deletes it.
        std::unique_ptr<TZipObject> object(record->create());
        record->read(*object, stream);
        Add(object.get());
        if (OwnsObjects) object.release();
    }
}

bool TSortedObjectList::Find(const void* key, int& index) const {
    int low = 0;
    int high = Count() - 1;
    bool found = false;
    while (low <= high) {
        // A negative Compare result means the item's key sorts before the key sought.
        const int middle = (low + high) / 2;
        const int c = Compare(KeyOf(Items(middle)), key);
        if (c < 0) {
            low = middle + 1;
        } else {
            high = middle - 1;
            if (c == 0) {
                found = true;
                // Without Accept, low is set to the match; high is already below it, so the loop
                // ends with index on that match. With Accept the search keeps going left to the
                // first equal key: in {1, 3, 3, 5}, looking up 3 ends at index 1.
                if (duplicates_ != TDuplicates::Accept) low = middle;
            }
        }
    }
    // When no match was found, low is the insertion point that keeps the list in order.
    index = low;
    return found;
}

int TSortedObjectList::Add(TZipObject* object) {
    int index = 0;
    if (Find(KeyOf(object), index)) {
        if (duplicates_ == TDuplicates::Ignore) {
            // An ignored duplicate was handed over by the caller, so an owning list frees it; a
            // non-owning list leaves it to the caller.
            if (OwnsObjects) FreeObject(object);
            return -1;
        }
        if (duplicates_ == TDuplicates::Error) throw EListError("Duplicate Object index");
    }
    // With Accept, Find points at the first equal key, so a new duplicate goes before the existing
    // ones.
    InsertAt(index, object);
    return index;
}

// The position is ignored: the sort order alone decides where the object goes.
void TSortedObjectList::Insert(int, TZipObject* object) { Add(object); }

void TSortedObjectList::Put(int, TZipObject*) { throw EListError("Cannot <Put> an Object in a sorted list!"); }

int TSortedObjectList::IndexOf(const TZipObject* object) const {
    int index = 0;
    if (!Find(KeyOf(object), index)) return -1;
    // Equal keys may stand side by side: the object itself is the one asked for.
    for (; index < Count() && Compare(KeyOf(Items(index)), KeyOf(object)) == 0; ++index) {
        if (Items(index) == object) return index;
    }
    // When no item in that run is the object itself, a linear search over the whole list decides.
    return TObjectList::IndexOf(object);
}

// The policy is saved as a single byte holding 0, 1 or 2, which LoadHeader checks.
void TSortedObjectList::SaveHeader(TStream& stream) const { WriteByte(stream, static_cast<std::uint8_t>(duplicates_)); }

void TSortedObjectList::LoadHeader(TStream& stream) {
    const std::uint8_t mode = ReadByte(stream);
    // Values above 2 are not TDuplicates values.
    if (mode > 2) throw EListError("Invalid duplicates mode");
    duplicates_ = static_cast<TDuplicates>(mode);
}

}  // namespace orrisel::zip
