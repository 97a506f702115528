#!/bin/bash
# Lays out a working folder with the program itself and starts it there.
set -e
BIN="$1"
DIR="$(mktemp -d)"
trap 'rm -rf "$DIR"' EXIT
"$BIN" --init-folder "$DIR"
printf '[system]\nactions=record\nroot=%s/root\n' "$DIR" > "$DIR/device.ini"
cd "$DIR"
QT_QPA_PLATFORM=offscreen timeout 60 "$BIN" --quit-after 1500
ls "$DIR/cnt_net/cnt_log_app" | grep -q INFO
