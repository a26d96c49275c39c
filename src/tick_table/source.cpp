// Inputs made ready for reading backwards, and cut into pieces.
#include "tick_table/source.hpp"

#include <algorithm>
#include <vector>

#include "containers/inputs.hpp"
#include "containers/text_stream.hpp"
#include "tick_table/backward_lines.hpp"

namespace vellumbrook::ticks {

std::int64_t lineNumberOf(const Source& source, std::uint64_t start) {
    return lineNumberAt(*source.file.open(), source.begin, start);
}

[[noreturn]] void stopAtLine(const Source& source, std::uint64_t start, std::string_view what,
                             std::string_view text) {
    throw stopAtLineOf(source.name, lineNumberOf(source, start),
                       std::string(what) + ": " + shown(text));
}

[[noreturn]] void stopWithFile(const Source& source, std::string_view what) {
    throw stopInFile(source.name, what);
}

namespace {

std::shared_ptr<platform::File> temporaryFile(const Source& source) {
    std::string reason;
    const platform::TemporaryFolder folder = platform::temporaryFolder();
    auto copy = std::make_shared<platform::File>(platform::makeTemporaryFile(folder.path, reason));
    if (!copy->isOpen()) {
        stopWithFile(source, "no temporary copy in " + std::string(folder.setting) + " " +
                                 shown(folder.path) + ": " + reason);
    }
    return copy;
}

void append(const Source& source, const platform::File& copy, std::string_view bytes,
            std::uint64_t& size) {
    std::string reason;
    if (!platform::writeAt(copy, bytes, size, reason)) {
        stopWithFile(source, "the temporary copy cannot be written: " + reason);
    }
    size += bytes.size();
}

bool startsWithUtf16Mark(std::string_view bytes) {
    return bytes.starts_with("\xff\xfe") || bytes.starts_with("\xfe\xff");
}

// A first line with NUL bytes is no tick file's: most likely UTF-16 without its byte order
// mark, or no text at all (/dev/zero, which would otherwise be copied until the disk is full).
void refuseNulBytes(const Source& source, std::string_view start) {
    const std::string_view firstLine = start.substr(0, start.find('\n'));
    if (firstLine.find('\0') != std::string_view::npos) {
        stopWithFile(source, whyNoText(start));
    }
}

bool startsWithUtf8Mark(std::string_view bytes) {
    return bytes.starts_with("\xef\xbb\xbf");
}

// The temporary file of the copies, made when there is none yet.
platform::File& copyFile(const Source& source, Copies& copies) {
    if (!copies.file) {
        copies.file = temporaryFile(source);
    }
    return *copies.file;
}

// Input that cannot be read twice (a pipe) is copied to the unnamed temporary file first,
// after the inputs copied before it. `check` looks at the UTF-8 copy as it grows, so that
// endless input that is no tick file stops at its first lines rather than when the disk is
// full.
void makeRereadable(Source& source, const Input& input, Progress& progress,
                    const FirstLinesCheck& check, Copies& copies) {
    const platform::File& copy = copyFile(source, copies);
    source.file = InputFile(copies.file);
    const std::uint64_t start = copies.size;
    source.begin = start;
    std::vector<char> block(BackwardLines::kBlockSize);
    const ReadBytes bytesOf = input.bytes();
    std::uint64_t size = start;
    std::uint64_t linesEnd = start;  // after the last line end copied
    bool seenLf = false;
    bool checked = !check;
    progress.begin((input.stream() ? "copying " : "inflating ") + shownName(source.name));
    for (;;) {
        std::size_t got = 0;
        try {
            got = bytesOf(block.data(), block.size());
        } catch (const std::runtime_error& error) {
            if (size == start || startsWithUtf16Mark(firstBytes(source, 2))) {
                stopWithFile(source, whyUnreadable(error));
            }
            // The lines before the damage are kept: one of them may fail first.
            source.damage = stopInFile(source.name, whyUnreadable(error));
            size = linesEnd;
            break;
        }
        if (got == 0) {
            break;
        }
        const std::string_view bytes(block.data(), got);
        if (size == start) {
            checked = checked || startsWithUtf16Mark(bytes);  // looked at once it is UTF-8
            if (!startsWithUtf16Mark(bytes)) {
                refuseNulBytes(source, bytes);
            }
            source.begin += startsWithUtf8Mark(bytes) ? 3 : 0;
        }
        append(source, copy, bytes, size);
        // Lines end in LF (or CR LF), or in a CR alone where no LF is seen.
        if (const std::size_t lf = bytes.rfind('\n'); lf != bytes.npos) {
            linesEnd = size - bytes.size() + lf + 1;
            seenLf = true;
        } else if (const std::size_t cr = bytes.rfind('\r'); cr != bytes.npos && !seenLf) {
            linesEnd = size - bytes.size() + cr + 1;
        }
        source.end = size;
        checked = checked || check(source);
        progress.advance(input.bytesRead(), input.size());
    }
    source.begin = start;  // the byte order mark is passed over once the copy is whole
    source.end = size;
    copies.size = size;
}

// UTF-16 text becomes UTF-8 in an unnamed temporary file, so that it can be read backwards
// like any other; a code unit without its pair becomes U+FFFD.
void transcodeUtf16(Source& source, bool bigEndian, Copies& copies) {
    const platform::File& copy = copyFile(source, copies);
    const std::shared_ptr<const platform::File> file = source.file.open();
    std::vector<char> block(BackwardLines::kBlockSize);
    std::string text;
    const std::uint64_t start = copies.size;
    std::uint64_t size = start;
    Utf16Decoder decoder(bigEndian);
    std::uint64_t at = source.begin;
    while (at < source.end) {
        const std::ptrdiff_t got = platform::readAt(*file, block.data(), block.size(), at);
        if (got <= 0) {
            stopWithFile(source, kCannotBeRead);
        }
        at += static_cast<std::uint64_t>(got);
        text.clear();
        decoder.decode(block.data(), static_cast<std::size_t>(got), text);
        append(source, copy, text, size);
    }
    source.file = InputFile(copies.file);
    source.begin = start;
    source.end = size;
    copies.size = size;
}

}  // namespace

std::vector<Source> openSources(const std::string& name, Progress& progress, Copies& copies,
                                const FirstLinesCheck& check) {
    const std::vector<Input> inputs = openInputs(name);
    std::vector<Source> sources;
    sources.reserve(inputs.size());
    for (const Input& input : inputs) {
        Source source;
        source.name = input.name();
        source.named = input.named();
        if (input.plainFile()) {
            source.file = input.file();
            source.begin = input.begin();
            source.end = input.end();
        } else {
            // A stream, or what a compressed file holds: copied to be read backwards.
            // Only a stream can be endless; what a file holds is looked at as the file is.
            makeRereadable(source, input, progress, input.stream() ? check : FirstLinesCheck(),
                           copies);
        }
        unsigned char mark[3] = {0, 0, 0};
        const std::ptrdiff_t got =
            platform::readAt(*source.file.open(), reinterpret_cast<char*>(mark), 3, source.begin);
        if (got >= 3 && mark[0] == 0xef && mark[1] == 0xbb && mark[2] == 0xbf) {
            source.begin += 3;
            // Looked at as it starts, mark and all, as every other reading looks at it.
            refuseNulBytes(source, "\xef\xbb\xbf" + firstBytes(source, std::size_t{4} << 10));
        } else if (got >= 2 &&
                   ((mark[0] == 0xff && mark[1] == 0xfe) || (mark[0] == 0xfe && mark[1] == 0xff))) {
            source.begin += 2;
            transcodeUtf16(source, mark[0] == 0xfe, copies);
        } else {
            refuseNulBytes(source, firstBytes(source, std::size_t{4} << 10));
        }
        sources.push_back(std::move(source));
        if (sources.back().damage) {
            break;  // what follows the damage comes after the failure
        }
    }
    return sources;
}

std::string firstBytes(const Source& source, std::size_t most) {
    std::string bytes(
        static_cast<std::size_t>(std::min<std::uint64_t>(most, source.end - source.begin)), '\0');
    const std::ptrdiff_t got =
        platform::readAt(*source.file.open(), bytes.data(), bytes.size(), source.begin);
    bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return bytes;
}

}  // namespace vellumbrook::ticks
