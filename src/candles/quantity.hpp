// Quantities traded, kept exact as decimals while they fit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vellumbrook {

// A quantity traded (a tick's size, a candle's volume), kept exact as a decimal: `units` of
// 10^-scale. Sums stay exact while they fit in 18 digits; past that, or for a text no plain
// decimal spells, the quantity is a double.
class Quantity {
  public:
    // The quantity a text spells: a plain decimal ("0.00420000", "12", "1.5"), or else a
    // number strtod reads ("1e-3"); nothing for any other text.
    static std::optional<Quantity> of(std::string_view text);

    void add(const Quantity& other);

    // Appended as its shortest decimal: trailing zeros of the fraction dropped ("0.0042", "3");
    // a double as the shortest text that reads back as the same double.
    void appendTo(std::string& out) const;

    // Whether it is a number: a sum of doubles may pass the largest and become infinite.
    bool finite() const;

    bool operator==(const Quantity&) const = default;

  private:
    void becomeInexact();

    std::int64_t units_ = 0;
    int scale_ = 0;
    bool exact_ = true;
    double value_ = 0.0;  // where not exact
};

}  // namespace vellumbrook
