// Zip members and gzip files, inflated as they are read.
#include "containers/compressed.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#if defined(VELLUMBROOK_HAVE_ISAL)
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#else
#include <zlib.h>
#endif

#include "ticks/messages.hpp"

namespace vellumbrook::ticks {

namespace {

// Each GzipReader holds an input buffer of 256 << 10 = 262144 bytes, and a ZipMemberReader's
// buffer is capped at the same size.
constexpr std::size_t kInputSize = std::size_t{256} << 10;
// Count of already consumed bytes that stay in front of the read position when the gzip buffer is
// slid down, so the inflater can give back up to 8 whole bytes it read past a stream's end.
constexpr std::size_t kKeptBehind = 8;

// Little-endian reads: the byte at `at[0]` is the lowest, so bytes 0x34 0x12 give 0x1234; callers
// make sure the bytes lie inside their buffer.
std::uint32_t le16(const unsigned char* at) {
    return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8);
}
std::uint32_t le32(const unsigned char* at) {
    return le16(at) | (le16(at + 2) << 16);
}
std::uint64_t le64(const unsigned char* at) {
    // The cast comes before the shift because le32 yields 32 bits, and shifting that by 32 would
    // be undefined.
    return le32(at) | (static_cast<std::uint64_t>(le32(at + 4)) << 32);
}

// Exactly `size` bytes at `offset`, or CompressedError saying `what`.
std::vector<unsigned char> bytesAt(const platform::File& file, std::uint64_t offset,
                                   std::size_t size, const char* what) {
    std::vector<unsigned char> bytes(size);
    std::size_t got = 0;
    // readAt may give fewer bytes than asked for, so each pass asks only for the rest, at the
    // offset just past what is already held.
    while (got < size) {
        const std::ptrdiff_t read = platform::readAt(
            file, reinterpret_cast<char*>(bytes.data() + got), size - got, offset + got);
        // A failing read stays a plain runtime_error with the generic message, so whyUnreadable
        // reports it as kCannotBeRead and not as damage.
        if (read < 0) {
            throw std::runtime_error(std::string(kCannotBeRead));
        }
        // Zero bytes before `size` is reached means the file ends too early, which is reported as
        // damage with the caller's description.
        if (read == 0) {
            throw CompressedError(what);
        }
        got += static_cast<std::size_t>(read);
    }
    return bytes;
}

}  // namespace

// A CompressedError carries its own account of what is wrong with the data; any other
// runtime_error, such as a failed read, gets the generic kCannotBeRead.
std::string_view whyUnreadable(const std::runtime_error& error) {
    return dynamic_cast<const CompressedError*>(&error) != nullptr ? std::string_view(error.what())
                                                                   : kCannotBeRead;
}

Container containerOf(std::string_view firstBytes) {
    // The decision rests on the leading bytes alone: the gzip signature, or either of two zip
    // signatures. Anything else is plain, and so is input shorter than a signature.
    if (firstBytes.starts_with("\x1f\x8b")) {
        return Container::gzip;
    }
    if (firstBytes.starts_with("PK\x03\x04") || firstBytes.starts_with("PK\x05\x06")) {
        return Container::zip;
    }
    return Container::plain;
}

// The File is captured by reference and must outlive the returned reader. The lambda keeps its own
// position `at`, so each call goes on where the last one stopped, and once `end` is reached it
// returns 0.
ReadBytes fileBytes(const platform::File& file, std::uint64_t begin, std::uint64_t end) {
    return [&file, at = begin, end](char* into, std::size_t size) mutable -> std::size_t {
        // A read never asks for more than remains; for example, with begin 100, end 150 and size
        // 4096, the first call asks for 50 bytes and the next returns 0.
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(size, end - at));
        if (wanted == 0) {
            return 0;
        }
        // If readAt gives 0 before `end`, this returns 0, which callers take as the end of their
        // input.
        const std::ptrdiff_t got = platform::readAt(file, into, wanted, at);
        if (got < 0) {
            throw std::runtime_error(std::string(kCannotBeRead));
        }
        at += static_cast<std::uint64_t>(got);
        return static_cast<std::size_t>(got);
    };
}

