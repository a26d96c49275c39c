/*
 * Tests the clock option readers, which return nothing when they take a value into a ClockSettings
 * and a refusal message when they do not. The first test shows week days taken in any letter case
 * ("Sunday", "MONDAY") and the word "localtime" refused as a zone. On systems other than Windows,
 * the second test writes a zone file whose header claims far more bytes than the file holds. It
 * points TZDIR at that file and expects readTimeZone to refuse it.
 */
#include "clock/clock_options.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/scratch_folder.hpp"

namespace vellumbrook {
namespace {

TEST(ClockOptions, TakeWeekDaysInAnyCaseAndRefuseTheMachinesOwnZone) {
    ClockSettings clock;
    EXPECT_EQ(readWeekStarts("Sunday", clock), std::nullopt);
    EXPECT_TRUE(clock.weekStartsOnSunday);
    EXPECT_EQ(readWeekStarts("MONDAY", clock), std::nullopt);
    EXPECT_FALSE(clock.weekStartsOnSunday);
    // Only whole day names are taken, so the short form "mon" is refused with a message that names
    // the option and the two allowed words.
    EXPECT_EQ(readWeekStarts("mon", clock), "--week-starts cannot be 'mon' (monday or sunday)");
    EXPECT_EQ(readTimeZone("localtime", clock, "--file-zone"),
              "--file-zone cannot be 'localtime', which is whatever zone the reading machine is "
              "set to (name the zone, such as Europe/London)");
    // After the refusal the zone is still UTC.
    EXPECT_EQ(clock.zone, "UTC");
}

#ifndef _WIN32
// A zone file whose counts claim a billion transitions would take gigabytes to load: it is
// refused from its header, before the zone library reads it.
TEST(ClockOptions, RefuseAZoneFileThatClaimsMoreThanItHolds) {
    const testing::InScratchFolder scratch("vellumbrook-damaged-zone");
    std::filesystem::create_directory("Damaged");
    // These are the 20 bytes a TZif header opens with: the magic "TZif", the version '2', and 15
    // zero bytes.
    std::string header("TZif2", 5);
    header.resize(20, '\0');
    // The six counts, in order, are UT/local indicators, standard/wall indicators, leap seconds,
    // transitions, types and abbreviation bytes. Each is written as four big-endian bytes.
    for (const unsigned count : {0U, 0U, 0U, 1100000000U, 1U, 4U}) {
        for (const int shift : {24, 16, 8, 0}) {
            header += static_cast<char>(count >> shift & 0xFF);
        }
    }
    // The file holds 76 bytes: the 44-byte header and 32 zero bytes. Its counts claim 44 +
    // 1100000000 × 5 (time plus type index) + 1 × 6 + 4 = 5500000054 bytes.
    std::ofstream("Damaged/Zone", std::ios::binary) << header << std::string(32, '\0');
    const char* before = std::getenv("TZDIR");
    // The value is copied because setenv may overwrite the storage that getenv's pointer refers
    // to.
    const std::string kept = before == nullptr ? "" : before;
    // With TZDIR set to the scratch folder, the zone name "Damaged/Zone" is looked up there.
    setenv("TZDIR", std::filesystem::current_path().c_str(), 1);
    ClockSettings clock;
    const std::optional<std::string> refusal = readTimeZone("Damaged/Zone", clock);
    // TZDIR is restored before the check, removing it if it was unset before, so later tests see
    // the environment they started with.
    before == nullptr ? unsetenv("TZDIR") : setenv("TZDIR", kept.c_str(), 1);
    EXPECT_EQ(refusal,
              "the zone file of Damaged/Zone is damaged: it claims 5500000054 bytes and holds 76");
}
#endif

}  // namespace
}  // namespace vellumbrook
