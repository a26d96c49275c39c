// The peers of vellumbrook-ticks --every in bench/year.sh: DuckDB (time_bucket) or Polars
// (group_by_dynamic) making the same candles from the same TrueFX CSVs (no header; pair, UTC
// time to the millisecond, bid, ask): 1-minute candles in UTC, or FX days in New York from
// 17:00. Writes "Date,Open,High,Low,Close,Ticks" rows, oldest first, to standard output, each
// price as JavaScript writes a double (its shortest exact text, as vellumbrook-ticks does).
//   usage: node bench/peers/bars.mjs duckdb|polars 1m|fxday FILE.csv...
import {DuckDBInstance} from '@duckdb/node-api';
import pl from 'nodejs-polars';

const [tool, cut, ...files] = process.argv.slice(2);
if (!['duckdb', 'polars'].includes(tool) || !['1m', 'fxday'].includes(cut) || !files.length) {
  console.error('usage: node bars.mjs duckdb|polars 1m|fxday FILE.csv...');
  process.exit(2);
}

const pad = (n) => String(n).padStart(2, '0');
// A Date of the zone's clock, as its fields read, written as the tables write it.
const label = (date) => `${date.getUTCFullYear()}-${pad(date.getUTCMonth() + 1)}-` +
  `${pad(date.getUTCDate())} ${pad(date.getUTCHours())}:${pad(date.getUTCMinutes())}:` +
  `${pad(date.getUTCSeconds())}`;
const out = [];
const row = (date, open, high, low, close, ticks) =>
  out.push(`${date},${open},${high},${low},${close},${ticks}`);

if (tool === 'duckdb') {
  const instance = await DuckDBInstance.create(':memory:');
  const connection = await instance.connect();
  const list = files.map((f) => `'${f.replaceAll("'", "''")}'`).join(',');
  const ticks = `read_csv([${list}], header = false, columns = {'pair': 'VARCHAR', ` +
    `'time': 'VARCHAR', 'bid': 'DOUBLE', 'ask': 'DOUBLE'})`;
  const stamp = `strptime(time, '%Y%m%d %H:%M:%S.%g')`;
  // The bucket as a clock reading: UTC minutes, or the New York day from 17:00.
  const bucket = cut === '1m' ? `time_bucket(INTERVAL '1 minute', ${stamp})` :
    `date_trunc('day', timezone('America/New_York', ${stamp}::TIMESTAMPTZ) ` +
    `- INTERVAL 17 HOUR) + INTERVAL 17 HOUR`;
  if (cut === 'fxday') {
    await connection.run(`SET TimeZone = 'UTC'`);
  }
  const reader = await connection.runAndReadAll(
    `SELECT strftime(${bucket}, '%Y-%m-%d %H:%M:%S') AS b, arg_min(bid, ${stamp}), max(bid), ` +
    `min(bid), arg_max(bid, ${stamp}), count(*) FROM ${ticks} GROUP BY b ORDER BY b`);
  for (const [b, open, high, low, close, count] of reader.getRows()) {
    row(b, open, high, low, close, count);
  }
} else {
  // Without a header, the columns are column_1 (the pair) to column_4 (the ask).
  let frame = pl.concat(files.map((file) => pl.scanCSV(file, {hasHeader: false}))).select(
    pl.col('column_2').str.strptime(pl.Datetime('ms'), '%Y%m%d %H:%M:%S%.3f').alias('ts'),
    pl.col('column_3').alias('bid'));
  if (cut === 'fxday') {
    // The New York clock, then its day from 17:00 as a key of its own: its days are 23 or
    // 25 hours long where the clocks change.
    frame = frame.withColumns(pl.col('ts').dt.replaceTimeZone('UTC')
      .dt.convertTimeZone('America/New_York').dt.replaceTimeZone(undefined).alias('local'))
      // milliseconds of the local clock, less 17 hours, to whole days, and back
      .withColumns(pl.col('local').cast(pl.Int64).minus(17 * 3600000).divideBy(86400000).floor()
        .multiplyBy(86400000).plus(17 * 3600000).cast(pl.Int64).cast(pl.Datetime('ms'))
        .alias('b'))
      .groupBy('b', {maintainOrder: true});
  } else {
    frame = frame.groupByDynamic({indexColumn: 'ts', every: '1m', label: 'left'});
  }
  const bars = frame.agg(pl.col('bid').first().alias('open'), pl.col('bid').max().alias('high'),
    pl.col('bid').min().alias('low'), pl.col('bid').last().alias('close'),
    pl.col('bid').count().alias('ticks')).collectSync();
  const key = cut === 'fxday' ? 'b' : 'ts';
  const times = bars.getColumn(key).toArray();
  const columns = ['open', 'high', 'low', 'close', 'ticks'].map((c) => bars.getColumn(c).toArray());
  for (let i = 0; i < times.length; i++) {
    row(label(times[i]), ...columns.map((c) => c[i]));
  }
}
process.stdout.write(`Date,Open,High,Low,Close,Ticks\n${out.join('\n')}\n`);
