// Opens the chart pages that vellumbrook-chart writes in headless Chromium and checks them
// as a user would see them: every sample table's page, a table without header, EMA or
// placeholders, tables turned over, and one with an inf row.
//   node tests/chart/browser.mjs BINDIR WORKDIR [--screenshot PNG]
//   node tests/chart/browser.mjs --measure PAGE...   (bench: the best of three times from
//                                                    navigation to the first frame, the heap,
//                                                    the times to fit everything (F) and to
//                                                    go back to the newest (End), and from
//                                                    navigation to the whole table read,
//                                                    and the slowest switch of time frame)
// Exits 77 (skipped) when puppeteer-core (npm ci here) or Chromium is missing, except in CI
// (CI set), where that fails: the frames' equality with --every is held there.
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const chromium = process.env.CHROMIUM ?? '/usr/bin/chromium';
const missing = process.env.CI ? 1 : 77;

let puppeteer;
try {
  puppeteer = (await import('puppeteer-core')).default;
} catch {
  console.log('skipped: no puppeteer-core; run npm ci in tests/chart');
  process.exit(missing);
}
if (!fs.existsSync(chromium)) {
  console.log(`skipped: no Chromium at ${chromium} (apt-get install chromium)`);
  process.exit(missing);
}

// As root (CI) Chromium needs --no-sandbox; the rest keeps it from reaching for the network.
const launch = () => puppeteer.launch({
  executablePath: chromium,
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--js-flags=--expose-gc'],
  defaultViewport: {width: 1200, height: 650},
});
let browser = await launch();

async function open(file, {dark = false} = {}) {
  const page = await browser.newPage();
  const requests = [];
  const errors = [];
  page.on('request', (request) => requests.push(request.url()));
  page.on('pageerror', (error) => errors.push(error.message));
  await page.setOfflineMode(true);
  await page.emulateMediaFeatures([{name: 'prefers-color-scheme', value: dark ? 'dark' : 'light'}]);
  await page.goto('file://' + path.resolve(file));
  await page.waitForFunction(() => window.vellumbrookChart?.drawnAfter && window.vellumbrookChart.whole,
    {timeout: 120000});
  return {page, requests, errors};
}

if (process.argv[2] === '--measure') {
  for (const file of process.argv.slice(3)) {
    let fastest = Infinity;
    let whole = Infinity;
    let heap = 0;
    let fit = Infinity;
    let back = Infinity;
    let switching = 0;  // the slowest switch of time frame, in the best of the runs
    // From a key press until the frame after the one it changed is drawn.
    const timed = (page, key) => page.evaluate((key) => new Promise((done) => {
      const started = performance.now();
      document.dispatchEvent(new KeyboardEvent('keydown', {key}));
      requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - started)));
    }), key);
    for (let run = 0; run < 3; ++run) {
      // A browser of its own each time, so that nothing of the page is cached from before.
      await browser.close();
      browser = await launch();
      const {page} = await open(file);
      fastest = Math.min(fastest, await page.evaluate(() => window.vellumbrookChart.drawnAfter));
      whole = Math.min(whole, await page.evaluate(() => window.vellumbrookChart.wholeAfter));
      // Each time frame in turn, from the table's own, then back to it: each cut when first
      // chosen. Then F and End.
      const frames = await page.evaluate(() => window.vellumbrookChart.frames?.length ?? 0);
      let slowest = 0;
      const keys = frames < 2 ? [] : [...Array.from({length: frames - 1}, (_, i) => String(i + 2)), '1'];
      for (const key of keys) {
        slowest = Math.max(slowest, await timed(page, key));
      }
      switching = run === 0 ? slowest : Math.min(switching, slowest);
      fit = Math.min(fit, await timed(page, 'F'));
      back = Math.min(back, await timed(page, 'End'));
      await page.evaluate(() => window.gc());
      heap = (await page.metrics()).JSHeapUsedSize;
      await page.close();
    }
    const seconds = (ms) => (ms / 1000).toFixed(2);
    console.log(`${file}\t${seconds(fastest)}\t${(heap / 2 ** 20).toFixed(0)}\t${seconds(fit)}\t` +
      `${seconds(back)}\t${seconds(whole)}\t${switching > 0 ? seconds(switching) : '-'}`);
  }
  await browser.close();
  process.exit(0);
}

const [binDir, workDir] = process.argv.slice(2);
const screenshotAt = process.argv.indexOf('--screenshot');
fs.mkdirSync(workDir, {recursive: true});

// What a table holds, read here on its own, to hold the page to.
function expectFrom(text, oldestFirst) {
  let lines = text.split('\n').filter((line) => line !== '');
  const isHeader = (line) => line.startsWith('Date,Open,High,Low,Close');
  const header = lines.find(isHeader);
  lines = lines.filter((line) => !isHeader(line));
  const rows = lines.map((line) => line.split(','));
  const isPlaceholder = (row) => /^\+\d{5,}$/.test(row[0]) && row.slice(1, 5).every((f) => f === '0');
  const turned = rows.length > 0 && isPlaceholder(rows[rows.length - 1]) && !isPlaceholder(rows[0]);
  if (!turned && !oldestFirst) {
    rows.reverse();  // oldest first, as the chart runs
  }
  const future = rows.filter(isPlaceholder).length;
  const candles = rows.slice(0, rows.length - future);
  const decimalsOf = (number) => {
    const [mantissa, power = '0'] = number.split(/e/i);
    const point = mantissa.indexOf('.');
    return (point < 0 ? 0 : mantissa.length - point - 1) - Number(power);
  };
  let decimals = 0;
  for (const row of candles) {
    for (const field of row.slice(1, 5)) {
      if (!/inf|nan/.test(field)) {
        decimals = Math.max(decimals, Math.min(decimalsOf(field), 12));
      }
    }
  }
  // The column of what each candle holds: Volume where the table has it, else Ticks.
  const names = header ? header.split(',') : ['Date', 'Open', 'High', 'Low', 'Close', 'ema',
    'Ticks', 'Volume'].slice(0, rows[0].length);
  const amountAt = names.includes('Volume') ? names.indexOf('Volume') : names.indexOf('Ticks');
  return {
    rows, future, decimals, labels: rows.map((row) => row[0]),
    amountName: amountAt < 0 ? null : names[amountAt],
    amounts: amountAt < 0 ? null : candles.map((row) => Number(row[amountAt])),
    hasEma: header ? /,ema/i.test(header) : rows[0].length >= 6,
    rising: candles.some((row) => Number(row[4]) > Number(row[1])),
    falling: candles.some((row) => Number(row[4]) < Number(row[1])),
    unreadable: rows.filter((row) => row.slice(1).some((field) => /inf|nan/.test(field))).length,
    empties: candles.filter((row) => row.slice(1, 5).every((field) => field === '0')).length,
  };
}

