#!/bin/bash
# Another program listens on the link port as the device starts with its link
# on: the link says it cannot listen and stays off, the relay client is not
# started, and the run goes on to its end.
BIN="$(realpath "$1")"
DIR="$(mktemp -d)"
PIDS=()
trap 'kill "${PIDS[@]}" 2>/dev/null; rm -rf "$DIR"' EXIT
. "$(dirname "$0")/smoke_folder.sh"
smoke_folder "$BIN" "$DIR" > /dev/null 2>&1 || { echo "no working folder"; exit 1; }
cd "$DIR" || exit 1
sqlite3 PARAM.db "update sysparam set value='1 0 0 0 0 0 0 0' where name='CntNet'"
mkdir -p cnt_net && echo "# relay" > cnt_net/runNetClient.py
# The other listener, on a free port of its choice.
python3 -c '
import socket, sys, time
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen()
print(s.getsockname()[1], flush=True)
time.sleep(120)
' > holder.txt 2>&1 &
PIDS+=($!)
for _ in $(seq 100); do [ -s holder.txt ] && break; sleep 0.05; done
PORT=$(head -1 holder.txt)
[ -n "$PORT" ] || { echo "no listener"; cat holder.txt; exit 1; }
printf '[link]\nport=%s\n' "$PORT" >> device.ini
export QT_QPA_PLATFORM=offscreen MM_BOX_ANSWER=0
timeout -s KILL 90 "$BIN" --quit-after 8000 > out.txt 2>&1
RC=$?
LOG=$(ls cnt_net/cnt_log_app/INFO_* | head -1)
FAIL=""
[ "$RC" -eq 0 ] || FAIL="exit status $RC"
grep -qF "CNT: cannot listen on port $PORT" "$LOG" || FAIL="$FAIL; no \"cannot listen\" line"
grep -qF "the relay client is not started" "$LOG" || FAIL="$FAIL; no \"not started\" line"
grep -qF "(start init) 'NetClinet' will restart" "$LOG" && FAIL="$FAIL; the relay start was logged"
grep -qF "runNetClient" system-actions.log 2>/dev/null && FAIL="$FAIL; the relay client was started"
if [ -n "$FAIL" ]; then
  echo "$FAIL"
  cat system-actions.log 2>/dev/null
  grep -v simcamera "$LOG" | tail -n 30
  exit 1
fi
