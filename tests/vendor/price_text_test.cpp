/*
 * Checks the price-text helpers: decimalNumber says whether a text is a decimal number with a
 * given mark and where the mark stands, plainDecimal must agree with it whenever it answers,
 * priceValue turns a PriceText into a double or nothing, decimalMid works out the mid of two
 * prices as decimal text, and midOf takes the mid of two doubles. Each text is viewed inside a
 * longer padded string, so any read past its end stays within the buffer.
 */
#include "vendor/price_text.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace vellumbrook::ticks {
namespace {

struct PriceCase {
    std::string text;
    char mark;
    bool number;                  // a decimal number with that mark
    std::optional<double> value;  // nothing: beyond the doubles or below their normal range
};

class Prices : public ::testing::TestWithParam<PriceCase> {};

TEST_P(Prices, AreDecimalNumbersWithinTheDoubles) {
    const PriceCase& c = GetParam();
    const std::string padded = c.text + std::string(16, ' ');
    const std::string_view text = std::string_view(padded).substr(0, c.text.size());
    const std::optional<std::size_t> markAt = decimalNumber(text, c.mark);
    EXPECT_EQ(markAt.has_value(), c.number) << c.text;
    // The fast check agrees wherever it answers.
    if (const std::optional<std::size_t> plain = plainDecimal(text, c.mark)) {
        EXPECT_EQ(plain, markAt) << c.text;
    }
    if (markAt) {
        // A '.' mark is passed as npos; any other mark passes its offset as found by
        // decimalNumber, as in "1,10" where it is 1.
        const PriceText price{text, c.mark == '.' ? std::string_view::npos : *markAt};
        EXPECT_EQ(priceValue(price), c.value) << c.text;
    }
}

// Texts past the largest double, as 1e400, or below the normal range, as 4e-320, still count as
// numbers but give no value.
INSTANTIATE_TEST_SUITE_P(
    Texts, Prices,
    ::testing::Values(PriceCase{"1.10", '.', true, 1.1}, PriceCase{"1,10", ',', true, 1.1},
                      PriceCase{"+2e3", '.', true, 2000.0}, PriceCase{"-.5", '.', true, -0.5},
                      PriceCase{"1.1.1", '.', false, {}}, PriceCase{"1,1", '.', false, {}},
                      PriceCase{".", '.', false, {}}, PriceCase{"1e", '.', false, {}},
                      PriceCase{"0x10", '.', false, {}}, PriceCase{"1e400", '.', true, {}},
                      PriceCase{"4e-320", '.', true, {}}, PriceCase{"0", '.', true, 0.0}));

TEST(Mid, OfTwoPlainDecimalsIsWorkedOutInDecimal) {
    const struct {
        const char* bid;
        const char* ask;
        char mark;
        const char* mid;  // nullptr: not two plain decimals, or too many digits
    } cases[] = {
        {"1.10289", "1.10292", '.', "1.102905"},
        {"0.1", "0.2", '.', "0.15"},
        {"1.5", "2.5", '.', "2"},
        {"+1,5", "2,25", ',', "1.875"},
        {"-1.5", "0.25", '.', "-0.625"},
        {"-0", "-0.0", '.', "-0"},
        {"-0", "0", '.', "0"},
        {"100", ".00001", '.', "50.000005"},
        {"123456789012345678901234567890", "1", '.', "61728394506172839450617283945.5"},
        {"1234567890123456789012345678901", "1", '.', nullptr},
        {"1e1", "3", '.', nullptr},
        {"1.1", "x", '.', nullptr},
        {".", "1", '.', nullptr},
    };
    for (const auto& c : cases) {
        const auto price = [&](std::string_view text) {
            return PriceText{text, c.mark == '.' ? std::string_view::npos : text.find(c.mark)};
        };
        // decimalMid is given out as room for its digits; a 30-digit bid still gives a mid, while
        // a 31-digit one is refused.
        char out[64];
        const std::optional<std::string_view> mid = decimalMid(price(c.bid), price(c.ask), out);
        EXPECT_EQ(mid.has_value(), c.mid != nullptr) << c.bid << " " << c.ask;
        if (mid && c.mid) {
            EXPECT_EQ(*mid, c.mid);
        }
    }
}

TEST(Mid, OfTwoLargePricesIsNeverInfinite) {
    EXPECT_EQ(midOf(1.1, 1.3), (1.1 + 1.3) / 2);
    const double largest = std::numeric_limits<double>::max();
    // (largest + largest) / 2 would overflow to infinity, so this holds only if midOf avoids that
    // sum for large prices.
    EXPECT_EQ(midOf(largest, largest), largest);
}

}  // namespace
}  // namespace vellumbrook::ticks