let passed = 0;
let failed = 0;
function check(name, ok, detail = '') {
  if (ok) {
    passed += 1;
  } else {
    failed += 1;
    console.log(`FAILED: ${name} ${detail}`);
  }
}

// The axis's first and last columns (left of the price scale) that hold ink: those of a label
// cut at the pane's edge.
const cutLabels = (page) => page.evaluate(() => {
  const {chart} = window.vellumbrookChart;
  const canvas = chart.takeScreenshot();
  const context = canvas.getContext('2d');
  const scale = canvas.width / chart.timeScale().width() /
    (1 + chart.priceScale('right').width() / chart.timeScale().width());
  const axis = Math.round(26 * scale);
  const right = Math.round(chart.timeScale().width() * scale);
  const inked = (x) => {
    const pixels = context.getImageData(x, canvas.height - axis, 1, axis).data;
    for (let i = 0; i < pixels.length; i += 4) {
      if (pixels[i] !== pixels[0]) {
        return true;
      }
    }
    return false;
  };
  return [0, 1, right - 2, right - 1].filter(inked);
});

async function checkPage(name, tablePath, chartArgs = [], {dark = false} = {}) {
  const text = fs.readFileSync(tablePath, 'latin1');
  const expected = expectFrom(text, chartArgs.includes('--oldest-first'));
  const pagePath = path.join(workDir, name + '.html');
  execFileSync(path.join(binDir, 'vellumbrook-chart'), [tablePath, ...chartArgs, '-o', pagePath]);
  const {page, requests, errors} = await open(pagePath, {dark});
  const count = expected.rows.length;
  const say = (what) => `${name}: ${what}`;

  check(say('no error on the page'), errors.length === 0, errors.join('; '));
  const outside = requests.filter((url) => !url.startsWith('file:') && !url.startsWith('data:'));
  check(say('no request leaves the page'), outside.length === 0, outside.join(' '));

  const facts = await page.evaluate(() => {
    const {candleSeries, emaSeries, labelOf, count, future, chart} = window.vellumbrookChart;
    return {
      candles: Array.from({length: count}, (_, k) => candleSeries.dataByIndex(k))
        .map((item) => (item && 'open' in item ? [item.open, item.close] : null)),
      ema: emaSeries ? Array.from({length: count}, (_, k) => emaSeries.dataByIndex(k))
        .map((item) => (item && 'value' in item ? item.value : null)) : null,
      labels: Array.from({length: count}, (_, k) => labelOf(k)),
      future, count, range: chart.timeScale().getVisibleLogicalRange(),
      background: chart.options().layout.background.color,
      note: document.getElementById('note').textContent,
    };
  });
  // Row k stands at time k + 1; whitespace slots are points of the time scale too.
  const slots = await page.evaluate((count) => {
    const timeScale = window.vellumbrookChart.chart.timeScale();
    return [timeScale.timeToIndex(1, false), timeScale.timeToIndex(count, false),
      timeScale.timeToIndex(count + 1, false)];
  }, count);
  check(say('one slot per row'), facts.count === count &&
    JSON.stringify(slots) === JSON.stringify([0, count - 1, null]), JSON.stringify(slots));
  check(say('first and last Date labels'),
    facts.labels[0] === expected.labels[0] && facts.labels[count - 1] === expected.labels[count - 1],
    `${facts.labels[0]} .. ${facts.labels[count - 1]}`);
  check(say('every Date label as in the table'),
    facts.labels.every((label, k) => label === expected.labels[k]));
  check(say('the future slots are empty and in view'),
    facts.future === expected.future &&
    facts.candles.slice(count - expected.future).every((candle) => candle === null) &&
    facts.range.to >= count - 1, JSON.stringify(facts.range));
  check(say('opens at the newest 150 candles or so'),
    facts.range.to - facts.range.from < 200 || count < 150, JSON.stringify(facts.range));
  const zeros = expected.rows.map((row, k) => (row.slice(1, 5).every((f) => f === '0') ? k : -1))
    .filter((k) => k >= 0);
  check(say('rows of zeros are empty slots, not candles at 0'),
    zeros.every((k) => facts.candles[k] === null));
  const counted = (number, words) => number === 0 || facts.note.includes(`${number} ${words}`);
  check(say('empty rows and rows with nan or inf are counted'),
    counted(expected.empties, expected.empties === 1 ? 'row is empty' : 'rows are empty') &&
    counted(expected.unreadable, expected.unreadable === 1 ? 'row holds' : 'rows hold') &&
    (expected.empties + expected.unreadable > 0 || facts.note === ''), facts.note);
  if (expected.hasEma) {
    const emaOk = expected.rows.every((row, k) => {
      const value = Number(row[5]);
      const empty = value === 0 || !Number.isFinite(value) ||
        row.slice(1, 5).some((f) => /inf|nan/.test(f));
      return empty ? facts.ema[k] === null : facts.ema[k] === value;
    });
    check(say('the EMA line leaves out the zeros before the seed, and has the rest'), emaOk);
  } else {
    check(say('no EMA line without an EMA column'), facts.ema === null);
  }
  check(say('follows the dark setting'), facts.background === (dark ? '#131722' : '#ffffff'));

  // No Date label on the time axis is cut at the pane's edges, before the crosshair draws
  // its own label there.
  const cut = await cutLabels(page);
  check(say('no Date label is cut at the edges'), cut.length === 0, JSON.stringify(cut));

  // The legend over the newest candle, and under the crosshair over candle k.
  const box = await (await page.$('#chart')).boundingBox();
  const newest = count - expected.future - 1;
  for (const k of [newest, Math.max(0, newest - 5)]) {
    const x = await page.evaluate((k) =>
      window.vellumbrookChart.chart.timeScale().logicalToCoordinate(k), k);
    await page.mouse.move(box.x + x, box.y + box.height / 2);
    // The Date as written stands in the legend's tooltip; it shows as a time where it is one.
    await page.waitForFunction((label) =>
      document.querySelector('#legend .date')?.title === label, {timeout: 5000},
    expected.labels[k]).then(() => check(say(`crosshair over candle ${k} shows its Date`), true),
      () => check(say(`crosshair over candle ${k} shows its Date`), false));
  }
  const legend = await page.$eval('#legend', (element) => element.textContent);
  const opened = /O (\S+)/.exec(legend)?.[1] ?? '';
  // A table by the clock: its ticks (or volume) in a pane of their own, and in the legend.
  const columns = await page.evaluate((count) => {
    const {amountSeries} = window.vellumbrookChart;
    return amountSeries ? Array.from({length: count}, (_, k) => amountSeries.dataByIndex(k))
      .map((item) => (item && 'value' in item ? item.value : null)) : null;
  }, count);
  if (expected.amounts) {
    check(say(`the pane holds each candle's ${expected.amountName}`), columns !== null &&
      expected.amounts.every((amount, k) => columns[k] === amount));
    check(say(`the legend shows the ${expected.amountName}`), legend.includes(
      `${expected.amountName} ${expected.amounts[Math.max(0, newest - 5)]}`), legend);
  } else {
    check(say('no pane without Ticks or Volume'), columns === null);
  }
  // Times carry no zone in the table: the page says so; Save PNG's span is readable too.
  const times = await page.evaluate((label) =>
    window.vellumbrookChart.isTime(label), expected.labels[newest]);
  const frame = await page.$eval('#merged', (element) => element.textContent);
  check(say('the zone of its times is named, or "as written"'),
    frame.includes('times as written') === times, frame);
  const span = await page.evaluate(() => window.vellumbrookChart.viewSpan());
  check(say('Save PNG names the Dates in view readably'), !times ||
    /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d(\.\d{3})? to \d{4}-\d\d-\d\d \d\d:\d\d:\d\d/.test(span),
  span);
  const shownDecimals = opened.includes('.') ? opened.split('.')[1].length : 0;
  check(say(`prices show ${expected.decimals} decimals`),
    opened === '\u2013' || shownDecimals === expected.decimals, legend);

  // Both candle colours are drawn.
  const colours = await page.evaluate(() => {
    const canvas = window.vellumbrookChart.chart.takeScreenshot();
    const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const seen = {rising: false, falling: false};
    for (let i = 0; i < pixels.length; i += 4) {
      const rgb = (pixels[i] << 16) | (pixels[i + 1] << 8) | pixels[i + 2];
      seen.rising ||= rgb === 0x26a69a;
      seen.falling ||= rgb === 0xef5350;
    }
    return seen;
  });
  check(say('rising candles are drawn in their colour'), colours.rising || !expected.rising);
  // Save PNG's picture: text above the chart (title, legend) and below it (the span's Dates).
  const picture = await page.evaluate(() => {
    const canvas = window.vellumbrookChart.picture();
    const shot = window.vellumbrookChart.chart.takeScreenshot();
    const context = canvas.getContext('2d');
    const inked = (top, height) => {
      const pixels = context.getImageData(0, top, canvas.width, height).data;
      let count = 0;
      for (let i = 0; i < pixels.length; i += 4) {
        count += pixels[i] !== pixels[0] || pixels[i + 1] !== pixels[1] ? 1 : 0;
      }
      return count;
    };
    const band = (canvas.height - shot.height) / 3;
    return {title: inked(0, band), legend: inked(band, band),
      dates: inked(canvas.height - band, band), taller: canvas.height > shot.height};
  });
  check(say('Save PNG holds the title, the legend and the Dates in view'), picture.taller &&
    picture.title > 50 && picture.legend > 50 && picture.dates > 50, JSON.stringify(picture));
  check(say('falling candles are drawn in their colour'), colours.falling || !expected.falling);

  // Zoom with the wheel, pan by dragging, fit everything with a double-click.
  const visible = () => page.evaluate(() =>
    window.vellumbrookChart.chart.timeScale().getVisibleLogicalRange());
  const before = await visible();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.wheel({deltaY: -500});
  await new Promise((done) => setTimeout(done, 300));
  const zoomed = await visible();
  check(say('the wheel zooms in'), zoomed.to - zoomed.from < before.to - before.from,
    `${JSON.stringify(before)} -> ${JSON.stringify(zoomed)}`);
  check(say('the wheel keeps the right edge while the newest candle is in view'),
    Math.abs(zoomed.to - before.to) < 0.5, `${JSON.stringify(before)} -> ${JSON.stringify(zoomed)}`);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width / 2 + 200, box.y + box.height / 2, {steps: 10});
  await page.mouse.up();
  const dragged = await visible();
  check(say('a drag moves the view back in time'), dragged.from < zoomed.from,
    `${JSON.stringify(zoomed)} -> ${JSON.stringify(dragged)}`);
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2, {clickCount: 2});
  await new Promise((done) => setTimeout(done, 300));
  const fitted = await visible();
  check(say('a double-click fits every candle'), fitted.from <= 0.5 && fitted.to >= count - 1.5,
    JSON.stringify(fitted));
  if (name === 'ticks' && screenshotAt > 0) {
    await page.keyboard.press('End');
    await page.mouse.move(box.x + box.width * 0.75, box.y + box.height / 2);
    await page.screenshot({path: process.argv[screenshotAt + 1]});
  }
  await page.close();
}

