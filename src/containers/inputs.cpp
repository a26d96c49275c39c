// The named inputs of vellumbrook-ticks: files, streams, zips and their members.
#include "containers/inputs.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "ticks/messages.hpp"

namespace vellumbrook::ticks {

namespace {

// `prefix`, then the rest of `bytes`.
ReadBytes prefixed(std::string prefix, ReadBytes bytes) {
    return [prefix = std::move(prefix), at = std::size_t{0}, bytes = std::move(bytes)](
               char* into, std::size_t size) mutable -> std::size_t {
        if (at < prefix.size()) {
            const std::size_t given = std::min(size, prefix.size() - at);
            std::memcpy(into, prefix.data() + at, given);
            at += given;
            return given;
        }
        return bytes(into, size);
    };
}

// A zip that came as a stream is copied to an unnamed temporary file, since its directory
// stands at its end.
std::shared_ptr<platform::File> copyOfStream(const std::string& name, ReadBytes bytes,
                                             std::uint64_t& size) {
    std::string reason;
    const platform::TemporaryFolder folder = platform::temporaryFolder();
    auto copy = std::make_shared<platform::File>(platform::makeTemporaryFile(folder.path, reason));
    if (!copy->isOpen()) {
        throw stopInFile(name, "no temporary copy in " + std::string(folder.setting) + " " +
                                   shown(folder.path) + ": " + reason);
    }
    std::vector<char> block(std::size_t{1} << 20);
    size = 0;
    for (std::size_t got = 0; (got = bytes(block.data(), block.size())) > 0; size += got) {
        if (!platform::writeAt(*copy, {block.data(), got}, size, reason)) {
            throw stopInFile(name, "the temporary copy cannot be written: " + reason);
        }
    }
    return copy;
}

// The bytes `bytesOf` reads from `file`, opened at the first read and let go of at the end.
ReadBytes whenRead(InputFile file, std::function<ReadBytes(const platform::File& opened)> bytesOf) {
    return [file = std::move(file), bytesOf = std::move(bytesOf),
            opened = std::shared_ptr<const platform::File>(), bytes = ReadBytes(),
            ended = false](char* into, std::size_t size) mutable -> std::size_t {
        if (ended) {
            return 0;
        }
        if (!opened) {
            opened = file.open();
            bytes = bytesOf(*opened);
        }
        const std::size_t got = bytes(into, size);
        if (got == 0) {
            ended = true;
            bytes = nullptr;  // before the file it reads
            opened.reset();
        }
        return got;
    };
}

}  // namespace

std::shared_ptr<const platform::File> InputFile::open() const {
    if (held_) {
        return held_;
    }
    platform::OpenedFile opened = platform::openForReading(name_);
    if (!opened.file.isOpen()) {
        throw stopInFile(name_, "cannot be opened again: " + opened.reason);
    }
    if (platform::idOf(opened.file) != id_) {
        throw stopInFile(name_, "names another file than when the run began");
    }
    return std::make_shared<const platform::File>(std::move(opened.file));
}

// What one name opened, shared by the inputs it gives.
struct OpenedName {
    std::string name;
    std::optional<platform::FileId> named;
    InputFile file;
    Container container = Container::plain;
    bool stream = false;  // a pipe, a terminal or a device, read once from where it stands
    std::uint64_t begin = 0;
    std::uint64_t end = 0;   // of the file, or of the zip's copy
    std::uint64_t size = 0;  // to read from the named file, 0 where unknown
    ReadBytes streamLeft;    // a stream's bytes, its first ones handed out again: taken once
    std::vector<ZipMember> members;      // of a zip, those to read
    std::atomic<std::uint64_t> read{0};  // bytes of the named file read so far
};

namespace {

// The file's bytes as they stand in it, counted as they are read.
ReadBytes rawBytes(const std::shared_ptr<OpenedName>& opened) {
    ReadBytes raw =
        !opened->stream
            ? whenRead(opened->file,
                       [begin = opened->begin, end = opened->end](const platform::File& file) {
                           return fileBytes(file, begin, end);
                       })
            : std::exchange(opened->streamLeft, nullptr);
    if (!raw) {
        throw std::runtime_error(std::string(kCannotBeRead));  // a stream is read once
    }
    return [opened, raw = std::move(raw)](char* into, std::size_t size) {
        const std::size_t got = raw(into, size);
        opened->read += got;
        return got;
    };
}

// The inflated bytes of a zip's member, its reader made when it is first read and let go of
// at its end, so that only one member's buffers are held however many members the zip has.
ReadBytes memberBytes(const std::shared_ptr<OpenedName>& opened, std::size_t member) {
    return whenRead(opened->file, [opened, member](const platform::File& zip) {
        const ZipMember& read = opened->members[member];
        auto reader = std::make_shared<ZipMemberReader>(zip, opened->end, read);
        return [reader, opened, at = read.localHeader](char* into, std::size_t wanted) {
            const std::size_t got = reader->read(into, wanted);
            opened->read = at + reader->compressedRead();
            return got;
        };
    });
}

}  // namespace

std::string Input::name() const {
    return opened_->container == Container::zip
               ? opened_->name + ":" + opened_->members[member_].name
               : opened_->name;
}
const std::optional<platform::FileId>& Input::named() const {
    return opened_->named;
}
const InputFile& Input::file() const {
    return opened_->file;
}
bool Input::plainFile() const {
    return opened_->container == Container::plain && !opened_->stream;
}
bool Input::stream() const {
    return opened_->stream;
}
std::uint64_t Input::begin() const {
    return opened_->begin;
}
std::uint64_t Input::end() const {
    return opened_->end;
}
std::uint64_t Input::bytesRead() const {
    return opened_->read.load();
}
std::uint64_t Input::size() const {
    return opened_->size;
}

ReadBytes Input::bytes() const {
    switch (opened_->container) {
        case Container::plain:
            return rawBytes(opened_);
        case Container::gzip:
            return [reader = std::make_shared<GzipReader>(rawBytes(opened_))](
                       char* into, std::size_t size) { return reader->read(into, size); };
        case Container::zip:
            break;
    }
    return memberBytes(opened_, member_);
}

std::vector<Input> openInputs(const std::string& name) {
    platform::OpenedFile opened =
        name == "-" ? platform::openStandardInput() : platform::openForReading(name);
    if (!opened.file.isOpen()) {
        std::error_code unknown;
        const bool folder = std::filesystem::is_directory(name, unknown);
        throw stopInFile(name, "cannot be opened: " + opened.reason +
                                   (folder ? " (for the files in it, name them: " + name +
                                                 "/*.zip or " + name + "/*.csv)"
                                           : ""));
    }
    auto input = std::make_shared<OpenedName>();
    input->name = name;
    input->named = platform::idOf(opened.file);
    input->stream = !opened.rereadable;
    // What the name opened, held while it is looked at here.
    auto held = std::make_shared<const platform::File>(std::move(opened.file));
    const platform::File& file = *held;
    // A named file is opened again to be read; standard input and streams cannot be.
    input->file = name != "-" && opened.rereadable && input->named ? InputFile(name, *input->named)
                                                                   : InputFile(held);
    std::string first;
    if (opened.rereadable) {
        const std::int64_t size = platform::sizeOf(file);
        if (size < 0) {
            throw stopInFile(name, kCannotBeRead);
        }
        input->begin = opened.position;
        input->end = static_cast<std::uint64_t>(size);
        input->size = input->end - input->begin;
        first.resize(static_cast<std::size_t>(std::min<std::uint64_t>(4, input->size)));
        if (platform::readAt(file, first.data(), first.size(), input->begin) !=
            static_cast<std::ptrdiff_t>(first.size())) {
            throw stopInFile(name, kCannotBeRead);
        }
    } else {
        // The first bytes of a stream tell what it is; they are handed out again after.
        ReadBytes stream = whenRead(input->file, streamBytes);
        first.resize(4);
        std::size_t got = 0;
        try {
            for (std::size_t more = 1; got < first.size() && more > 0; got += more) {
                more = stream(first.data() + got, first.size() - got);
            }
        } catch (const std::runtime_error&) {
            throw stopInFile(name, kCannotBeRead);
        }
        first.resize(got);
        input->streamLeft = prefixed(first, std::move(stream));
    }
    input->container = containerOf(first);
    if (input->container != Container::zip) {
        return {Input(std::move(input), 0)};
    }
    if (!opened.rereadable) {
        try {
            held = copyOfStream(name, rawBytes(input), input->end);
        } catch (const std::runtime_error& error) {
            throw stopInFile(name, whyUnreadable(error));
        }
        input->file = InputFile(held);
    }
    try {
        input->members = membersToRead(zipMembers(*held, input->end));
    } catch (const std::runtime_error& error) {
        throw stopInFile(name, whyUnreadable(error));
    }
    std::vector<Input> members;
    members.reserve(input->members.size());
    for (std::size_t member = 0; member < input->members.size(); ++member) {
        members.emplace_back(input, member);
    }
    return members;
}

}  // namespace vellumbrook::ticks
