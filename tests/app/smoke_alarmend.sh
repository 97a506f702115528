#!/bin/bash
# The demo machine is ended during an alarm stop, 1.5 s after the alarm
# output came on and before the operator lifts it: with SIGTERM, as a
# shutdown ends it ("term"), or with SIGKILL ("kill"); the control ends it
# 2 s after the lift ("lifted"). Then the program starts again. Afterwards
# "count.txt" holds what ResStatistics.db counted for each camera (cycles
# and NG cycles), and the stop's NG picture is in its folder and was
# reported to the link (type 5): at the next start when the end came during
# the stop, at the lift for the control, which keeps both pictures of it.
#   smoke_alarmend.sh SRC BUILD term|kill|lifted
SRC="$(realpath "$1")"
BUILD="$(realpath "$2")"
MODE="$3"
DIR="$(mktemp -d)"
trap 'rm -rf "$DIR"' EXIT
MM_BUILD_DIR="$BUILD" "$SRC/tools/demo-folder.sh" "$DIR" 1920x1080 > "$DIR/folder.txt" 2>&1 ||
  { echo "no demo folder"; cat "$DIR/folder.txt"; exit 1; }
. "$(dirname "$0")/demo_until.sh"
export MM_RELAY_PORT=$((20000 + RANDOM % 20000)) MM_NO_BUILD=1 MM_BUILD_DIR="$BUILD" DEMO_DIR="$DIR" \
  QT_QPA_PLATFORM=offscreen MM_DEMO_PERIOD=4
DEMO_OUT="$DIR/out.txt"

# When the alarm output (3) came on and went off (seconds since 1970, from
# this script's clock). Its level while off is that of the first word the
# board was driven (the output's polarity is a setting).
ALARM=0x4
alarm_seen() {
  local words first last
  words=$(grep -o "driven 0x[0-9a-f]*" "$DIR/ioboard.log" 2>/dev/null | cut -d' ' -f2)
  [ -n "$words" ] || return 1
  first=$(head -n 1 <<< "$words")
  last=$(tail -n 1 <<< "$words")
  if [ $(((last ^ first) & ALARM)) != 0 ]; then
    [ -f "$DIR/alarm-on" ] || date +%s.%N > "$DIR/alarm-on"
  elif [ -f "$DIR/alarm-on" ] && [ ! -f "$DIR/alarm-off" ]; then
    date +%s.%N > "$DIR/alarm-off"
  fi
}
since() { python3 -c "import sys, time; sys.exit(0 if time.time() - float(open('$1').read()) >= $2 else 1)"; }
# The end: 1.5 s into the stop, or 2 s after its lift.
in_stop() { alarm_seen; [ -f "$DIR/alarm-on" ] && [ ! -f "$DIR/alarm-off" ] && since "$DIR/alarm-on" 1.5; }
after_lift() { alarm_seen; [ -f "$DIR/alarm-off" ] && since "$DIR/alarm-off" 2; }

status=0
if [ "$MODE" = lifted ]; then
  MM_DEMO_DEFECT_EVERY=2 demo_until after_lift || status=$?
else
  MM_DEMO_DEFECT_EVERY=2 DEMO_END_SIGNAL="$([ "$MODE" = kill ] && echo KILL || echo TERM)" demo_until in_stop ||
    status=$?
fi
expected=0
[ "$MODE" = kill ] && expected=137
if [ "$status" != "$expected" ] || [ ! -f "$DIR/alarm-on" ]; then
  echo "the first run did not end as asked (status $status, alarm seen: $([ -f "$DIR/alarm-on" ] && echo yes || echo no))"
  cat "$DIR/out.txt"
  exit 1
fi
if [ "$MODE" != lifted ] && [ -f "$DIR/alarm-off" ]; then
  echo "the alarm was lifted before the end"
  exit 1
fi
cat "$DIR"/cnt_net/cnt_log_app/INFO_* > "$DIR/first.log" 2>/dev/null
rm -f "$DIR"/cnt_net/cnt_log_app/*

# The next start, until the relay is connected and, after an end in the
# stop, the stop's picture has joined its folder and was reported.
joined() { grep -qs "result picture of an alarm stop that was not lifted kept as" "$DIR"/cnt_net/cnt_log_app/INFO_*; }
reported() {
  local f
  for f in "$DIR"/alarmimage/camera*/detect*/NG/*.jpg; do
    [ -f "$f" ] || return 1
    grep -q "type=5 .*$(basename "$f")" "$DIR/relay.log" 2>/dev/null || return 1
  done
}
second_start() {
  grep -qs "CNT: new connected" "$DIR"/cnt_net/cnt_log_app/INFO_* || return 1
  [ "$MODE" = lifted ] || { joined && reported; }
}
MM_DEMO_DEFECT_EVERY=1000 DEMO_END_SIGNAL=TERM demo_until second_start || { cat "$DIR/out.txt"; exit 1; }
cat "$DIR"/cnt_net/cnt_log_app/INFO_* > "$DIR/second.log" 2>/dev/null

FAIL=""
# count.txt against the store, camera by camera: cycles = OK + NG, NG.
read -r -a COUNT < "$DIR/count.txt"
for c in 0 1; do
  STORED=$(sqlite3 "$DIR/ResStatistics.db" "select value1, value2 from resstatistics where name='C$c'" | tr '|' ' ')
  read -r OK NG <<< "$STORED"
  ALL=${COUNT[$((2 * c))]}
  FAILS=${COUNT[$((2 * c + 1))]}
  if [ "$ALL" != $((OK + NG)) ] || [ "$FAILS" != "$NG" ]; then
    FAIL="$FAIL; camera $((c + 1)): count.txt $ALL cycles / $FAILS NG, ResStatistics.db $((OK + NG)) / $NG"
  fi
  TOTAL_NG=$((${TOTAL_NG:-0} + NG))
done
[ "${TOTAL_NG:-0}" -ge 1 ] || FAIL="$FAIL; the stop's NG is not counted"
PICTURES=$(ls "$DIR"/alarmimage/camera*/detect*/NG/*.jpg 2>/dev/null | wc -l)
WAITING=$(ls "$DIR"/alarmimage/camera*/detect*/NG/*.waiting 2>/dev/null | wc -l)
WANT=1
[ "$MODE" = lifted ] && WANT=2
[ "$PICTURES" = "$WANT" ] || FAIL="$FAIL; $PICTURES NG pictures, not $WANT"
[ "$WAITING" = 0 ] || FAIL="$FAIL; $WAITING pictures still waiting"
reported || FAIL="$FAIL; an NG picture was not reported to the link"
if [ "$MODE" != lifted ]; then
  joined || FAIL="$FAIL; the next start did not say the stop's picture joined its folder"
  [ "$(grep -c "type=5 " "$DIR/relay.log")" = 1 ] || FAIL="$FAIL; $(grep -c "type=5 " "$DIR/relay.log") pictures reported, not 1"
fi
if [ -n "$FAIL" ]; then
  echo "${FAIL#; }"
  echo "count.txt: $(cat "$DIR/count.txt")"
  ls -R "$DIR/alarmimage"
  grep -h "type=5" "$DIR/relay.log"
  grep -h "statistics\|picture\|count" "$DIR/first.log" "$DIR/second.log" | tail -n 20
  exit 1
fi
echo "$MODE: count.txt $(cat "$DIR/count.txt")matches ResStatistics.db; $PICTURES NG picture(s) kept and reported"
