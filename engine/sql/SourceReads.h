#pragma once
// A statement's reads of records by number, outside the cursor's moves.
#include <type_traits>
#include <utility>

namespace orrisel::engine {

class TDataFile;

// A call of a caller's `bool()` callable, borrowed for the time of one
// ReadFramed: reads run once per record, where a std::function would
// allocate its lambda every time.
class TReadAttempt {
public:
    template <typename F, typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, TReadAttempt>>>
    TReadAttempt(F&& attempt)
        : object_(const_cast<void*>(static_cast<const void*>(&attempt))),
          call_([](void* object) { return static_cast<bool>((*static_cast<std::remove_reference_t<F>*>(object))()); }) {}
    bool operator()() const { return call_(object_); }

private:
    void* object_;
    bool (*call_)(void*);
};

// Runs `attempt` in the table's read frame: while it answers false (it met
// another process's change) the filter bitmaps are rebuilt and it runs
// again. Raises a lock failure when every attempt meets a change.
void ReadFramed(TDataFile& table, TReadAttempt attempt);

}  // namespace orrisel::engine
