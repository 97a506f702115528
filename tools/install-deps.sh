#!/bin/bash
# Installs the Debian 12 packages a command of the project needs; skips what
# is present. Idempotent.
#   tools/install-deps.sh run    building and running the monitor and its demo
#   tools/install-deps.sh test   that and what the tests use (the default)
set -e
WHAT="${1:-test}"
RUN=(
  build-essential cmake pkg-config
  qt6-base-dev libqt6sql6-sqlite
  libopencv-core-dev libopencv-imgproc-dev libopencv-features2d-dev
  libgoogle-glog-dev libasound2-dev libcjson-dev zlib1g-dev
  libsqlite3-dev          # online backups of the live databases (the library of Qt's driver)
  fonts-wqy-microhei
  iproute2 gpgv   # the device network page and camera set-up; the update check
)
TEST=(
  libbenchmark-dev        # the benchmarks are built with the tests
  sqlite3 python3         # the start-up scripts' database look-ups; the layer check
  iputils-ping gnupg      # the namespace ping, the test key pair of the update check
)
case "$WHAT" in
  run) PKGS=("${RUN[@]}") ;;
  test) PKGS=("${RUN[@]}" "${TEST[@]}") ;;
  *) echo "usage: $0 [run|test]" >&2; exit 2 ;;
esac
missing=()
for p in "${PKGS[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "installing: ${missing[*]}"
# sudo resets the environment: the setting goes on its command line, so that
# no package question stops the install on a terminal.
SUDO=()
if [ "$(id -u)" != "0" ]; then SUDO=(sudo); fi
"${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
