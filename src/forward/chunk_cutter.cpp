// Input texts cut into chunks of whole lines for the reading threads.
#include "forward/chunk_cutter.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "ticks/messages.hpp"

namespace vellumbrook::ticks {

namespace {

// No tick line is this long: a longer one is refused rather than held.
constexpr std::size_t kLongestLine = std::size_t{8} << 20;
// Bytes that may be read past the end of a chunk's text, for scanning it in wide steps.

}  // namespace

ChunkCutter::ChunkCutter(std::vector<Input>& inputs, TextOf textOf, std::size_t chunkSize)
    : inputs_(inputs),
      textOf_(std::move(textOf)),
      chunkSize_(std::max<std::size_t>(chunkSize, 1)) {}

bool ChunkCutter::fill(Chunk& chunk) {
    for (; input_ < inputs_.size();
         ++input_, startsInput_ = true, carry_.clear(), text_ = nullptr) {
        if (!text_) {
            text_ = textOf_(input_);
        }
        chunk.input = input_;
        chunk.startsInput = startsInput_;
        chunk.text.assign(carry_);
        try {
            if (!readInto(chunk.text)) {
                if (chunk.text.empty()) {
                    continue;  // an empty input, or one whose last line was given
                }
                carry_.clear();
                ended_ = true;
                return true;
            }
        } catch (const Stop& stop) {
            return unreadable(chunk, {}, stop.message);
        } catch (const std::length_error& error) {
            return unreadable(chunk, error.what());
        } catch (const std::runtime_error& error) {
            return unreadable(chunk, whyUnreadable(error));
        }
        startsInput_ = false;
        return true;
    }
    return false;
}

// Reads until the text holds a chunk's worth ending at a line end; false at the input's
// end. What follows the last line end is carried to the next chunk.
bool ChunkCutter::readInto(PaddedText& text) {
    if (ended_) {
        ended_ = false;
        return false;
    }
    std::size_t searchedTo = 0;
    for (;;) {
        if (text.size() >= chunkSize_) {
            const std::size_t cut = cutAt(text.view(), searchedTo);
            if (cut != std::string::npos) {
                carry_.assign(text.view().substr(cut));
                text.cut(cut);
                return true;
            }
            searchedTo = text.size();
            if (text.size() > kLongestLine) {
                throw std::length_error("a line longer than 8 MiB, which is no tick line");
            }
        }
        const std::size_t read = std::max<std::size_t>(chunkSize_ / 4, 1);
        const std::size_t got = text_(text.room(read), read);
        if (got == 0) {
            return false;
        }
        text.added(got);
    }
}

// Just after the last line end of `text`: an LF, or a CR that is not its last byte (which
// may be the first half of a CR LF); npos when it has none past `from`.
std::size_t ChunkCutter::cutAt(std::string_view text, std::size_t from) {
    const std::size_t feed = text.rfind('\n');
    if (feed != std::string_view::npos && feed + 1 > from) {
        return feed + 1;
    }
    const std::size_t cr =
        text.size() < 2 ? std::string_view::npos : text.rfind('\r', text.size() - 2);
    return cr != std::string_view::npos && cr + 1 > from ? cr + 1 : std::string_view::npos;
}

bool ChunkCutter::unreadable(Chunk& chunk, std::string_view what, std::string message) {
    // The lines before the damage are read first; the part line before it is not.
    const std::size_t cut = cutAt(chunk.text.view(), 0);
    chunk.text.cut(cut == std::string_view::npos ? 0 : cut);
    chunk.unreadable =
        message.empty() ? stopInFile(inputs_[input_].name(), what).message : std::move(message);
    input_ = inputs_.size();
    text_ = nullptr;
    return true;
}

}  // namespace vellumbrook::ticks