ReadBytes streamBytes(const platform::File& file) {
    // Reads from wherever the file currently stands, with no bound. A return of 0 means readNext
    // gave nothing more.
    return [&file](char* into, std::size_t size) -> std::size_t {
        const std::ptrdiff_t got = platform::readNext(file, into, size);
        if (got < 0) {
            throw std::runtime_error(std::string(kCannotBeRead));
        }
        return static_cast<std::size_t>(got);
    };
}

#if defined(VELLUMBROOK_HAVE_ISAL)

struct RawInflate::State {
    inflate_state stream{};
};

// The constructor initialises through reset, so a new inflater and one reused for the next gzip
// member start from the same state.
RawInflate::RawInflate() : state_(std::make_unique<State>()) {
    reset();
}

void RawInflate::reset() {
    isal_inflate_init(&state_->stream);
    // The stream is raw deflate: gzip headers and trailers are parsed by GzipReader, and CRCs are
    // computed separately with crc32Of.
    state_->stream.crc_flag = ISAL_DEFLATE;
}

// The four references advance by what was consumed and produced, so callers learn both from the
// variables they passed. The result is end when the stream's final block is done, more when input
// or room ran out, and damaged on a decoding error.
RawInflate::Result RawInflate::run(const unsigned char*& in, std::size_t& inSize,
                                   unsigned char*& out, std::size_t& outSize) {
    inflate_state& stream = state_->stream;
    // The library's counts are 32 bits wide, so larger buffers are clipped; what goes unused stays
    // counted in inSize or outSize for the next call.
    constexpr std::size_t kMost = std::numeric_limits<std::uint32_t>::max();
    stream.next_in = const_cast<unsigned char*>(in);
    stream.avail_in = static_cast<std::uint32_t>(std::min(inSize, kMost));
    stream.next_out = out;
    stream.avail_out = static_cast<std::uint32_t>(std::min(outSize, kMost));
    const int status = isal_inflate(&stream);
    // The consumed count must be taken before `in` is moved to where the library stopped.
    inSize -= static_cast<std::size_t>(stream.next_in - in);
    in = stream.next_in;
    outSize -= static_cast<std::size_t>(stream.next_out - out);
    out = stream.next_out;
    if (status < 0) {
        return Result::damaged;
    }
    // Anything short of a finished final block, including a call that made no progress, is
    // reported as more; callers decide whether their input has run out.
    if (stream.block_state != ISAL_BLOCK_FINISH) {
        return Result::more;
    }
    // Whole bytes read ahead of the stream's end belong to what follows it (a gzip trailer):
    // they are given back. The caller keeps the last 8 bytes taken readable for this.
    const auto ahead = static_cast<std::size_t>(stream.read_in_length / 8);
    in -= ahead;
    inSize += ahead;
    // The whole bytes were handed back and any bits left over pad the final byte, so the bit
    // buffer is emptied before the next stream.
    stream.read_in = 0;
    stream.read_in_length = 0;
    return Result::end;
}

// Continues a CRC-32 of the kind gzip and zip use; a new checksum starts from 0.
std::uint32_t crc32Of(std::uint32_t crc, const unsigned char* bytes, std::size_t size) {
    return crc32_gzip_refl(crc, bytes, size);
}

#else

struct RawInflate::State {
    z_stream stream{};
};

RawInflate::RawInflate() : state_(std::make_unique<State>()) {
    // Window bits of -15 select raw deflate with a 32 KiB window and no wrapper. zlib stops its
    // input at the stream's last byte, so unlike the isa-l path nothing has to be given back. A
    // failed init is treated as running out of memory.
    if (inflateInit2(&state_->stream, -15) != Z_OK) {
        throw std::bad_alloc();
    }
}

void RawInflate::reset() {
    // Readies the same stream for the next gzip member without allocating again.
    inflateReset(&state_->stream);
}

