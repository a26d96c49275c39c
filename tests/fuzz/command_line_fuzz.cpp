// Random argument vectors through the option scanner and the option handling, in process.
// The bytes are cut into arguments at NUL bytes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/options.hpp"
#include "fuzz/check.hpp"

namespace {

using namespace vellumbrook;
using fuzz::check;

// Captures what the option handling writes: a POSIX memory stream collects it so it can be read
// back and checked. Copying is deleted because each object closes its stream and frees its buffer
// once.
struct Captured {
    char* text = nullptr;
    std::size_t size = 0;
    // open_memstream sets text and size, and updates them on each flush. It returns null if it
    // fails, and the destructor checks for that.
    std::FILE* stream = open_memstream(&text, &size);
    Captured() = default;
    Captured(const Captured&) = delete;
    Captured& operator=(const Captured&) = delete;
    // The stream is closed before the buffer is freed, since closing is what last updates text.
    ~Captured() {
        if (stream != nullptr) {
            std::fclose(stream);
        }
        std::free(text);
    }
    std::string take() {
        // The flush makes text and size cover everything written so far.
        std::fflush(stream);
        return text ? std::string(text, size) : std::string();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args{"vellumbrook"};
    std::string current;
    // Each NUL byte ends an argument, so two NULs in a row give an empty one. The cap keeps at
    // most 32 entries, including the program name, and drops the remaining bytes.
    for (std::size_t i = 0; i < size && args.size() < 32; ++i) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    // Trailing bytes with no closing NUL become one last argument only if there are any.
    if (!current.empty()) {
        args.push_back(current);
    }
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    // A null pointer ends the vector, as it does for main, but it is not counted in argc.
    argv.push_back(nullptr);
    // The pointers are copied so that, afterwards, processOptions can be checked to have only
    // reordered them.
    const std::vector<char*> before = argv;

    Captured out;
    Captured err;
    const Console console{out.stream, err.stream};
    RunSettings settings;
    OptionScanner scanner;
    const Flow flow =
        processOptions(static_cast<int>(args.size()), argv.data(), settings, scanner, console);
    const std::string written = out.take();
    const std::string messages = err.take();

    // The closing null is left out. Sorting both pointer lists and comparing them shows that the
    // same arguments are still present, while the program path must stay first.
    std::vector<char*> sortedBefore(before.begin(), before.end() - 1);
    std::vector<char*> sortedAfter(argv.begin(), argv.end() - 1);
    check(argv.front() == before.front(), "the program path moved");
    std::sort(sortedBefore.begin(), sortedBefore.end());
    std::sort(sortedAfter.begin(), sortedAfter.end());
    check(sortedBefore == sortedAfter, "the argument vector is no permutation of itself");

    // Going on requires exactly one file, no option listing, no output, and settings in their
    // allowed ranges.
    if (flow == Flow::proceed) {
        check(settings.fileGiven == 1 && settings.showOptions == 0, "went on without a file");
        check(written.empty() && messages.empty(), "went on after writing a message");
        const CandleSettings& values = settings.candles;
        check(values.emaSpan >= 1 && values.ticksPerCandle >= 0 && values.candleLimit >= 0 &&
                  values.futureCount >= 0 && values.emaOffset >= 0,
              "a negative or zero-span setting");
    } else {
        check(!written.empty() || !messages.empty(), "stopped without a message");
        // The scanner's message names the option letter as it is, so a letter that is itself a
        // newline makes its message two lines long.
        const bool newlineLetter =
            std::any_of(args.begin() + 1, args.end(),
                        [](const std::string& a) { return a.find('\n') != std::string::npos; });
        check(newlineLetter || std::count(messages.begin(), messages.end(), '\n') <= 1,
              "more than one error line");
    }
    return 0;
}
