// vellumbrook-ticks' run: the tick table, or the candles of the forward reading.
#include "ticks_app/driver.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "forward/candle_table.hpp"
#include "output/output_file.hpp"
#include "output/progress.hpp"
#include "platform/platform.hpp"
#include "tick_table/backward_lines.hpp"
#include "tick_table/first_failure.hpp"
#include "tick_table/line_rewriter.hpp"
#include "tick_table/pieces.hpp"
#include "tick_table/source.hpp"
#include "tick_table/tick_order.hpp"
#include "ticks/messages.hpp"
#include "ticks/ordered_work.hpp"
#include "ticks/output_sink.hpp"
#include "ticks_app/command_line.hpp"
#include "vendor/tick_reading.hpp"

namespace vellumbrook::ticks {

namespace {

// Each source from its end, the last source first, in pieces of whole lines.
std::vector<PieceTask> piecesOf(const std::vector<Source>& sources, std::uint64_t pieceSize) {
    std::vector<PieceTask> tasks;
    for (std::size_t i = sources.size(); i-- > 0;) {
        const Source& source = sources[i];
        if (source.begin >= source.end) {
            continue;
        }
        std::vector<std::uint64_t> starts;
        try {
            starts = pieceStarts(*source.file.open(), source.begin, source.end, pieceSize);
        } catch (const std::runtime_error& error) {
            stopWithFile(source, error.what());
        }
        for (std::size_t k = starts.size() - 1; k-- > 0;) {
            tasks.push_back({i, starts[k], starts[k + 1]});
        }
    }
    return tasks;
}

Layout layoutFor(const TicksSettings& settings, const Source& first, std::FILE* messages) {
    return settings.layout
               ? *settings.layout
               : recognisedLayout(firstBytes(first, kLayoutSample), first.name, messages);
}

// Whether the first lines of a stream copied so far fit: each line up to the first that is
// neither blank nor a header is read as a piece of its own, which stops with the message the
// whole run would give. Endless input that is no tick file (a runaway pipe) is then not
// copied until the disk is full.
bool firstLinesFit(const TicksSettings& settings, const Layout& layout, Quote quote,
                   const Source& copied) {
    // One byte more, to tell a CR alone from the first half of a CR LF.
    const std::string bytes = firstBytes(copied, kFirstLinesSize + 1);
    // The last byte of the line end after `from`: an LF (of CR LF too) or a CR alone.
    const auto lineEndFrom = [&bytes](std::size_t from) {
        const std::size_t at = bytes.find_first_of("\r\n", from);
        return at == std::string::npos || bytes[at] == '\n' || at + 1 == bytes.size() ? at
               : bytes[at + 1] == '\n'                                                ? at + 1
                                                                                      : at;
    };
    Rewriter rewriter(settings, layout, quote, std::span(&copied, 1));
    Piece piece;
    for (std::size_t from = 0, end = 0; (end = lineEndFrom(from)) < kFirstLinesSize;
         from = end + 1) {
        piece.reset(0, copied.begin + from, copied.begin + end + 1);
        rewriter.rewrite(piece);
        if (piece.stop) {
            throw Stop{*piece.stop};
        }
        if (piece.counts.ticks + piece.counts.withoutPrice > 0) {
            return true;
        }
    }
    stopWithFile(copied, kNoTickInFirstLines);
}

// The same file named twice, by one path or by two, would give its ticks twice. The members
// of one zip are one file, named once.
void refuseNamedTwice(const std::vector<Source>& before, const std::vector<Source>& opened) {
    for (const Source& earlier : before) {
        if (!opened.empty() && opened.front().named && earlier.named == opened.front().named) {
            stopWithFile(opened.front(), sameFileAs(earlier.name));
        }
    }
}

// The first failure of the sources up to damaged compressed data, in file order: a line
// before the damage, or else the damage itself, as the forward reading meets them.
Stop failureUpTo(const TicksSettings& settings, std::optional<Layout> known,
                 const std::vector<Source>& sources, std::FILE* messages) {
    const Stop& damage = *sources.back().damage;
    const Source& first = sources.front();
    if (!known && first.damage && first.end - first.begin < kLayoutSample) {
        return damage;  // the layout is told from more than was read
    }
    known = known ? known : layoutFor(settings, first, messages);
    return firstFailure(settings, *known, quoteToRead(settings, *known), sources, damage);
}

}  // namespace

int rewriteTicks(const TicksSettings& settings, std::FILE* out, std::FILE* messages) {
    // Progress shows on a terminal only: files, pipes and scripts get exactly the same bytes.
    Progress progress(platform::isTerminal(messages) ? messages : nullptr, std::string(kProgram));
    try {
        // The layout is told from the first file, which may be a stream still being copied.
        std::optional<Layout> known = settings.layout;
        const FirstLinesCheck check = [&](const Source& copied) {
            if (copied.end - copied.begin <= kFirstLinesSize) {
                return false;  // a stream of 64 KiB at most is read whole anyway
            }
            known = known ? known : layoutFor(settings, copied, messages);
            return firstLinesFit(settings, *known, quoteToRead(settings, *known), copied);
        };
        std::vector<Source> sources;
        Copies copies;
        for (const std::string& name : settings.files) {
            std::vector<Source> opened = openSources(name, progress, copies, check);
            refuseNamedTwice(sources, opened);
            if (sources.empty()) {
                sources = std::move(opened);  // not copied: a zip may give many thousands
            } else {
                std::move(opened.begin(), opened.end(), std::back_inserter(sources));
            }
            if (sources.back().damage) {
                throw failureUpTo(settings, known, sources, messages);
            }
            known = known ? known : layoutFor(settings, sources.front(), messages);
        }
        const Layout layout = *known;
        const Quote quote = quoteToRead(settings, layout);
        std::optional<output::OutputFile> outputFile;
        if (!settings.output.empty()) {
            std::vector<platform::FileId> inputs;
            for (const Source& source : sources) {
                if (source.named) {
                    inputs.push_back(*source.named);
                }
            }
            outputFile.emplace(settings.output, inputs);
        }
        Sink sink(out, outputFile ? &*outputFile : nullptr, progress);
        std::vector<Counts> counts(sources.size());
        std::optional<TickMark> later;           // the oldest tick written so far
        std::optional<std::string> laterSymbol;  // of the ticks written so far
        {
            // A few threads: beyond that, writing the output is what takes the time.
            const std::size_t threads = std::clamp(std::thread::hardware_concurrency(), 1U, 4U);
            const std::vector<PieceTask> tasks = piecesOf(sources, settings.pieceSize);
            std::size_t nextTask = 0;
            OrderedWork<Piece> pieces(
                [&tasks, &nextTask](Piece& piece) {
                    if (nextTask == tasks.size()) {
                        return false;
                    }
                    const PieceTask& task = tasks[nextTask++];
                    piece.reset(task.sourceIndex, task.begin, task.end);
                    return true;
                },
                [&] {
                    return
                        [rewriter = std::make_shared<Rewriter>(settings, layout, quote, sources)](
                            Piece& piece) { rewriter->rewrite(piece); };
                },
                {.workers = threads,
                 .slots = 2 * threads,
                 .fail = [](Piece& piece, const std::string& why) { piece.stop = why; }});
            std::size_t shownSource = sources.size();
            const auto writeOut = [&](const Piece& piece) {
                const Source& source = sources[piece.sourceIndex];
                if (piece.sourceIndex != shownSource) {
                    shownSource = piece.sourceIndex;
                    progress.begin("reading " + shownName(source.name));
                }
                try {
                    if (piece.newest && later) {
                        checkOrder(sources, layout, *piece.newest, *later);
                    }
                    if (piece.symbol && laterSymbol && *piece.symbol != *laterSymbol) {
                        // firstFailure() finds the first tick of the second symbol.
                        throw stopWith("the files hold two symbols, " + shown(*piece.symbol) +
                                       " and " + shown(*laterSymbol));
                    }
                    if (piece.stop) {
                        throw Stop{*piece.stop};
                    }
                } catch (const Stop& stop) {
                    throw firstFailure(settings, layout, quote, sources, stop);
                }
                sink.write(piece.output.view());
                counts[piece.sourceIndex] += piece.counts;
                later = piece.oldest ? piece.oldest : later;
                laterSymbol = piece.symbol ? piece.symbol : laterSymbol;
                progress.advance(source.end - piece.unread, source.end - source.begin);
            };
            // What a piece left unread, because its output grew far beyond its size (a long
            // --symbol on short lines), is read here, a capped part at a time.
            Rewriter ownRewriter(settings, layout, quote, sources);
            Piece rest;
            for (std::size_t i = 0; const Piece* taken = pieces.take(i); ++i) {
                const Piece& piece = *taken;
                writeOut(piece);
                for (std::uint64_t unread = piece.unread; unread > piece.begin;) {
                    rest.reset(piece.sourceIndex, piece.begin, unread);
                    ownRewriter.rewrite(rest);
                    writeOut(rest);
                    unread = rest.unread;
                }
                pieces.release(i);
            }
        }
        if (outputFile) {
            outputFile->commit();
        }
        progress.erase();
        if (settings.verbose) {
            for (std::size_t i = 0; i < sources.size(); ++i) {
                reportCounts(messages, sources[i].name, counts[i]);
            }
        }
        return 0;
    } catch (const Stop& stop) {
        progress.erase();
        say(messages, stop);
    } catch (const std::exception& error) {
        progress.erase();
        say(messages, stopFor(error));
    }
    return 1;
}

int runTicksProgram(int argc, char** argv, std::FILE* out, std::FILE* messages, ReadSizes sizes) {
    Command command = readCommandLine(argc, argv);
    if (sizes.pieces > 0) {
        command.settings.pieceSize = sizes.pieces;
    }
    if (sizes.chunks > 0) {
        command.settings.chunkSize = sizes.chunks;
    }
    switch (command.action) {
        case Command::Action::help:
            std::fputs(helpText().c_str(), out);
            return std::fflush(out) == 0 ? 0 : 1;
        case Command::Action::version:
            std::fprintf(out, "%s\n", kVersion.data());
            return std::fflush(out) == 0 ? 0 : 1;
        case Command::Action::fail:
            say(messages, command.error);
            return 2;
        case Command::Action::rewrite:
            break;
    }
    return command.settings.candles ? writeCandleTable(command.settings, out, messages)
                                    : rewriteTicks(command.settings, out, messages);
}

}  // namespace vellumbrook::ticks
