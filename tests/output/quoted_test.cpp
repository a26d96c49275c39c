#include "output/quoted.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vellumbrook::output {
namespace {

// What a message shows of a name or a text: nothing that a terminal takes as a command or
// that turns the line around reaches it raw; every other character stands as it is.
TEST(Escaped, ShowsWhatActsOnTheTerminalByteByByte) {
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"plain.csv", "plain.csv"},
        {std::string("a\0b\x1b[2J\x7f", 8), "a\\x00b\\x1b[2J\\x7f"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\x88", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\x88"},
        {"raw \x9b and \xff", "raw \\x9b and \\xff"},
        {"C1 \xc2\x9b\xc2\x80\xc2\x9f, not \xc2\xa0",
         "C1 \\xc2\\x9b\\xc2\\x80\\xc2\\x9f, not \xc2\xa0"},
        {"right \xe2\x80\xae to left", "right \\xe2\\x80\\xae to left"},
        {"\xe2\x81\xa6isolate\xe2\x81\xa9", "\\xe2\\x81\\xa6isolate\\xe2\\x81\\xa9"},
        {"cut \xe2\x82", "cut \\xe2\\x82"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(escaped(c.text), c.shown);
        EXPECT_EQ(output::quoted(c.text), "'" + c.shown + "'");
    }
    EXPECT_EQ(output::quoted(std::string(300, 'a')), "'" + std::string(200, 'a') + "'...");
}

}  // namespace
}  // namespace vellumbrook::output
