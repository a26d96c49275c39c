// The --candles and --every mode: every file read forward once into the table.
#include "forward/candle_table.hpp"

#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "candles/oldest_first.hpp"
#include "chart/clock_frames.hpp"
#include "chart/page.hpp"
#include "chart/table.hpp"
#include "containers/inputs.hpp"
#include "containers/text_stream.hpp"
#include "forward/chunk_cutter.hpp"
#include "forward/chunk_reading.hpp"
#include "forward/chunk_taker.hpp"
#include "forward/chunks.hpp"
#include "indicators/ema.hpp"
#include "output/csv_writer.hpp"
#include "output/output_file.hpp"
#include "output/progress.hpp"
#include "platform/platform.hpp"
#include "ticks/messages.hpp"
#include "ticks/ordered_work.hpp"
#include "ticks/output_sink.hpp"
#include "vendor/tick_reading.hpp"

namespace vellumbrook::ticks {

namespace {

// The table in blocks that end at line ends; the sink throws where a block cannot be written.
void writeTable(const CandleList& table, const CandleCutting& candles, const CandleBuilder& plan,
                const TicksSettings& settings, bool volume, Sink& sink,
                chart::TableReader* alsoTo) {
    CsvLayout layout{!settings.noHeader, !settings.noEma, settings.candleSettings.emaSpan};
    // Candles by the clock keep every digit of their prices; those by tick count the
    // converter's six, so that the table is the converter's.
    layout.digits = settings.digits.value_or(settings.clock ? kExactDigits : 6);
    if (layout.digits == kExactDigits) {
        layout.emaDecimals = emaDecimalsFor(table);
    }
    if (const auto* byClock = std::get_if<ClockCandles>(&candles)) {
        layout.trades = &byClock->trades();
    }
    layout.placeholdersHeld = plan.futureHeld;
    layout.placeholdersAbove = std::max(plan.futureCount, 0) - plan.futureHeld;
    layout.volume = volume;
    writeCsvBlocks(table, layout, [&sink, alsoTo](std::string_view block) {
        sink.write(block);
        if (alsoTo != nullptr) {
            alsoTo->addLines(block);
        }
        return true;
    });
}

// The page of the table just written, as vellumbrook-chart writes it from the table with the
// same clock: its frames cut from the same candles.
void writeChart(chart::TableReader& reader, const TicksSettings& settings,
                output::OutputFile& page) {
    chart::ChartTable table;
    try {
        table = reader.finish();
    } catch (const chart::TableError& error) {
        throw stopInFile(*settings.chart, "no chart of this table: " + error.text);
    }
    chart::PageClock clock;
    if (settings.clock) {
        clock.zone = settings.clock->zone;
        clock.dayStart = settings.clock->dayStart;
        clock.weekStartsOnSunday = settings.clock->weekStartsOnSunday;
        clock.every = settings.clock->every.name();
    }
    const chart::TimeFrames frames = chart::timeFrames(table, clock);
    const std::string& name = *settings.chart;
    const std::size_t slash = name.find_last_of("/\\");
    chart::writePage(table, slash == std::string::npos ? name : name.substr(slash + 1), clock,
                     frames, [&page](std::string_view bytes) { page.write(bytes); });
}

CandleCutting cuttingFor(const TicksSettings& settings) {
    if (!settings.clock) {
        return OldestFirstCandles(settings.candleSettings);
    }
    const std::optional<Zone> zone = Zone::named(settings.clock->zone);
    if (!zone) {
        throw Stop{"no time zone called " + shown(settings.clock->zone)};
    }
    return ClockCandles(settings.candleSettings, Buckets(*settings.clock, *zone));
}

}  // namespace

int writeCandleTable(const TicksSettings& settings, std::FILE* out, std::FILE* messages) {
    Progress progress(platform::isTerminal(messages) ? messages : nullptr, std::string(kProgram));
    try {
        std::vector<Input> inputs;
        // Whether each input's text starts with a UTF-16 mark, set as its text is first read.
        std::vector<char> utf16Marks;
        // The first input of each name given before: the members of a zip are one file.
        std::vector<std::size_t> firstOfName;
        for (const std::string& name : settings.files) {
            std::vector<Input> opened = openInputs(name);
            const auto before =
                std::find_if(firstOfName.begin(), firstOfName.end(), [&](std::size_t earlier) {
                    return !opened.empty() && opened.front().named() &&
                           inputs[earlier].named() == opened.front().named();
                });
            if (before != firstOfName.end()) {
                throw stopInFile(name, sameFileAs(inputs[*before].name()));
            }
            if (!opened.empty()) {
                firstOfName.push_back(inputs.size());
            }
            std::move(opened.begin(), opened.end(), std::back_inserter(inputs));
        }
        utf16Marks.assign(inputs.size(), 0);
        // The text of input i, its bytes taken from the input: made only when it is reached.
        const auto textAt = [&inputs, &utf16Marks](std::size_t i) {
            // Its first bytes, which may say what it is when it is no text.
            auto start = std::make_shared<std::string>();
            ReadBytes bytes = [raw = inputs[i].bytes(), mark = &utf16Marks[i], start, first = true](
                                  char* into, std::size_t size) mutable {
                const std::size_t got = raw(into, size);
                if (first && got > 0) {
                    first = false;
                    start->assign(into, std::min<std::size_t>(got, 16));
                    // UTF-16 text is copied whole by the tick table, its first lines unchecked.
                    *mark = start->starts_with("\xff\xfe") || start->starts_with("\xfe\xff");
                }
                return got;
            };
            return std::make_shared<PeekedText>(
                textOf(std::move(bytes), [shownAs = inputs[i].name(), start] {
                    throw stopInFile(shownAs, whyNoText(*start));
                }));
        };
        // The first text is made at once: its first bytes tell the layout.
        std::shared_ptr<PeekedText> firstText = inputs.empty() ? nullptr : textAt(0);
        std::optional<Layout> layout = settings.layout;
        if (!layout && !inputs.empty()) {
            std::string_view first;
            try {
                first = firstText->ahead(kLayoutSample);
            } catch (const std::runtime_error& error) {
                throw stopInFile(inputs.front().name(), whyUnreadable(error));
            }
            layout = recognisedLayout(first, inputs.front().name(), messages);
        }
        const Quote quote = quoteToRead(settings, *layout);
        std::optional<output::OutputFile> outputFile;
        if (!settings.output.empty()) {
            std::vector<platform::FileId> ids;
            for (const Input& input : inputs) {
                if (input.named()) {
                    ids.push_back(*input.named());
                }
            }
            outputFile.emplace(settings.output, ids);
        }
        std::optional<output::OutputFile> pageFile;
        std::optional<chart::TableReader> chartReader;
        if (settings.chart) {
            std::vector<platform::FileId> ids;
            for (const Input& input : inputs) {
                if (input.named()) {
                    ids.push_back(*input.named());
                }
            }
            pageFile.emplace(*settings.chart, ids);
            chartReader.emplace(false);
        }
        CandleCutting candles = cuttingFor(settings);
        ChunkTaker taker(settings, *layout, quote, inputs, candles, progress,
                         [&inputs, &utf16Marks](std::size_t input) {
                             return inputs[input].stream() && utf16Marks[input] == 0;
                         });
        {
            ChunkCutter cutter(
                inputs,
                [&textAt, &firstText](std::size_t i) -> ReadBytes {
                    std::shared_ptr<PeekedText> text = i == 0 ? std::move(firstText) : textAt(i);
                    return
                        [text](char* into, std::size_t size) { return text->readOn(into, size); };
                },
                settings.chunkSize);
            // One thread cuts (and inflates) the texts, two read the chunks; this one takes
            // them in order. Nothing is cut past a chunk that cannot be read on.
            constexpr std::size_t kReaders = 2;
            OrderedWork<Chunk> chunks(
                [&cutter](Chunk& chunk) {
                    chunk.text.clear();
                    chunk.unreadable.reset();
                    chunk.startsInput = false;
                    return cutter.fill(chunk);
                },
                [&settings, &layout, quote] {
                    return [reading = std::make_shared<TickReading>(settings, *layout, quote)](
                               Chunk& chunk) { readChunk(*reading, chunk); };
                },
                {.workers = kReaders,
                 .slots = 2 * kReaders,
                 .workersGiveWay = true,
                 .fail = [](Chunk& chunk, const std::string& why) { chunk.unreadable = why; },
                 .isLast = [](const Chunk& chunk) { return chunk.unreadable.has_value(); }});
            for (std::size_t index = 0;; ++index) {
                const Chunk* chunk = chunks.take(index);
                if (chunk == nullptr) {
                    break;
                }
                taker.take(*chunk);
                chunks.release(index);
                if (taker.pastUntil()) {
                    break;
                }
            }
            taker.endInput();
        }
        CandleBuilder plan;
        CandleList table =
            std::holds_alternative<ClockCandles>(candles)
                ? std::get<ClockCandles>(candles).finish(plan)
                : std::get<OldestFirstCandles>(candles).finish(taker.lastTimeText(), plan);
        computeEma(plan, table);
        Sink sink(out, outputFile ? &*outputFile : nullptr, progress);
        writeTable(table, candles, plan, settings,
                   settings.clock && volumeColumnFor(*layout, quote) > 0, sink,
                   chartReader ? &*chartReader : nullptr);
        if (pageFile) {
            writeChart(*chartReader, settings, *pageFile);
            pageFile->commit();
        }
        if (outputFile) {
            outputFile->commit();
        }
        progress.erase();
        if (settings.verbose) {
            for (std::size_t i = 0; i < inputs.size(); ++i) {
                reportCounts(messages, inputs[i].name(), taker.counts()[i]);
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

}  // namespace vellumbrook::ticks
