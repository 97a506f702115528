#!/bin/bash
# Lays out a demo working folder from the program's own templates, with a
# private system root so that nothing of the host is touched.
set -e
DEMO="$1"
BUILD="${MM_BUILD_DIR:-$(cd "$(dirname "$0")/.." && pwd)/build}"
mkdir -p "$DEMO/root"
"$BUILD/mouldmon" --init-folder "$DEMO"
# Two simulated MindVision cameras serving a moving pattern.
if [ ! -f "$DEMO/cameras.ini" ]; then
  cat > "$DEMO/cameras.ini" <<INI
[bus]
sdk = mindvision
control = camctl.txt

[camera1]
serial = MV0000001
width = 1280
height = 1024
fps = 20

[camera2]
serial = MV0000002
width = 1280
height = 1024
fps = 20
INI
fi
