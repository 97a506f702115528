#!/bin/bash
# Another process holds RECORD.db for the whole of a run of the demo machine:
# the record lines of that run are kept beside the file when the program
# ends, and the next start writes them into it, before its own.
#   smoke_recordheld.sh SRC BUILD
SRC="$(realpath "$1")"
BUILD="$(realpath "$2")"
. "$(dirname "$0")/demo_held.sh"

BEFORE=$(sqlite3 "$DIR/RECORD.db" "select count(*) from RECORD")
demo_hold RECORD.db
demo_run "program_said cameras streaming: 2 of 2" "$DIR/first.log"
kill "$LOCKER"
wait "$LOCKER" 2>/dev/null

KEPT=$(grep -o "record: [0-9]* record lines not written into .* before the end are kept in" "$DIR/first.log" |
  grep -o "^record: [0-9]*" | grep -o "[0-9]*")
if [ -z "$KEPT" ] || [ "$KEPT" -lt 1 ] || [ ! -f "$DIR/RECORD.db.unsaved" ]; then
  echo "the held run's record lines were not kept (${KEPT:-no} lines)"
  grep "record" "$DIR/first.log" | tail -n 10
  exit 1
fi
[ "$(sqlite3 "$DIR/RECORD.db" "select count(*) from RECORD")" = "$BEFORE" ] ||
  { echo "RECORD.db changed while it was held"; exit 1; }

demo_run "program_said by an earlier run are written first" "$DIR/second.log"
FAIL=""
grep -q "record: $KEPT record lines kept in .* by an earlier run are written first" "$DIR/second.log" ||
  FAIL="the next start did not take the $KEPT kept lines"
[ -f "$DIR/RECORD.db.unsaved" ] && FAIL="$FAIL; the side file is still there"
AFTER=$(sqlite3 "$DIR/RECORD.db" "select count(*) from RECORD")
[ "$AFTER" -gt $((BEFORE + KEPT)) ] || FAIL="$FAIL; $AFTER lines, not the $KEPT kept and the second run's"
if [ -n "$FAIL" ]; then
  echo "$FAIL"
  grep "record" "$DIR/second.log" | tail -n 10
  exit 1
fi
echo "$KEPT record lines of the held run written at the next start ($AFTER lines now)"
