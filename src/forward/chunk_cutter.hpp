// Input texts cut into chunks of whole lines for the reading threads.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "containers/compressed.hpp"
#include "containers/inputs.hpp"
#include "forward/chunks.hpp"

namespace vellumbrook::ticks {

// How much text a chunk holds: enough that handing it over costs nothing.
inline constexpr std::size_t kChunkSize = std::size_t{1} << 20;

// Cuts the texts of the inputs, one after another, into chunks of whole lines of about
// `chunkSize` bytes (tests make them a few bytes, so that lines are cut at every place). A
// line cut at a chunk's end is carried into the next chunk.
class ChunkCutter {
  public:
    // The text of input i, made when the cutting reaches it and let go of at its end: a zip
    // of many members holds one member's reading at a time.
    using TextOf = std::function<ReadBytes(std::size_t input)>;

    ChunkCutter(std::vector<Input>& inputs, TextOf textOf, std::size_t chunkSize = kChunkSize);

    // Fills `chunk` with the next whole lines, or with the lines before a part that cannot be
    // read and why; false when every text is cut.
    bool fill(Chunk& chunk);

  private:
    bool readInto(PaddedText& text);
    static std::size_t cutAt(std::string_view text, std::size_t from);

    bool unreadable(Chunk& chunk, std::string_view what, std::string message = {});

    std::vector<Input>& inputs_;
    TextOf textOf_;
    ReadBytes text_;  // of the input being cut
    std::size_t chunkSize_;
    std::size_t input_ = 0;
    bool startsInput_ = true;
    bool ended_ = false;
    std::string carry_;
};

}  // namespace vellumbrook::ticks
