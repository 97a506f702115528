#!/bin/bash
# The folder check and the include roots keep the layers apart: the tree as
# it is passes; a copy of it with one include that goes up, a cycle, or a
# folder the layer order does not name fails and says which. Each include
# root links only its own layer and those below it.
#   layer_check.sh SOURCE_DIR BUILD_DIR
SOURCE="$1" BUILD="$2"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
failures=0
fail() { echo "$1"; failures=$((failures + 1)); }

check() { python3 "$WORK/tree/tools/check-layers" "$WORK/tree/src" > "$WORK/out" 2>&1; }

# A fresh copy of the folder check, its layer order and the sources.
fresh() {
  rm -rf "$WORK/tree"
  mkdir -p "$WORK/tree/tools" "$WORK/tree/cmake"
  cp "$SOURCE/tools/check-layers" "$WORK/tree/tools/"
  cp "$SOURCE/cmake/mouldmon.cmake" "$WORK/tree/cmake/"
  cp -r "$SOURCE/src" "$WORK/tree/src"
}

fresh
check || { fail "the tree as it is fails the folder check:"; cat "$WORK/out"; }

# Each case: a file to write into (under src), the line added, and what the
# check must say.
while IFS='|' read -r file line expect; do
  [ -n "$file" ] || continue
  fresh
  mkdir -p "$(dirname "$WORK/tree/src/$file")"
  echo "$line" >> "$WORK/tree/src/$file"
  if check; then
    fail "src/$file with '$line' passed the folder check"
  elif ! grep -qF -- "$expect" "$WORK/out"; then
    fail "src/$file with '$line': the check did not say '$expect':"
    cat "$WORK/out"
  fi
done <<'CASES'
cycle/records/operationrecord.cpp|#include "cycle/window/mojuwizard.h"|cycle/records includes cycle/window, a layer above it
cycle/statistics/countfile.cpp|#include "cycle/inspection/inspectioncycle.h"|cycle/statistics includes cycle/inspection, a layer above it
cycle/inspection/inspectioncycle.cpp|#include "cycle/engines/workerpool.h"|cycle/inspection includes cycle/engines, a layer above it
store/detectionplan.cpp|#include "cycle/sound/wavfile.h"|store includes cycle/sound, a layer above it
cycle/window/mojuwizard.cpp|#include "settings/maintenance.h"|cycle/window includes settings, a layer above it
cycle/extra/extra.cpp|#include "cycle/window/mojuwizard.h"|folder cycle/extra has no place in the layer order
CASES

# The include roots: a library sees its own layer and those below, no more.
while read -r lib sees hidden; do
  [ -n "$lib" ] || continue
  root="$BUILD/include/$lib"
  [ -d "$root" ] || { fail "no include root $root"; continue; }
  for f in ${sees//,/ }; do
    [ -e "$root/$f" ] || fail "$lib does not see $f"
  done
  for f in ${hidden//,/ }; do
    [ -e "$root/$f" ] && fail "$lib sees $f, a layer above it"
  done
done <<'ROOTS'
mm_records cycle/records/operationrecord.h,link,store cycle/statistics,cycle/window,cycle/inspection,setup
mm_statistics cycle/statistics/resultsstatistics.h,cycle/records/operationrecord.h cycle/files,cycle/window
mm_inspection cycle/inspection/inspectioncycle.h,cycle/files/cycleassets.h,vision cycle/engines,cycle/window
mm_cycle cycle/window/mojuwizard.h,cycle/engines/engineworkers.h,cycle/sound/wavfile.h setup,settings,app
mm_settings cycle/window/mojuwizard.h,setup app
ROOTS

[ "$failures" -eq 0 ] && echo "folder check and include roots hold"
exit $((failures > 0))
