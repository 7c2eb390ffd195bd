/*
 * Runs Unshrink, Unreduce and Explode over a buffer in memory. Each wrapper returns the success
 * flag together with every byte the decoder wrote, including output produced before a failure.
 * Explode is also given the coded length as its input size.
 */
#pragma once
// Runs the older decompressors over memory.
#include <cstdint>

#include "zip/CodecHarness.h"
#include "zip/Explode.h"
#include "zip/Unreduce.h"
#include "zip/Unshrink.h"

namespace orrisel::zip::test {

inline TDecoded RunUnshrink(const Bytes& coded) {
    TMemoryInput in(coded);
    TMemoryOutput out;
    const bool ok = Unshrink(in, out);
    return {ok, std::move(out.bytes)};
}

inline TDecoded RunUnreduce(const Bytes& coded, int factor, std::uint64_t size) {
    TMemoryInput in(coded);
    TMemoryOutput out;
    const bool ok = Unreduce(in, out, factor, size);
    return {ok, std::move(out.bytes)};
}

inline TDecoded RunExplode(const Bytes& coded, std::uint16_t flags, std::uint64_t size) {
    TMemoryInput in(coded);
    TMemoryOutput out;
    const bool ok = Explode(in, out, flags, coded.size(), size);
    return {ok, std::move(out.bytes)};
}

}  // namespace orrisel::zip::test