RawInflate::Result RawInflate::run(const unsigned char*& in, std::size_t& inSize,
                                   unsigned char*& out, std::size_t& outSize) {
    z_stream& stream = state_->stream;
    // The stream's counts are uInt, so larger buffers are clipped to that and the remainder waits
    // for the next call.
    constexpr std::size_t kMost = std::numeric_limits<uInt>::max();
    stream.next_in = const_cast<unsigned char*>(in);
    stream.avail_in = static_cast<uInt>(std::min(inSize, kMost));
    stream.next_out = out;
    stream.avail_out = static_cast<uInt>(std::min(outSize, kMost));
    const int status = inflate(&stream, Z_NO_FLUSH);
    inSize -= static_cast<std::size_t>(stream.next_in - in);
    in = stream.next_in;
    outSize -= static_cast<std::size_t>(stream.next_out - out);
    out = stream.next_out;
    switch (status) {
        case Z_STREAM_END:
            return Result::end;
        case Z_OK:
        // Z_BUF_ERROR only means no progress was possible with these buffers; callers check
        // whether their input has ended.
        case Z_BUF_ERROR:
            return Result::more;
        case Z_MEM_ERROR:
            throw std::bad_alloc();
        // Any other status means the data cannot be decoded.
        default:
            return Result::damaged;
    }
}

std::uint32_t crc32Of(std::uint32_t crc, const unsigned char* bytes, std::size_t size) {
    while (size > 0) {
        // zlib's crc32 takes a uInt length, so the input goes in 1 << 30 = 1073741824-byte parts;
        // 3 GiB takes three calls.
        const auto part = static_cast<uInt>(std::min<std::size_t>(size, 1U << 30));
        crc = static_cast<std::uint32_t>(crc32(crc, bytes, part));
        bytes += part;
        size -= part;
    }
    return crc;
}

#endif

// Only the zlib stream needs ending.
RawInflate::~RawInflate() {
#if !defined(VELLUMBROOK_HAVE_ISAL)
    inflateEnd(&state_->stream);
#endif
}

// gzip

GzipReader::GzipReader(ReadBytes compressed)
    : compressed_(std::move(compressed)), input_(kInputSize) {}

// Appends compressed bytes at inEnd_. Once the source has returned 0, inputEnded_ stays set, and
// later calls return false without asking the source again.
bool GzipReader::fill() {
    if (inputEnded_) {
        return false;
    }
    // The last 8 bytes taken stay: the inflater may give bytes it read ahead back.
    if (inEnd_ + kKeptBehind >= input_.size()) {
        // The buffer slides only when 8 or fewer free bytes remain. It moves the unread bytes plus
        // up to 8 consumed ones to the front. With a 262144-byte buffer, inAt_ 262000 and inEnd_
        // 262140, `from` is 261992, 148 bytes move, inAt_ becomes 8 and inEnd_ becomes 148.
        const std::size_t from = inAt_ - std::min(inAt_, kKeptBehind);
        std::memmove(input_.data(), input_.data() + from, inEnd_ - from);
        inEnd_ -= from;
        inAt_ -= from;
    }
    const std::size_t got =
        compressed_(reinterpret_cast<char*>(input_.data() + inEnd_), input_.size() - inEnd_);
    if (got == 0) {
        inputEnded_ = true;
        return false;
    }
    inEnd_ += got;
    // compressedRead_ counts every byte taken from the source, including any the inflater later
    // gives back.
    compressedRead_ += got;
    return true;
}

// Fills until at least `count` unread bytes are buffered, or returns false if the source ends
// first; `count` is at most 8 here.
bool GzipReader::haveBytes(std::size_t count) {
    while (inEnd_ - inAt_ < count) {
        if (!fill()) {
            return false;
        }
    }
    return true;
}

