#!/usr/bin/env bash
# Takes the README's pictures of the main window, the PortMap window and the
# router information window, in English and in Japanese, under Xvfb against
# the lab router, into docs/. Needs root (the lab's network namespaces) and a
# build in build/ (bash scripts/build.sh).
#   bash scripts/screenshots.sh
set -euo pipefail
cd "$(dirname "$0")/.."
program=build/tests/lab/window_pictures
[ -x "$program" ] || { echo "screenshots: build $program first" >&2; exit 1; }

display=:77
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp &
xvfb=$!
trap 'kill "$xvfb"' EXIT
for _ in $(seq 50); do
    [ -e "/tmp/.X11-unix/X${display#:}" ] && break
    sleep 0.1
done

for language in en ja; do
    DISPLAY=$display QT_QPA_PLATFORM=xcb SLUICE_LANG=$language SLUICE_PICTURES="$PWD/docs" \
        timeout 300 "$program"
done
ls -l docs/*-en.png docs/*-ja.png
