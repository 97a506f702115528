#!/bin/bash
# Installs the Debian 12 packages the project builds and runs with; skips what
# is present. Idempotent.
set -e
PKGS=(
  build-essential cmake pkg-config
  qt6-base-dev libqt6sql6-sqlite
  libopencv-core-dev libopencv-imgproc-dev libopencv-features2d-dev
  libgoogle-glog-dev libasound2-dev libcjson-dev libbenchmark-dev opencv-doc
  fonts-wqy-microhei iproute2 sqlite3 zlib1g-dev gpgv
  iputils-ping gnupg   # tests: the namespace ping, the test key pair of the update check
)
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
