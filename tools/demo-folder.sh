#!/bin/bash
# Lays out a demo working folder: the working-folder templates plus a
# device.ini that keeps every system action recorded and the GigE repair off.
set -e
DEMO="$1"
BUILD="$(cd "$(dirname "$0")/.." && pwd)/build"
mkdir -p "$DEMO"
"$BUILD/mouldmon" --init-folder "$DEMO"
if [ ! -f "$DEMO/device.ini" ]; then
  cat > "$DEMO/device.ini" <<INI
[system]
actions=record
root=$DEMO/root
[camera]
gigeRepair=false
INI
fi
mkdir -p "$DEMO/root"
