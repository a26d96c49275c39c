#include "support/capture.hpp"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>

#include <filesystem>
#include <random>
#endif

namespace vellumbrook::testing {

std::FILE* temporaryFile() {
#ifdef _WIN32
    // A name of this process's own, made exclusively.
    std::random_device random;
    const std::filesystem::path folder = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::filesystem::path path =
            folder / ("vellumbrook-test-" + std::to_string(_getpid()) + "-" +
                      std::to_string(random()) + ".tmp");
        const int descriptor =
            _wopen(path.c_str(), _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY | _O_TEMPORARY,
                   _S_IREAD | _S_IWRITE);
        if (descriptor >= 0) {
            return _fdopen(descriptor, "w+b");
        }
    }
    return nullptr;
#else
    return std::tmpfile();
#endif
}

namespace {

// Everything written to `stream` so far; the stream goes on writing at its end.
std::string contentOf(std::FILE* stream) {
    std::fflush(stream);
    const long size = std::ftell(stream);
    std::string text(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    std::rewind(stream);
    text.resize(std::fread(text.data(), 1, text.size(), stream));
    std::fseek(stream, 0, SEEK_END);
    return text;
}

}  // namespace

// Temporary files rather than memory streams, which not every C library has.
CapturedConsole::CapturedConsole() : console_{temporaryFile(), temporaryFile()} {}

CapturedConsole::~CapturedConsole() {
    std::fclose(console_.out);
    std::fclose(console_.err);
}

std::string CapturedConsole::out() {
    return contentOf(console_.out);
}

std::string CapturedConsole::err() {
    return contentOf(console_.err);
}

}  // namespace vellumbrook::testing