// A table large enough to cross every merge level (200,000 rows, a random walk): the page
// gives the library a window of one level, switches levels as the wheel zooms, without the
// row under the cursor jumping, and moves the window as a drag pans; every candle it gives
// is the merge of the table's rows. Turned over (oldest first), it opens and fits the same.
async function checkLevels(turned) {
  const rows = [];
  let price = 100000;
  let seed = 7;
  const random = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
  for (let k = 0; k < 200000; ++k) {
    const open = price;
    price += Math.round((random() - 0.5) * 40);
    const high = Math.max(open, price) + Math.round(random() * 10);
    const low = Math.min(open, price) - Math.round(random() * 10);
    rows.push([`r${k}`, open, high, low, price]);
  }
  const lines = rows.map((row) => row.join(','));
  const text = turned ? ['Date,Open,High,Low,Close', ...lines, '+00001,0,0,0,0', ''].join('\n') :
    ['Date,Open,High,Low,Close', '+00001,0,0,0,0', ...lines.reverse(), ''].join('\n');
  const name = turned ? 'levels-turned' : 'levels';
  const tablePath = path.join(workDir, name + '.csv');
  const pagePath = path.join(workDir, name + '.html');
  fs.writeFileSync(tablePath, text);
  execFileSync(path.join(binDir, 'vellumbrook-chart'), [tablePath, '-o', pagePath]);
  const {page, errors} = await open(pagePath);
  const say = (what) => `${name}: ${what}`;
  const settled = () => page.evaluate(() => new Promise((done) =>
    requestAnimationFrame(() => requestAnimationFrame(done))));
  const box = await (await page.$('#chart')).boundingBox();
  const x = box.x + box.width / 2;
  // The window, the view, the row under the cursor, and the candles the library holds.
  const state = () => page.evaluate((x) => {
    const {chart, candleSeries, view, sizeOf} = window.vellumbrookChart;
    const timeScale = chart.timeScale();
    return {
      ...view, size: sizeOf(view.level), range: timeScale.getVisibleLogicalRange(),
      atCursor: (view.first + timeScale.coordinateToLogical(x)) * sizeOf(view.level),
      rightEnd: (view.first + timeScale.getVisibleLogicalRange().to) * sizeOf(view.level),
      newestInView: timeScale.getVisibleLogicalRange().to >= view.end - view.first - 3,
      legend: document.getElementById('legend').textContent,
      bars: Array.from({length: view.end - view.first}, (_, i) => candleSeries.dataByIndex(i))
        .map((bar) => (bar ? [bar.time, bar.open, bar.high, bar.low, bar.close] : [])),
    };
  }, x - box.x);
  // Merged candle j of a level of `size`: rows j * size on, at time j * size + 1.
  const mergedRight = (now) => now.bars.every(([time, open, high, low, close], i) => {
    const first = (now.first + i) * now.size;
    const members = rows.slice(first, first + now.size);
    if (members.length === 0) {
      return open === undefined;  // the placeholder row
    }
    return time === first + 1 && open === members[0][1] && close === members.at(-1)[4] &&
      high === Math.max(...members.map((row) => row[2])) &&
      low === Math.min(...members.map((row) => row[3]));
  });

  let now = await state();
  check(say('opens on the newest rows, in a window'), now.level === 0 &&
    now.end === rows.length + 1 && now.end - now.first <= 10000 && mergedRight(now),
  `${now.level} ${now.first}..${now.end}`);
  await page.keyboard.press('F');
  await settled();
  now = await state();
  const top = now.level;
  check(say('no Date label is cut at the edges of the fitted view'),
    (await cutLabels(page)).length === 0);
  check(say('F fits every row, merged'), top >= 3 && now.first === 0 &&
    now.range.from <= 0 && now.range.to >= now.end - 1 && mergedRight(now) &&
    now.legend.includes(`each candle: ${now.size} of the table's`),
  `${top} ${JSON.stringify(now.range)} ${now.legend}`);
  check(say("a merged candle's legend spans its first and last rows"),
    /^r\d+ \u2013 r\d+ /.test(now.legend), now.legend);
  if (turned) {
    await page.close();
    return;
  }
  const seen = new Set([top]);
  await page.mouse.move(x, box.y + box.height / 2);
  for (let step = 0; step < 80 && now.level > 0; ++step) {
    const before = now;
    await page.mouse.wheel({deltaY: -200});
    await settled();
    now = await state();
    seen.add(now.level);
    if (now.level !== before.level && before.newestInView) {
      check(say(`the right edge stays at the switch to level ${now.level}`),
        Math.abs(now.rightEnd - before.rightEnd) <= 2 * before.size,
        `${before.rightEnd} -> ${now.rightEnd}`);
    } else if (now.level !== before.level) {
      check(say(`the row under the cursor stays at the switch to level ${now.level}`),
        Math.abs(now.atCursor - before.atCursor) <= 2 * before.size,
        `${before.atCursor} -> ${now.atCursor}`);
      check(say(`level ${now.level}'s candles are merged rows`), mergedRight(now));
    }
  }
  check(say('the wheel passes through every level'), seen.size === top + 1, [...seen].join(' '));
  const start = now.first;
  for (let drag = 0; drag < 30 && now.first === start; ++drag) {
    await page.mouse.move(box.x + 100, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width - 100, box.y + box.height / 2, {steps: 5});
    await page.mouse.up();
    await settled();
    now = await state();
  }
  check(say('a drag back in time moves the window'), now.first < start && mergedRight(now),
    `${start} -> ${now.first}`);
  // Two fingers drawn together zoom out as the wheel does, up to merged candles.
  const touch = await page.target().createCDPSession();
  await touch.send('Emulation.setTouchEmulationEnabled', {enabled: true, maxTouchPoints: 2});
  const unpinched = now.level;
  const y = box.y + box.height / 2;
  const fingers = (apart) => [{x: x - apart, y}, {x: x + apart, y}];
  for (let pinch = 0; pinch < 20 && now.level === unpinched; ++pinch) {
    await touch.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: fingers(300)});
    for (let apart = 250; apart >= 50; apart -= 50) {
      await touch.send('Input.dispatchTouchEvent', {type: 'touchMove', touchPoints: fingers(apart)});
    }
    await touch.send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []});
    await settled();
    now = await state();
  }
  check(say('a pinch zooms out to merged candles'), now.level > unpinched && mergedRight(now),
    `${unpinched} -> ${now.level}`);
  // Dates in the forms the tools write show as one readable UTC time; other text as written.
  const forms = {
    '2024.01.02 00:04:54.564': '2024-01-02 00:04:54.564',
    '20240102 00:04:54.564': '2024-01-02 00:04:54.564',
    '20240102 000454564': '2024-01-02 00:04:54.564',
    '02.01.2024 00:04:54.564': '2024-01-02 00:04:54.564',
    '2024-01-02T00:04:54.564Z': '2024-01-02 00:04:54.564',
    '1704153894': '2024-01-02 00:04:54.000',
    '1704153894564': '2024-01-02 00:04:54.564',
    '1704153894564000': '2024-01-02 00:04:54.564',
    'r123': 'r123',
    '2024.13.02 00:00:00': '2024.13.02 00:00:00',
  };
  const shown = await page.evaluate((texts) =>
    texts.map((text) => window.vellumbrookChart.readableDate(text)), Object.keys(forms));
  check(say('Dates that are times read as times'),
    JSON.stringify(shown) === JSON.stringify(Object.values(forms)), JSON.stringify(shown));
  check(say('no error on the page'), errors.length === 0, errors.join('; '));
  await page.close();
}

