#!/bin/bash
# Runs the demo headless for machine cycles of 4 s, every second part a bad
# one, until the check below holds (then the monitor is ended): an OK cycle
# gives the clamp back before the mould closes; the bad part withholds it and
# raises the alarm until the operator has opened and closed the door, after
# which the machine goes on.
set -e
SRC="$1"
BUILD="$2"
DIR="$(mktemp -d)"
trap 'rm -rf "$DIR"' EXIT
. "$(dirname "$0")/demo_until.sh"
export MM_RELAY_PORT=$((20000 + RANDOM % 20000)) MM_NO_BUILD=1 MM_BUILD_DIR="$BUILD" DEMO_DIR="$DIR" \
  QT_QPA_PLATFORM=offscreen MM_DEMO_PERIOD=4 MM_DEMO_DEFECT_EVERY=2
DEMO_OUT="$DIR/out.txt"
demo_until "python3 $SRC/tests/app/demo_cycle_check.py $DIR" || { cat "$DIR/out.txt"; exit 1; }
python3 "$SRC/tests/app/demo_cycle_check.py" "$DIR" || {
  cat "$DIR/ioboard.log"
  exit 1
}
