#!/bin/bash
# SIGTERM at different moments of a run: while the window is being built,
# right after the system is ready and during the first seconds of streaming.
# Every run must end cleanly (exit status 0, the signal heard, every thread
# ended before the program's objects go) and never through the crash report.
# The runs go in parallel, each in a fresh working folder of its own.
BIN="$(realpath "$1")"
. "$(dirname "$0")/smoke_folder.sh"
ROOT="$(mktemp -d)"
trap 'rm -rf "$ROOT"' EXIT
export QT_QPA_PLATFORM=offscreen MM_BOX_ANSWER=0

# run NAME WAIT_FOR DELAY_S: WAIT_FOR "log" = the log is open (start-up),
# "ready" = the ready line is recorded, "streaming" = the cameras stream.
run() {
  local dir="$ROOT/$1" log=""
  mkdir -p "$dir"
  smoke_folder "$BIN" "$dir" > "$dir/init.txt" 2>&1 || { echo "$1: no working folder"; return 1; }
  cd "$dir" || return 1
  # (Long bounds: the machine may be busy.)
  timeout -s KILL 240 "$BIN" > out.txt 2>&1 &
  local pid=$!
  for _ in $(seq 2400); do
    kill -0 "$pid" 2>/dev/null || break
    log=$(ls cnt_net/cnt_log_app/INFO_* 2>/dev/null | head -1)
    if [ -n "$log" ]; then
      case "$2" in
        log) break ;;
        ready) sqlite3 RECORD.db "select remarks from RECORD" 2>/dev/null | grep -q -e "there is 2 cameras" -e "共有2个相机" && break ;;
        streaming) grep -q "cameras streaming" "$log" && break ;;
      esac
    fi
    sleep 0.05
  done
  sleep "$3"
  kill -TERM "$pid"
  wait "$pid"
  local rc=$?
  log=$(ls cnt_net/cnt_log_app/INFO_* 2>/dev/null | head -1)
  if [ "$rc" -ne 0 ] || ! grep -q "signal 15: ending" "$log" || ! grep -q "threads ended" "$log" ||
     grep -q "received by PID" "$log"; then
    echo "$1 ($2 + $3 s): exit status $rc"
    tail -n 20 "$log" out.txt
    return 1
  fi
}

PIDS=()
i=0
for moment in "log 0" "log 0.3" "log 1" "log 2" "ready 0" "ready 0.2" "streaming 0" "streaming 0.5"; do
  run "run$i" $moment &
  PIDS+=($!)
  i=$((i + 1))
done
FAIL=0
for p in "${PIDS[@]}"; do
  wait "$p" || FAIL=1
done
exit $FAIL
