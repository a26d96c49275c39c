#include "input/byte_scan.hpp"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>

namespace vellumbrook {
namespace {

// Every search gives the masks that a byte at a time gives, over windows of every byte value
// and of the bytes the readers look for, at every alignment.
TEST(ByteScan, EveryPathGivesTheMasksOfAByteAtATime) {
    std::mt19937 random(20261213);
    const std::string usual = "\n\r,;\t.:0123456789 +-eE\xff\x80\x1a";
    std::array<char, 64> bytes{};
    std::array<char, 64> other{};
    for (int round = 0; round < 20000; ++round) {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = random() % 2 == 0 ? usual[random() % usual.size()]
                                         : static_cast<char>(random() % 256);
            other[i] = random() % 2 == 0 ? bytes[i] : static_cast<char>(random() % 256);
        }
        const std::size_t at = random() % (bytes.size() - byte_scan::kWidth + 1);
        const char* window = bytes.data() + at;
        const char sought = usual[random() % usual.size()];
        EXPECT_EQ(byte_scan::bytesEqual(window, sought),
                  byte_scan::scalar::bytesEqual(window, sought));
        EXPECT_EQ(byte_scan::lineEnds(window), byte_scan::scalar::lineEnds(window));
        EXPECT_EQ(byte_scan::digits(window), byte_scan::scalar::digits(window));
        EXPECT_EQ(byte_scan::bytesMatching(window, other.data() + at),
                  byte_scan::scalar::bytesMatching(window, other.data() + at));
    }
    // And the masks mean what they say, byte by byte.
    const std::string line = "2024,1.5\r\n9:x\xff\n00";
    EXPECT_EQ(byte_scan::scalar::bytesEqual(line.data(), ','), 0x10U);
    EXPECT_EQ(byte_scan::scalar::lineEnds(line.data()), (1U << 8) | (1U << 9) | (1U << 14));
    EXPECT_EQ(byte_scan::scalar::digits(line.data()),
              0xfU | (1U << 5) | (1U << 7) | (1U << 10) | (1U << 15));
}

}  // namespace
}  // namespace vellumbrook