// A table as the tools write it by default: FX prices of five decimals, Dates that are times,
// an EMA column whose oldest `span - 1` rows are the zeros before its seed, and `future`
// placeholder rows; newest first, or turned over.
function fxTable(rows, {ema = true, future = 1, oldestFirst = false, seed = 11} = {}) {
  // mulberry32: a walk without drift, whose merged candles rise and fall alike.
  const random = () => {
    seed = (seed + 0x6d2b79f5) | 0;
    let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const span = 20;
  const lines = [];
  let price = 110000;
  let average = 0;
  const started = Date.UTC(2024, 0, 2);
  for (let k = 0; k < rows; ++k) {
    const open = price;
    price += Math.round((random() - 0.5) * 30) || (random() < 0.5 ? 3 : -3);
    const high = Math.max(open, price) + Math.round(random() * 5);
    const low = Math.min(open, price) - Math.round(random() * 5);
    average = k === 0 ? price : average + (price - average) * 2 / (span + 1);
    const date = new Date(started + k * 37000).toISOString().replace('T', ' ').slice(0, 23)
      .replace(/-/g, '.');
    const row = [date, open, high, low, price].map((v) => (typeof v === 'number' ? v / 1e5 : v));
    if (ema) {
      row.push(k < span - 1 ? 0 : Number((average / 1e5).toPrecision(6)));
    }
    lines.push(row.join(','));
  }
  const placeholders = Array.from({length: future}, (_, i) =>
    [`+${String(i + 1).padStart(5, '0')}`, 0, 0, 0, 0, ...(ema ? [price / 1e5] : [])].join(','));
  const header = ema ? 'Date,Open,High,Low,Close,ema(20)' : 'Date,Open,High,Low,Close';
  const body = oldestFirst ? [...lines, ...placeholders.reverse()] :
    [...placeholders, ...lines.reverse()];
  return [header, ...body, ''].join('\n');
}

// The gestures a user starts with, on a table as the tools write it: the wheel out from the
// first view to every candle, merged as far as it goes, and back in; a drag at every level;
// F, End and a double-click from every level. After each, no error on the page and candles
// of both colours on screen.
async function checkZooming(name, text) {
  const tablePath = path.join(workDir, name + '.csv');
  const pagePath = path.join(workDir, name + '.html');
  fs.writeFileSync(tablePath, text);
  execFileSync(path.join(binDir, 'vellumbrook-chart'), [tablePath, '-o', pagePath]);
  const {page, errors} = await open(pagePath);
  const box = await (await page.$('#chart')).boundingBox();
  const middle = {x: box.x + box.width / 2, y: box.y + box.height / 2};
  const settled = () => page.evaluate(() => new Promise((done) =>
    requestAnimationFrame(() => requestAnimationFrame(done))));
  const count = await page.evaluate(() => window.vellumbrookChart.count);
  const state = () => page.evaluate(() => {
    const {chart, view, count} = window.vellumbrookChart;
    const range = chart.timeScale().getVisibleLogicalRange();
    const canvas = chart.takeScreenshot();
    const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    // Columns holding four pixels or more of a colour: the last-price line is one pixel high
    // in every column, a candle is taller.
    const risingIn = new Uint32Array(canvas.width);
    const fallingIn = new Uint32Array(canvas.width);
    for (let i = 0; i < pixels.length; i += 4) {
      const rgb = (pixels[i] << 16) | (pixels[i + 1] << 8) | pixels[i + 2];
      const x = (i / 4) % canvas.width;
      risingIn[x] += rgb === 0x26a69a ? 1 : 0;
      fallingIn[x] += rgb === 0xef5350 ? 1 : 0;
    }
    const rising = risingIn.filter((n) => n >= 4).length;
    const falling = fallingIn.filter((n) => n >= 4).length;
    return {level: view.level, shown: (range.to - range.from) * 4 ** view.level,
      all: range.from <= 0.5 && range.to >= view.end - view.first - 1.5 && view.first === 0 &&
        Math.ceil(count / 4 ** view.level) === view.end,
      rising, falling};
  });
  let failures = 0;
  const sound = async (what) => {
    await settled();
    // A chart broken by an error may fail even to take its own picture.
    const now = await state().catch((error) => ({rising: 0, falling: 0, broken: error.message}));
    const ok = errors.length === 0 && now.rising > 0 && now.falling > 0;
    if (!ok && failures++ < 3) {
      check(`${name}: ${what}`, false, `${JSON.stringify(now)} ${errors.slice(0, 2).join('; ')}`);
    }
    return now;
  };
  const drag = async () => {
    await page.mouse.move(middle.x - 150, middle.y);
    await page.mouse.down();
    await page.mouse.move(middle.x + 150, middle.y, {steps: 5});
    await page.mouse.up();
  };
  const wheel = async (deltaY) => {
    await page.mouse.move(middle.x, middle.y);
    await page.mouse.wheel({deltaY});
    await new Promise((done) => setTimeout(done, 20));
  };
  let now = await sound('the first view');
  const first = now.shown;
  const levels = new Set([now.level]);
  for (let step = 0; step < 200 && failures === 0 && (step === 0 || !now.all); ++step) {
    await wheel(300);
    now = await sound(`the wheel out, step ${step}`);
    if (!levels.has(now.level)) {
      levels.add(now.level);
      await drag();
      now = await sound(`a drag at level ${now.level}`);
    }
  }
  check(`${name}: the wheel out reaches every candle`, now.all, JSON.stringify(now));
  for (let step = 0; step < 10; ++step) {
    await wheel(300);
  }
  now = await sound('the wheel out past every candle');
  check(`${name}: the wheel out stops at every candle`, now.shown <= count * 1.2 + 40,
    JSON.stringify(now));
  for (let step = 0; step < 200 && failures === 0 && (now.level > 0 || now.shown > first);
    ++step) {
    await wheel(-300);
    now = await sound(`the wheel in, step ${step}`);
  }
  check(`${name}: the wheel in comes back to single candles`, now.level === 0 && now.shown <= first,
    JSON.stringify(now));
  // Every level the wheel passed through, reached as a zoom reaches it, then F, End and a
  // double-click.
  for (const level of [...levels].sort()) {
    for (const gesture of ['F', 'End', 'dblclick']) {
      // A broken chart throws here too: its error is counted as the page's.
      await page.evaluate((level) => {
        const {chart, count} = window.vellumbrookChart;
        const shown = Math.min(count, 3000 * 4 ** level * (level > 0 ? 0.4 : 0.05));
        chart.timeScale().setVisibleLogicalRange({from: count / 3, to: count / 3 + shown});
      }, level).catch((error) => errors.push(error.message));
      await settled();
      await settled();
      if (gesture === 'dblclick') {
        await page.mouse.click(middle.x, middle.y, {clickCount: 2});
      } else {
        await page.keyboard.press(gesture);
      }
      await sound(`${gesture} from level ${level}`);
    }
  }
  check(`${name}: no error and both colours after every gesture`, failures === 0,
    `${failures} failed`);
  await checkGoingToADate(page, name, text);
  await page.close();
}

// G, a Date of the table's (a second past it), Enter: the view centres on its candle, whose
// Date the legend shows; a date no candle holds is refused in the box. Fitted, a faint line
// stands before the first candle of each day.
async function checkGoingToADate(page, name, text) {
  const rows = text.split('\n').filter((line) => /^\d{4}\./.test(line)).map((line) =>
    line.split(',')[0]);
  rows.sort();
  const target = rows[Math.floor(rows.length / 2)];
  const settled = () => page.evaluate(() => new Promise((done) =>
    requestAnimationFrame(() => requestAnimationFrame(done))));
  await page.keyboard.press('End');
  await page.mouse.move(5, 5);  // off the chart: the legend follows no crosshair
  await page.keyboard.press('g');
  await page.keyboard.type(target.slice(0, 19));
  await page.keyboard.press('Enter');
  await settled();
  const went = await page.evaluate(() => {
    const {chart, view, sizeOf, labelOf} = window.vellumbrookChart;
    const range = chart.timeScale().getVisibleLogicalRange();
    const middle = Math.floor(view.first + (range.from + range.to) / 2) * sizeOf(view.level);
    return {middle: labelOf(middle), shown: document.querySelector('#legend .date').title,
      wrong: document.getElementById('goto').classList.contains('wrong')};
  });
  const seconds = target.slice(0, 19);
  check(`${name}: G goes to a date, centred and shown`, !went.wrong &&
    went.shown.startsWith(seconds.slice(0, 16)) && went.middle.slice(0, 16) === seconds.slice(0, 16),
  `${target} ${JSON.stringify(went)}`);
  await page.keyboard.press('g');
  await page.keyboard.type('1999-01-01');
  await page.keyboard.press('Enter');
  check(`${name}: a date that no candle holds is refused`, await page.$eval('#goto',
    (box) => box.classList.contains('wrong')));
  await page.keyboard.press('Escape');
  await page.keyboard.press('F');
  await settled();
  const days = new Set(rows.map((row) => row.slice(0, 10))).size;
  const lines = await page.evaluate(() => window.vellumbrookChart.separatorsInView().length);
  check(`${name}: fitted, a line before each new day`, lines === days - 1 ||
    (days - 1) * 8 > 1100, `${lines} lines, ${days} days`);
}

// Ticks in TrueFX's layout (or Dukascopy's, with volumes of two decimals), oldest first, from
// late February 2023 to late November 2024: a few an hour, and one or more a minute in the
// days around New York's changes of clock.
function fxTicks(dukascopy, seed = 7) {
  const random = () => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed / 2147483648;
  };
  const changes = ['2023-03-12', '2023-11-05', '2024-03-10', '2024-11-03'].map((date) =>
    Date.parse(date + 'T06:00:00Z'));
  const lines = dukascopy ? ['Gmt time,Ask,Bid,AskVolume,BidVolume'] : [];
  let price = 110000;
  for (let t = Date.parse('2023-02-20T00:00:00Z'); t < Date.parse('2024-11-20T00:00:00Z');) {
    price += Math.round((random() - 0.5) * 20);
    const time = new Date(t).toISOString();
    const [year, month, day] = time.slice(0, 10).split('-');
    lines.push(dukascopy ? `${day}.${month}.${year} ${time.slice(11, 23)},${(price + 3) / 1e5},` +
      `${price / 1e5},${Math.floor(random() * 300) / 100},${Math.floor(random() * 300) / 100}` :
      `EUR/USD,${year}${month}${day} ${time.slice(11, 23)},${price / 1e5},${(price + 3) / 1e5}`);
    const near = changes.some((change) => Math.abs(t - change) < 2 * 86400000);
    t += Math.floor(random() * (near ? 90000 : 5400000)) + 1;
  }
  return lines.join('\n') + '\n';
}

