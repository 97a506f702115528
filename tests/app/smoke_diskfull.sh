#!/bin/bash
# The demo machine runs with its working folder on a small disk of its own
# (a tmpfs inside a private mount namespace this test makes; nothing is
# mounted on the host), and the disk fills during running cycles. While it is
# full the cycles are decided and the clamp given back as before; once space
# returns nothing is lost: every record line of the full time is in
# RECORD.db, in order, with its own time, and no empty or cut picture is left.
#   smoke_diskfull.sh SRC BUILD
# Ends with 77 (skipped) where no private mount namespace may be made.
SRC="$(realpath "$1")"
BUILD="$(realpath "$2")"

if [ "$3" != "--inside" ]; then
  if unshare -m --propagation private true 2>/dev/null; then
    NS=(unshare -m --propagation private)
  elif unshare -r -m --propagation private true 2>/dev/null; then
    NS=(unshare -r -m --propagation private)
  else
    echo "skipped: no private mount namespace may be made here"
    exit 77
  fi
  OUT="$(mktemp -d)"
  trap 'rm -rf "$OUT"' EXIT
  "${NS[@]}" "$0" "$SRC" "$BUILD" --inside "$OUT"
  exit $?
fi

# Inside the namespace. The times of the full disk are kept outside the
# small disk.
OUT="$4"
DIR="$OUT/work"
mkdir -p "$DIR"
mount -t tmpfs -o size=16m tmpfs "$DIR" || { echo "skipped: no tmpfs may be mounted here"; exit 77; }
trap 'umount -l "$DIR" 2>/dev/null' EXIT

# The disk filled once the system is ready and a cycle has run, kept full
# for several cycles, then given back.
(
  for _ in $(seq 2400); do
    [ -s "$DIR/RECORD.db" ] && sqlite3 -readonly "$DIR/RECORD.db" "select remarks from RECORD" 2>/dev/null |
      grep -q -e "there is 2 cameras" -e "共有2个相机" && break
    sleep 0.1
  done
  sleep 4
  date +%s.%N > "$OUT/full-from"
  lines=$(wc -l < "$OUT/ioboard.log")
  dd if=/dev/zero of="$DIR/filler" bs=16k 2>/dev/null
  df -k "$DIR" | tail -1 > "$OUT/full-df"
  # Full for 16 s, and longer until the board has seen since two clamp
  # releases and a bad part stopped (served, then the operator came): a busy
  # machine runs fewer cycles. Two minutes at most.
  sleep 16
  for _ in $(seq 1040); do
    tail -n +$((lines + 1)) "$OUT/ioboard.log" | awk '
      $3 == "driven" { odd = index("13579bdf", substr($4, length($4))) > 0; if (held && !odd) r++; held = odd }
      $3 == "camera" && /-ng\.bmp/ { bad = 1 }
      $3 == "operator:" && bad { stop = 1 }
      END { exit !(r >= 2 && stop) }' && break
    sleep 0.1
  done
  date +%s.%N > "$OUT/full-until"
  rm -f "$DIR/filler"
) &
FILLER=$!

# The demo machine as run.sh starts it, but with what the peers write (their
# logs, the camera control file) outside the small disk: a peer that cannot
# write would stop the machine itself.
SCREEN=1920x1080
MM_BUILD_DIR="$BUILD" "$SRC/tools/demo-folder.sh" "$DIR" "$SCREEN" > "$OUT/folder.txt" 2>&1 ||
  { echo "no demo folder"; cat "$OUT/folder.txt"; exit 1; }
cd "$DIR" || exit 1
sed -i "s|^control = .*|control = $OUT/camctl.txt|" cameras.ini
printf '{ "screens": [ { "name": "panel", "x": 0, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1 } ] }\n' \
  > "$OUT/screen.json"
PORT=$((20000 + RANDOM % 20000))
"$BUILD/tests/peers/ioboard" --slave-file "$OUT/io-slave.txt" --log "$OUT/ioboard.log" --hold-on-clamp 0 \
  --period 3 --camera-control "$OUT/camctl.txt" --defect-every 2 \
  --defect MV0000001=parts/camera1-ng.bmp --defect MV0000002=parts/camera2-ng.bmp > /dev/null 2>&1 &
PEERS=($!)
for _ in $(seq 50); do [ -s "$OUT/io-slave.txt" ] && break; sleep 0.1; done
"$BUILD/tests/peers/relay" --port "$PORT" --heartbeat 30000 --log "$OUT/relay.log" > /dev/null 2>&1 &
PEERS+=($!)
trap 'kill "${PEERS[@]}" 2>/dev/null; cd /; umount -l "$DIR" 2>/dev/null' EXIT
cat > device.ini <<INI
[system]
actions=record
root=$DIR/root
[io]
serialDevice=$(cat "$OUT/io-slave.txt")
[link]
port=$PORT
[camera]
gigeRepair=false
INI
# The run ends (SIGTERM, as a person would end it) once space is back and
# the record has taken the lines that waited, however long a busy machine
# takes over the start; 240 s at most.
QT_QPA_PLATFORM="offscreen:configfile=$OUT/screen.json" timeout 300 "$BUILD/mouldmon" --quit-after 240000 \
  > "$OUT/out.txt" 2>&1 &
MONITOR=$!
for _ in $(seq 2400); do
  kill -0 "$MONITOR" 2>/dev/null || break
  if [ -s "$OUT/full-until" ]; then
    grep -qs "takes lines again" "$DIR"/cnt_net/cnt_log_app/INFO_* && break
    # (No line waited: the check below says so.)
    [ $(($(date +%s) - $(cut -d. -f1 "$OUT/full-until"))) -gt 60 ] && break
  fi
  sleep 0.1
done
kill -TERM "$MONITOR" 2>/dev/null
wait "$MONITOR"
RC=$?
date +%s.%N > "$OUT/ended"
kill "$FILLER" 2>/dev/null
wait "$FILLER" 2>/dev/null
rm -f "$DIR/filler"
cp "$DIR"/cnt_net/cnt_log_app/INFO_* "$OUT/program.log" 2>/dev/null
if [ "$RC" -ne 0 ]; then
  echo "the run ended with $RC"
  tail -n 30 "$OUT/out.txt"
  exit 1
fi
python3 "$SRC/tests/app/smoke_diskfull_check.py" "$DIR" "$OUT" && exit 0
grep -h -e "record" -e "statistics" -e "result picture" "$OUT/program.log" 2>/dev/null | tail -n 30
exit 1
