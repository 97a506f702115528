#!/bin/bash
# Installs what is missing, builds, and starts the monitor in a demo working
# folder (./demo) with simulated cameras and a simulated IO board that runs a
# machine cycle by itself.
# Watch it with an X display (QT_QPA_PLATFORM=xcb) or over VNC (the default
# when there is no display: connect a VNC viewer to localhost:5900).
# Extra arguments go to mouldmon (e.g. --quit-after 10000). MM_BUILD_DIR names
# another build folder than ./build.
set -e
cd "$(dirname "$0")"
ROOT="$PWD"
export MM_BUILD_DIR="${MM_BUILD_DIR:-$ROOT/build}"
BUILD="$MM_BUILD_DIR"
if [ -z "$MM_NO_BUILD" ]; then
  ./tools/install-deps.sh run
  # The program and the three peers the demo runs; ./test.sh builds the rest.
  ./tools/build.sh mouldmon ioboard relay demoparts
fi
DEMO="${DEMO_DIR:-$ROOT/demo}"

# The screen the monitor shows on: its regions are kept in screen pixels, so
# the demo folder's regions are made for it.
if [ -z "$QT_QPA_PLATFORM" ]; then
  if [ -n "$DISPLAY" ]; then export QT_QPA_PLATFORM=xcb; else export QT_QPA_PLATFORM="vnc:size=1920x1080"; fi
fi
SCREEN="${MM_DEMO_SCREEN:-}"
if [ -z "$SCREEN" ]; then
  case "$QT_QPA_PLATFORM" in
    xcb*) SCREEN="$(xdpyinfo 2>/dev/null | awk '/dimensions:/ { print $2; exit }')" ;;
    *size=*) SCREEN="$(sed 's/.*size=\([0-9]*x[0-9]*\).*/\1/' <<<"$QT_QPA_PLATFORM")" ;;
  esac
  SCREEN="${SCREEN:-1920x1080}"
fi
./tools/demo-folder.sh "$DEMO" "$SCREEN"
DEMO="$(cd "$DEMO" && pwd)"
cd "$DEMO"
# The offscreen platform (unattended runs) gets a screen of that size.
if [ "$QT_QPA_PLATFORM" = offscreen ]; then
  printf '{ "screens": [ { "name": "panel", "x": 0, "y": 0, "width": %s, "height": %s, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1 } ] }\n' \
    "${SCREEN%x*}" "${SCREEN#*x}" > screen.json
  export QT_QPA_PLATFORM="offscreen:configfile=$DEMO/screen.json"
fi

PEERS=()
cleanup() {
  for p in "${PEERS[@]}"; do kill "$p" 2>/dev/null || true; done
}
trap cleanup EXIT INT TERM

# The machine: a simulated IO board on a pseudo-terminal. Every
# MM_DEMO_DEFECT_EVERY-th part (default 4) sticks in the mould: a camera
# shows it, the monitor stops the machine until the door was opened and
# closed. MM_DEMO_PERIOD: seconds per machine cycle (default 8).
rm -f io-slave.txt camctl.txt
"$BUILD/tests/peers/ioboard" --slave-file io-slave.txt --log ioboard.log --hold-on-clamp 0 \
  --period "${MM_DEMO_PERIOD:-8}" --camera-control camctl.txt --defect-every "${MM_DEMO_DEFECT_EVERY:-4}" \
  --defect MV0000001=parts/camera1-ng.bmp --defect MV0000002=parts/camera2-ng.bmp >/dev/null &
PEERS+=($!)
for _ in $(seq 50); do [ -s io-slave.txt ] && break; sleep 0.1; done
SLAVE="$(cat io-slave.txt)"

# The data system's relay on the link's local port; the link is switched on
# in the demo's parameters.
PORT="${MM_RELAY_PORT:-8890}"
# It keeps its own server settings and answers the product and reminder
# requests of the link settings dialog.
NOW_MS="$(date +%s)000"
"$BUILD/tests/peers/relay" --port "$PORT" --heartbeat 30000 --log relay.log --sysconf cnt_net/sysconf.db \
  --products '{"result":[{"product_name":"外壳 A"},{"product_name":"盖板 B"},{"product_name":"Housing C"}]}' \
  --reminds "{\"result\":[{\"operator\":\"张三\",\"create_utc\":$NOW_MS,\"notify_utc\":$NOW_MS,\"duration\":30,\"reminder_name\":\"换模 / mould change\"}]}" \
  >/dev/null 2>&1 &
PEERS+=($!)

cat > device.ini <<INI
[system]
actions=record
root=$DEMO/root
[io]
serialDevice=$SLAVE
[link]
port=$PORT
[camera]
gigeRepair=false
INI

echo "demo folder: $DEMO (IO board on $SLAVE, relay on port $PORT, platform $QT_QPA_PLATFORM)"
"$BUILD/mouldmon" "$@" &
MONITOR=$!
trap 'kill -TERM "$MONITOR" 2>/dev/null || true' INT TERM

# Once the monitor shows its screen, say how to watch it.
watch_hint() {
  case "$QT_QPA_PLATFORM" in
    vnc*)
      local vport=5900
      if [[ "$QT_QPA_PLATFORM" =~ port=([0-9]+) ]]; then vport="${BASH_REMATCH[1]}"; fi
      for _ in $(seq 300); do
        kill -0 "$MONITOR" 2>/dev/null || return 0
        (exec 3<>"/dev/tcp/127.0.0.1/$vport") 2>/dev/null && break
        sleep 0.1
      done
      echo "watch: the monitor's screen is on VNC port $vport of this machine (no password):"
      echo "  a viewer:  vncviewer localhost:$vport   (Debian: xtightvncviewer or tigervnc-viewer)"
      echo "  a picture: python3 $ROOT/tools/vnc-snapshot.py --port $vport screen.png"
      ;;
    xcb*) echo "watch: the monitor's window is on the X display $DISPLAY" ;;
    *) echo "watch: platform $QT_QPA_PLATFORM shows nothing; follow the demo in $DEMO/ioboard.log, relay.log and RECORD.db" ;;
  esac
  echo "the machine: $DEMO/ioboard.log (inputs, driven outputs, bad parts, the operator); the monitor's log: $DEMO/cnt_net/cnt_log_app/"
  echo "stop the demo with Ctrl-C"
}
watch_hint
status=0
wait "$MONITOR" || status=$?
# A signal that interrupted the wait: wait for the monitor's own end.
if kill -0 "$MONITOR" 2>/dev/null; then wait "$MONITOR" || status=$?; fi
exit "$status"
