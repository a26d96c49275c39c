// Price texts of any layout read as the converter reads its prices.
#include "vendor/price_text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace vellumbrook::ticks {

std::optional<std::size_t> decimalNumber(std::string_view text, char mark) {
    std::size_t i = 0;
    const auto digitsFrom = [&] {
        const std::size_t first = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            ++i;
        }
        return i - first;
    };
    // The text may hold a sign, digits, at most one mark, then an exponent with its own sign. A
    // digit must stand before or after the mark, so ".5" and "5." pass and "." fails, and nothing
    // may follow.
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        ++i;
    }
    std::size_t digits = digitsFrom();
    std::size_t markAt = std::string_view::npos;
    if (i < text.size() && text[i] == mark) {
        markAt = i++;
        digits += digitsFrom();
    }
    if (digits == 0) {
        return std::nullopt;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
            ++i;
        }
        if (digitsFrom() == 0) {
            return std::nullopt;
        }
    }
    if (i != text.size()) {
        return std::nullopt;
    }
    // The result is an index into the whole text, sign included: "-1,5" with ',' gives 2.
    return markAt;
}

std::optional<double> priceValue(const PriceText& price) {
    // A leading '+' is dropped, since from_chars takes none, and the mark's index shifts by that
    // byte: "+1,5" has its comma at 2, replaced at 1 to give "1.5".
    std::string digits(price.text.substr(!price.text.empty() && price.text[0] == '+'));
    if (price.markAt != std::string_view::npos) {
        digits[price.markAt - (price.text.size() - digits.size())] = '.';
    }
    double value = 0.0;
    // A parse that succeeds but lands below the normal range is turned away too.
    if (std::from_chars(digits.data(), digits.data() + digits.size(), value).ec != std::errc() ||
        std::fpclassify(value) == FP_SUBNORMAL) {
        return std::nullopt;
    }
    return value;
}

namespace {

// Room for 30 digits and then some: the compilers' 128-bit integer.
__extension__ using Wide = __int128;

// A plain decimal as a whole number of units of 10^-scale.
struct Decimal {
    // The value is units times 10^-scale with the sign kept apart: "-1.25" is negative, 125, scale
    // 2.
    bool negative = false;
    Wide units = 0;
    int scale = 0;
};

std::optional<Decimal> plainDecimalOf(const PriceText& price) {
    std::string_view text = price.text;
    Decimal decimal;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        decimal.negative = text[0] == '-';
        text.remove_prefix(1);
    }
    const char mark = price.markAt == std::string_view::npos ? '.' : price.text[price.markAt];
    int digits = 0;
    bool marked = false;
    for (const char c : text) {
        if (c == mark && !marked) {
            marked = true;
        } else if (c >= '0' && c <= '9') {
            // Leading zeros count towards the 30 digits too.
            if (++digits > 30) {
                return std::nullopt;
            }
            decimal.units = decimal.units * 10 + (c - '0');
            decimal.scale += marked ? 1 : 0;
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0) {
        return std::nullopt;
    }
    return decimal;
}

}  // namespace

std::optional<std::string_view> decimalMid(const PriceText& bid, const PriceText& ask,
                                           char (&out)[64]) {
    const std::optional<Decimal> a = plainDecimalOf(bid);
    const std::optional<Decimal> b = plainDecimalOf(ask);
    if (!a || !b) {
        return std::nullopt;
    }
    // Both prices are brought to the larger scale: 1.5 and 2 become 15 and 20 at scale 1.
    int scale = std::max(a->scale, b->scale);
    const auto aligned = [scale](const Decimal& decimal) {
        Wide units = decimal.units;
        for (int i = decimal.scale; i < scale; ++i) {
            units *= 10;
        }
        return decimal.negative ? -units : units;
    };
    Wide sum = aligned(*a) + aligned(*b);
    // An odd sum has no whole half at this scale, but five times it has one at the next: 35 at
    // scale 1 becomes 175 at scale 2, which is 1.75.
    if (sum % 2 != 0) {
        sum *= 5;  // half of it at one more decimal
        ++scale;
    } else {
        sum /= 2;
    }
    // Of two negative zeros the mid is negative zero, as in binary.
    const bool negative = sum < 0 || (sum == 0 && a->negative && b->negative);
    char digits[48];
    int count = 0;
    // Digits are stored lowest first, at least scale + 1 of them, so a zero stands before the
    // point: 5 at scale 2 gives 5, 0, 0, read back as 0.05.
    for (Wide rest = sum < 0 ? -sum : sum; rest != 0 || count <= scale; rest /= 10) {
        digits[count++] = static_cast<char>('0' + static_cast<int>(rest % 10));
    }
    int first = 0;  // trailing zeros of the fraction are left out
    // When every fraction digit is zero, all are dropped and no point is written: 2.00 and 2.00
    // give 200 at scale 2, written as "2".
    while (first < scale && digits[first] == '0') {
        ++first;
    }
    char* at = out;
    if (negative) {
        *at++ = '-';
    }
    for (int i = count - 1; i >= first; --i) {
        if (i == scale - 1) {
            *at++ = '.';
        }
        *at++ = digits[i];
    }
    return std::string_view(out, static_cast<std::size_t>(at - out));
}

double midOf(double bid, double ask) {
    const double sum = bid + ask;
    return std::isfinite(sum) ? sum / 2 : bid / 2 + ask / 2;
}

}  // namespace vellumbrook::ticks
