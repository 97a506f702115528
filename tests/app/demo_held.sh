# Sourced by the smoke tests that run the demo machine with one of its stores
# held by another process. Needs SRC and BUILD; makes DIR, a demo folder
# removed at the exit, and defines
#   demo_run QUIT_AFTER_MS LOG  a run of the demo machine, its INFO log into LOG
#   demo_hold FILE              another process holds DIR/FILE locked (two
#                               minutes at most); LOCKER is its pid
DIR="$(mktemp -d)"
PIDS=()
trap 'kill "${PIDS[@]}" 2>/dev/null; rm -rf "$DIR"' EXIT
MM_BUILD_DIR="$BUILD" "$SRC/tools/demo-folder.sh" "$DIR" 1920x1080 > "$DIR/folder.txt" 2>&1 ||
  { echo "no demo folder"; cat "$DIR/folder.txt"; exit 1; }

demo_run() {
  MM_RELAY_PORT=$((20000 + RANDOM % 20000)) MM_NO_BUILD=1 MM_BUILD_DIR="$BUILD" DEMO_DIR="$DIR" \
    QT_QPA_PLATFORM=offscreen MM_DEMO_PERIOD=3 MM_DEMO_DEFECT_EVERY=1000 \
    timeout 150 "$SRC/run.sh" --quit-after "$1" > "$DIR/out.txt" 2>&1 || { cat "$DIR/out.txt"; exit 1; }
  cat "$DIR"/cnt_net/cnt_log_app/INFO_* > "$2"
  rm -f "$DIR"/cnt_net/cnt_log_app/*
}

demo_hold() {
  "$BUILD/tests/peers/dblock" --ms 120000 "$DIR/$1" > "$DIR/lock.txt" 2>&1 &
  LOCKER=$!
  PIDS+=($LOCKER)
  for _ in $(seq 200); do grep -q locked "$DIR/lock.txt" && break; sleep 0.05; done
  grep -q locked "$DIR/lock.txt" || { echo "$1 not locked"; cat "$DIR/lock.txt"; exit 1; }
}
