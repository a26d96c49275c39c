// Byte searches sixteen bytes at a time, for the text readers.
#pragma once

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The byte searches of the text readers, sixteen bytes at a time: each gives the mask of the
// bytes that are what it looks for, bit i for the byte at `at + i`. The sixteen bytes at `at`
// must all be readable; a text keeps such bytes past its end (PaddedText) where a search may
// run over it. Where the processor has SSE2 (every x86-64) a search looks at the sixteen
// bytes at once; elsewhere at one byte at a time, as `scalar` does everywhere, with the same
// masks.
namespace vellumbrook::byte_scan {

constexpr std::size_t kWidth = 16;
constexpr unsigned kAll = 0xffffU;

namespace scalar {

template <typename Test>
unsigned maskOf(Test test) {
    unsigned mask = 0;
    for (std::size_t i = 0; i < kWidth; ++i) {
        mask |= test(i) ? 1U << i : 0U;
    }
    return mask;
}

// The bytes equal to `byte`.
inline unsigned bytesEqual(const char* at, char byte) {
    return maskOf([&](std::size_t i) { return at[i] == byte; });
}
// The line ends: LF or CR.
inline unsigned lineEnds(const char* at) {
    return maskOf([&](std::size_t i) { return at[i] == '\n' || at[i] == '\r'; });
}
// The decimal digits.
inline unsigned digits(const char* at) {
    return maskOf([&](std::size_t i) { return static_cast<unsigned char>(at[i] - '0') <= 9; });
}
// The bytes equal to the byte in the same place at `other`.
inline unsigned bytesMatching(const char* at, const char* other) {
    return maskOf([&](std::size_t i) { return at[i] == other[i]; });
}

}  // namespace scalar

#if defined(__SSE2__)

namespace sse2 {

inline __m128i load(const char* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}
inline unsigned maskOf(__m128i bytes) {
    return static_cast<unsigned>(_mm_movemask_epi8(bytes));
}

inline unsigned bytesEqual(const char* at, char byte) {
    return maskOf(_mm_cmpeq_epi8(load(at), _mm_set1_epi8(byte)));
}
inline unsigned lineEnds(const char* at) {
    const __m128i bytes = load(at);
    return maskOf(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')),
                               _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r'))));
}
inline unsigned digits(const char* at) {
    const __m128i values = _mm_sub_epi8(load(at), _mm_set1_epi8('0'));
    return maskOf(_mm_cmpeq_epi8(_mm_min_epu8(values, _mm_set1_epi8(9)), values));
}
inline unsigned bytesMatching(const char* at, const char* other) {
    return maskOf(_mm_cmpeq_epi8(load(at), load(other)));
}

}  // namespace sse2

using sse2::bytesEqual;
using sse2::bytesMatching;
using sse2::digits;
using sse2::lineEnds;

#else

using scalar::bytesEqual;
using scalar::bytesMatching;
using scalar::digits;
using scalar::lineEnds;

#endif

}  // namespace vellumbrook::byte_scan
