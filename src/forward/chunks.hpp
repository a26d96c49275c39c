#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "candles/quantity.hpp"
#include "input/tick_line.hpp"
#include "vendor/counts.hpp"

namespace vellumbrook::ticks {

// Text read straight into its room: unlike a string's, the room is not set to zeros first.
class ChunkText {
  public:
    const char* data() const { return bytes_.get(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::string_view view() const { return {bytes_.get(), size_}; }
    void clear() { size_ = 0; }
    void assign(std::string_view text);
    // Where `more` bytes after the text go; added() counts those that were written.
    char* room(std::size_t more);
    void added(std::size_t count) { size_ += count; }
    void cut(std::size_t size) { size_ = std::min(size, size_); }

  private:
    std::unique_ptr<char[]> bytes_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// A run of whole lines of one input, read forward, and what reading them gave.
struct Chunk {
    std::size_t input = 0;
    bool startsInput = false;               // its first line is the first line of its input
    ChunkText text;                         // whole lines; 16 more bytes may be read past its end
    std::optional<std::string> unreadable;  // the input cannot be read on from here: the line

    // What a reader of the lines found:
    struct Tick {
        std::int64_t key = 0;
        std::uint32_t line = 0;  // of the chunk, from 1
        std::uint32_t start = 0;
        std::uint32_t size = 0;
        bool isDecimal = false;
        ShortDecimal decimal;
        double price = 0.0;
        Quantity volume;  // where volumes are read
    };
    std::int64_t lines = 0;
    std::vector<Tick> ticks;
    bool ordered = true;  // no tick's time goes back from the one before it in the chunk
    Counts counts;
    // The first line that cannot be read, after the ticks above: its line in the chunk and
    // what is wrong with it, as the message says it.
    std::optional<std::pair<std::int64_t, std::string>> fault;
    // Where the first line that is more than a blank line or a header ends (its last line-end
    // byte; npos for none): a stream whose first 64 KiB hold no such line is no tick file.
    std::size_t firstLineEnd = std::string::npos;
};

}  // namespace vellumbrook::ticks
