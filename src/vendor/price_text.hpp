// Price texts of any layout read as the converter reads its prices.
#pragma once

#include <bit>
#include <cstddef>
#include <optional>
#include <string_view>

#include "input/byte_scan.hpp"

namespace vellumbrook::ticks {

// Where the decimal mark stands in `text` when it is a decimal number with that mark (a sign,
// digits with at most one mark, an exponent): npos when it has none; nothing when `text` is
// not such a number.
std::optional<std::size_t> decimalNumber(std::string_view text, char mark);

// Where the mark stands in `text` (npos when it has none) when it is digits with at most one
// mark; nothing when it is anything else, such as a sign or an exponent, which
// decimalNumber() then tells. `text` must be readable for a whole byte_scan window from its
// start, as a PaddedText is.
inline std::optional<std::size_t> plainDecimal(std::string_view text, char mark) {
    if (text.empty() || text.size() > byte_scan::kWidth) {
        return std::nullopt;
    }
    const unsigned inText = byte_scan::kAll >> (byte_scan::kWidth - text.size());
    const unsigned digits = byte_scan::digits(text.data()) & inText;
    const unsigned marks = byte_scan::bytesEqual(text.data(), mark) & inText;
    if ((digits | marks) != inText || (marks & (marks - 1)) != 0 || digits == 0) {
        return std::nullopt;
    }
    return marks == 0 ? std::string_view::npos : static_cast<std::size_t>(std::countr_zero(marks));
}

// A price's text as the output takes it: `markAt` is where a decimal comma stands, written as
// a point.
struct PriceText {
    std::string_view text;
    std::size_t markAt = std::string_view::npos;
};

// The value of a price's text that decimalNumber() accepted; nothing when it is beyond the
// doubles or below their normal range, where the converter's strtod would say ERANGE.
std::optional<double> priceValue(const PriceText& price);

// The mid of two prices that are plain decimals (a sign, digits and one mark at most, no
// exponent), worked out in decimal: half their sum is a decimal with one more digit at most,
// so the mid of 1.10289 and 1.10292 is 1.102905, not the nearest double's digits. Written
// with a point and without trailing zeros, into `out` (64 bytes); nothing when either price
// is no such decimal or has more than 30 digits.
std::optional<std::string_view> decimalMid(const PriceText& bid, const PriceText& ask,
                                           char (&out)[64]);

// The mid of two prices: halving the sum rounds once; where the sum itself is beyond the
// doubles, the halves are added instead, so that the mid of two large prices is never inf.
double midOf(double bid, double ask);

}  // namespace vellumbrook::ticks
