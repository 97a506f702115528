#!/bin/bash
# Soak: runs the demo machine (simulated IO board with alarms and door
# openings, simulated cameras, the relay connected) for a while at a short
# cycle, samples the monitor's resident memory and prints the slope of a
# linear fit after warm-up, per minute and per machine cycle, with its
# standard error.
#   bench/soak.sh [--minutes M] [--period S] [--interval S] [--warmup MIN]
#                 [--dir DIR] [--port PORT] [--build DIR]
# Defaults: 30 minutes, a cycle of 2 s, a sample every 30 s, the first
# 3 minutes not fitted, a new temporary folder, relay port 18890, ./build.
# The samples are left in DIR/soak-rss.txt, a line each: seconds, cycles,
# VmRSS, then from /proc/PID/smaps the anonymous memory, the main heap, the
# threads' malloc heaps together and the largest of them (all kB).
# Besides the least-squares slope each of them gets the median of the
# slopes between samples at least a quarter of the fit apart (which a
# level that comes and goes does not tilt), and the mappings that grew most
# from the end of warm-up to the end are listed.
set -e
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
MINUTES=30
PERIOD=2
INTERVAL=30
WARMUP=3
DIR=""
PORT=18890
BUILD="${MM_BUILD_DIR:-$ROOT/build}"
while [ $# -gt 0 ]; do
  case "$1" in
    --minutes) MINUTES="$2"; shift 2 ;;
    --period) PERIOD="$2"; shift 2 ;;
    --interval) INTERVAL="$2"; shift 2 ;;
    --warmup) WARMUP="$2"; shift 2 ;;
    --dir) DIR="$2"; shift 2 ;;
    --port) PORT="$2"; shift 2 ;;
    --build) BUILD="$2"; shift 2 ;;
    *) echo "usage: $0 [--minutes M] [--period S] [--interval S] [--warmup MIN] [--dir DIR] [--port PORT] [--build DIR]" >&2; exit 2 ;;
  esac
done
[ -n "$DIR" ] || DIR="$(mktemp -d "${TMPDIR:-/tmp}/mouldmon-soak.XXXXXX")"
mkdir -p "$DIR"
DIR="$(cd "$DIR" && pwd)"
BUILD="$(cd "$BUILD" && pwd)"
SAMPLES="$DIR/soak-rss.txt"
: > "$SAMPLES"
rm -f "$DIR/ioboard.log"

# The monitor ends by itself a little after the soak, should this script be
# killed; the demo's peers end with run.sh.
RUN_MS=$(awk -v m="$MINUTES" 'BEGIN { printf "%d", (m * 60 + 60) * 1000 }')
MM_NO_BUILD=1 MM_BUILD_DIR="$BUILD" DEMO_DIR="$DIR" MM_DEMO_PERIOD="$PERIOD" MM_RELAY_PORT="$PORT" \
  QT_QPA_PLATFORM=offscreen MM_DEMO_SCREEN="${MM_DEMO_SCREEN:-1920x1080}" \
  "$ROOT/run.sh" --quit-after "$RUN_MS" > "$DIR/soak-run.log" 2>&1 &
RUN=$!
stop() {
  [ -n "$PID" ] && kill "$PID" 2>/dev/null || true
  wait "$RUN" 2>/dev/null || true
}
trap stop EXIT
trap 'exit 1' INT TERM

PID=""
for _ in $(seq 600); do
  PID="$(pgrep -P "$RUN" -x mouldmon || true)"
  [ -n "$PID" ] && break
  kill -0 "$RUN" 2>/dev/null || { echo "soak: the demo did not start (see $DIR/soak-run.log)" >&2; exit 1; }
  sleep 0.1
done
[ -n "$PID" ] || { echo "soak: no monitor process (see $DIR/soak-run.log)" >&2; exit 1; }
echo "soak: monitor $PID in $DIR, $MINUTES min at a cycle of $PERIOD s, a sample every $INTERVAL s"

