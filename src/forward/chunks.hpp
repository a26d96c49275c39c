// A chunk of whole lines, and what reading it gave.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "candles/quantity.hpp"
#include "input/padded_text.hpp"
#include "input/tick_line.hpp"
#include "vendor/counts.hpp"

namespace vellumbrook::ticks {

// A run of whole lines of one input, read forward, and what reading them gave.
struct Chunk {
    std::size_t input = 0;
    bool startsInput = false;               // its first line is the first line of its input
    PaddedText text;                        // whole lines
    std::optional<std::string> unreadable;  // the input cannot be read on from here: the line

    // What a reader of the lines found. A tick is written once and read once, by another
    // thread: its price is a short decimal or else a double, in the same eight bytes.
    class Tick {
      public:
        std::int64_t key = 0;
        std::uint32_t line = 0;  // of the chunk, from 1
        std::uint32_t start = 0;
        std::uint32_t size = 0;

        bool isDecimal() const { return pointAt_ != kDouble; }
        ShortDecimal decimal() const { return {number_, pointAt_}; }
        double price() const { return std::bit_cast<double>(number_); }
        void setDecimal(const ShortDecimal& decimal) {
            number_ = decimal.packed;
            pointAt_ = static_cast<std::int8_t>(decimal.pointAt);
        }
        void setPrice(double price) {
            number_ = std::bit_cast<std::int64_t>(price);
            pointAt_ = kDouble;
        }

      private:
        static constexpr std::int8_t kDouble = -1;

        std::int8_t pointAt_ = kDouble;  // beside the sizes above, so that a tick takes 32 bytes
        std::int64_t number_ = 0;        // the decimal's packed digits, or the double's bits
    };
    std::int64_t lines = 0;
    std::vector<Tick> ticks;
    // Each tick's size, where volumes are read; else empty. Kept apart from the ticks, which
    // are written once and read once: most layouts have no sizes.
    std::vector<Quantity> volumes;
    bool ordered = true;  // no tick's time goes back from the one before it in the chunk
    // The symbol of its ticks, where the layout names one: a change within the chunk is its
    // fault, and one between chunks is found where they are taken in order.
    std::optional<std::string> symbol;
    Counts counts;
    // The first line that cannot be read, after the ticks above: its line in the chunk and
    // what is wrong with it, as the message says it.
    std::optional<std::pair<std::int64_t, std::string>> fault;
    // Where the first line that is more than a blank line or a header ends (its last line-end
    // byte; npos for none): a stream whose first 64 KiB hold no such line is no tick file.
    std::size_t firstLineEnd = std::string::npos;
};

}  // namespace vellumbrook::ticks
