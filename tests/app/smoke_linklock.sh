#!/bin/bash
# Another process holds PARAM.db as the device starts with its link on,
# longer than the link's first look waits: the link says so, starts once the
# file is free, and the relay connects; the run ends by itself.
BIN="$(realpath "$1")"
DBLOCK="$(realpath "$2")"
RELAY="$(realpath "$3")"
DIR="$(mktemp -d)"
PIDS=()
trap 'kill "${PIDS[@]}" 2>/dev/null; rm -rf "$DIR"' EXIT
. "$(dirname "$0")/smoke_folder.sh"
smoke_folder "$BIN" "$DIR" > /dev/null 2>&1 || { echo "no working folder"; exit 1; }
cd "$DIR" || exit 1
PORT=$((20000 + RANDOM % 20000))
printf '[link]\nport=%s\n' "$PORT" >> device.ini
sqlite3 PARAM.db "update sysparam set value='1 0 0 0 0 0 0 0' where name='CntNet'"
# Held until the link has said so and waited past its first look (however
# slowly a loaded computer starts the program), then let go.
"$DBLOCK" --ms 60000 PARAM.db > lock.txt 2>&1 &
LOCKER=$!
PIDS+=($LOCKER)
for _ in $(seq 200); do grep -q locked lock.txt && break; sleep 0.05; done
grep -q locked lock.txt || { echo "PARAM.db not locked"; cat lock.txt; exit 1; }
"$RELAY" --port "$PORT" --quit-after 40000 > relay.txt 2>&1 &
PIDS+=($!)
export QT_QPA_PLATFORM=offscreen MM_BOX_ANSWER=0
(
  for _ in $(seq 800); do
    grep -qsF "CNT: PARAM.db is held by another process" cnt_net/cnt_log_app/INFO_* && break
    sleep 0.05
  done
  sleep 3
  kill "$LOCKER" 2>/dev/null
) &
PIDS+=($!)
timeout -s KILL 90 "$BIN" --quit-after 25000 > out.txt 2>&1
RC=$?
LOG=$(ls cnt_net/cnt_log_app/INFO_* | head -1)
FAIL=""
[ "$RC" -eq 0 ] || FAIL="exit status $RC"
for line in "CNT: PARAM.db is held by another process" "CNT: PARAM.db free again after" "the link starts" \
            "(start init) 'NetClinet' will restart" "CNT: new connected"; do
  grep -qF "$line" "$LOG" || FAIL="$FAIL; no \"$line\""
done
if [ -n "$FAIL" ]; then
  echo "$FAIL"
  grep -v simcamera "$LOG" | tail -n 30
  exit 1
fi
