/*
 * Allocates, resizes and frees the engine's raw blocks on the C heap, raising status 11016 through
 * RaiseEngineError when the heap refuses.
 */
#include "engine/base/EngineMemory.h"

#include <cstdlib>

#include "engine/base/DbEngineError.h"

namespace orrisel::engine {

void* AllocEngineMemory(std::int64_t size) {
    if (size <= 0) return nullptr;
    void* block = std::calloc(1, static_cast<std::size_t>(size));
    if (!block) RaiseEngineError(status::OutOfMemory);
    return block;
}

void* ReallocEngineMemory(void* block, std::int64_t size) {
    if (size <= 0) {
        FreeEngineMemory(block);
        return nullptr;
    }
    void* grown = std::realloc(block, static_cast<std::size_t>(size));
    if (!grown) RaiseEngineError(status::OutOfMemory);  // the old block stays valid
    return grown;
}

// Because the reference is cleared, a second call frees nullptr, which std::free ignores.
void FreeEngineMemory(void*& block) {
    std::free(block);
    block = nullptr;
}

}  // namespace orrisel::engine
