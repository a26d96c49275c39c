#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vellumbrook::testing {

// Small real compressed files, made here: gzip in stored deflate blocks, zips of stored members.
std::string gzipOf(const std::string& text);

struct ZipEntry {
    std::string name;
    std::string text;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    // Added to where the central directory says the member's local header stands: other
    // than 0, the entry points elsewhere (into another member, for one).
    std::int64_t headerShift = 0;
};

// `directoryShift` is added to where the end record says the central directory stands.
std::string zipOf(const std::vector<ZipEntry>& entries, std::uint64_t directoryShift = 0);

}  // namespace vellumbrook::testing
