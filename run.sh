#!/bin/bash
# Installs what is missing, builds, and starts the monitor in a demo working
# folder (./demo) with simulated cameras and IO board.
# Watch it with an X display (QT_QPA_PLATFORM=xcb) or over VNC (the default
# when there is no display: connect a VNC viewer to localhost:5900).
set -e
cd "$(dirname "$0")"
./tools/install-deps.sh
./tools/build.sh
DEMO="${DEMO_DIR:-$PWD/demo}"
./tools/demo-folder.sh "$DEMO"
if [ -z "$QT_QPA_PLATFORM" ]; then
  if [ -n "$DISPLAY" ]; then export QT_QPA_PLATFORM=xcb; else export QT_QPA_PLATFORM="vnc:size=1920x1080"; fi
fi
cd "$DEMO"
exec "$OLDPWD/build/mouldmon" "$@"