void GzipReader::readHeader() {
    std::uint32_t headerCrc = 0;  // of the header's bytes, for its own CRC at its end
    // Every header byte passes through `next`, so by the time the optional CRC field comes,
    // headerCrc covers all the bytes before it.
    const auto next = [this, &headerCrc]() -> unsigned {
        if (!haveBytes(1)) {
            throw CompressedError("the gzip data ends early");
        }
        headerCrc = crc32Of(headerCrc, &input_[inAt_], 1);
        return input_[inAt_++];
    };
    // This also runs on bytes that follow a finished member, which is why the message speaks of
    // the last member; if the first byte differs, the second is not read.
    if (next() != 0x1f || next() != 0x8b) {
        throw CompressedError("bytes after the last gzip member are no gzip data");
    }
    if (const unsigned method = next(); method != 8) {
        throw CompressedError("a gzip member of method " + std::to_string(method) +
                              ", not deflate, which is not read");
    }
    const unsigned flags = next();
    // Any of the three highest flag bits set is refused as damage.
    if ((flags & 0xe0) != 0) {
        throw CompressedError("the gzip data is damaged");
    }
    // Six fixed bytes are skipped unread.
    for (int i = 0; i < 6; ++i) {  // time, extra flags, system
        next();
    }
    // The extra field's size comes from two bytes, and that many bytes are skipped.
    if ((flags & 0x04) != 0) {  // extra field
        const unsigned size = next() | (next() << 8);
        for (unsigned i = 0; i < size; ++i) {
            next();
        }
    }
    // The name, then the comment, each run up to and including a zero byte; only the ones the
    // flags announce are present.
    for (const unsigned zeroEnded : {0x08U, 0x10U}) {  // name, comment
        if ((flags & zeroEnded) != 0) {
            while (next() != 0) {
            }
        }
    }
    if ((flags & 0x02) != 0) {  // the low 16 bits of the header's CRC-32
        // `expected` is taken before the two CRC bytes are read, because `next` feeds those bytes
        // into headerCrc as well.
        const std::uint32_t expected = headerCrc & 0xffff;
        if ((next() | (next() << 8)) != expected) {
            throw CompressedError("its header CRC does not match: the gzip data is damaged");
        }
    }
}

// After a member's deflate stream comes an 8-byte trailer: the CRC, then the inflated length.
// length_ is 32 bits, so it wraps the same way as the stored value.
void GzipReader::checkTrailer() {
    if (!haveBytes(8)) {
        throw CompressedError("the gzip data ends early");
    }
    const unsigned char* trailer = input_.data() + inAt_;
    if (le32(trailer) != crc_) {
        throw CompressedError("its CRC does not match: the gzip data is damaged");
    }
    if (le32(trailer + 4) != length_) {
        throw CompressedError("its length does not match: the gzip data is damaged");
    }
    inAt_ += 8;
    // The CRC, length and inflater are per member, so all are reset before the next header.
    inflate_.reset();
    crc_ = 0;
    length_ = 0;
}

// Runs header, body and trailer for each member in turn across calls, so concatenated members read
// as one stream. It loops until some bytes are produced, and returns 0 only once no further member
// starts.
std::size_t GzipReader::read(char* into, std::size_t size) {
    for (;;) {
        if (stage_ == Stage::done) {
            return 0;
        }
        if (stage_ == Stage::header) {
            // No byte where a header would begin ends the data normally; an empty source therefore
            // reads as empty.
            if (!haveBytes(1)) {
                stage_ = Stage::done;
                continue;
            }
            readHeader();
            stage_ = Stage::body;
        }
        const unsigned char* in = input_.data() + inAt_;
        std::size_t inSize = inEnd_ - inAt_;
        auto* out = reinterpret_cast<unsigned char*>(into);
        std::size_t outSize = size;
        const RawInflate::Result result = inflate_.run(in, inSize, out, outSize);
        inAt_ = static_cast<std::size_t>(in - input_.data());
        const std::size_t produced = size - outSize;
        // The CRC and length take in the bytes of this call before any end is handled, so the
        // trailer check covers the member's last output.
        crc_ = crc32Of(crc_, reinterpret_cast<const unsigned char*>(into), produced);
        length_ += static_cast<std::uint32_t>(produced);
        if (result == RawInflate::Result::damaged) {
            throw CompressedError("the gzip data is damaged");
        }
        if (result == RawInflate::Result::end) {
            // A bad trailer throws here, before the member's last bytes are returned.
            checkTrailer();
            stage_ = Stage::header;
        } else if (produced == 0 && inAt_ == inEnd_ && !fill()) {
            throw CompressedError("the gzip data ends early");
        }
        // A call that ends a member with no output goes on to the next header rather than
        // returning 0.
        if (produced > 0) {
            return produced;
        }
    }
}