# Machine cycles so far: the mould openings the IO board logged.
cycles() {
  awk '$3 == "inputs" { o = index("13579bdfBDF", substr($4, length($4))) > 0; if (o && !open) n++; open = o }
       END { print n + 0 }' \
    "$DIR/ioboard.log" 2>/dev/null || echo 0
}

# One line of smaps figures: anonymous, the main heap, the threads' heaps
# and the largest of those (kB). A thread's malloc heap is a read-write
# anonymous mapping at a 64 MiB boundary whose unused rest follows it as
# one inaccessible mapping, the two 64 MiB together.
heaps() {
  awk '
    function hex(h,   i, n) { n = 0; h = tolower(h); for (i = 1; i <= length(h); i++) n = n * 16 + index("0123456789abcdef", substr(h, i, 1)) - 1; return n }
    function close_map() {
      if (!have) return
      if (path == "[heap]") heap += rss
      else if (perm == "rw-p" && path == "" && s % 67108864 == 0) { cand[++nc] = s; cend[nc] = eh; crss[nc] = rss }
      if (perm == "---p" && path == "") gapEnd[sh] = e
    }
    # Addresses are kept as numbers for arithmetic and as their hex text
    # for keys (awk would print large numbers inexactly).
    /^[0-9a-f]+-[0-9a-f]+ / {
      close_map()
      split($1, a, "-"); sh = a[1]; eh = a[2]; s = hex(sh); e = hex(eh); perm = $2; path = (NF >= 6 ? $6 : ""); rss = 0; have = 1
      next
    }
    /^Rss:/ { rss = $2 }
    /^Anonymous:/ { anon += $2 }
    END {
      close_map()
      for (i = 1; i <= nc; i++)
        if ((cend[i] in gapEnd) && gapEnd[cend[i]] - cand[i] == 67108864) { arenas += crss[i]; if (crss[i] > top) top = crss[i] }
      printf "%d %d %d %d\n", anon, heap, arenas, top
    }' "/proc/$PID/smaps" 2>/dev/null
}

START=$(date +%s)
END=$((START + $(awk -v m="$MINUTES" 'BEGIN { printf "%d", m * 60 }')))
WARM_AT=$((START + $(awk -v w="$WARMUP" 'BEGIN { printf "%d", w * 60 }')))
rm -f "$DIR/smaps-warm.txt" "$DIR/smaps-end.txt"
while :; do
  NOW=$(date +%s)
  RSS="$(awk '/^VmRSS:/ { print $2 }' "/proc/$PID/status" 2>/dev/null || true)"
  [ -n "$RSS" ] || { echo "soak: the monitor ended early (see $DIR/soak-run.log)" >&2; exit 1; }
  HEAPS="$(heaps)"
  echo "$((NOW - START)) $(cycles) $RSS ${HEAPS:-0 0 0 0}" >> "$SAMPLES"
  if [ "$NOW" -ge "$WARM_AT" ] && [ ! -e "$DIR/smaps-warm.txt" ]; then
    cp "/proc/$PID/smaps" "$DIR/smaps-warm.txt" 2>/dev/null || true
  fi
  [ "$NOW" -ge "$END" ] && break
  sleep "$INTERVAL" &
  wait $!
done
cp "/proc/$PID/smaps" "$DIR/smaps-end.txt" 2>/dev/null || true

