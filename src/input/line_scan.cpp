// The converter's line scan: line ends and commas found 64 bytes at a time.
#include "input/line_scan.hpp"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && !defined(_WIN32)
#include <immintrin.h>
// Every AVX2 function, its processor check and its cases in the switches below are built only when
// this is defined.
#define VELLUMBROOK_AVX2 1
#endif

namespace vellumbrook {

namespace {

// Byte 1A hex ends the data: every counter stops counting line feeds at the first one.
constexpr char kEndOfData = '\x1a';

// Counts on a byte at a time from `done`, where `count` line feeds have been found.
LineFeedCount countRest(const char* bytes, std::size_t size, std::size_t done,
                        std::uint64_t count) {
    // The search starts at `done` because the vector loops never pass a batch that holds a 1A, so
    // none lies before `done`.
    const void* stop = std::memchr(bytes + done, kEndOfData, size - done);
    const std::size_t dataSize =
        stop == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(stop) - bytes);
    // For example, 10 bytes, `done` 0 and a 1A at byte 7 give dataSize 7 and the line feeds among
    // bytes 0 to 6.
    return {count + static_cast<std::uint64_t>(std::count(bytes + done, bytes + dataSize, '\n')),
            dataSize};
}

// Bit i of each mask comes from byte i of its block, and exactly 64 * count bytes are read, so the
// caller must hand over whole blocks.
void classifyBytes(const char* bytes, std::size_t count, BlockMasks* masks) {
    for (std::size_t block = 0; block < count; ++block, bytes += 64) {
        BlockMasks found;
        for (unsigned i = 0; i < 64; ++i) {
            const std::uint64_t bit = std::uint64_t{1} << i;
            found.lineFeeds |= bytes[i] == '\n' ? bit : 0;
            found.commas |= bytes[i] == ',' ? bit : 0;
            found.nuls |= bytes[i] == '\0' ? bit : 0;
        }
        masks[block] = found;
    }
}

#if defined(__SSE2__)
// Each byte lane counts its line feeds for up to 255 vectors, then the lanes are summed; a
// batch that holds a 1A is left to the count a byte at a time.
LineFeedCount countSse2(const char* bytes, std::size_t size) {
    const __m128i lineFeed = _mm_set1_epi8('\n');
    const __m128i endOfData = _mm_set1_epi8(kEndOfData);
    std::uint64_t count = 0;
    std::size_t done = 0;
    // Fewer than 16 bytes, or a batch that holds a 1A, are left to countRest. For example, size 40
    // gives one batch of 2 vectors, `done` 32, and countRest counts the last 8 bytes.
    while (size - done >= 16) {
        // Each lane is one byte that gains at most 1 per vector, so 255 vectors is the most it can
        // count without wrapping.
        const std::size_t vectors = std::min<std::size_t>((size - done) / 16, 255);
        __m128i lanes = _mm_setzero_si128();
        __m128i ends = _mm_setzero_si128();
        for (std::size_t vector = 0; vector < vectors; ++vector) {
            const __m128i chunk =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + done + 16 * vector));
            // A match compares as all ones, which is -1, so subtracting it adds 1 to that lane.
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(chunk, lineFeed));
            ends = _mm_or_si128(ends, _mm_cmpeq_epi8(chunk, endOfData));
        }
        // The batch is not added. countRest starts again from `done`, the batch's start, so it
        // counts only the feeds before the 1A.
        if (_mm_movemask_epi8(ends) != 0) {
            break;
        }
        // Summing absolute differences against zero adds each half's eight lane counts into the
        // low 16 bits of that 64-bit half, which are read at words 0 and 4.
        const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        count += static_cast<std::uint64_t>(_mm_cvtsi128_si32(sums)) +
                 static_cast<std::uint64_t>(_mm_extract_epi16(sums, 4));
        done += 16 * vectors;
    }
    return countRest(bytes, size, done, count);
}

void classifySse2(const char* bytes, std::size_t count, BlockMasks* masks) {
    const __m128i lineFeed = _mm_set1_epi8('\n');
    const __m128i comma = _mm_set1_epi8(',');
    const __m128i zero = _mm_setzero_si128();
    for (std::size_t block = 0; block < count; ++block, bytes += 64) {
        BlockMasks found;
        // Part p's 16-bit mask is shifted into bits 16p to 16p + 15, so the block's bits are
        // numbered as classifyBytes numbers them.
        for (unsigned part = 0; part < 4; ++part) {
            const __m128i chunk =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * part));
            const auto maskOf = [&](__m128i wanted) {
                return static_cast<std::uint64_t>(
                           static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, wanted))))
                       << (16 * part);
            };
            found.lineFeeds |= maskOf(lineFeed);
            found.commas |= maskOf(comma);
            // Comparing with the zero vector finds the NUL bytes.
            found.nuls |= maskOf(zero);
        }
        masks[block] = found;
    }
}
#endif

#if defined(VELLUMBROOK_AVX2)
// Built for AVX2 whatever the build's own target, and only called once the processor has
// said it runs it. The Windows build leaves it out: its stack is not kept aligned for 32-byte
// registers.
#define VELLUMBROOK_WIDE __attribute__((target("avx2")))

