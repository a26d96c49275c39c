// Text with readable padding past its end, for reading a word at a time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string_view>

#include "input/byte_scan.hpp"

namespace vellumbrook {

// Text that always has kPadding readable bytes past its end, whatever is done to it, so that
// a byte search (byte_scan) may read a whole window from any of its bytes. Its room is not
// set to zeros before it is written: text is read straight into it.
class PaddedText {
  public:
    static constexpr std::size_t kPadding = byte_scan::kWidth;

    PaddedText() { grow(0); }

    const char* data() const { return bytes_.get(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::string_view view() const { return {bytes_.get(), size_}; }
    void clear() { size_ = 0; }
    void assign(std::string_view text);
    // Where `more` bytes after the text go; added() counts those that were written.
    char* room(std::size_t more) {
        if (capacity_ - size_ < more) {
            grow(std::max(size_ + more, capacity_ * 2));
        }
        return bytes_.get() + size_;
    }
    void added(std::size_t count) { size_ += count; }
    void cut(std::size_t size) { size_ = std::min(size, size_); }

  private:
    // Room for `capacity` bytes of text and the padding after them, the text kept.
    void grow(std::size_t capacity);

    std::unique_ptr<char[]> bytes_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;  // of text, the padding not counted
};

}  // namespace vellumbrook