// A 1-minute table on a clock, its page switched to every frame: each frame's candles are the
// table that vellumbrook-ticks --every writes for it from the same ticks, Dates, prices, ticks,
// volumes and EMA alike (the EMA to the digits the table writes).
async function checkFrames(name, clockArgs, layout = 'truefx') {
  const ticksPath = path.join(workDir, `frames-${layout}.csv`);
  if (!fs.existsSync(ticksPath)) {
    fs.writeFileSync(ticksPath, fxTicks(layout === 'dukascopy'));
  }
  const tableOf = (every) => execFileSync(path.join(binDir, 'vellumbrook-ticks'),
    [ticksPath, `--from=${layout}`, `--every=${every}`, ...clockArgs], {maxBuffer: 1 << 30})
    .toString('latin1');
  const tablePath = path.join(workDir, name + '.csv');
  const pagePath = path.join(workDir, name + '.html');
  fs.writeFileSync(tablePath, tableOf('1m'));
  // Told nothing of the step, the page cuts no frames and says how to have them.
  execFileSync(path.join(binDir, 'vellumbrook-chart'), [tablePath, ...clockArgs, '-o', pagePath]);
  const untold = await open(pagePath);
  check(`${name}: no frames without --every`, (await untold.page.evaluate(
    () => window.vellumbrookChart.frames)).length === 0);
  check(`${name}: the legend says how to have frames`, (await untold.page.$eval('#merged',
    (legend) => legend.textContent)).includes('time frames: chart it with --every'));
  await untold.page.close();
  execFileSync(path.join(binDir, 'vellumbrook-chart'),
    [tablePath, '--every=1m', ...clockArgs, '-o', pagePath]);
  const {page, errors} = await open(pagePath);
  const frames = await page.evaluate(() => window.vellumbrookChart.frames);
  check(`${name}: every frame from 1m`, frames.join(' ') === '1m 5m 15m 30m 1h 4h 1d 1w 1mo',
    frames.join(' '));
  check(`${name}: the footer names the frames' keys`, (await page.$eval('#keys',
    (keys) => keys.textContent)).endsWith('1 to 9 choose a time frame.'));
  for (let level = 1; level < frames.length; ++level) {
    const rows = tableOf(frames[level])
      .split('\n').slice(1).filter((line) => line !== '' && !line.startsWith('+'))
      .map((line) => line.split(',')).reverse();
    await page.keyboard.press(String(level + 1));
    const shown = await page.evaluate((level) => {
      const {levelAt, candleLabel, view} = window.vellumbrookChart;
      const candles = levelAt(level);
      return {level: view.level, rows: Array.from({length: candles.real}, (_, j) =>
        [candleLabel(level, j), candles.open[j], candles.high[j], candles.low[j],
          candles.close[j], candles.ema[j], candles.ticks[j], candles.volume?.[j]])};
    }, level);
    const wrong = rows.findIndex((row, j) => {
      const mine = shown.rows[j];
      const written = Number(row[5]);
      const unit = 10 ** -(row[5].split('.')[1] ?? '').length;
      const ema = written === 0 ? mine[5] === null :
        Math.abs(mine[5] - written) <= unit / 2 * (1 + 1e-9);
      return mine[0] !== row[0] || !ema ||
        [1, 2, 3, 4, 6, 7].some((i) => i < row.length && mine[i] !== Number(row[i]));
    });
    check(`${name}: ${frames[level]} is the table --every=${frames[level]} writes`,
      shown.level === level && rows.length === shown.rows.length && wrong < 0,
      `${rows.length}/${shown.rows.length} rows; first wrong ${wrong}: ` +
      `${rows[wrong]} against ${shown.rows[wrong]}`);
  }
  // Go to a time of the hour New York's clock repeated: of the pass its offset names, or
  // without one of the first, as --since reads it; the table's own Date is found.
  if (clockArgs.includes('--time-zone=America/New_York')) {
    for (const [typed, wanted] of [['2023-11-05 01:30:00-05:00', /^2023-11-05 01:[23]\d:00-05:00$/],
      ['2023-11-05 01:30', /^2023-11-05 01:[23]\d:00-04:00$/],
      ['2023-11-05 01:00:00-05:00', /^2023-11-05 01:00:00-05:00$/]]) {
      const label = await page.evaluate((typed) => {
        const chart = window.vellumbrookChart;
        chart.goTo(typed);
        return chart.labelOf(chart.marked());
      }, typed);
      check(`${name}: go to ${typed}`, wanted.test(label), label);
    }
  }
  // From the first view of 1m, the wheel out steps up the frames, and back in down them.
  await page.keyboard.press('1');
  await page.keyboard.press('End');
  await page.mouse.move(600, 300);
  const levels = [];
  for (const deltaY of [...Array(60).fill(300), ...Array(60).fill(-300)]) {
    await page.mouse.wheel({deltaY});
    await new Promise((done) => setTimeout(done, 30));
    levels.push(await page.evaluate(() => window.vellumbrookChart.view.level));
  }
  check(`${name}: the wheel steps out to 1d and back in to 1m`,
    Math.max(...levels) >= 6 && levels[levels.length - 1] === 0, levels.join(' '));
  check(`${name}: no error on the page`, errors.length === 0, errors.join('; '));
  await page.close();
}

