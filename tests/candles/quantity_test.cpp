#include "candles/quantity.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vellumbrook {
namespace {

// The sum of the quantities the texts spell, as a Volume column writes it; "refused" where a
// text spells none.
std::string sumOf(const std::vector<std::string>& texts) {
    Quantity sum;
    for (const std::string& text : texts) {
        const std::optional<Quantity> quantity = Quantity::of(text);
        if (!quantity) {
            return "refused";
        }
        sum.add(*quantity);
    }
    std::string written;
    sum.appendTo(written);
    return written;
}

TEST(Quantity, SumsExactlyWhileItFits) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{}, "0"},
        {{"0.00420000"}, "0.0042"},
        {{"0.1", "0.2"}, "0.3"},  // not 0.30000000000000004
        {{"0.75", "0.9", "1.2"}, "2.85"},
        {{"12", "0.5"}, "12.5"},
        {{"100", "200"}, "300"},
        {{"-1.5", "0.25"}, "-1.25"},
        {{"0.000000001", "1"}, "1.000000001"},
        {{"999999999999999999"}, "999999999999999999"},
        // Past 18 digits, and a number in another form, the sum is a double.
        {{"999999999999999999", "1"}, "1e+18"},
        {{"1e-3", "0.5"}, "0.501"},
        {{"1234567890123456789"}, "1234567890123456768"},
        {{""}, "refused"},
        {{"-"}, "refused"},
        {{"."}, "refused"},
        {{"0x10"}, "refused"},
        {{"nan"}, "refused"},
        {{"inf"}, "refused"},
        {{"1,5"}, "refused"},
    };
    for (const auto& [texts, expected] : cases) {
        std::string shown;
        for (const std::string& text : texts) {
            shown += "'" + text + "' ";
        }
        EXPECT_EQ(sumOf(texts), expected) << shown;
    }
}

}  // namespace
}  // namespace vellumbrook