// Bytes 0 to 31 fill the low 32 bits and bytes 32 to 63 the high 32, as in the other classifiers.
VELLUMBROOK_WIDE inline std::uint64_t maskOf(__m256i low, __m256i high, __m256i wanted) {
    const auto lowBits =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, wanted)));
    const auto highBits =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, wanted)));
    return static_cast<std::uint64_t>(lowBits) | static_cast<std::uint64_t>(highBits) << 32;
}

VELLUMBROOK_WIDE void classifyAvx2(const char* bytes, std::size_t count, BlockMasks* masks) {
    const __m256i lineFeed = _mm256_set1_epi8('\n');
    const __m256i comma = _mm256_set1_epi8(',');
    const __m256i zero = _mm256_setzero_si256();
    for (std::size_t block = 0; block < count; ++block, bytes += 64) {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 32));
        masks[block] = {maskOf(low, high, lineFeed), maskOf(low, high, comma),
                        maskOf(low, high, zero)};
    }
}

VELLUMBROOK_WIDE LineFeedCount countAvx2(const char* bytes, std::size_t size) {
    const __m256i lineFeed = _mm256_set1_epi8('\n');
    const __m256i endOfData = _mm256_set1_epi8(kEndOfData);
    std::uint64_t count = 0;
    std::size_t done = 0;
    // A tail of fewer than 32 bytes, or a batch that holds a 1A, goes to countRest.
    while (size - done >= 32) {
        // At most 255 vectors per batch, for the same byte-lane reason as in countSse2.
        const std::size_t vectors = std::min<std::size_t>((size - done) / 32, 255);
        __m256i lanes = _mm256_setzero_si256();
        __m256i ends = _mm256_setzero_si256();
        for (std::size_t vector = 0; vector < vectors; ++vector) {
            const __m256i chunk =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + done + 32 * vector));
            lanes = _mm256_sub_epi8(lanes, _mm256_cmpeq_epi8(chunk, lineFeed));
            ends = _mm256_or_si256(ends, _mm256_cmpeq_epi8(chunk, endOfData));
        }
        if (_mm256_movemask_epi8(ends) != 0) {
            break;
        }
        const __m256i sums = _mm256_sad_epu8(lanes, _mm256_setzero_si256());
        // Each of the four 64-bit sums covers eight lanes, so together they give the batch's line
        // feeds.
        count += static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 0)) +
                 static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 1)) +
                 static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 2)) +
                 static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 3));
        done += 32 * vectors;
    }
    return countRest(bytes, size, done, count);
}

// Asks the running processor, through the GCC and Clang builtin, whether it runs AVX2.
bool processorHasAvx2() {
    return __builtin_cpu_supports("avx2") != 0;
}
#endif

}  // namespace

std::vector<ScanPath> availableScanPaths() {
    // Scalar comes first, then SSE2 when it is compiled in, then AVX2 only when it is built and
    // the processor has it. fastestScanPath relies on this order.
    std::vector<ScanPath> paths{ScanPath::scalar};
#if defined(__SSE2__)
    paths.push_back(ScanPath::sse2);
#endif
#if defined(VELLUMBROOK_AVX2)
    if (processorHasAvx2()) {
        paths.push_back(ScanPath::avx2);
    }
#endif
    return paths;
}

LineFeedCounter counterFor(ScanPath path) {
    switch (path) {
#if defined(__SSE2__)
        case ScanPath::sse2:
            return countSse2;
#endif
#if defined(VELLUMBROOK_AVX2)
        case ScanPath::avx2:
            // The processor is asked again, so AVX2 asked for on a processor without it gives the
            // SSE2 counter.
            return processorHasAvx2() ? countAvx2 : counterFor(ScanPath::sse2);
#endif
        // Scalar, and any path this build leaves out, counts every byte with countRest from the
        // start.
        default:
            return [](const char* bytes, std::size_t size) { return countRest(bytes, size, 0, 0); };
    }
}

ScanPath fastestScanPath() {
    // Never empty: scalar is always in the list.
    return availableScanPaths().back();
}

BlockClassifier classifierFor(ScanPath path) {
    switch (path) {
#if defined(__SSE2__)
        case ScanPath::sse2:
            return classifySse2;
#endif
#if defined(VELLUMBROOK_AVX2)
        case ScanPath::avx2:
            // As with the counter, a processor without AVX2 gets the SSE2 classifier.
            return processorHasAvx2() ? classifyAvx2 : classifierFor(ScanPath::sse2);
#endif
        default:
            // Scalar, and any path not compiled in, gets the byte-at-a-time classifier.
            return classifyBytes;
    }
}

std::string_view nameOf(ScanPath path) {
    switch (path) {
        case ScanPath::sse2:
            return "sse2";
        case ScanPath::avx2:
            return "avx2";
        case ScanPath::scalar:
            // The scalar case breaks out to the shared return, which also names any value outside
            // the enumerators.
            break;
    }
    return "scalar";
}

}  // namespace vellumbrook
