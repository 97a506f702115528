#!/bin/bash
# Two programs on one IO board: the first drives it; a second one started on
# the same device finds it held, says so in its log and its record, writes
# nothing to the board, and the board sees the first program's words only.
# The second program's output 9 idles closed, the first one's open: a word of
# the second program would show on the board as bit 0x100.
#   smoke_ioboardtaken.sh MOULDMON IOBOARD
BIN="$(realpath "$1")"
BOARD="$(realpath "$2")"
DIR="$(mktemp -d)"
PIDS=()
trap 'kill "${PIDS[@]}" 2>/dev/null; rm -rf "$DIR"' EXIT
. "$(dirname "$0")/smoke_folder.sh"
for p in first second; do
  smoke_folder "$BIN" "$DIR/$p" > /dev/null 2>&1 || { echo "no working folder"; exit 1; }
done
"$BOARD" --slave-file "$DIR/slave.txt" --log "$DIR/ioboard.log" --period 2 --door-every 0 > /dev/null 2>&1 &
PIDS+=($!)
for _ in $(seq 100); do [ -s "$DIR/slave.txt" ] && break; sleep 0.05; done
SLAVE=$(cat "$DIR/slave.txt")
[ -n "$SLAVE" ] || { echo "no board"; exit 1; }
for p in first second; do printf '[io]\nserialDevice=%s\n' "$SLAVE" >> "$DIR/$p/device.ini"; done
# system7 holds the idle levels of outputs 5..9 at its positions 15..19.
ROW=$(sqlite3 "$DIR/second/PARAM.db" "select value from sysparam where name='system7'")
ROW=$(awk '{ $19 = 1; print }' <<<"$ROW")
sqlite3 "$DIR/second/PARAM.db" "update sysparam set value='$ROW' where name='system7'"
export QT_QPA_PLATFORM=offscreen MM_BOX_ANSWER=0
log_of() { ls "$DIR/$1"/cnt_net/cnt_log_app/INFO_* 2>/dev/null | head -1; }
# wait_for PROGRAM TEXT...: waits (however slowly a loaded computer starts
# the program) until the program's log holds one of the TEXTs.
wait_for() {
  local p="$1" args=()
  shift
  for t in "$@"; do args+=(-e "$t"); done
  for _ in $(seq 1800); do grep -qsF "${args[@]}" "$(log_of "$p")" && return 0; sleep 0.05; done
  echo "the $p program never logged any of: $*"
  exit 1
}

# The first program drives the board from start to end.
(cd "$DIR/first" && exec timeout -s KILL 200 "$BIN" > out.txt 2>&1) &
FIRST=$!
PIDS+=($FIRST)
wait_for first "IO board: $SLAVE open"
# The second is started once the first drives the board, kept running while
# it tries again a few times (or, had it opened the board, while it drives
# its words), then asked to end.
(cd "$DIR/second" && exec timeout -s KILL 150 "$BIN" > out.txt 2>&1) &
SECOND=$!
PIDS+=($SECOND)
wait_for second "IO board: $SLAVE held by another program" "IO board: $SLAVE open"
held_line() {
  sqlite3 -readonly "$DIR/second/RECORD.db" "select remarks from RECORD" 2>/dev/null | grep -F "$SLAVE" |
    grep -q -e "another program" -e "另一个程序"
}
# Its record line is written once its record is open.
if grep -qF "IO board: $SLAVE held by another program" "$(log_of second)"; then
  for _ in $(seq 1800); do held_line && break; sleep 0.05; done
fi
sleep 2
kill -TERM "$SECOND"
wait "$SECOND"
RC2=$?
# The first program still drives the board: its next words arrive.
CHANGES=$(grep -c " driven 0x" "$DIR/ioboard.log")
for _ in $(seq 400); do [ "$(grep -c " driven 0x" "$DIR/ioboard.log")" -gt "$CHANGES" ] && break; sleep 0.05; done
kill -TERM "$FIRST"
wait "$FIRST"
RC1=$?

LOG1=$(log_of first)
LOG2=$(log_of second)
FAIL=""
[ "$RC1" -eq 0 ] || FAIL="$FAIL; the first program ended with $RC1"
[ "$RC2" -eq 0 ] || FAIL="$FAIL; the second program ended with $RC2"
grep -qF "IO board: $SLAVE held by another program" "$LOG2" || FAIL="$FAIL; no \"held by another program\" in the second's log"
grep -qF "IO board: $SLAVE open" "$LOG2" && FAIL="$FAIL; the second program opened the board"
held_line || FAIL="$FAIL; no record line of the held board in the second's record"
[ "$(grep -cF "IO board: $SLAVE open" "$LOG1")" -eq 1 ] || FAIL="$FAIL; the first program opened the board more than once"
grep -qF "IO board: $SLAVE lost" "$LOG1" && FAIL="$FAIL; the first program lost the board"
grep -qF "held by another program" "$LOG1" && FAIL="$FAIL; the first program found the board held"
WORDS=$(grep -o " driven 0x[0-9a-f]*" "$DIR/ioboard.log" | awk '{ print $2 }' | sort | uniq -c | tr '\n' ' ')
# (Words are printed with three digits, 0x000..0x3ff: bit 0x100 set is 1 or 3 first.)
grep -qE " driven 0x[13][0-9a-f]{2}" "$DIR/ioboard.log" &&
  FAIL="$FAIL; the board drove words of the second program (words driven: $WORDS)"
[ -n "$WORDS" ] || FAIL="$FAIL; the board drove no word at all"
if [ -n "$FAIL" ]; then
  echo "${FAIL#; }"
  echo "--- the second program's log"
  grep -v simcamera "$LOG2" | grep -i -e "IO board" -e record | tail -n 20
  echo "--- the board's log"
  tail -n 20 "$DIR/ioboard.log"
  exit 1
fi
echo "words driven: $WORDS"