// zip

namespace {

// Two entries for one member would give its ticks twice, and members whose bytes overlap are
// how a small zip is made to inflate to terabytes: no zip writer makes either. A member takes
// at least its local header, its name and its compressed data, before the next member's
// header and before the central directory.
void refuseOverlaps(const std::vector<ZipMember>& members, std::uint64_t directoryAt) {
    // A local header is 30 fixed bytes before its name.
    constexpr std::uint64_t kLocalHeaderSize = 30;
    std::vector<const ZipMember*> byPlace;
    for (const ZipMember& member : members) {
        byPlace.push_back(&member);
    }
    // Sorting by offset lets each member be checked only against the one that starts next.
    std::sort(byPlace.begin(), byPlace.end(), [](const ZipMember* a, const ZipMember* b) {
        return a->localHeader < b->localHeader;
    });
    for (std::size_t i = 0; i < byPlace.size(); ++i) {
        const ZipMember& member = *byPlace[i];
        const std::uint64_t next =
            i + 1 < byPlace.size() ? byPlace[i + 1]->localHeader : directoryAt;
        // Two entries with one offset mean the same member would be read twice.
        if (i + 1 < byPlace.size() && next == member.localHeader) {
            throw CompressedError(
                "two entries of its central directory point at one member: the zip is damaged");
        }
        // `room` is the space up to the next header, or up to the directory for the last member.
        // The min gives 0 for a member placed past that point, so it is refused. For example, a
        // header at 100 with an 8-byte name and the next header at 200 leaves 62 bytes, enough for
        // 50 compressed bytes but not for 70.
        const std::uint64_t room = next - std::min(next, member.localHeader);
        if (room < kLocalHeaderSize + member.name.size() ||
            room - kLocalHeaderSize - member.name.size() < member.compressedSize) {
            throw CompressedError("member " + member.name + " overlaps " +
                                  (i + 1 < byPlace.size() ? "member " + byPlace[i + 1]->name
                                                          : std::string("its central directory")) +
                                  ": the zip is damaged");
        }
    }
}

}  // namespace

