#!/bin/bash
# Configures and builds into ./build (release). MM_WERROR=1 in the
# environment (./test.sh, CI) builds with warnings as errors.
#   tools/build.sh              every target (the program, tests, benchmarks)
#   tools/build.sh TARGET ...   only those targets and what they link
set -e
cd "$(dirname "$0")/.."
args=(-DCMAKE_BUILD_TYPE=Release)
if [ -n "${MM_WERROR:-}" ] || [ "${CI:-}" = true ]; then
  args+=(-DMM_WERROR=ON)
fi
# The configure step speaks only when it fails or warns.
if ! log=$(cmake -S . -B build "${args[@]}" 2>&1); then
  printf '%s\n' "$log" >&2
  echo "tools/build.sh: configuring failed (cmake -S . -B build ${args[*]})" >&2
  exit 1
fi
if grep -q "CMake Warning" <<<"$log"; then
  printf '%s\n' "$log" >&2
fi
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build build -j"$(nproc)" "${targets[@]}"
