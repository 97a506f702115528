#!/bin/bash
# Runs the demo in a temporary folder: the peers start, the monitor starts
# against them, and is ended once its cameras stream and the relay is connected.
set -e
SRC="$1"
BUILD="$2"
DIR="$(mktemp -d)"
trap 'rm -rf "$DIR"' EXIT
trap 'echo "failed: $BASH_COMMAND"; grep -hv simcamera "$DIR"/cnt_net/cnt_log_app/*INFO* 2>/dev/null | tail -n 20' ERR
. "$(dirname "$0")/demo_until.sh"
streaming() {
  grep -qs "cameras streaming: 2 of 2" "$DIR"/cnt_net/cnt_log_app/*INFO* &&
    grep -qs "CNT: new connected" "$DIR"/cnt_net/cnt_log_app/*INFO*
}
export MM_RELAY_PORT=$((20000 + RANDOM % 20000)) MM_NO_BUILD=1 MM_BUILD_DIR="$BUILD" DEMO_DIR="$DIR" QT_QPA_PLATFORM=offscreen
DEMO_OUT="$DIR/out.txt"
demo_until streaming || { cat "$DIR/out.txt"; exit 1; }
grep -q "demo folder" "$DIR/out.txt"
# It says how to watch the platform it runs on.
grep -q "^watch: platform offscreen" "$DIR/out.txt"
test -s "$DIR/io-slave.txt"
ls "$DIR/cnt_net/cnt_log_app" | grep -q INFO
# The simulated cameras were found and stream.
grep -q "cameras: kind 6, found 2, in use 2" "$DIR"/cnt_net/cnt_log_app/*INFO*
grep -q "cameras streaming: 2 of 2" "$DIR"/cnt_net/cnt_log_app/*INFO*
# The relay connected to the monitor.
grep -q "CNT: new connected" "$DIR"/cnt_net/cnt_log_app/*INFO*
# The relay keeps its own server settings for the link settings dialog.
test -s "$DIR/cnt_net/sysconf.db"
