#!/bin/bash
# Lays out a demo working folder from the program's own templates, with a
# private system root so that nothing of the host is touched.
set -e
DEMO="$1"
BUILD="$(cd "$(dirname "$0")/.." && pwd)/build"
mkdir -p "$DEMO/root"
"$BUILD/mouldmon" --init-folder "$DEMO"
