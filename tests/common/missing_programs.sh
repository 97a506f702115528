#!/bin/bash
# The tests that start a program of this build (a peer, a driver) fail when
# it is missing, and run, not skip, when MM_BUILD_DIR is not set.
#   missing_programs.sh --missing TEST FUNCTION [TEST FUNCTION ...]
#                       --present TEST FUNCTION [TEST FUNCTION ...]
# --missing: each test function is run with MM_BUILD_DIR naming an empty
# folder: it must fail and say which program is missing. --present: each is
# run without MM_BUILD_DIR: it must pass, and skip nothing.
EMPTY="$(mktemp -d)"
OUT="$(mktemp)"
trap 'rm -rf "$EMPTY" "$OUT"' EXIT
mode=
failures=0
while [ $# -gt 0 ]; do
  case "$1" in
    --missing|--present) mode="$1"; shift; continue ;;
  esac
  test="$1" fn="$2"
  shift 2
  if [ "$mode" = --missing ]; then
    MM_BUILD_DIR="$EMPTY" QT_QPA_PLATFORM=offscreen timeout 300 "$test" "$fn" > "$OUT" 2>&1
    rc=$?
    if [ "$rc" -eq 0 ] || ! grep -q "FAIL!.*$EMPTY/tests/.* is missing" "$OUT" || grep -q "^SKIP" "$OUT"; then
      echo "$(basename "$test") $fn with its program missing: ended with $rc, did not fail naming the program"
      tail -n 20 "$OUT"
      failures=$((failures + 1))
    fi
  else
    env -u MM_BUILD_DIR QT_QPA_PLATFORM=offscreen timeout 300 "$test" "$fn" > "$OUT" 2>&1
    rc=$?
    if [ "$rc" -ne 0 ] || ! grep -q "^PASS.*::$fn(" "$OUT" || grep -q "^SKIP" "$OUT"; then
      echo "$(basename "$test") $fn without MM_BUILD_DIR: ended with $rc, did not pass whole"
      tail -n 20 "$OUT"
      failures=$((failures + 1))
    fi
  fi
done
[ "$failures" -eq 0 ] && echo "every test function failed without its program and ran without MM_BUILD_DIR"
[ "$failures" -eq 0 ]
