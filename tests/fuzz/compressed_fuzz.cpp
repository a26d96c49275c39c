// Arbitrary bytes as a file that vellumbrook-ticks is given: told as plain text, gzip or zip
// by its first bytes, its container read and its members inflated. Every input gives its
// bytes or one clear error, never a crash, and memory stays bounded however much a member
// inflates to: no more than a few MiB of it are read here.
//
// An input that starts with "ZIPS" is instead the recipe of a zip of up to 4095 members,
// some pointing into another member (as zip bombs of overlapping members do): a zip whose
// entries all point at their own members gives every .csv member's text, and one with an
// entry that points elsewhere is refused.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "containers/compressed.hpp"
#include "containers/inputs.hpp"
#include "fuzz/check.hpp"
#include "support/compressed_files.hpp"
#include "ticks/messages.hpp"

namespace {

using vellumbrook::fuzz::check;

struct Recipe {
    std::vector<vellumbrook::testing::ZipEntry> entries;
    bool shifted = false;  // an entry points elsewhere than at its member
};

// Each member takes one byte of the recipe, in turn: whether it holds a tick, whether it is a
// .csv, and how far its entry points away from it.
Recipe recipeOf(const std::uint8_t* data, std::size_t size) {
    Recipe recipe;
    if (size < 2) {
        return recipe;
    }
    const std::size_t members = ((std::size_t{data[0]} << 8) | data[1]) % 4096;
    data += 2;
    size -= 2;
    for (std::size_t i = 0; i < members; ++i) {
        const std::uint8_t byte = size == 0 ? 0 : data[i % size];
        vellumbrook::testing::ZipEntry entry;
        entry.name = "m" + std::to_string(i) + ((byte & 2) != 0 ? ".txt" : ".csv");
        entry.text = (byte & 1) != 0 ? "X,20240103 00:00:00.000,1.1,1.2\n" : "";
        if ((byte & 0xf0) == 0xf0) {
            entry.headerShift = -static_cast<std::int64_t>(byte & 0x0c) - 1;
            recipe.shifted = true;
        }
        recipe.entries.push_back(std::move(entry));
    }
    return recipe;
}

// Reads every input to its end (or a few MiB of it): its text, or why it cannot be read.
std::vector<std::string> readAll(std::vector<vellumbrook::ticks::Input>& inputs,
                                 const std::string& path, bool& damaged) {
    std::vector<std::string> texts;
    std::vector<char> block(std::size_t{1} << 16);
    for (vellumbrook::ticks::Input& input : inputs) {
        check(input.name().starts_with(path), "a member is named after its file");
        std::string text;
        try {
            const vellumbrook::ticks::ReadBytes bytes = input.bytes();
            for (std::size_t got = 0; text.size() < (std::size_t{4} << 20) &&
                                      (got = bytes(block.data(), block.size())) > 0;) {
                check(got <= block.size(), "no more bytes than asked for");
                text.append(block.data(), got);
            }
        } catch (const vellumbrook::ticks::CompressedError& error) {
            check(std::string_view(error.what()).find('\n') == std::string_view::npos,
                  "a damaged member is named in one line");
            damaged = true;
        }
        texts.push_back(std::move(text));
    }
    return texts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = vellumbrook::fuzz::scratchFile("compressed-fuzz.bin");
    const bool fromRecipe =
        size >= 4 && std::string_view(reinterpret_cast<const char*>(data), 4) == "ZIPS";
    const Recipe recipe = fromRecipe ? recipeOf(data + 4, size - 4) : Recipe();
    {
        std::ofstream file(path, std::ios::binary);
        if (fromRecipe) {
            file << vellumbrook::testing::zipOf(recipe.entries);
        } else {
            file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        }
    }
    try {
        std::vector<vellumbrook::ticks::Input> inputs = vellumbrook::ticks::openInputs(path);
        check(!inputs.empty(), "a file gives at least one input");
        bool damaged = false;
        const std::vector<std::string> texts = readAll(inputs, path, damaged);
        if (fromRecipe) {
            check(!recipe.shifted || damaged, "an entry that points elsewhere is refused");
            std::vector<std::string> csvTexts;
            for (const vellumbrook::testing::ZipEntry& entry : recipe.entries) {
                if (entry.name.ends_with(".csv")) {
                    csvTexts.push_back(entry.text);
                }
            }
            check(recipe.shifted || csvTexts.empty() || texts == csvTexts,
                  "every .csv member is read, as it was written");
        }
    } catch (const vellumbrook::ticks::Stop& stop) {
        check(stop.message.starts_with("vellumbrook-ticks: "), "a refusal is the program's line");
        check(!fromRecipe || recipe.shifted || recipe.entries.size() <= 1 ||
                  std::none_of(recipe.entries.begin(), recipe.entries.end(),
                               [](const auto& entry) { return entry.name.ends_with(".csv"); }),
              "a sound zip with a .csv member is read");
    }
    return 0;
}
