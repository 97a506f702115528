#!/bin/bash
# Another process holds ResStatistics.db and RECORD.db while the demo machine
# runs; the program is killed (SIGKILL) once cycles were decided: what the
# held files did not take is beside them. The next start, with them free,
# counts every cycle of the killed run once (the stored counters then equal
# count.txt, which was never held) and writes every record line kept once.
#   smoke_heldkill.sh SRC BUILD
SRC="$(realpath "$1")"
BUILD="$(realpath "$2")"
. "$(dirname "$0")/demo_held.sh"
"$BUILD/tests/peers/dblock" --ms 120000 "$DIR/ResStatistics.db" "$DIR/RECORD.db" > "$DIR/lock.txt" 2>&1 &
LOCKER=$!
PIDS+=($LOCKER)
for _ in $(seq 200); do grep -q locked "$DIR/lock.txt" && break; sleep 0.05; done
grep -q locked "$DIR/lock.txt" || { echo "not locked"; cat "$DIR/lock.txt"; exit 1; }

# Camera c's cycles (OK + NG) in the counters' side file, its parts together.
kept_cycles() {
  grep -a "^C$1|" "$DIR/ResStatistics.db.unsaved" 2>/dev/null | awk -F'|' '{ n += $2 + $3 } END { print n + 0 }'
}
# Camera c's cycles in count.txt.
counted() { read -r -a COUNT < "$DIR/count.txt" 2>/dev/null; echo "${COUNT[$((2 * $1))]:-0}"; }
# The record lines kept in their side file, "hh.mm.ss|level|text" a line.
kept_lines() {
  python3 - "$DIR/RECORD.db.unsaved" <<'PY'
import json, sys
text = open(sys.argv[1], encoding="utf-8").read()
text = text[: text.rfind("\n-- whole ") + 1] if "\n-- whole " in text else text
for part in json.loads(text)["parts"]:
    for line in part["lines"]:
        print("%s|%s|%s" % (line["time"][11:19].replace(":", "."), line["level"], line["text"].replace("\n", " ")))
PY
}
# Two cycles decided (count.txt, which is free, has them), then half a
# second for what follows a decision; the next decision is seconds away.
decided() {
  cycles_seen 3 && [ "$(counted 0)" -ge 2 ] || return 1
  [ -f "$DIR/decided" ] || date +%s.%N > "$DIR/decided"
  python3 -c "import sys, time; sys.exit(0 if time.time() - float(open('$DIR/decided').read()) >= 0.5 else 1)"
}
(
  export MM_RELAY_PORT=$((20000 + RANDOM % 20000)) MM_NO_BUILD=1 MM_BUILD_DIR="$BUILD" DEMO_DIR="$DIR" \
    QT_QPA_PLATFORM=offscreen MM_DEMO_PERIOD=3 MM_DEMO_DEFECT_EVERY=1000 DEMO_END_SIGNAL=KILL
  DEMO_OUT="$DIR/out.txt"
  demo_until decided
)
status=$?
[ "$status" = 137 ] || { echo "the held run was not killed (status $status)"; cat "$DIR/out.txt"; exit 1; }
kill "$LOCKER"
wait "$LOCKER" 2>/dev/null
FAIL=""
for c in 0 1; do
  [ "$(kept_cycles $c)" = "$(counted $c)" ] ||
    FAIL="$FAIL; camera $((c + 1)): $(kept_cycles $c) cycles kept, $(counted $c) in count.txt"
done
KEPT=$(kept_cycles 0)
kept_lines > "$DIR/lines.txt" 2> /dev/null || FAIL="$FAIL; the record lines' side file is not readable"
LINES=$(wc -l < "$DIR/lines.txt")
[ "$LINES" -ge 1 ] || FAIL="$FAIL; no record line kept"
[ -z "$FAIL" ] || { echo "${FAIL#; }"; exit 1; }
cat "$DIR"/cnt_net/cnt_log_app/INFO_* > "$DIR/first.log"
rm -f "$DIR"/cnt_net/cnt_log_app/*

taken() {
  program_said "by an earlier run added to the stored counters" && program_said "by an earlier run are written first"
}
demo_run taken "$DIR/second.log"
[ -f "$DIR/ResStatistics.db.unsaved" ] && FAIL="$FAIL; the counters' side file is still there"
[ -f "$DIR/RECORD.db.unsaved" ] && FAIL="$FAIL; the record lines' side file is still there"
for c in 0 1; do
  STORED=$(sqlite3 "$DIR/ResStatistics.db" "select value1, value2 from resstatistics where name='C$c'" | tr '|' ' ')
  read -r OK NG <<< "$STORED"
  [ $((OK + NG)) = "$(counted $c)" ] ||
    FAIL="$FAIL; camera $((c + 1)): $((OK + NG)) cycles stored, $(counted $c) in count.txt"
done
sqlite3 "$DIR/RECORD.db" "select recordtime || '|' || recordpassword || '|' || replace(remarks, char(10), ' ') from RECORD" \
  > "$DIR/record.txt"
# Each kept line as often as it was kept (two alike in one second, twice).
while read -r want line; do
  n=$(grep -cxF -- "$line" "$DIR/record.txt")
  [ "$n" = "$want" ] || FAIL="$FAIL; kept line \"$line\" is in RECORD.db $n times, not $want"
done < <(sort "$DIR/lines.txt" | uniq -c)
if [ -n "$FAIL" ]; then
  echo "${FAIL#; }"
  grep -h "statistics\|record:" "$DIR/first.log" "$DIR/second.log" | tail -n 20
  exit 1
fi
echo "$KEPT cycles and $LINES record lines kept by the killed run, each there once after the next start"