// Finds the end record, follows the zip64 records when its fields are saturated, reads every
// central directory entry into a ZipMember, then refuses duplicates and overlaps.
std::vector<ZipMember> zipMembers(const platform::File& file, std::uint64_t size) {
    constexpr std::uint64_t kEndSize = 22;
    constexpr const char* kNoEnd = "no zip directory at its end: the zip is cut short or damaged";
    if (size < kEndSize) {
        throw CompressedError(kNoEnd);
    }
    // The end record is 22 bytes plus a comment of up to 0xffff bytes, so it starts within the
    // last 65557 bytes.
    const std::uint64_t tailSize = std::min<std::uint64_t>(size, kEndSize + 0xffff);
    const std::uint64_t tailStart = size - tailSize;
    const std::vector<unsigned char> tail =
        bytesAt(file, tailStart, static_cast<std::size_t>(tailSize), kNoEnd);
    // The scan runs backward from the last place a whole record fits, down to index 0. It takes
    // the first signature, counting from the end, whose comment length stays inside the tail.
    std::size_t end = tail.size() - kEndSize + 1;
    bool found = false;
    while (end-- > 0) {
        if (le32(&tail[end]) == 0x06054b50 &&
            end + kEndSize + le16(&tail[end + 20]) <= tail.size()) {
            found = true;
            break;
        }
    }
    if (!found) {
        throw CompressedError(kNoEnd);
    }
    // The record's comment must reach exactly to the end of the file.
    if (end + kEndSize + le16(&tail[end + 20]) != tail.size()) {
        throw CompressedError("bytes after its end record: the zip is damaged");
    }
    const unsigned char* record = &tail[end];
    const std::uint64_t endAt = tailStart + end;
    std::uint64_t entries = le16(record + 10);
    std::uint64_t directorySize = le32(record + 12);
    std::uint64_t directoryAt = le32(record + 16);
    // Any of these fields at its largest value means the real values stand in the zip64 records.
    const bool zip64 = entries == 0xffff || directorySize == 0xffffffff ||
                       directoryAt == 0xffffffff || le16(record + 4) == 0xffff;
    if (!zip64 && (le16(record + 4) != 0 || le16(record + 6) != 0)) {
        throw CompressedError("a zip split over several disks, which is not read");
    }
    if (zip64) {
        constexpr const char* kBadZip64 = "its zip64 directory is damaged";
        // The 20-byte zip64 locator lies directly before the end record.
        if (endAt < 20) {
            throw CompressedError(kBadZip64);
        }
        const std::vector<unsigned char> locator = bytesAt(file, endAt - 20, 20, kBadZip64);
        if (le32(locator.data()) != 0x07064b50) {
            throw CompressedError(kBadZip64);
        }
        // The locator gives the offset of the 56-byte zip64 end record, which must lie wholly
        // inside the file.
        const std::uint64_t at = le64(locator.data() + 8);
        if (at > size || size - at < 56) {
            throw CompressedError(kBadZip64);
        }
        const std::vector<unsigned char> end64 = bytesAt(file, at, 56, kBadZip64);
        if (le32(end64.data()) != 0x06064b50) {
            throw CompressedError(kBadZip64);
        }
        entries = le64(end64.data() + 32);
        directorySize = le64(end64.data() + 40);
        directoryAt = le64(end64.data() + 48);
    }
    // The check is written as a subtraction, so the offset plus the size cannot overflow.
    if (directoryAt > size || directorySize > size - directoryAt) {
        throw CompressedError("its central directory lies outside the file");
    }
    constexpr std::uint64_t kEntrySize = 46;
    constexpr std::uint64_t kMostDirectory = std::uint64_t{256} << 20;
    // The directory read into memory is capped at 256 MiB. The entry count may not exceed one
    // entry per 46 bytes, which also bounds the reserve below.
    if (directorySize > kMostDirectory || entries > directorySize / kEntrySize) {
        throw CompressedError("its central directory is damaged");
    }
    const std::vector<unsigned char> directory =
        bytesAt(file, directoryAt, static_cast<std::size_t>(directorySize),
                "its central directory is damaged");
    std::vector<ZipMember> members;
    members.reserve(static_cast<std::size_t>(entries));  // at most one for 46 bytes read
    std::size_t at = 0;
    for (std::uint64_t i = 0; i < entries; ++i) {
        // Each entry is 46 fixed bytes, starting with the entry signature, then its name, extra
        // field and comment.
        if (directory.size() - at < kEntrySize || le32(&directory[at]) != 0x02014b50) {
            throw CompressedError("its central directory is damaged");
        }
        const unsigned char* entry = &directory[at];
        const std::size_t nameSize = le16(entry + 28);
        const std::size_t extraSize = le16(entry + 30);
        const std::size_t commentSize = le16(entry + 32);
        // The three variable parts must fit in what remains after the fixed part.
        if (directory.size() - at - kEntrySize < nameSize + extraSize + commentSize) {
            throw CompressedError("its central directory is damaged");
        }
        ZipMember member;
        member.flags = static_cast<std::uint16_t>(le16(entry + 8));
        member.method = static_cast<std::uint16_t>(le16(entry + 10));
        member.crc = le32(entry + 16);
        member.compressedSize = le32(entry + 20);
        member.size = le32(entry + 24);
        member.localHeader = le32(entry + 42);
        member.name.assign(reinterpret_cast<const char*>(entry + kEntrySize), nameSize);
        // zip64: the sizes and the offset that did not fit stand in an extra field.
        const unsigned char* extra = entry + kEntrySize + nameSize;
        // Walks the (id, size, data) records of the extra field; a record running past the extra
        // area silently ends the walk.
        for (std::size_t e = 0; e + 4 <= extraSize;) {
            const std::size_t fieldSize = le16(extra + e + 2);
            if (e + 4 + fieldSize > extraSize) {
                break;
            }
            if (le16(extra + e) == 0x0001) {
                const unsigned char* field = extra + e + 4;
                std::size_t left = fieldSize;
                // Only fields stored as 0xffffffff take 8 bytes each, in the order size,
                // compressed size, offset. If only the offset is saturated, the field's first 8
                // bytes are the offset.
                for (std::uint64_t* value :
                     {&member.size, &member.compressedSize, &member.localHeader}) {
                    if (*value != 0xffffffff) {
                        continue;
                    }
                    if (left < 8) {
                        throw CompressedError("its zip64 sizes are damaged: " + member.name);
                    }
                    *value = le64(field);
                    field += 8;
                    left -= 8;
                }
            }
            e += 4 + fieldSize;
        }
        // This is a coarse bound; refuseOverlaps and ZipMemberReader check placement exactly.
        if (member.localHeader > size || member.compressedSize > size) {
            throw CompressedError("member " + member.name + " lies outside the file");
        }
        members.push_back(std::move(member));
        at += kEntrySize + nameSize + extraSize + commentSize;
    }
    refuseOverlaps(members, directoryAt);
    return members;
}

