# Sourced by the demo tests. demo_until TEST [run.sh arguments]: runs the
# demo (run.sh, started in the background as RUN) until the command TEST
# holds, then ends the monitor with SIGTERM as a person would (or with the
# signal DEMO_END_SIGNAL names, e.g. KILL); a busy machine may take long
# over the start, so the run is bounded only by 240 s (--quit-after).
# DEMO_OUT is where run.sh writes. Returns run.sh's status.
demo_until() {
  local test="$1"
  shift
  timeout 300 "$SRC/run.sh" --quit-after 240000 "$@" > "$DEMO_OUT" 2>&1 &
  local run=$! script="" monitor=""
  for _ in $(seq 2400); do
    kill -0 "$run" 2>/dev/null || break
    $test > /dev/null 2>&1 && break
    sleep 0.1
  done
  script=$(pgrep -P "$run" | head -1) || true
  if [ -n "$script" ]; then monitor=$(pgrep -P "$script" -x mouldmon) || true; fi
  if [ -n "$monitor" ]; then kill "-${DEMO_END_SIGNAL:-TERM}" "$monitor" || true; fi
  wait "$run"
}
