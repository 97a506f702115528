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
  ./tools/install-deps.sh
  ./tools/build.sh
fi
DEMO="${DEMO_DIR:-$ROOT/demo}"
./tools/demo-folder.sh "$DEMO"
cd "$DEMO"

PEERS=()
cleanup() {
  for p in "${PEERS[@]}"; do kill "$p" 2>/dev/null || true; done
}
trap cleanup EXIT INT TERM

# The machine: a simulated IO board on a pseudo-terminal.
rm -f io-slave.txt
"$BUILD/tests/peers/ioboard" --slave-file io-slave.txt --log ioboard.log --hold-on-clamp 0 >/dev/null &
PEERS+=($!)
for _ in $(seq 50); do [ -s io-slave.txt ] && break; sleep 0.1; done
SLAVE="$(cat io-slave.txt)"

# The data system's relay on the link's local port; the link is switched on
# in the demo's parameters.
PORT="${MM_RELAY_PORT:-8890}"
sqlite3 PARAM.db "update sysparam set value = '1' || substr(value, 2) where name = 'CntNet' and value like '0 %'"
"$BUILD/tests/peers/relay" --port "$PORT" --heartbeat 30000 --log relay.log >/dev/null 2>&1 &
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

if [ -z "$QT_QPA_PLATFORM" ]; then
  if [ -n "$DISPLAY" ]; then export QT_QPA_PLATFORM=xcb; else export QT_QPA_PLATFORM="vnc:size=1920x1080"; fi
fi
echo "demo folder: $DEMO (IO board on $SLAVE, relay on port $PORT, platform $QT_QPA_PLATFORM)"
"$BUILD/mouldmon" "$@"