// A 1-second table of the year 0050: ten frames, the tenth on key 0 (a month frame of such
// years once never returned), Dates of four-digit years, and a go-to box that gives the keys
// back once it found its candle.
async function checkSecondsOfTheYear50() {
  const ticksPath = path.join(workDir, 'year-50.csv');
  const lines = [];
  for (let s = 0; s < 3600; ++s) {
    const clock = [Math.floor(s / 3600), Math.floor(s / 60) % 60, s % 60]
      .map((n) => String(n).padStart(2, '0')).join(':');
    lines.push(`EUR/USD,00500101 ${clock}.000,1.${10000 + s},1.2`);
  }
  fs.writeFileSync(ticksPath, lines.join('\n') + '\n');
  const tablePath = path.join(workDir, 'year-50-1s.csv');
  const pagePath = path.join(workDir, 'year-50-1s.html');
  fs.writeFileSync(tablePath, execFileSync(path.join(binDir, 'vellumbrook-ticks'),
    [ticksPath, '--from=truefx', '--every=1s']));
  execFileSync(path.join(binDir, 'vellumbrook-chart'), [tablePath, '--every=1s', '-o', pagePath]);
  const {page, errors} = await open(pagePath);
  const frames = await page.evaluate(() => window.vellumbrookChart.frames);
  check('year 50: ten frames from 1s', frames.join(' ') === '1s 1m 5m 15m 30m 1h 4h 1d 1w 1mo',
    frames.join(' '));
  check('year 50: the footer names the tenth key', (await page.$eval('#keys',
    (keys) => keys.textContent)).endsWith('1 to 9 and 0 choose a time frame.'));
  await page.keyboard.press('0');
  const month = await page.evaluate(() => ({level: window.vellumbrookChart.view.level,
    label: window.vellumbrookChart.candleLabel(9, 0)}));
  check('year 50: key 0 shows the month of 0050', month.level === 9 &&
    month.label === '0050-01-01 00:00:00', JSON.stringify(month));
  await page.keyboard.press('1');
  await page.keyboard.press('g');
  await page.keyboard.type('0050-01-01 00:30:00');
  await page.keyboard.press('Enter');
  check('year 50: the go-to box lets go once it found the candle',
    await page.evaluate(() => document.activeElement !== document.getElementById('goto') &&
      !document.getElementById('goto').classList.contains('wrong')));
  check('year 50: no error on the page', errors.length === 0, errors.join('; '));
  await page.close();
}

