/*
 * Builds small gzip and zip byte strings in memory for tests, with their data stored uncompressed.
 * littleEndian writes every integer field, and crcOf gives the CRC-32 that both formats carry.
 * gzipOf wraps text in stored deflate blocks. zipOf lays out the members, then the central
 * directory, then the end record.
 */
#include "support/compressed_files.hpp"

#include "containers/compressed.hpp"

namespace vellumbrook::testing {

namespace {

// Writes the lowest byte first and drops any byte beyond `bytes`: 258 in 2 bytes gives 0x02 0x01.
std::string littleEndian(std::uint64_t value, int bytes) {
    std::string text;
    for (int i = 0; i < bytes; ++i) {
        text += static_cast<char>((value >> (8 * i)) & 0xff);
    }
    return text;
}

std::uint32_t crcOf(const std::string& text) {
    return ticks::crc32Of(0, reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

}  // namespace

std::string gzipOf(const std::string& text) {
    std::string gzip("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
    // Blocks hold at most 65535 bytes, and `at == 0` still makes one final empty block when the
    // text is empty; 70000 bytes give blocks of 65535 and 4465.
    for (std::size_t at = 0; at == 0 || at < text.size(); at += 65535) {
        const std::string block = text.substr(at, 65535);
        gzip += at + 65535 >= text.size() ? '\x01' : '\x00';
        gzip += littleEndian(block.size(), 2) + littleEndian(~block.size() & 0xffff, 2) + block;
    }
    return gzip + littleEndian(crcOf(text), 4) + littleEndian(text.size(), 4);
}

std::string zipOf(const std::vector<ZipEntry>& entries, std::uint64_t directoryShift) {
    std::string zip;
    std::string directory;
    for (const ZipEntry& entry : entries) {
        const std::string common = littleEndian(entry.flags, 2) + littleEndian(entry.method, 2) +
                                   littleEndian(0, 4) + littleEndian(crcOf(entry.text), 4) +
                                   littleEndian(entry.text.size(), 4) +
                                   littleEndian(entry.text.size(), 4) +
                                   littleEndian(entry.name.size(), 2) + littleEndian(0, 2);
        // Signed arithmetic lets a negative headerShift point before this member.
        const auto headerAt =
            static_cast<std::uint64_t>(static_cast<std::int64_t>(zip.size()) + entry.headerShift);
        directory += "PK\x01\x02" + littleEndian(20, 2) + littleEndian(20, 2) + common +
                     littleEndian(0, 6) + littleEndian(0, 4) + littleEndian(headerAt, 4) +
                     entry.name;
        zip += "PK\x03\x04" + littleEndian(20, 2) + common + entry.name + entry.text;
    }
    return zip + directory + "PK\x05\x06" + littleEndian(0, 4) + littleEndian(entries.size(), 2) +
           littleEndian(entries.size(), 2) + littleEndian(directory.size(), 4) +
           littleEndian(zip.size() + directoryShift, 4) + littleEndian(0, 2);
}

}  // namespace vellumbrook::testing
