#!/bin/bash
# Lays out a working folder with the program itself and starts it there with
# two simulated cameras: the record line, "time.txt", the image folders and
# the streaming cameras; then SIGTERM ends it cleanly.
set -e
BIN="$1"
DIR="$(mktemp -d)"
trap 'rm -rf "$DIR"' EXIT
. "$(dirname "$0")/smoke_folder.sh"
smoke_folder "$BIN" "$DIR"
cd "$DIR"
export QT_QPA_PLATFORM=offscreen MM_BOX_ANSWER=0
timeout 300 "$BIN" > out.txt 2>&1 &
PID=$!
LOG=""
# (A busy machine may take long over the start.)
for _ in $(seq 2400); do
  LOG=$(ls cnt_net/cnt_log_app/*INFO* 2>/dev/null | head -1)
  [ -n "$LOG" ] && grep -q "cameras streaming" "$LOG" && break
  kill -0 "$PID" 2>/dev/null || break
  sleep 0.1
done
kill -TERM "$PID"
wait "$PID"   # a clean end: exit status 0
LOG=$(ls cnt_net/cnt_log_app/*INFO* | head -1)
grep -q "cameras: kind 6, found 2, in use 2" "$LOG"
grep -q "cameras streaming: 2 of 2" "$LOG"
grep -q "signal 15: ending" "$LOG"
test "$(cat time.txt)" = "$(date +%Y-%m-%d)"
for c in 1 2; do
  for d in 1 8; do
    test -d "alarmimage/camera$c/detect$d/NG" && test -d "alarmimage/camera$c/detect$d/OK"
    test -d "cammer$c$d" && test -d "originalimage/cammer$c$d"
  done
done
test ! -d alarmimage/camera3
test -d RECORD && test -d ResStatistics && test -d RunTime
sqlite3 RECORD.db "select remarks from RECORD" | grep -q -e "The system is ready, there is 2 cameras" -e "系统已就绪，共有2个相机"
