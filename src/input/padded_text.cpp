// Text with readable padding past its end, for reading a word at a time.
#include "input/padded_text.hpp"

#include <cstring>

namespace vellumbrook {

void PaddedText::assign(std::string_view text) {
    size_ = 0;
    if (!text.empty()) {
        std::memcpy(room(text.size()), text.data(), text.size());
    }
    size_ = text.size();
}

void PaddedText::grow(std::size_t capacity) {
    auto bytes = std::make_unique_for_overwrite<char[]>(capacity + kPadding);
    if (size_ > 0) {
        std::memcpy(bytes.get(), bytes_.get(), size_);
    }
    // The padding is only read past the text, never used: zeros make every reading of it the
    // same, under memory checkers too.
    std::memset(bytes.get() + capacity, 0, kPadding);
    bytes_ = std::move(bytes);
    capacity_ = capacity;
}

}  // namespace vellumbrook
