// The candlestick chart of one vellumbrook table. The table comes in JSON blocks, in the
// table's own order: first its newest rows, so that the first frame need not wait for the
// rest, then (for a large table) the whole, read once the page has it. The chart wants the
// oldest candle first. Candles made of a fixed number of ticks have no regular time, so each
// row's number is its place on the time axis and its Date text, exactly as the table has it,
// is the label shown there.
(function () {
  'use strict';

  const Charts = window.LightweightCharts;
  const rising = '#26a69a';
  const falling = '#ef5350';
  const emaColour = '#2962ff';
  const newestShown = 150;

  // A block of the table, parsed and let go of; null when it holds none.
  function readBlock(id) {
    const block = document.getElementById(id);
    const table = JSON.parse(block.textContent);
    block.textContent = '';
    return table;
  }

  // The days since 1970-01-01 of a date of the proleptic Gregorian calendar.
  function daysFromCivil(year, month, dayOfMonth) {
    const y = year - (month <= 2 ? 1 : 0);
    const era = Math.floor(y / 400);
    const yearOfEra = y - era * 400;
    const dayOfYear = Math.floor((153 * (month + (month > 2 ? -3 : 9)) + 2) / 5) + dayOfMonth - 1;
    return era * 146097 + yearOfEra * 365 + Math.floor(yearOfEra / 4) -
      Math.floor(yearOfEra / 100) + dayOfYear - 719468;
  }

  // The rows of a block: its `skipped` oldest rows are not in it (a later block brings them).
  // The columns, oldest first, as typed arrays: NaN where nothing is drawn. nan and inf come
  // as null: such a row stays an empty slot, EMA and all. A group of ticks with no usable
  // line comes as a row of zeros: an empty slot, not a candle at 0. Placeholder rows are
  // future slots: no candle, but the EMA that the converter gave them, where it is not 0
  // (none yet, before the seed).
  function rowsOf(table) {
    const held = table.open.length;
    const skipped = table.skipped;
    const count = skipped + held;
    const future = table.future;
    // The Date texts come as one string, a line each; where each starts is found once.
    const dates = table.dates;
    const starts = new Uint32Array(held + 1);
    for (let row = 1, at = 0; row <= held; ++row) {
      const end = dates.indexOf('\n', at);
      at = end < 0 ? dates.length + 1 : end + 1;
      starts[row] = at;
    }
    // k counts from the oldest row of the whole table; its time is k + 1.
    const rowOf = table.newestFirst ? (k) => count - 1 - k : (k) => k - skipped;
    const labelOf = (k) => {
      const row = rowOf(k);
      return row >= 0 && row < held ? dates.substring(starts[row], starts[row + 1] - 1) : '';
    };
    const isReadable = (row) => table.open[row] !== null && table.high[row] !== null &&
      table.low[row] !== null && table.close[row] !== null &&
      (!table.ema || table.ema[row] !== null);
    const column = () => new Float64Array(count).fill(NaN);
    const rows = {open: column(), high: column(), low: column(), close: column(), ema: column(),
      ticks: table.ticks ? column() : null, volume: table.volume ? column() : null, first: null};
    let unreadable = 0;
    let empties = 0;
    for (let k = skipped; k < count; ++k) {
      const row = rowOf(k);
      const readable = isReadable(row);
      unreadable += readable ? 0 : 1;
      const empty = table.open[row] === 0 && table.high[row] === 0 && table.low[row] === 0 &&
        table.close[row] === 0;
      empties += empty && k < count - future ? 1 : 0;
      if (k < count - future && readable && !empty) {
        rows.open[k] = table.open[row];
        rows.high[k] = table.high[row];
        rows.low[k] = table.low[row];
        rows.close[k] = table.close[row];
      }
      const average = table.ema ? table.ema[row] : 0;
      rows.ema[k] = readable && average !== 0 ? average : NaN;
      for (const name of ['ticks', 'volume']) {
        if (rows[name] && k < count - future && table[name][row] !== null) {
          rows[name][k] = table[name][row];
        }
      }
    }
    // A table by the clock says how much each candle holds: its volume, or else its ticks.
    rows.amount = rows.volume ?? rows.ticks ?? column();
    rows.length = count;
    return {count, rows, labelOf, unreadable, empties,
      whole: skipped === 0};
  }

  const first = readBlock('newest');
  let data = rowsOf(first);
  const count = data.count;
  const future = first.future;
  const labelOf = (k) => data.labelOf(k);
  const hasEma = Boolean(first.ema);
  const emaLabel = first.emaLabel.replace(/[&<>"]/g, (c) => `&#${c.charCodeAt(0)};`);
  const decimals = first.decimals;
  const orderFromDates = first.orderFromDates;
  // The pane under the candles: what each candle holds, where the table says.
  const amountName = first.volume ? 'Volume' : first.ticks ? 'Ticks' : null;

  // Zoomed out, neighbouring candles are merged into the candles of a level above, each level
  // made when first asked for from the one below it. A tick-count table's levels merge
  // mergeFactor candles into one: still true candles, of more ticks each, whose EMA is that of
  // their newest member. A table by the clock has its frames instead (1m 5m ... 1M, see
  // below), then such merges of its last frame where that still has too many. Candle j of a
  // level starts at a row of the table, first[j] (j * its size where it has no list), and that
  // row's number + 1 is the candle's time at every level, so the levels nest on one axis.
  const mergeFactor = 4;
  let levels = [data.rows];
  // The rows a merged candle of a tick-count table holds.
  const sizeOf = (level) => mergeFactor ** level;
  const lengthOf = (level) => levelAt(level).length;
  const firstRowOf = (level, j) => {
    const candles = levelAt(level);
    return j >= candles.length ? count + (j - candles.length) :
      candles.first ? candles.first[j] : j * sizeOf(level);
  };
  // The candle of `level` that holds row `row`.
  function candleOfRow(level, row) {
    const candles = levelAt(level);
    if (!candles.first) {
      return Math.floor(row / sizeOf(level));
    }
    let low = 0;
    let high = candles.length - 1;
    while (low < high) {
      const middle = (low + high + 1) >> 1;
      if (candles.first[middle] <= row) {
        low = middle;
      } else {
        high = middle - 1;
      }
    }
    return low;
  }
  // The newest candle of a level, the one that holds the newest row.
  const newestOf = (level) => candleOfRow(level, newest);
  // A place on the axis between candles, in rows, and back: candle j's share of its rows.
  function rowsAt(level, x) {
    const j = Math.floor(x);
    if (j < 0 || j >= lengthOf(level)) {
      return firstRowOf(level, Math.max(0, j)) + (x - Math.max(0, j));
    }
    const from = firstRowOf(level, j);
    return from + (x - j) * (firstRowOf(level, j + 1) - from);
  }
  function candlesAt(level, rows) {
    if (rows < 0 || rows >= count) {
      return rows < 0 ? rows : lengthOf(level) + (rows - count);
    }
    const j = candleOfRow(level, Math.floor(rows));
    const from = firstRowOf(level, j);
    return j + (rows - from) / (firstRowOf(level, j + 1) - from);
  }
  const emptyCandles = (length, like) => {
    const column = () => new Float64Array(length).fill(NaN);
    const candles = {open: column(), high: column(), low: column(), close: column(),
      ema: column(), ticks: like.ticks ? column() : null, volume: like.volume ? column() : null,
      first: new Uint32Array(length), length};
    candles.amount = candles.volume ?? candles.ticks ?? column();
    return candles;
  };
  // Candles from .. to of `below` as candle j of `into`: open, high, low and close of those
  // with prices, ticks and volume added up.
  function combine(below, from, to, into, j) {
    let open = NaN;
    let high = NaN;
    let low = NaN;
    let close = NaN;
    let ticks = NaN;  // whole numbers, added as they are
    for (let i = from; i <= to; ++i) {
      if (!Number.isNaN(below.open[i])) {
        open = Number.isNaN(open) ? below.open[i] : open;
        high = Number.isNaN(high) || below.high[i] > high ? below.high[i] : high;
        low = Number.isNaN(low) || below.low[i] < low ? below.low[i] : low;
        close = below.close[i];
      }
      if (into.ticks && !Number.isNaN(below.ticks[i])) {
        ticks = (Number.isNaN(ticks) ? 0 : ticks) + below.ticks[i];
      }
    }
    into.open[j] = open;
    into.high[j] = high;
    into.low[j] = low;
    into.close[j] = close;
    if (into.ticks) {
      into.ticks[j] = ticks;
    }
    if (into.volume) {
      into.volume[j] = sumOf(below.volume, from, to);
    }
    if (!into.ticks && !into.volume) {
      into.amount[j] = sumOf(below.amount, from, to);
    }
  }
  // Quantities added as the tool adds them: exactly, as decimals. Each is the double nearest
  // its decimal text; they are added as whole units of the finest decimal among them.
  function decimalsOf(value) {
    for (let decimals = 0, unit = 1; decimals <= 15; ++decimals, unit *= 10) {
      if (Math.round(value * unit) / unit === value) {
        return decimals;
      }
    }
    return Infinity;
  }
  function sumOf(column, from, to) {
    let decimals = 0;
    let plain = NaN;
    for (let i = from; i <= to; ++i) {
      if (!Number.isNaN(column[i])) {
        plain = (Number.isNaN(plain) ? 0 : plain) + column[i];
        decimals = Number.isInteger(column[i]) ? decimals : Math.max(decimals, decimalsOf(column[i]));
      }
    }
    if (decimals === 0 || decimals === Infinity || Number.isNaN(plain)) {
      return plain;
    }
    const unit = 10 ** decimals;
    let units = 0;
    for (let i = from; i <= to; ++i) {
      units += Number.isNaN(column[i]) ? 0 : Math.round(column[i] * unit);
    }
    return Number.isSafeInteger(units) ? units / unit : plain;
  }
  function mergedOf(level) {
    const below = levelAt(level - 1);
    const length = Math.ceil(below.length / mergeFactor);
    const merged = emptyCandles(length, below);
    for (let j = 0; j < length; ++j) {
      const first = j * mergeFactor;
      const last = Math.min(first + mergeFactor, below.length) - 1;
      combine(below, first, last, merged, j);
      merged.ema[j] = below.ema[last];
      merged.first[j] = firstRowOf(level - 1, first);
    }
    merged.size = mergeFactor ** (level - mergesFrom());
    return merged;
  }
  // Whether a level's candles can be had: a frame's block stands after this script, before
  // the table's, and is whole once the block after it has begun. Merges go on from the last.
  function levelReady(level) {
    if (level <= 0 || level < levels.length) {
      return true;
    }
    if (level >= frames.length) {
      return frames.length <= 1 || levelReady(frames.length - 1);
    }
    return document.getElementById(level + 1 < frames.length ? `frame-${level + 1}` : 'table') !==
      null;
  }
  function levelAt(level) {
    while (levels.length <= level) {
      const next = levels.length;
      levels.push(next < frames.length ? frameOf(next) : mergedOf(next));
    }
    return levels[level];
  }

  function themeOf(dark) {
    return {
      layout: {
        background: {type: 'solid', color: dark ? '#131722' : '#ffffff'},
        textColor: dark ? '#d1d4dc' : '#191919',
      },
      grid: {
        vertLines: {color: dark ? '#1e222d' : '#f0f3fa'},
        horzLines: {color: dark ? '#1e222d' : '#f0f3fa'},
      },
    };
  }

  const newest = count - future - 1;
  const format = (value) => value.toFixed(decimals);

  // A Date that is a time in a form the tools write, as UTC milliseconds: the converter's
  // "2024.01.02 00:04:54.564", vendors' "20240102 00:04:54.564", "20240102 000454564" and
  // "02.01.2024 00:04:54.564", ISO 8601, and epoch counts of 10, 13 or 16 digits. NaN for any
  // other text. A table by the clock adds its offset from UTC ("-05:00") to a reading the clock
  // shows twice: the reading is the time, as the other rows' are.
  function timeOf(text) {
    if (text.length > 19 && /[+-]\d\d:\d\d$/.test(text)) {
      text = text.slice(0, -6);
    }
    if (!/^[\d .:\/TZ-]+$/.test(text)) {
      return NaN;
    }
    const runs = text.match(/\d+/g);
    if (runs.length === 1) {
      const scale = {10: 1000, 13: 1, 16: 0.001}[runs[0].length];
      return scale === undefined ? NaN : Number(runs[0]) * scale;
    }
    let parts;
    let next;
    if (runs[0].length === 8) {
      parts = [runs[0].slice(0, 4), runs[0].slice(4, 6), runs[0].slice(6)];
      next = 1;
    } else if (runs.length >= 3 && runs[0].length === 4) {
      parts = runs.slice(0, 3);
      next = 3;
    } else if (runs.length >= 3 && runs[0].length === 2 && runs[2].length === 4) {
      parts = [runs[2], runs[1], runs[0]];
      next = 3;
    } else {
      return NaN;
    }
    const clock = runs[next];
    if (clock !== undefined && (clock.length === 6 || clock.length === 9)) {
      parts.push(clock.slice(0, 2), clock.slice(2, 4), clock.slice(4, 6), clock.slice(6));
      next += 1;
    } else {
      parts.push(...runs.slice(next, next + 4));
      next += 4;
    }
    if (next < runs.length || parts.slice(1, 6).some((part) => part.length > 2)) {
      return NaN;
    }
    const [year, month, day, hour = 0, minute = 0, second = 0] = parts.slice(0, 6).map(Number);
    const fraction = parts[6] ? Number('0.' + parts[6]) * 1000 : 0;
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
      second > 60) {
      return NaN;
    }
    // Not Date.UTC, which takes the years 0 to 99 for 1900 to 1999.
    return (daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second) * 1000 +
      fraction;
  }

  // The rows' Dates as times, read when first asked for; -Infinity: not read yet.
  let times = new Float64Array(count).fill(-Infinity);
  const timeAt = (k) => {
    if (times[k] === -Infinity) {
      times[k] = timeOf(labelOf(k));
    }
    return times[k];
  };
  // Where the newest candle's Date is a time, the axis and the legend read the Dates as times.
  const datesAreTimes = !Number.isNaN(timeAt(count - future - 1));
  const pad = (number, digits = 2) => String(Math.floor(number)).padStart(digits, '0');
  function readable(t, withTime = true) {
    const date = new Date(t);
    const day = `${pad(date.getUTCFullYear(), 4)}-${pad(date.getUTCMonth() + 1)}-` +
      pad(date.getUTCDate());
    if (!withTime) {
      return day;
    }
    const milliseconds = t - Math.floor(t / 1000) * 1000;
    return `${day} ${pad(date.getUTCHours())}:${pad(date.getUTCMinutes())}:` +
      `${pad(date.getUTCSeconds())}.${pad(milliseconds, 3)}`;
  }
  // A row's Date as the legend and the crosshair show it.
  const shownDate = (k) => {
    const t = datesAreTimes ? timeAt(k) : NaN;
    return Number.isNaN(t) ? labelOf(k) : readable(t);
  };
  // A table by the clock (one that counts its candles' ticks) has the step it was cut by, as
  // vellumbrook-chart --every was told it and held every Date to it: never guessed from the
  // gaps between Dates, which a quiet market or a hostile table makes say anything. Empty
  // for any other table, and for a table by the clock charted without --every.
  const clock = readBlock('clock');
  const stepName = amountName && datesAreTimes ? clock.every ?? '' : '';
  // The frames of a table by the clock: its own step, then each frame above it that the step
  // divides, as vellumbrook-chart cut them from the table by the rules vellumbrook-ticks
  // --every cuts by, on the clock it was given (--every and the clock options): for each,
  // how many candles of the frame below it each candle holds, its Date where that is not its
  // first member's, and its EMA. The page only adds up the members; it knows no calendar,
  // zone or average of its own. None for a table told no step.
  const frames = stepName ? clock.frames.map((name) => ({name})) : [];
  // Past the frames, zoomed out, merges of the last frame (of the rows, without frames).
  const mergesFrom = () => Math.max(0, frames.length - 1);
  function frameOf(level) {
    const frame = frames[level];
    if (!frame.sizes) {
      Object.assign(frame, readBlock(`frame-${level}`));  // its block, read when first shown
    }
    const below = levelAt(frame.from);
    const real = frame.sizes.length;
    const candles = emptyCandles(real + future, below);
    const firstBelow = new Uint32Array(real);
    for (let j = 0, i = 0; j < real; i += frame.sizes[j], ++j) {
      combine(below, i, i + frame.sizes[j] - 1, candles, j);
      candles.first[j] = below.first ? below.first[i] : i;
      firstBelow[j] = i;
    }
    for (let j = real; j < candles.length; ++j) {
      candles.first[j] = newest + 1 + j - real;  // a future slot each
    }
    for (let j = 0; frame.ema && j < candles.length; ++j) {
      candles.ema[j] = frame.ema[j] ?? NaN;
    }
    candles.labels = frame.labels.split('\n');
    candles.firstBelow = firstBelow;
    candles.real = real;
    candles.frame = frame.name;
    return candles;
  }
  // Where the level's candles are a frame's: its name.
  const frameNameOf = (level) => frames[level]?.name ?? '';
  // What a level's candles are, as the page says beside the legend.
  const levelName = (level) => {
    if (level < Math.max(1, frames.length)) {
      return frameNameOf(level) || (level === 0 ? stepName : '');
    }
    return `each candle: ${levelAt(level).size} of ` +
      (frames.length > 0 ? frames[frames.length - 1].name : 'the table\'s');
  };
  // A candle's Date, as the level has it: a frame's own, or its first row's.
  const candleLabel = (level, j) => {
    const candles = levelAt(level);
    if (candles.labels && j >= 0 && j < candles.real) {
      return candles.labels[j] || candleLabel(frames[level].from, candles.firstBelow[j]);
    }
    return labelOf(firstRowOf(level, j));
  };
  // A candle's time (UTC milliseconds of its clock reading), as the axis and the legend use it.
  const candleTime = (level, j) => {
    const candles = levelAt(level);
    return candles.labels && j >= 0 && j < candles.real ? timeOf(candleLabel(level, j)) :
      timeAt(firstRowOf(level, j));
  };

  // What a candle of `level` spans: its Date and the table's step, or, merged, its first and
  // last rows' Dates (the newest candle's last row is the newest row).
  const shownCandle = (level, j) => {
    if (level < frames.length && j <= newestOf(level)) {
      return candleLabel(level, j);  // a frame's candles as the tool labels them
    }
    const t = datesAreTimes ? candleTime(level, j) : NaN;
    return Number.isNaN(t) ? candleLabel(level, j) : readable(t);
  };
  const spanOf = (level, j) => {
    const firstRow = firstRowOf(level, j);
    const lastRow = Math.min(firstRowOf(level, j + 1) - 1, newest);
    if (level < Math.max(1, frames.length) || lastRow <= firstRow) {
      const step = frameNameOf(level) || stepName;
      return shownCandle(level, j) + (step ? ` \u00b7 ${step}` : '');
    }
    return `${shownDate(firstRow)} \u2013 ${shownDate(lastRow)}`;
  };
  // Where the Dates are times, the page names their zone where it was told it, and otherwise
  // shows them as written.
  const zoneNote = (!datesAreTimes ? '' : clock.zone ? `times in ${clock.zone}` :
    'times as written') + (amountName && datesAreTimes && !clock.every ?
    ' \u00b7 time frames: chart it with --every as it was cut' : '');
  // The axis marks new days in bold, then hours, then minutes, as a platform does: a mark's
  // weight is the largest of these units whose boundary lies between it and the one before.
  const units = [[86400000, 60], [43200000, 55], [21600000, 54], [10800000, 53], [3600000, 50],
    [1800000, 45], [900000, 44], [300000, 43], [60000, 40], [30000, 35], [10000, 34],
    [5000, 33], [1000, 30]];
  const priceFormat = {
    type: 'price', precision: decimals, minMove: Number('1e-' + decimals),
  };

  // Whether the label `text` of the mark at `time` fits on the axis whole: the library would
  // cut one that a mark at the pane's edge centres past it.
  const measure = document.createElement('canvas').getContext('2d');
  measure.font = `12px ${getComputedStyle(document.body).fontFamily}`;
  function fitsTheAxis(time, text) {
    const timeScale = chart.timeScale();
    const at = timeScale.logicalToCoordinate(candleOfRow(view.level, time - 1) - view.first);
    const half = measure.measureText(text).width / 2 + 2;
    return at === null || (at - half >= 0 && at + half <= timeScale.width());
  }

  // The horizontal axis counts rows: a row's number is its own place, with no conversion to
  // a time and nothing made per row, and the labels land on round numbers of rows.
  class RowScale {
    options() {
      return this.chartOptions;
    }
    setOptions(options) {
      this.chartOptions = options;
    }
    preprocessData() {}
    updateFormatter(localization) {
      if (this.chartOptions) {
        this.chartOptions.localization = localization;
      }
    }
    createConverterToInternalObj() {
      return (time) => time;
    }
    key(time) {
      return time;
    }
    cacheKey(time) {
      return time;
    }
    convertHorzItemToInternal(time) {
      return time;
    }
    formatHorzItem(time) {
      return shownCandle(view.level, candleOfRow(view.level, time - 1));
    }
    formatTickmark(mark) {
      const j = candleOfRow(view.level, mark.time - 1);
      const t = datesAreTimes ? candleTime(view.level, j) : NaN;
      const text = Number.isNaN(t) ? candleLabel(view.level, j) :
        mark.weight >= 60 ? readable(t, false) :
          readable(t).slice(11, mark.weight >= 40 ? 16 : 19);
      return fitsTheAxis(mark.time, text) ? text : '';
    }
    maxTickMarkWeight(marks) {
      return marks.reduce((most, mark) => Math.max(most, mark.weight), 0);
    }
    fillWeightsForPoints(points, from) {
      if (datesAreTimes) {
        for (let i = Math.max(from, 1); i < points.length; ++i) {
          const t = candleTime(view.level, candleOfRow(view.level, points[i].time - 1));
          const before = candleTime(view.level, candleOfRow(view.level, points[i - 1].time - 1));
          const unit = units.find(([size]) => Math.floor(t / size) !== Math.floor(before / size));
          points[i].timeWeight = Number.isNaN(t) || Number.isNaN(before) || !unit ? 0 : unit[1];
        }
        return;
      }
      const steps = [100000, 10000, 1000, 500, 100, 50, 10, 5];
      for (let i = from; i < points.length; ++i) {
        const step = steps.findIndex((size) => points[i].time % size === 0);
        points[i].timeWeight = step < 0 ? 0 : steps.length - step;
      }
    }
  }

  const darkScheme = window.matchMedia('(prefers-color-scheme: dark)');
  const chart = Charts.createChartEx(document.getElementById('chart'), new RowScale(), {
    autoSize: true,
    ...themeOf(darkScheme.matches),
    crosshair: {mode: Charts.CrosshairMode.Normal},
    timeScale: {
      tickMarkMaxCharacterLength: 24,
      // Small enough that zooming out reaches every candle of a large table.
      minBarSpacing: 0.0001,
      // No conflation by the library: the page merges candles itself and never gives it
      // more than a window's worth. The library's conflated points keep the indices of the
      // data they were made from, and when the window's candles are given anew, one series
      // after the other, the second series' conflated line still points at slots the first
      // one's new data has moved: drawing it threw "Value is null" and left the plot empty.
      enableConflation: false,
      borderVisible: false,
    },
    rightPriceScale: {borderVisible: false},
  });
  darkScheme.addEventListener('change', (change) => chart.applyOptions(themeOf(change.matches)));

  const candleSeries = chart.addSeries(Charts.CandlestickSeries, {
    upColor: rising, downColor: falling, borderVisible: false,
    wickUpColor: rising, wickDownColor: falling, priceFormat,
  });
  const emaSeries = hasEma ? chart.addSeries(Charts.LineSeries, {
    color: emaColour, lineWidth: 1, priceFormat, lastValueVisible: false,
    priceLineVisible: false, crosshairMarkerVisible: false,
  }) : null;
  // Ticks or volume in a pane of their own, a quarter of the height, each column in its
  // candle's colour, on a scale of their own.
  const amountSeries = amountName ? chart.addSeries(Charts.HistogramSeries, {
    priceFormat: {type: 'volume'}, lastValueVisible: false, priceLineVisible: false,
  }, 1) : null;
  if (amountSeries) {
    chart.panes()[0].setStretchFactor(3);
  }
  const risingColumn = rising + '99';
  const fallingColumn = falling + '99';
  // A faint line before the first candle of each day, where the candles are shorter than a
  // day, and of each week on a daily table: the days and weeks of the table's own clock, its
  // day start and trading dates included. Where they would stand closer than a few pixels
  // apart, there are none: the axis marks the days then. Each stands before the first candle
  // of its day (its number in the window).
  const dayMs = 86400000;
  // Which day (or, on a daily table, which week) a level's candle j falls in: the candle of
  // the frame of days (weeks) that holds its first row, or without frames the day its Date
  // writes.
  const levelNamed = (name) => frames.findIndex((frame) => frame.name === name);
  const partOfLevel = (level) => {
    const step = frameNameOf(level) || stepName;
    if (step === '1w' || step === '1mo') {
      return null;
    }
    const part = levelNamed(step === '1d' ? '1w' : '1d');
    if (part > level && levelReady(part)) {
      return (j) => (j < 0 ? NaN : candleOfRow(part, firstRowOf(level, j)));
    }
    return (j) => Math.floor(candleTime(level, j) / dayMs);
  };
  function separatorsInView() {
    const range = chart.timeScale().getVisibleLogicalRange();
    const partOf = partOfLevel(view.level);
    if (!datesAreTimes || !partOf || !range) {
      return [];
    }
    const from = Math.max(view.first + 1, view.first + Math.floor(range.from));
    const to = Math.min(view.end - 1, view.first + Math.ceil(range.to), newestOf(view.level));
    const lines = [];
    for (let j = from, before = partOf(from - 1); j <= to; ++j) {
      const part = partOf(j);
      if (part !== before && !Number.isNaN(part)) {
        lines.push(j - view.first);
      }
      before = part;
      if (lines.length > chart.timeScale().width() / 8) {
        return [];
      }
    }
    return lines;
  }
  candleSeries.attachPrimitive({
    updateAllViews: () => {},
    paneViews: () => [{
      zOrder: () => 'bottom',
      renderer: () => ({
        draw: (target) => target.useBitmapCoordinateSpace(({context, bitmapSize,
          horizontalPixelRatio}) => {
          context.fillStyle = 'rgba(120, 123, 134, 0.5)';
          const width = Math.max(1, Math.floor(horizontalPixelRatio));
          const timeScale = chart.timeScale();
          const half = timeScale.options().barSpacing / 2;
          for (const logical of separatorsInView()) {
            // Between the candle and the one before it.
            const x = timeScale.logicalToCoordinate(logical) - half;
            if (!Number.isNaN(x)) {
              context.fillRect(Math.round(x * horizontalPixelRatio), 0, width, bitmapSize.height);
            }
          }
        }),
      }),
    }],
  });

  // The candle that a date was gone to is marked, by its row, at whatever level is shown.
  const marks = Charts.createSeriesMarkers(candleSeries, []);
  let markedRow = -1;
  const placeMark = () => {
    marks.setMarkers(markedRow < 0 ? [] : [{
      time: firstRowOf(view.level, candleOfRow(view.level, markedRow)) + 1, position: 'aboveBar',
      shape: 'arrowDown', color: emaColour,
    }]);
  };

  // The library draws everything it is given, at some microseconds a candle, so it is given
  // a window of candles around the view: windowSize of one level, the view at most mostShown
  // of them (a wide screen's pixels). Zoomed out past that, the next level's candles take
  // their place; zoomed in to an eighth of it, the level below's. Near the window's edge, the
  // window moves.
  const mostShown = 3000;
  const windowSize = 3 * mostShown;
  const edge = mostShown / 2;
  const view = {level: 0, first: 0, end: 0};  // the window: candles first .. end - 1 of level
  // The frame chosen (a level): zooming in goes no finer, zooming out past the window steps to
  // the frames above it.
  let floorLevel = 0;
  // The first level from `level` up whose candles fit the view's budget.
  function fittingFrom(level) {
    while (lengthOf(level) > mostShown && levelReady(level + 1)) {
      ++level;
    }
    return level;
  }

  // Gives the library the window of `level` around the view `from` .. `to` (in that level's
  // candles), and shows that view.
  function showAt(level, from, to) {
    const candles = levelAt(level);
    const length = candles.length;
    const middle = Math.round((from + to) / 2);
    const first = Math.max(0, Math.min(middle - windowSize / 2, length - windowSize));
    const end = Math.min(length, first + windowSize);
    if (level !== view.level || first !== view.first || end !== view.end) {
      const bars = new Array(end - first);
      const points = hasEma ? new Array(end - first) : null;
      const columns = amountSeries ? new Array(end - first) : null;
      for (let j = first; j < end; ++j) {
        const time = (candles.first ? candles.first[j] : j) + 1;
        bars[j - first] = Number.isNaN(candles.open[j]) ? {time} :
          {time, open: candles.open[j], high: candles.high[j], low: candles.low[j],
            close: candles.close[j]};
        if (points) {
          points[j - first] = Number.isNaN(candles.ema[j]) ? {time} : {time, value: candles.ema[j]};
        }
        if (columns) {
          columns[j - first] = Number.isNaN(candles.amount[j]) ? {time} : {
            time, value: candles.amount[j],
            color: candles.close[j] < candles.open[j] ? fallingColumn : risingColumn,
          };
        }
      }
      Object.assign(view, {level, first, end});
      moving = true;
      candleSeries.setData(bars);
      emaSeries?.setData(points);
      amountSeries?.setData(columns);
      placeMark();
      moving = false;
      merged.textContent = [levelName(level), zoneNote].filter(Boolean).join(' \u00b7 ');
      for (const button of frameButtons) {
        button.classList.toggle('chosen', Number(button.dataset.level) === level);
      }
    }
    // The library applies a range with the next frame, and may first report the range it
    // kept from the data before: what it reports until then is not the user's doing.
    moving = true;
    timeScale.applyOptions({barSpacing: timeScale.width() / (to - from)});
    timeScale.setVisibleLogicalRange({from: from - first, to: to - first});
    moving = false;
    applying = {from: from - first, to: to - first};
    requestAnimationFrame(() => requestAnimationFrame(() => {
      applying = null;
    }));
    show(null);
  }

  // Follows the view the user zooms and pans to; the change is made before the next frame.
  let moving = false;
  let applying = null;
  let pending = null;
  function follow(range) {
    if (moving || !range) {
      return;
    }
    if (applying) {
      if (Math.abs(range.from - applying.from) < 1e-6 && Math.abs(range.to - applying.to) < 1e-6) {
        applying = null;
      }
      return;
    }
    const from = view.first + range.from;
    const to = view.first + range.to;
    // The view in rows, and how many candles of a level it spans.
    const rowFrom = rowsAt(view.level, from);
    const rowTo = rowsAt(view.level, to);
    const spanAt = (level) => candlesAt(level, rowTo) - candlesAt(level, rowFrom);
    let level = view.level;
    while (lengthOf(level) > mostShown && spanAt(level) > mostShown && levelReady(level + 1)) {
      ++level;
    }
    while (level > floorLevel && spanAt(level - 1) <= mostShown / 2) {
      --level;
    }
    const length = levelAt(view.level).length;
    const nearEdge = (from - view.first < edge && view.first > 0) ||
      (view.end - to < edge && view.end < length);
    if (level === view.level && !nearEdge) {
      return;
    }
    if (!pending) {
      queueMicrotask(() => {
        const wanted = pending;
        pending = null;
        showAt(wanted.level, wanted.from, wanted.to);
      });
    }
    pending = level === view.level ? {level, from, to} :
      {level, from: candlesAt(level, rowFrom), to: candlesAt(level, rowTo)};
  }

  // The legend: the candle under the cursor, or else the newest one.
  const legend = document.getElementById('legend');
  const merged = document.getElementById('merged');
  function show(index) {
    const level = view.level;
    const candles = levelAt(level);
    const newestAt = newestOf(level);
    const j = index === null || index < 0 || index >= view.end - view.first ?
      newestAt : view.first + index;
    const value = (column) => (Number.isNaN(column[j]) ? undefined : column[j]);
    const field = (name, number) =>
      `<span class="name">${name}</span> ${number === undefined ? '\u2013' : format(number)}`;
    const parts = [
      `<span class="date"></span>`,
      field('O', value(candles.open)), field('H', value(candles.high)),
      field('L', value(candles.low)), field('C', value(candles.close)),
    ];
    if (hasEma) {
      parts.push(field(emaLabel, value(candles.ema)));
    }
    if (amountName) {
      const amount = value(candles.amount);
      parts.push(`<span class="name">${amountName}</span> ` +
        (amount === undefined ? '\u2013' : String(Number(amount.toPrecision(15)))));
    }
    if (level >= Math.max(1, frames.length)) {
      parts.push(`<span class="name">${levelName(level)}</span>`);
    }
    legend.innerHTML = parts.join('  ');
    legend.firstChild.textContent = spanOf(level, j);
    legend.firstChild.title = candleLabel(level, j);
  }
  chart.subscribeCrosshairMove((move) => show(move.logical ?? null));

  // What the table said of itself that the chart does not show, once all of it is read.
  function writeNotes() {
    const notes = [];
    if (orderFromDates) {
      notes.push('Its Dates run oldest first, and so does the chart.');
    }
    if (data.empties > 0) {
      notes.push(data.empties === 1 ? '1 row is empty (a group without a readable tick).' :
        `${data.empties} rows are empty (groups without a readable tick).`);
    }
    if (data.unreadable > 0) {
      notes.push(data.unreadable === 1 ? '1 row holds nan or inf and is left empty.' :
        `${data.unreadable} rows hold nan or inf and are left empty.`);
    }
    document.getElementById('note').textContent = notes.join(' ');
  }

  // It opens as a trading platform does: the newest candles at a readable width, with the
  // future slots in view; a table that fits is spread across the whole width.
  const timeScale = chart.timeScale();
  const showNewest = () => showAt(floorLevel, Math.max(newestOf(floorLevel) - newestShown, -1),
    lengthOf(floorLevel) + 3);
  // Every row, the future slots too, merged as far as needed: at the first frame from the one
  // chosen whose candles fit.
  const showAll = () => {
    const level = fittingFrom(floorLevel);
    showAt(level, -1, lengthOf(level));
  };
  // The wheel zooms about the cursor, except while the newest candle is in view near the
  // right edge: then the right edge stays where it is, as on a trading platform, and the
  // newest candles with it. The library's own wheel does not get such a turn. (Its option for
  // this keeps the bars to the right of the newest, which grow at each step in, and a table
  // that fits the width is moved back by its edge rules.)
  const rightEdgeKept = (range) => {
    const newestAt = newestOf(view.level);
    const beyondNewest = view.first + range.to - newestAt;
    // The first view's room for the future slots, or a little more of a wide view.
    return beyondNewest >= 0 && beyondNewest <=
      Math.max(lengthOf(view.level) - 1 - newestAt + 4, 0.15 * (range.to - range.from));
  };
  const wheelUnit = (event) => (event.deltaMode === WheelEvent.DOM_DELTA_PAGE ? 120 :
    event.deltaMode === WheelEvent.DOM_DELTA_LINE ? 32 : 1);
  document.getElementById('chart').addEventListener('wheel', (event) => {
    const range = timeScale.getVisibleLogicalRange();
    if (!range || event.deltaY === 0 || Math.abs(event.deltaX) > Math.abs(event.deltaY) ||
      !rightEdgeKept(range)) {
      return;
    }
    event.preventDefault();
    event.stopPropagation();
    // As the library zooms: a tenth wider or narrower bars for a notch of 100 pixels.
    const notch = Math.max(-1, Math.min(1, -wheelUnit(event) * event.deltaY / 100));
    // No wider than every row and a little room, as the library's own wheel stops there too.
    const widest = Math.max(range.to - range.from, lengthOf(view.level) * 1.1 + 8);
    const width = Math.min(widest, Math.max(2, (range.to - range.from) / (1 + notch / 10)));
    timeScale.setVisibleLogicalRange({from: range.to - width, to: range.to});
  }, {capture: true, passive: false});
  // Go to a date: the box takes a date, or a date and time, in any form the page reads as a
  // time; the view, at the level shown, centres on the candle that holds it (the last that
  // opens at or before it), and marks it.
  const gotoBox = document.getElementById('goto');
  gotoBox.hidden = !datesAreTimes;
  function candleHolding(t) {
    let low = 0;
    let high = newest;
    if (!(timeAt(0) <= t)) {
      return -1;
    }
    while (low < high) {
      const middle = Math.ceil((low + high) / 2);
      if (timeAt(middle) <= t) {
        low = middle;
      } else {
        high = middle - 1;
      }
    }
    return low;
  }
  // In an hour the clock shows twice, the rows carry their offset from UTC: a time typed with
  // an offset is of that pass, one without it of the first, as vellumbrook-ticks --since reads
  // it. `row` is a row of that hour that the search found; the row that holds the time.
  function inRepeatedHour(row, t, typed) {
    const offsetOf = (k) => (labelOf(k).length === 25 ? labelOf(k).slice(19) : '');
    let first = row;
    while (first > 0 && offsetOf(first - 1) !== '') {
      --first;
    }
    const wanted = /[+-]\d\d:\d\d$/.test(typed) && typed.length > 19 ? typed.slice(-6) :
      offsetOf(first);
    let found = first - 1;
    for (let k = first; k <= newest && offsetOf(k) !== ''; ++k) {
      if (offsetOf(k) === wanted) {
        if (timeAt(k) > t) {
          break;
        }
      } else if (offsetOf(first) !== wanted) {
        found = k;  // the pass before the one wanted: earlier, whatever its clock reads
        continue;
      } else {
        break;  // the second pass, after the first one wanted
      }
      found = k;
    }
    return found;
  }
  function goTo(text) {
    const typed = text.trim();
    let row = candleHolding(timeOf(typed));
    if (row >= 0 && stepName && labelOf(row).length === 25) {
      row = inRepeatedHour(row, timeOf(typed), typed);
    }
    gotoBox.classList.toggle('wrong', row < 0);
    gotoBox.title = row < 0 ? `No candle holds ${text.trim() || 'that'}: the table runs from ` +
      `${shownDate(0)} to ${shownDate(newest)}` : `Candle of ${shownDate(row)}`;
    if (row < 0) {
      return;
    }
    markedRow = row;
    const range = timeScale.getVisibleLogicalRange();
    const width = range ? range.to - range.from : 150;
    const j = candleOfRow(view.level, row);
    showAt(view.level, j - width / 2, j + width / 2);
    placeMark();
    show(j - view.first);
  }
  gotoBox.addEventListener('keydown', (key) => {
    key.stopPropagation();  // its letters are no keys of the chart's
    if (key.key === 'Enter') {
      goTo(gotoBox.value);
      if (!gotoBox.classList.contains('wrong')) {
        gotoBox.blur();  // End, F and the frames' keys are the chart's again
      }
    } else if (key.key === 'Escape') {
      gotoBox.blur();
    }
  });

  // The time-frame switcher: a button for each frame (and its number as a key). The chosen
  // frame keeps the view's right edge and its width in candles, as a platform does.
  const frameButtons = frames.length < 2 ? [] : frames.map((frame, level) => {
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = frame.name;
    button.dataset.level = String(level);
    button.title = `Candles of ${frame.name} (key ${(level + 1) % 10})`;
    button.addEventListener('click', () => chooseFrame(level));
    return button;
  });
  document.getElementById('frames').append(...frameButtons);
  if (frameButtons.length > 0) {
    document.getElementById('keys').textContent += frameButtons.length > 9 ?
      ` 1 to 9 and 0 choose a time frame.` : ` 1 to ${frameButtons.length} choose a time frame.`;
  }
  function chooseFrame(level) {
    if (!levelReady(level)) {
      return;  // its candles are still on their way into the page
    }
    const range = timeScale.getVisibleLogicalRange();
    floorLevel = level;
    if (!range) {
      showNewest();
      return;
    }
    const width = Math.min(mostShown, Math.max(20, range.to - range.from));
    const to = candlesAt(level, rowsAt(view.level, view.first + range.to));
    showAt(level, Math.max(-1, to - width), to);  // a frame of fewer candles fills the width
  }

  showNewest();
  timeScale.subscribeVisibleLogicalRangeChange(follow);
  document.getElementById('chart').addEventListener('dblclick', showAll);
  document.addEventListener('keydown', (key) => {
    if (key.key === 'f' || key.key === 'F') {
      showAll();
    } else if (key.key === 'End') {
      showNewest();
    } else if (/^[0-9]$/.test(key.key) && (Number(key.key) + 9) % 10 < frameButtons.length) {
      chooseFrame((Number(key.key) + 9) % 10);  // 0 is the tenth
    } else if ((key.key === 'g' || key.key === 'G') && datesAreTimes) {
      key.preventDefault();  // not typed into the box
      gotoBox.focus();
      gotoBox.select();
    }
  });

  // The picture that Save PNG saves says what it shows: the title and the newest candle's
  // legend line above the chart as it is shown, the Dates of the first and last candles in
  // view below it.
  function picture() {
    const shot = chart.takeScreenshot();
    const scale = shot.width / Math.max(1, document.getElementById('chart').clientWidth);
    const line = Math.round(22 * scale);
    const canvas = document.createElement('canvas');
    canvas.width = shot.width;
    canvas.height = shot.height + 3 * line;
    const context = canvas.getContext('2d');
    const style = getComputedStyle(document.body);
    context.fillStyle = chart.options().layout.background.color;
    context.fillRect(0, 0, canvas.width, canvas.height);
    context.drawImage(shot, 0, 2 * line);
    context.fillStyle = chart.options().layout.textColor;
    context.textBaseline = 'middle';
    const font = `${Math.round(13 * scale)}px ${style.fontFamily}`;
    context.font = `600 ${font}`;
    context.fillText(document.title, 8 * scale, line / 2);
    show(null);
    context.font = font;
    context.fillText(legend.textContent, 8 * scale, 1.5 * line);
    context.fillText(viewSpan(), 8 * scale, canvas.height - line / 2);
    return canvas;
  }
  // The Dates of the first and last candles in view, and what a candle is.
  function viewSpan() {
    const range = timeScale.getVisibleLogicalRange();
    const end = newestOf(view.level);
    const firstShown = Math.min(end, view.first + Math.max(0, Math.ceil(range.from)));
    const lastShown = Math.min(end, view.first + Math.floor(range.to));
    return `${shownCandle(view.level, firstShown)} to ${shownCandle(view.level, lastShown)}` +
      (merged.textContent ? ` (${merged.textContent})` : '');
  }
  document.getElementById('save').addEventListener('click', () => {
    const link = document.createElement('a');
    link.download = (document.title || 'chart') + '.png';
    link.href = picture().toDataURL('image/png');
    link.click();
  });

  // The whole table, once the page holds it (the script after its block calls this): the
  // view stays where it is, its candles now all there.
  function readWhole() {
    const whole = readBlock('table');
    if (whole) {
      data = rowsOf(whole);
      levels = [data.rows];
      times = new Float64Array(count).fill(-Infinity);
      const range = timeScale.getVisibleLogicalRange();
      const level = view.level;
      view.end = -1;  // the window's candles are given again
      showAt(level, view.first + range.from, view.first + range.to);
    }
    writeNotes();
    window.vellumbrookChart.whole = true;
    window.vellumbrookChart.wholeAfter = performance.now();
    window.vellumbrookChart.unreadable = data.unreadable;
    window.vellumbrookChart.empties = data.empties;
  }

  // For scripts that drive the page (and its tests): the chart, its series, the Date labels,
  // the window (which level, which of its candles), a level's candles, whether the whole
  // table is read, and the times from navigation to the first drawn frame and to the whole
  // table read.
  window.vellumbrookChart = {
    chart, candleSeries, emaSeries, amountSeries, labelOf, count, future, view, levelAt, sizeOf,
    frames: frames.map((frame) => frame.name), chooseFrame, candleLabel,
    readWhole, picture, viewSpan, goTo, separatorsInView, whole: false, marked: () => markedRow,
    readableDate: (text) => (Number.isNaN(timeOf(text)) ? text : readable(timeOf(text))),
    isTime: (text) => !Number.isNaN(timeOf(text)),
  };
  requestAnimationFrame(() => requestAnimationFrame(() => {
    window.vellumbrookChart.drawnAfter = performance.now();
  }));
})();
