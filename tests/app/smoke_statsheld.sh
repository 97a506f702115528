#!/bin/bash
# Another process holds ResStatistics.db for the whole of a run of the demo
# machine: the cycles of that run are kept beside the file as they come, and
# the next start adds them to the stored counters.
#   smoke_statsheld.sh SRC BUILD
SRC="$(realpath "$1")"
BUILD="$(realpath "$2")"
. "$(dirname "$0")/demo_held.sh"
demo_hold ResStatistics.db
# Two cycles counted (the first release of the clamp is the start's).
demo_run "cycles_seen 3" "$DIR/first.log"
kill "$LOCKER"
wait "$LOCKER" 2>/dev/null

# The cycles are kept as they come, a line for each keep.
KEPT=$(grep -o "statistics: [0-9]* cycles ([0-9]* OK / [0-9]* NG) counted while the stored counters could not be read; kept in" \
  "$DIR/first.log" | grep -o "[0-9]* cycles" | grep -o "[0-9]*" | awk '{ n += $1 } END { if (NR) print n }')
if [ -z "$KEPT" ] || [ "$KEPT" -lt 2 ] || [ ! -f "$DIR/ResStatistics.db.unsaved" ]; then
  echo "the held run's cycles were not kept (${KEPT:-no} cycles)"
  grep statistics "$DIR/first.log" | tail -n 10
  exit 1
fi

demo_run "program_said by an earlier run added to the stored counters" "$DIR/second.log"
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