// Tables made from the sample tick file, as users make them.
const convert = (args, file) => {
  fs.writeFileSync(path.join(workDir, file),
    execFileSync(path.join(binDir, 'vellumbrook'), ['-f', path.join(root, 'examples/ticks.csv'), ...args]));
  return path.join(workDir, file);
};
const turnOver = (from, file) => {
  const lines = fs.readFileSync(from, 'latin1').split('\n').filter((line) => line !== '');
  fs.writeFileSync(path.join(workDir, file), lines.reverse().join('\n') + '\n', 'latin1');
  return path.join(workDir, file);
};
const withInf = (from, file) => {
  const lines = fs.readFileSync(from, 'latin1').split('\n');
  lines[5] = lines[5].replace(/^([^,]*),([^,]*),([^,]*)/, '$1,$2,inf');
  // A group without a usable tick line: an empty Date and zeros.
  lines[7] = lines[7].replace(/^[^,]*,[^,]*,[^,]*,[^,]*,[^,]*/, ',0,0,0,0');
  fs.writeFileSync(path.join(workDir, file), lines.join('\n'), 'latin1');
  return path.join(workDir, file);
};

await checkPage('ticks', convert(['-t', '10'], 'ticks.csv'));
await checkPage('bare', convert(['-t', '10', '-a', '-q', '-m', '0'], 'bare.csv'));
await checkPage('turned', turnOver(convert(['-t', '10', '-m', '3'], 'three.csv'), 'turned.csv'));
await checkPage('dark', path.join(workDir, 'ticks.csv'), [], {dark: true});
await checkPage('inf', withInf(path.join(workDir, 'ticks.csv'), 'inf.csv'));
for (const folder of fs.readdirSync(path.join(root, 'examples/sources')).sort()) {
  const table = path.join(root, 'examples/sources', folder, 'expected.csv');
  if (fs.existsSync(table)) {
    // The charting recipe's table runs oldest first and has no placeholder rows.
    await checkPage(folder, table, folder === 'charting' ? ['--oldest-first'] : []);
  }
}
await checkZooming('zoom-3', fxTable(3));
await checkZooming('zoom-5000', fxTable(5000, {ema: false, future: 0, oldestFirst: true}));
await checkZooming('zoom-42860', fxTable(42860));
await checkZooming('zoom-300000', fxTable(300000, {future: 3, oldestFirst: true}));
await checkLevels(false);
await checkLevels(true);
await checkFrames('frames-new-york', ['--time-zone=America/New_York', '--day-starts=17:00']);
await checkSecondsOfTheYear50();
await checkFrames('frames-utc', []);
await checkFrames('frames-volume', ['--time-zone=Europe/London'], 'dukascopy');
await browser.close();
console.log(`chart: ${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
