#pragma once
// The engine's raw memory blocks: zeroed on allocation, status 11016 when
// memory is exhausted.
#include <cstddef>
#include <cstdint>

namespace orrisel::engine {

// A zeroed block of `size` bytes; nullptr without error for size <= 0.
void* AllocEngineMemory(std::int64_t size);
// Resizes the block (bytes beyond the old size are not zeroed); a size <= 0
// frees it and returns nullptr.
void* ReallocEngineMemory(void* block, std::int64_t size);
// Frees the block when not null and clears the pointer.
void FreeEngineMemory(void*& block);

}  // namespace orrisel::engine
