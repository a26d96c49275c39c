// Times as the tools write them, read as clock readings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vellumbrook {

inline bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// How many decimal digits stand in `text` from `at` on.
inline std::size_t digitsFrom(std::string_view text, std::size_t at) {
    std::size_t end = at;
    while (end < text.size() && isDigit(text[end])) {
        ++end;
    }
    return end - at;
}

// A time as microseconds since 1970-01-01 00:00 of its own clock, where it is a time in a form
// that the tools write: "2024.01.02 00:04:54.564" (the converter's), "20240102 00:04:54.564"
// and "20240102 000454564" (vendors' as vellumbrook-ticks keeps them), "02.01.2024
// 00:04:54.564", ISO 8601 ("2024-01-02T00:04:54.564Z", "2024-01-02"), an epoch count of 10,
// 13 or 16 digits (s, ms, us), or a label of a table by the clock with its offset from UTC
// ("2023-11-05 01:00:00-04:00"), the offset left out.
std::optional<std::int64_t> civilTimeOf(std::string_view text);

}  // namespace vellumbrook
