/*
 * Gives ChunkText its bytes: assign empties the text, then copies into room, which grows the
 * buffer when it is short and keeps what it holds.
 */
#include "forward/chunks.hpp"

#include <algorithm>
#include <cstring>

namespace vellumbrook::ticks {

void ChunkText::assign(std::string_view text) {
    // The size is reset first, so that room neither places the new text after the old one nor
    // copies the old text when it grows.
    size_ = 0;
    if (!text.empty()) {  // no room may have been made yet
        std::memcpy(room(text.size()), text.data(), text.size());
    }
    size_ = text.size();
}

char* ChunkText::room(std::size_t more) {
    if (capacity_ - size_ < more) {
        // For example, capacity 8, size 6 and more 5 give max(11, 16) = 16; doubling keeps growth
        // rare.
        const std::size_t capacity = std::max(size_ + more, capacity_ * 2);
        auto bytes = std::make_unique_for_overwrite<char[]>(capacity);
        if (size_ > 0) {
            std::memcpy(bytes.get(), bytes_.get(), size_);
        }
        bytes_ = std::move(bytes);
        capacity_ = capacity;
    }
    return bytes_.get() + size_;
}

}  // namespace vellumbrook::ticks
