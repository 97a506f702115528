#!/bin/bash
# The program is told to end while its start-up waits: for the operator's
# answer to a question (no camera; more cameras than bound), for the
# operator to read that a damaged parameter file is replaced, or for a
# parameter file another process holds. SIGTERM, SIGINT and --quit-after end
# it with status 0, the databases closed, and never through the crash
# report; the question is not answered "yes" (the bound serials stay).
# Nobody answers the boxes here (no MM_BOX_ANSWER). The runs go in parallel,
# each in a fresh working folder of its own; a run that hangs is killed
# after 180 s (long: the machine may be busy) and fails.
BIN="$(realpath "$1")"
DBLOCK="$(realpath "$2")"
. "$(dirname "$0")/smoke_folder.sh"
ROOT="$(mktemp -d)"
trap 'rm -rf "$ROOT"' EXIT
export QT_QPA_PLATFORM=offscreen
unset MM_BOX_ANSWER

# run NAME SETUP END: SETUP "nocamera" | "unbound" | "damaged" | "locked"; END "TERM",
# "INT" or "quit" (--quit-after 1500, no signal).
run() {
  local dir="$ROOT/$1" log="" lock=""
  mkdir -p "$dir"
  smoke_folder "$BIN" "$dir" > "$dir/init.txt" 2>&1 || { echo "$1: no working folder"; return 1; }
  cd "$dir" || return 1
  # A device setting of the wrong kind is logged although it is read before the log opens.
  printf '[link]\nport=abc\n' >> device.ini
  local waitFor="question waits for the operator"
  case "$2" in
    nocamera) rm cameras.ini ;;
    unbound)
      # Three serials bound, two cameras found.
      sqlite3 SN.db "update sysparam set value='MV0000001' where name='serialNB0';
                     update sysparam set value='MV0000002' where name='serialNB1';
                     update sysparam set value='MV0000003' where name='serialNB2';" ;;
    damaged)
      waitFor="warning waits for the operator"
      head -c 8192 /dev/zero | tr '\0' x > PARAM.db ;;
    locked)
      waitFor="database PARAM.db is held by another process"
      "$DBLOCK" --ms 60000 PARAM.db > lock.txt 2>&1 &
      lock=$!
      for _ in $(seq 1200); do grep -q locked lock.txt && break; sleep 0.05; done ;;
  esac
  local args=()
  [ "$3" = quit ] && args=(--quit-after 1500)
  timeout -s KILL 180 "$BIN" "${args[@]}" > out.txt 2>&1 &
  local pid=$!
  if [ "$3" != quit ]; then
    for _ in $(seq 3600); do
      log=$(ls cnt_net/cnt_log_app/INFO_* 2>/dev/null | head -1)
      [ -n "$log" ] && grep -q "$waitFor" "$log" && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.05
    done
    kill -"$3" "$pid"
  fi
  wait "$pid"
  local rc=$?
  [ -n "$lock" ] && kill "$lock" 2>/dev/null
  log=$(ls cnt_net/cnt_log_app/INFO_* 2>/dev/null | head -1)
  local fail=""
  [ "$rc" -eq 0 ] || fail="exit status $rc"
  grep -q "$waitFor" "$log" || fail="$fail; never waited ($waitFor)"
  grep -q 'device.ini: link/port = "abc" refused (no whole number in 1..65535), 8890 kept (read before the log was open)' "$log" ||
    fail="$fail; no line for the refused port"
  grep -q "received by PID" "$log" && fail="$fail; crash report"
  # A wait for a held file ends without the event loop: its own line below.
  case "$3/$2" in
    */locked) ;;
    TERM/*) grep -q "signal 15: ending" "$log" || fail="$fail; SIGTERM not heard" ;;
    INT/*) grep -q "signal 2: ending" "$log" || fail="$fail; SIGINT not heard" ;;
    quit/*) grep -q -- "--quit-after: ending" "$log" || fail="$fail; --quit-after did not end it" ;;
  esac
  if [ "$2" = locked ]; then
    grep -q "ending while PARAM.db is held by another process" "$log" || fail="$fail; wait not left"
  else
    grep -q "ending before the window is shown" "$log" && grep -q "databases closed" "$log" &&
      grep -q "threads ended" "$log" || fail="$fail; not ended through the window"
    # "No" to the question: nothing was cleared, no reboot asked for.
    [ "$(sqlite3 SN.db "select value from sysparam where name='serialNB0'")" = "$([ "$2" = unbound ] && echo MV0000001 || echo 0)" ] ||
      fail="$fail; bound serials changed"
    ! grep -q reboot system-actions.log 2>/dev/null || fail="$fail; reboot asked for"
  fi
  if [ "$2" = damaged ]; then
    # Replaced and kept aside as ever, but the panel going down is not rebooted.
    grep -q "no reboot after restoring PARAM.db: the program is ending" "$log" &&
      ls PARAM.db.broken-* > /dev/null 2>&1 &&
      [ "$(sqlite3 PARAM.db "select count(*) from sysparam")" -gt 0 ] || fail="$fail; not repaired as it should"
  fi
  if [ -n "$fail" ]; then
    echo "$1 ($2, $3): $fail"
    tail -n 25 "$log" out.txt
    return 1
  fi
}

PIDS=()
i=0
for c in "nocamera TERM" "nocamera INT" "nocamera quit" "unbound TERM" "unbound quit" "damaged TERM" "locked TERM"; do
  run "run$i" $c &
  PIDS+=($!)
  i=$((i + 1))
done
FAIL=0
for p in "${PIDS[@]}"; do
  wait "$p" || FAIL=1
done
exit $FAIL
