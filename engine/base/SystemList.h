#pragma once
// The engine's growable list of pointers. The list holds the pointers only;
// whoever adds an item owns what it points to.
#include <cstdint>
#include <vector>

#include "engine/base/BaseRoutines.h"
#include "platform/os/Exception.h"

namespace orrisel::engine {

// Index, count or capacity out of range.
class EListError : public Exception {
public:
    using Exception::Exception;
};

class TSystemList {
public:
    static constexpr std::int32_t MaxListSize = 262141;

    TSystemList() = default;
    virtual ~TSystemList() = default;
    TSystemList(const TSystemList&) = delete;
    TSystemList& operator=(const TSystemList&) = delete;

    std::int32_t Add(void* item);
    void Insert(std::int32_t index, void* item);
    void Delete(std::int32_t index);
    void* Get(std::int32_t index) const;
    void* First() const { return Get(0); }
    void Move(std::int32_t current, std::int32_t target);
    void SetCapacity(std::int32_t capacity);
    void SetCount(std::int32_t count);
    void Clear();
    void Sort(TPointerCompare compare);

    std::int32_t Count() const { return count_; }
    std::int32_t Capacity() const { return capacity_; }

protected:
    virtual void Grow();
    [[noreturn]] virtual void Error(const char* message, std::int32_t value) const;

private:
    void CheckIndex(std::int32_t index, std::int32_t limit) const;

    std::vector<void*> items_;  // sized to the capacity
    std::int32_t count_ = 0;
    std::int32_t capacity_ = 0;
};

}  // namespace orrisel::engine
