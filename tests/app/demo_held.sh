# Sourced by the smoke tests that run the demo machine with one of its stores
# held by another process. Needs SRC and BUILD; makes DIR, a demo folder
# removed at the exit, and defines
#   demo_run TEST LOG           a run of the demo machine until the command
#                               TEST holds (demo_until.sh), its INFO log into LOG
#   program_said TEXT           the running program's log holds TEXT
#   cycles_seen N               the board saw N clamp releases
#   demo_hold FILE              another process holds DIR/FILE locked (two
#                               minutes at most); LOCKER is its pid
DIR="$(mktemp -d)"
PIDS=()
trap 'kill "${PIDS[@]}" 2>/dev/null; rm -rf "$DIR"' EXIT
MM_BUILD_DIR="$BUILD" "$SRC/tools/demo-folder.sh" "$DIR" 1920x1080 > "$DIR/folder.txt" 2>&1 ||
  { echo "no demo folder"; cat "$DIR/folder.txt"; exit 1; }

. "$(dirname "${BASH_SOURCE[0]}")/demo_until.sh"
demo_run() {
  (
    export MM_RELAY_PORT=$((20000 + RANDOM % 20000)) MM_NO_BUILD=1 MM_BUILD_DIR="$BUILD" DEMO_DIR="$DIR" \
      QT_QPA_PLATFORM=offscreen MM_DEMO_PERIOD=3 MM_DEMO_DEFECT_EVERY=1000
    DEMO_OUT="$DIR/out.txt"
    demo_until "$1"
  ) || { cat "$DIR/out.txt"; exit 1; }
  cat "$DIR"/cnt_net/cnt_log_app/INFO_* > "$2"
  rm -f "$DIR"/cnt_net/cnt_log_app/*
}

program_said() {
  grep -qsF "$*" "$DIR"/cnt_net/cnt_log_app/INFO_*
}

cycles_seen() {
  local n=0 held=0 w kind word
  while read -r _ _ kind word; do
    [ "$kind" = driven ] || continue
    w=$((word))
    if [ "$held" = 1 ] && [ $((w & 1)) = 0 ]; then n=$((n + 1)); fi
    held=$((w & 1))
  done < "$DIR/ioboard.log"
  [ "$n" -ge "$1" ]
}

demo_hold() {
  "$BUILD/tests/peers/dblock" --ms 120000 "$DIR/$1" > "$DIR/lock.txt" 2>&1 &
  LOCKER=$!
  PIDS+=($LOCKER)
  for _ in $(seq 200); do grep -q locked "$DIR/lock.txt" && break; sleep 0.05; done
  grep -q locked "$DIR/lock.txt" || { echo "$1 not locked"; cat "$DIR/lock.txt"; exit 1; }
}