// Folders are dropped. If any name ends in .csv, in any case, only those are kept; otherwise
// exactly one remaining file is required.
std::vector<ZipMember> membersToRead(std::vector<ZipMember> members) {
    std::erase_if(members, [](const ZipMember& member) { return member.isFolder(); });
    const auto isTable = [](const ZipMember& member) {
        // Takes the last four characters at most; a shorter name is compared whole and never
        // matches.
        std::string ending =
            member.name.substr(member.name.size() - std::min<std::size_t>(member.name.size(), 4));
        std::transform(ending.begin(), ending.end(), ending.begin(),
                       [](unsigned char c) { return static_cast<char>(c | 0x20); });
        return ending == ".csv";
    };
    if (std::any_of(members.begin(), members.end(), isTable)) {
        std::erase_if(members, [&](const ZipMember& member) { return !isTable(member); });
        return members;
    }
    // This is reached only when no .csv member exists, since that branch has already returned.
    if (members.empty()) {
        throw CompressedError("the zip holds no file");
    }
    if (members.size() > 1) {
        std::string names;
        for (const ZipMember& file : members) {
            names += (names.empty() ? "" : ", ") + file.name;
        }
        throw CompressedError("the zip holds several files and none ends in .csv (" + names +
                              "); unzip the one to read");
    }
    return members;
}

// Before any data is read, refuses encrypted members and methods other than stored and deflate,
// and checks the local header against the directory entry. It then limits the source to exactly
// the member's compressed bytes.
ZipMemberReader::ZipMemberReader(const platform::File& file, std::uint64_t fileSize,
                                 const ZipMember& member)
    : member_(member) {
    if ((member.flags & 0x0001) != 0) {
        throw CompressedError("it is encrypted, which is not read");
    }
    if (member.method != 0 && member.method != 8) {
        throw CompressedError("it is compressed with method " + std::to_string(member.method) +
                              "; only stored and deflate are read");
    }
    constexpr std::uint64_t kLocalSize = 30;
    constexpr const char* kNoHeader = "the zip directory points at no member: the zip is damaged";
    // Written as a subtraction, so the offset plus the header size cannot overflow.
    if (member.localHeader > fileSize || fileSize - member.localHeader < kLocalSize) {
        throw CompressedError(kNoHeader);
    }
    const std::vector<unsigned char> local =
        bytesAt(file, member.localHeader, kLocalSize, kNoHeader);
    if (le32(local.data()) != 0x04034b50) {
        throw CompressedError(kNoHeader);
    }
    // The member's own header says what the directory says of it: its method, whether it is
    // encrypted, its name, and (unless a descriptor after its data gives them) its CRC and
    // sizes, where they are no zip64 stand-ins.
    const std::uint16_t localFlags = le16(&local[6]);
    const std::size_t localNameSize = le16(&local[26]);
    bool agrees = le16(&local[8]) == member.method && (localFlags & 1) == (member.flags & 1) &&
                  localNameSize == member.name.size();
    // With flag bit 0x08 clear, the header's own CRC and sizes are compared too; a size of
    // 0xffffffff is a zip64 marker and is left uncompared.
    if (agrees && (localFlags & 0x08) == 0) {
        const std::uint32_t compressedSize = le32(&local[18]);
        const std::uint32_t size = le32(&local[22]);
        agrees = le32(&local[14]) == member.crc &&
                 (compressedSize == 0xffffffff || compressedSize == member.compressedSize) &&
                 (size == 0xffffffff || size == member.size);
    }
    if (agrees) {
        const std::vector<unsigned char> name =
            bytesAt(file, member.localHeader + kLocalSize, localNameSize, kNoHeader);
        // The lengths are already known to be equal, so only the bytes are compared.
        agrees =
            localNameSize == 0 || std::memcmp(name.data(), member.name.data(), localNameSize) == 0;
    }
    if (!agrees) {
        throw CompressedError(
            "its own header disagrees with the zip's directory: the zip is damaged");
    }
    // The data follows the fixed part, the name and the local extra field, whose length may differ
    // from the directory's.
    const std::uint64_t dataAt =
        member.localHeader + kLocalSize + le16(&local[26]) + le16(&local[28]);
    if (dataAt > fileSize || member.compressedSize > fileSize - dataAt) {
        throw CompressedError("its sizes contradict its headers: the zip is damaged");
    }
    // The bounded source keeps the inflater from reading into whatever follows the member.
    compressed_ = fileBytes(file, dataAt, dataAt + member.compressedSize);
    // No larger than the member: a zip of many small members makes no large buffer for each.
    input_.resize(
        static_cast<std::size_t>(std::clamp<std::uint64_t>(member.compressedSize, 1, kInputSize)));
}

