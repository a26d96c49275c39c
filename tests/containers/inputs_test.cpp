#include "containers/inputs.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/scratch_folder.hpp"
#include "ticks/messages.hpp"

namespace vellumbrook::ticks {
namespace {

// A named file is closed once it was looked at and opened again when it is read: a name that
// meanwhile names another file is refused, not read as if it were the one looked at.
TEST(Inputs, AFileReplacedBeforeItIsReadIsRefused) {
    const testing::InScratchFolder scratch("vellumbrook-inputs-replaced");
    std::ofstream("a.csv") << "X,20240103 00:00:00.000,1.1,1.2\n";
    std::ofstream("b.csv") << "X,20240103 00:00:00.000,9.9,9.9\n";
    std::vector<Input> inputs = openInputs("a.csv");
    ASSERT_EQ(inputs.size(), 1U);
    std::filesystem::rename("b.csv", "a.csv");
    char bytes[64];
    try {
        inputs.front().bytes()(bytes, sizeof bytes);
        FAIL() << "the replaced file was read";
    } catch (const Stop& stop) {
        EXPECT_EQ(stop.message,
                  "vellumbrook-ticks: a.csv: names another file than when the run began");
    }
}

// A folder named where files are meant says how to name the files in it.
TEST(Inputs, AFolderIsRefusedWithTheWayToNameItsFiles) {
    const testing::InScratchFolder scratch("vellumbrook-inputs-folder");
    std::filesystem::create_directory("months");
    try {
        (void)openInputs("months");
        FAIL() << "a folder was opened";
    } catch (const Stop& stop) {
        EXPECT_TRUE(stop.message.starts_with("vellumbrook-ticks: months: cannot be opened: "));
        EXPECT_TRUE(stop.message.ends_with(
            " (for the files in it, name them: months/*.zip or months/*.csv)"))
            << stop.message;
    }
}

}  // namespace
}  // namespace vellumbrook::ticks