# Least squares of RSS over time for the samples after warm-up; the
# standard error of the slope is its noise.
awk -v warm="$(awk -v w="$WARMUP" 'BEGIN { print w * 60 }')" '
  $1 >= warm { n++; t[n] = $1 / 60; c[n] = $2; r[n] = $3 }
  END {
    if (n < 3) { print "soak: fewer than 3 samples after warm-up"; exit 1 }
    for (i = 1; i <= n; i++) { st += t[i]; sr += r[i] }
    mt = st / n; mr = sr / n
    for (i = 1; i <= n; i++) { sxx += (t[i] - mt) ^ 2; sxy += (t[i] - mt) * (r[i] - mr) }
    b = sxy / sxx; a = mr - b * mt
    for (i = 1; i <= n; i++) sse += (r[i] - a - b * t[i]) ^ 2
    se = sqrt(sse / (n - 2) / sxx)
    mins = t[n] - t[1]; cyc = c[n] - c[1]
    cpm = mins > 0 ? cyc / mins : 0
    printf "soak: %d samples over %.1f min after warm-up, %d cycles (%.1f s a cycle)\n", n, mins, cyc, (cpm > 0 ? 60 / cpm : 0)
    printf "soak: RSS %.1f MiB at %.1f min, %.1f MiB at %.1f min\n", r[1] / 1024, t[1], r[n] / 1024, t[n]
    printf "soak: slope %.2f +- %.2f kB/min", b, se
    if (cpm > 0) printf ", %.3f +- %.3f kB/cycle", b / cpm, se / cpm
    printf "\n"
  }' "$SAMPLES"

# The same two fits for every column: least squares with its standard
# error, and the median of the slopes of the sample pairs at least a
# quarter of the fitted time apart.
for col in 3:VmRSS 4:anonymous 5:main-heap 6:thread-heaps 7:largest-thread-heap; do
  k="${col%%:*}"
  name="${col#*:}"
  awk -v warm="$(awk -v w="$WARMUP" 'BEGIN { print w * 60 }')" -v k="$k" '
    $1 >= warm && NF >= k { n++; t[n] = $1 / 60; r[n] = $k }
    END {
      if (n < 3) exit
      for (i = 1; i <= n; i++) { st += t[i]; sr += r[i] }
      mt = st / n; mr = sr / n
      for (i = 1; i <= n; i++) { sxx += (t[i] - mt) ^ 2; sxy += (t[i] - mt) * (r[i] - mr) }
      b = sxy / sxx; a = mr - b * mt
      for (i = 1; i <= n; i++) sse += (r[i] - a - b * t[i]) ^ 2
      printf "ols %.2f %.2f %d %d\n", b, sqrt(sse / (n - 2) / sxx), r[1], r[n]
      lag = (t[n] - t[1]) / 4
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (t[j] - t[i] >= lag) printf "%.4f\n", (r[j] - r[i]) / (t[j] - t[i])
    }' "$SAMPLES" | {
      read -r _ b se first last || exit 0
      med="$(sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) printf "%.2f", v[(NR + 1) / 2]; else printf "%.2f", (v[NR / 2] + v[NR / 2 + 1]) / 2 }')"
      printf "soak: %-20s %9d -> %9d kB, slope %8.2f +- %6.2f kB/min, median slope %8s kB/min\n" "$name" "$first" "$last" "$b" "$se" "$med"
    }
done

# The mappings whose Rss changed most after warm-up (kB), by start address.
if [ -s "$DIR/smaps-warm.txt" ] && [ -s "$DIR/smaps-end.txt" ]; then
  awk '
    /^[0-9a-f]+-[0-9a-f]+ / { split($1, a, "-"); key = a[1]; desc = $1 " " $2 " " (NF >= 6 ? $6 : "[anon]"); next }
    /^Rss:/ { if (FILENAME == ARGV[1]) w[key] = $2; else { e[key] = $2; d[key] = desc } }
    END { for (k in e) if (e[k] - w[k] != 0) printf "%d %d %d %s\n", (e[k] > w[k] ? e[k] - w[k] : w[k] - e[k]), e[k] - w[k], e[k], d[k] }' \
    "$DIR/smaps-warm.txt" "$DIR/smaps-end.txt" | sort -rn | head -5 |
    awk '{ printf "soak: Rss %+7d kB to %7d kB  %s %s %s\n", $2, $3, $4, $5, $6 }'
fi
