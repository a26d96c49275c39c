// Pieces of the sources, read side by side, and what reading them gave.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vendor/counts.hpp"

namespace vellumbrook::ticks {

// A tick written, as the order check needs it.
struct TickMark {
    std::int64_t key = 0;
    std::uint64_t start = 0;  // where its line starts
    std::size_t sourceIndex = 0;
};

// Output bytes made in memory, written at a pointer.
class OutputBytes {
  public:
    // Room for `size` more bytes, to be written at the pointer and then handed to written().
    char* room(std::size_t size) {
        if (used_ + size > bytes_.size()) {
            bytes_.resize(std::max(bytes_.size() * 2, used_ + size));
        }
        return bytes_.data() + used_;
    }
    void written(const char* end) { used_ = static_cast<std::size_t>(end - bytes_.data()); }
    std::string_view view() const { return {bytes_.data(), used_}; }
    void clear() { used_ = 0; }

  private:
    std::vector<char> bytes_;
    std::size_t used_ = 0;
};

// One piece of a source, whole lines, and what reading it gave.
struct Piece {
    std::size_t sourceIndex = 0;
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    OutputBytes output;  // its ticks, newest first
    Counts counts;
    std::optional<TickMark> newest;  // the first tick written
    std::optional<TickMark> oldest;  // the last one
    // The symbol of its ticks, where the layout names one: a change within the piece stops
    // it, and one between pieces is found where they meet.
    std::optional<std::string> symbol;
    std::optional<std::string> stop;  // the line that ends the run, after the ticks above
    std::uint64_t unread = 0;  // bytes [begin, unread) were not read: the output grew too big

    void reset(std::size_t source, std::uint64_t from, std::uint64_t to) {
        sourceIndex = source;
        begin = from;
        end = to;
        output.clear();
        counts = Counts();
        newest.reset();
        oldest.reset();
        symbol.reset();
        stop.reset();
        unread = from;
    }
};

// A piece to read: bytes [begin, end) of a source, whole lines.
struct PieceTask {
    std::size_t sourceIndex;
    std::uint64_t begin;
    std::uint64_t end;
};

}  // namespace vellumbrook::ticks
