"""Writes ten years of 1-minute candles of one FX symbol as vellumbrook-ticks --every=1m
--time-zone=America/New_York --day-starts=17:00 writes them (about 3.7 million rows, newest
first, with the EMA of span 20 and one future row): the trading week runs from Sunday 17:00 to
Friday 17:00 New York time, every minute of it a candle, prices a random walk.
    python3 bench/minutes.py OUT.csv [YEARS]
"""
import datetime
import random
import sys
from zoneinfo import ZoneInfo


def main():
    out = sys.argv[1]
    years = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    zone = ZoneInfo("America/New_York")
    rng = random.Random(7)
    start = datetime.datetime(2015, 1, 4, 17, 0, tzinfo=zone)  # a Sunday
    end = start + datetime.timedelta(days=round(365.25 * years))
    minute = datetime.timedelta(minutes=1)
    rows = []
    price = 110000
    at = start.astimezone(datetime.timezone.utc)
    stop = end.astimezone(datetime.timezone.utc)
    while at < stop:
        local = at.astimezone(zone)
        weekday = local.weekday()  # Monday 0 .. Sunday 6
        open_market = (weekday < 4 or (weekday == 4 and local.hour < 17) or
                       (weekday == 6 and local.hour >= 17))
        if not open_market:
            at += minute
            continue
        open_ = price
        high = low = price
        ticks = rng.randint(1, 60)
        for _ in range(min(ticks, 4)):
            price += rng.randint(-3, 3)
            high = max(high, price)
            low = min(low, price)
        rows.append((local.strftime("%Y-%m-%d %H:%M:%S"), open_, high, low, price, ticks))
        at += minute
    span, offset = 20, 1
    closes = [row[4] / 1e5 for row in rows]
    ema = [0.0] * (len(rows) + 1)  # the future row last
    if len(rows) >= span:
        seed = span - 1 + offset
        ema[seed] = sum(closes[:span]) / span
        for i in range(seed + 1, len(rows) + 1):
            source = closes[i - offset]
            ema[i] = ((span - 1) * ema[i - 1] + (source + source)) / (span + 1)
    with open(out, "w") as table:
        table.write("Date,Open,High,Low,Close,ema(20),Ticks\n")
        table.write(f"+00001,0,0,0,0,{ema[len(rows)]:.8g},0\n")
        for i in range(len(rows) - 1, -1, -1):
            label, open_, high, low, close, ticks = rows[i]
            table.write(f"{label},{open_ / 1e5:g},{high / 1e5:g},{low / 1e5:g},{close / 1e5:g},"
                        f"{ema[i]:.8g},{ticks}\n")


if __name__ == "__main__":
    main()
