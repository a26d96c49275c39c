// Quantities traded, kept exact as decimals while they fit.
#include "candles/quantity.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace vellumbrook {

namespace {

constexpr int kMostDigits = 18;
// 10^0 to 10^18.
constexpr std::array<std::int64_t, kMostDigits + 1> kPowers = [] {
    std::array<std::int64_t, kMostDigits + 1> powers{1};
    for (std::size_t i = 1; i < powers.size(); ++i) {
        powers[i] = powers[i - 1] * 10;
    }
    return powers;
}();

// `units` at a scale `more` places finer, where it fits.
std::optional<std::int64_t> rescaled(std::int64_t units, int more) {
    std::int64_t result = 0;
    if (more > kMostDigits ||
        __builtin_mul_overflow(units, kPowers[static_cast<std::size_t>(more)], &result)) {
        return std::nullopt;
    }
    return result;
}

}  // namespace

std::optional<Quantity> Quantity::of(std::string_view text) {
    Quantity quantity;
    // The sign is skipped here and put back at the end; an empty text, or "-" alone, starts with
    // plain false and goes to strtod.
    std::size_t at = text.starts_with('-') ? 1 : 0;
    int digits = 0;
    bool point = false;
    bool plain = at < text.size();
    for (; at < text.size() && plain; ++at) {
        if (text[at] == '.' && !point) {
            point = true;
        } else if (text[at] >= '0' && text[at] <= '9' && digits < kMostDigits) {
            quantity.units_ = quantity.units_ * 10 + (text[at] - '0');
            // Leading zeros add no digit, so only significant digits count toward the 18 cap, and
            // a 19th ends the plain reading. For example, "0.00420000" gives units 4200000 at
            // scale 8.
            digits += quantity.units_ > 0 ? 1 : 0;
            quantity.scale_ += point ? 1 : 0;
        } else {
            plain = false;
        }
    }
    // Zeros after the point can push the scale past 18 with no digit counted. A lone point, or a
    // point at either end, is no plain decimal.
    plain = plain && quantity.scale_ <= kMostDigits && text != "." && text != "-." &&
            text.back() != '.' && text[text.starts_with('-') ? 1 : 0] != '.';
    if (plain) {
        quantity.units_ = text.starts_with('-') ? -quantity.units_ : quantity.units_;
        return quantity;
    }
    // Anything else that is a finite number, as strtod reads it.
    const std::string copy(text);
    char* end = nullptr;
    const double value = std::strtod(copy.c_str(), &end);
    // The letters x, X, n and N turn away the hexadecimal, nan and infinity spellings that strtod
    // would accept.
    if (copy.empty() || end != copy.c_str() + copy.size() || !std::isfinite(value) ||
        copy.find_first_of("xXnN") != std::string::npos) {
        return std::nullopt;
    }
    quantity.exact_ = false;
    quantity.units_ = 0;
    quantity.scale_ = 0;
    quantity.value_ = value;
    return quantity;
}

void Quantity::becomeInexact() {
    if (exact_) {
        exact_ = false;
        value_ = static_cast<double>(units_) /
                 static_cast<double>(kPowers[static_cast<std::size_t>(scale_)]);
    }
}

void Quantity::add(const Quantity& other) {
    if (exact_ && other.exact_) {
        std::optional<std::int64_t> mine =
            rescaled(units_, std::max(scale_, other.scale_) - scale_);
        std::optional<std::int64_t> theirs =
            rescaled(other.units_, std::max(scale_, other.scale_) - other.scale_);
        std::int64_t sum = 0;
        // Both are brought to the finer scale: 1.5 (15 at scale 1) plus 12 becomes 15 + 120 = 135
        // at scale 1. The sum must stay below 10^18 in magnitude, which keeps every exact quantity
        // within 18 digits.
        if (mine && theirs && !__builtin_add_overflow(*mine, *theirs, &sum) &&
            sum < kPowers[kMostDigits] && sum > -kPowers[kMostDigits]) {
            units_ = sum;
            scale_ = std::max(scale_, other.scale_);
            return;
        }
    }
    becomeInexact();
    // `other` is const, so a copy of it is turned into a double.
    Quantity copy = other;
    copy.becomeInexact();
    value_ += copy.value_;
}

bool Quantity::finite() const {
    return exact_ || std::isfinite(value_);
}

void Quantity::appendTo(std::string& out) const {
    char text[48];
    if (!exact_) {
        out.append(text, std::to_chars(text, text + sizeof text, value_).ptr);
        return;
    }
    std::int64_t units = units_;
    int scale = scale_;
    // Trailing fraction zeros are dropped first: 4200000 at scale 8 becomes 42 at scale 4.
    while (scale > 0 && units % 10 == 0) {
        units /= 10;
        --scale;
    }
    const bool negative = units < 0;
    std::string digits = std::to_string(negative ? -units : units);
    if (scale > 0) {
        if (static_cast<int>(digits.size()) <= scale) {
            // A fraction with no whole digits is padded to one zero before the point, so "42" at
            // scale 4 becomes "00042" and then "0.0042".
            digits.insert(0, static_cast<std::size_t>(scale) + 1 - digits.size(), '0');
        }
        digits.insert(digits.size() - static_cast<std::size_t>(scale), 1, '.');
    }
    if (negative) {
        out += '-';
    }
    out += digits;
}

}  // namespace vellumbrook
