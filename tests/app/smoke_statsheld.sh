#!/bin/bash
# Another process holds ResStatistics.db for the whole of a run of the demo
# machine: the cycles of that run are kept beside the file when the program
# ends, and the next start adds them to the stored counters.
#   smoke_statsheld.sh SRC BUILD
SRC="$(realpath "$1")"
BUILD="$(realpath "$2")"
DIR="$(mktemp -d)"
PIDS=()
trap 'kill "${PIDS[@]}" 2>/dev/null; rm -rf "$DIR"' EXIT
MM_BUILD_DIR="$BUILD" "$SRC/tools/demo-folder.sh" "$DIR" 1920x1080 > "$DIR/folder.txt" 2>&1 ||
  { echo "no demo folder"; cat "$DIR/folder.txt"; exit 1; }

run() { # quit-after-ms log
  MM_RELAY_PORT=$((20000 + RANDOM % 20000)) MM_NO_BUILD=1 MM_BUILD_DIR="$BUILD" DEMO_DIR="$DIR" \
    QT_QPA_PLATFORM=offscreen MM_DEMO_PERIOD=3 MM_DEMO_DEFECT_EVERY=1000 \
    timeout 150 "$SRC/run.sh" --quit-after "$1" > "$DIR/out.txt" 2>&1 || { cat "$DIR/out.txt"; exit 1; }
  cat "$DIR"/cnt_net/cnt_log_app/INFO_* > "$2"
  rm -f "$DIR"/cnt_net/cnt_log_app/*
}

"$BUILD/tests/peers/dblock" --ms 120000 "$DIR/ResStatistics.db" > "$DIR/lock.txt" 2>&1 &
LOCKER=$!
PIDS+=($LOCKER)
for _ in $(seq 200); do grep -q locked "$DIR/lock.txt" && break; sleep 0.05; done
grep -q locked "$DIR/lock.txt" || { echo "ResStatistics.db not locked"; cat "$DIR/lock.txt"; exit 1; }
run 20000 "$DIR/first.log"
kill "$LOCKER"
wait "$LOCKER" 2>/dev/null

KEPT=$(grep -o "statistics: [0-9]* cycles ([0-9]* OK / [0-9]* NG) counted while the stored counters could not be read; kept in" \
  "$DIR/first.log" | grep -o "[0-9]* cycles" | grep -o "[0-9]*")
if [ -z "$KEPT" ] || [ "$KEPT" -lt 2 ] || [ ! -f "$DIR/ResStatistics.db.unsaved" ]; then
  echo "the held run's cycles were not kept (${KEPT:-no} cycles)"
  grep statistics "$DIR/first.log" | tail -n 10
  exit 1
fi

run 8000 "$DIR/second.log"
FAIL=""
grep -q "statistics: $KEPT cycles (.*) kept in .* by an earlier run added to the stored counters" "$DIR/second.log" ||
  FAIL="the next start did not add the $KEPT kept cycles"
[ -f "$DIR/ResStatistics.db.unsaved" ] && FAIL="$FAIL; the side file is still there"
STORED=$(sqlite3 "$DIR/ResStatistics.db" "select value1, value2 from resstatistics where name='C'" | tr '|' ' ')
read -r OK NG <<< "$STORED"
[ $((OK + NG)) -ge "$KEPT" ] || FAIL="$FAIL; stored counters $STORED below the $KEPT kept cycles"
if [ -n "$FAIL" ]; then
  echo "$FAIL"
  grep statistics "$DIR/second.log" | tail -n 10
  exit 1
fi
echo "$KEPT cycles of the held run counted at the next start (stored now $((OK + NG)))"
