#!/bin/bash
# Installs what is missing, builds, and runs every test.
set -e
cd "$(dirname "$0")"
./tools/install-deps.sh
# Folders include only the layers below them.
python3 ./tools/check-layers src
MM_WERROR=1 ./tools/build.sh
cd build
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" "$@"
