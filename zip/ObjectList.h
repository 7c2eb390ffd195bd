#pragma once
// The library's own owning object list with its growth rule, and the sorted
// variant kept in order by a virtual comparison with a duplicates policy.
#include <cstdint>
#include <string>
#include <vector>

namespace orrisel::zip {

class TStream;

// What the lists hold: anything that can name its class for the registry.
class TZipObject {
public:
    virtual ~TZipObject() = default;
    virtual std::string ClassName() const = 0;
};

class TObjectList {
public:
    // Refused above this, so that a full archive's entry count still fits.
    static constexpr int MaxCapacity = 65535;

    TObjectList() = default;
    virtual ~TObjectList();
    TObjectList(const TObjectList&) = delete;
    TObjectList& operator=(const TObjectList&) = delete;

    bool OwnsObjects = true;

    int Count() const noexcept { return static_cast<int>(items_.size()); }
    int Capacity() const noexcept { return capacity_; }
    void SetCapacity(int value);
    void SetCount(int value);
    // EListError "Index %d is out of range" outside 0..Count-1.
    TZipObject* Items(int index) const;

    virtual void Error() {}
    virtual void Grow();
    virtual void Put(int index, TZipObject* object);
    virtual void FreeObject(TZipObject* object);
    virtual int Add(TZipObject* object);
    // Forgets every item without freeing it; count and capacity become 0.
    virtual void Clear();
    virtual int IndexOf(const TZipObject* object) const;
    virtual void Insert(int index, TZipObject* object);
    virtual void LoadFromStream(TStream& stream);
    virtual void SaveToStream(TStream& stream) const;
    TZipObject* First() const { return items_.empty() ? nullptr : items_.front(); }
    TZipObject* Last() const { return items_.empty() ? nullptr : items_.back(); }
    // direction 1: the next item, 0: the previous; nullptr beyond either end.
    TZipObject* FindAdjacent(const TZipObject* object, int direction) const;
    // Frees (when owning) and removes every item.
    void FreeAll();

protected:
    void CheckIndex(int index) const;
    void InsertAt(int index, TZipObject* object);
    virtual void SaveHeader(TStream&) const {}
    virtual void LoadHeader(TStream&) {}

private:
    std::vector<TZipObject*> items_;
    int capacity_ = 0;
};

enum class TDuplicates : std::uint8_t { Ignore = 0, Accept = 1, Error = 2 };

class TSortedObjectList : public TObjectList {
public:
    explicit TSortedObjectList(TDuplicates duplicates) : duplicates_(duplicates) {}

    TDuplicates Duplicates() const noexcept { return duplicates_; }

    virtual const void* KeyOf(const TZipObject* object) const { return object; }
    virtual int Compare(const void* key1, const void* key2) const = 0;
    // Binary search: `index` is the first position whose item is not less
    // than the key; true when an equal key was met.
    virtual bool Find(const void* key, int& index) const;

    // Inserts in order; returns the position, or -1 when an ignored duplicate
    // was dropped (an owning list frees it, having been handed it).
    int Add(TZipObject* object) override;
    void Insert(int index, TZipObject* object) override;
    void Put(int index, TZipObject* object) override;
    int IndexOf(const TZipObject* object) const override;

protected:
    void SaveHeader(TStream& stream) const override;
    void LoadHeader(TStream& stream) override;

private:
    TDuplicates duplicates_;
};

}  // namespace orrisel::zip
