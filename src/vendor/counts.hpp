// What the lines of a file were: ticks, and the lines passed over.
#pragma once

#include <cstdint>

namespace vellumbrook::ticks {

// What the lines of a file were: ticks, and the lines passed over.
struct Counts {
    std::int64_t ticks = 0;
    std::int64_t blank = 0;
    std::int64_t headers = 0;
    std::int64_t withoutPrice = 0;

    Counts& operator+=(const Counts& other) {
        ticks += other.ticks;
        blank += other.blank;
        headers += other.headers;
        withoutPrice += other.withoutPrice;
        return *this;
    }
};

}  // namespace vellumbrook::ticks
