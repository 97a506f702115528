#!/usr/bin/env python3
"""Reads a demo folder after a run whose disk was full for a while (the
times in OUT/full-from and OUT/full-until, the program's end in OUT/ended,
the board's log in OUT): the cycles went on while it was full, the
operation record holds the alarm lines of that time in order with their own
times, one for every part stopped, and no picture is empty or cut."""
import datetime
import os
import sqlite3
import sys

CLAMP, MOULD = 0x1, 0x1  # output 1 withheld when set; input 1 the mould open


def board(out):
    ev = []
    with open(out + "/ioboard.log", encoding="utf-8") as f:
        for line in f:
            parts = line.split(" ", 3)
            if len(parts) < 4:
                continue
            try:
                when = datetime.datetime.strptime(parts[0] + " " + parts[1], "%Y-%m-%d %H:%M:%S.%f").timestamp()
            except ValueError:
                continue
            kind, _, rest = (parts[2] + " " + parts[3].strip()).partition(" ")
            value = int(rest, 16) if kind in ("inputs", "driven") else rest
            ev.append((when, kind, value))
    return ev


def releases(ev, start, end):
    """Clamp given back over an open mould between start and end."""
    n, clamp, mould = 0, 0, 0
    for when, kind, v in ev:
        if kind == "inputs":
            mould = v & MOULD
        elif kind == "driven":
            if clamp and not v & CLAMP and mould and start <= when <= end:
                n += 1
            clamp = v & CLAMP
    return n


def stopped_parts(ev, until):
    """The times the operator came to a machine held with a bad part in the
    mould (a camera serving its NG picture), up to `until` (the program's
    end). A machine held while the program starts, before it inspects, gets
    the operator too (on a busy machine the start may take longer than his
    wait): no part was stopped then."""
    serving = set()
    stops = []
    for when, kind, v in ev:
        words = v.split() if kind == "camera" else []
        if words[:2] == ["control:", "picture"] and len(words) >= 3:
            if len(words) > 3:
                serving.add(words[2])
            else:
                serving.discard(words[2])
        elif kind == "operator:" and serving and when <= until:
            stops.append(when)
    return stops


def seconds_of_day(stamp):
    t = datetime.datetime.fromtimestamp(stamp)
    return t.hour * 3600 + t.minute * 60 + t.second


def is_alarm(text):
    return ("相机" in text and "报警" in text) or "Alarm" in text


def main():
    folder, out = sys.argv[1], sys.argv[2]
    failures = []
    start = float(open(out + "/full-from").read())
    end = float(open(out + "/full-until").read())
    avail = int(open(out + "/full-df").read().split()[3])
    if avail > 64:
        failures.append("the disk did not fill: %d kB left" % avail)

    ev = board(out)
    freed = releases(ev, start, end)
    if freed < 2:
        failures.append("%d clamp releases while the disk was full (at least 2 expected)" % freed)
    stops = stopped_parts(ev, float(open(out + "/ended").read()))

    db = sqlite3.connect(folder + "/RECORD.db")
    rows = list(db.execute("select recordtime, remarks from RECORD order by rowid"))
    times = []
    for t, _ in rows:
        h, m, s = (int(x) for x in t.split("."))
        times.append(h * 3600 + m * 60 + s)
    if times != sorted(times):
        failures.append("record lines out of order: %r" % [t for t, _ in rows])
    alarms = [t for t, (_, text) in zip(times, rows) if is_alarm(text)]
    lo, hi = seconds_of_day(start), seconds_of_day(end)
    during = [t for t in alarms if lo <= t <= hi]
    stops_during = [w for w in stops if start <= w <= end]
    if not during:
        failures.append("no alarm line timed while the disk was full (%d parts stopped then)" % len(stops_during))
    if len(alarms) < len(stops):
        failures.append("%d alarm lines for %d stopped parts" % (len(alarms), len(stops)))

    for root, _, files in os.walk(folder + "/alarmimage"):
        for name in files:
            path = os.path.join(root, name)
            if name.endswith(".tmp") or os.path.getsize(path) == 0:
                failures.append("left in the picture folders: %s (%d bytes)" % (path, os.path.getsize(path)))

    print("disk full for %.1f s: %d releases, %d parts stopped, %d alarm lines then, %d record lines in all"
          % (end - start, freed, len(stops_during), len(during), len(rows)))
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