// Returns the member's next bytes, and 0 once it has ended. Every call compares the running total
// with the directory's size; at the end the exact size and CRC are checked before the last bytes
// are returned.
std::size_t ZipMemberReader::read(char* into, std::size_t size) {
    constexpr const char* kSizes = "its sizes contradict its headers: the zip is damaged";
    while (!ended_) {
        // The buffer is refilled only when it is empty, and inEnd_ of 0 after a refill means the
        // source is exhausted.
        if (inAt_ == inEnd_) {
            inAt_ = 0;
            inEnd_ = compressed_(reinterpret_cast<char*>(input_.data()), input_.size());
            compressedRead_ += inEnd_;
        }
        const unsigned char* in = input_.data() + inAt_;
        std::size_t inSize = inEnd_ - inAt_;
        auto* out = reinterpret_cast<unsigned char*>(into);
        std::size_t outSize = size;
        // A stored member is copied as it is and ends when a refill yields nothing.
        if (member_.method == 0) {
            const std::size_t copied = std::min(inSize, outSize);
            std::memcpy(out, in, copied);
            in += copied;
            inSize -= copied;
            outSize -= copied;
            ended_ = inEnd_ == 0;
        } else {
            const RawInflate::Result result = inflate_.run(in, inSize, out, outSize);
            if (result == RawInflate::Result::damaged) {
                throw CompressedError("the zip data is damaged");
            }
            ended_ = result == RawInflate::Result::end;
            // The inflater still wants input but the source has none left.
            if (!ended_ && inEnd_ == 0) {
                throw CompressedError("the zip data ends early");
            }
        }
        inAt_ = static_cast<std::size_t>(in - input_.data());
        const std::size_t produced = size - outSize;
        crc_ = crc32Of(crc_, reinterpret_cast<const unsigned char*>(into), produced);
        written_ += produced;
        // Stops as soon as output passes the declared size, so data that inflates beyond it is cut
        // off early.
        if (written_ > member_.size) {
            throw CompressedError(kSizes);
        }
        if (ended_) {
            if (written_ != member_.size) {
                throw CompressedError(kSizes);
            }
            if (crc_ != member_.crc) {
                throw CompressedError("its CRC does not match: the zip data is damaged");
            }
        }
        // A call that produced nothing loops to take more input.
        if (produced > 0) {
            return produced;
        }
    }
    // Once the member has ended, every later call returns 0.
    return 0;
}

}  // namespace vellumbrook::ticks
