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
# The samples (seconds, cycles, VmRSS kB) are left in DIR/soak-rss.txt.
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

START=$(date +%s)
END=$((START + $(awk -v m="$MINUTES" 'BEGIN { printf "%d", m * 60 }')))
while :; do
  NOW=$(date +%s)
  RSS="$(awk '/^VmRSS:/ { print $2 }' "/proc/$PID/status" 2>/dev/null || true)"
  [ -n "$RSS" ] || { echo "soak: the monitor ended early (see $DIR/soak-run.log)" >&2; exit 1; }
  echo "$((NOW - START)) $(cycles) $RSS" >> "$SAMPLES"
  [ "$NOW" -ge "$END" ] && break
  sleep "$INTERVAL" &
  wait $!
done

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
