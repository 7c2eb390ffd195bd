#include "zip/Crc32Fold.h"

#include "zip/Crc32.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define ORRISEL_CRC32_FOLD 1
#endif

namespace orrisel::zip {

#ifdef ORRISEL_CRC32_FOLD

namespace {

// Four lanes of sixteen bytes are folded at once.
constexpr std::size_t kFoldBlock = 64;

// Powers of x modulo the reflected polynomial that move a lane forward by
// 512 bits (k1, k2) and by 128 bits (k3, k4), the 64-to-32 step (k5), and
// the polynomial with its Barrett quotient.
alignas(16) constexpr std::uint64_t kFold512[2] = {0x0154442BD4, 0x01C6E41596};
alignas(16) constexpr std::uint64_t kFold128[2] = {0x01751997D0, 0x00CCAA009E};
alignas(16) constexpr std::uint64_t kFold64[2] = {0x0163CD6124, 0};
alignas(16) constexpr std::uint64_t kBarrett[2] = {0x01DB710641, 0x01F7011641};

// The lane moved forward by the distance `k` stands for, plus `next`.
__attribute__((target("pclmul,sse4.1"))) inline __m128i Fold(__m128i lane, __m128i k, __m128i next) {
    const __m128i low = _mm_clmulepi64_si128(lane, k, 0x00);
    const __m128i high = _mm_clmulepi64_si128(lane, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(high, low), next);
}

__m128i Load(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

__m128i Constants(const std::uint64_t (&k)[2]) { return _mm_load_si128(reinterpret_cast<const __m128i*>(k)); }

// Folds whole 16-byte blocks of at least `kFoldBlock` bytes; returns the
// running value after them.
__attribute__((target("pclmul,sse4.1"))) std::uint32_t FoldBlocks(std::uint32_t crc, const std::uint8_t* p,
                                                                   std::size_t count) {
    __m128i x1 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x2 = Load(p + 16);
    __m128i x3 = Load(p + 32);
    __m128i x4 = Load(p + 48);
    p += kFoldBlock;
    count -= kFoldBlock;

    const __m128i k512 = Constants(kFold512);
    for (; count >= kFoldBlock; p += kFoldBlock, count -= kFoldBlock) {
        x1 = Fold(x1, k512, Load(p));
        x2 = Fold(x2, k512, Load(p + 16));
        x3 = Fold(x3, k512, Load(p + 32));
        x4 = Fold(x4, k512, Load(p + 48));
    }

    const __m128i k128 = Constants(kFold128);
    x1 = Fold(x1, k128, x2);
    x1 = Fold(x1, k128, x3);
    x1 = Fold(x1, k128, x4);
    for (; count >= 16; p += 16, count -= 16) x1 = Fold(x1, k128, Load(p));

    // 128 bits to 64, then to the 32-bit remainder.
    const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k128, 0x10));
    const __m128i upper = _mm_srli_si128(x1, 4);
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), Constants(kFold64), 0x00), upper);

    const __m128i poly = Constants(kBarrett);
    __m128i q = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), poly, 0x10);
    q = _mm_clmulepi64_si128(_mm_and_si128(q, low32), poly, 0x00);
    return static_cast<std::uint32_t>(_mm_extract_epi32(_mm_xor_si128(x1, q), 1));
}

}  // namespace

bool Crc32FoldAvailable() noexcept {
    // The explicit init keeps the answer right even when asked from a static constructor.
    static const bool available = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    }();
    return available;
}

std::uint32_t UpdateCrc32ByFolding(std::uint32_t crc, const void* data, std::size_t count) noexcept {
    const auto* p = static_cast<const std::uint8_t*>(data);
    if (count < kFoldBlock) return UpdateCrc32ByTable(crc, p, count);
    const std::size_t folded = count & ~std::size_t{15};
    crc = FoldBlocks(crc, p, folded);
    return UpdateCrc32ByTable(crc, p + folded, count - folded);
}

#else

bool Crc32FoldAvailable() noexcept { return false; }

std::uint32_t UpdateCrc32ByFolding(std::uint32_t crc, const void* data, std::size_t count) noexcept {
    return UpdateCrc32ByTable(crc, data, count);
}

#endif

}  // namespace orrisel::zip
