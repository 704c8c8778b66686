#!/usr/bin/env bash
# Takes docs/screenshot.png: the editor on the demo server under Xvfb, with the
# table loaded and a level selected. Needs xvfb, xdotool and imagemagick.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh xvfb xauth xdotool imagemagick
make build
build/demo/make-demo-server build/demo-server build/app

display=:97
Xvfb "$display" -screen 0 640x480x24 >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$editor_pid" "$xvfb_pid" 2>/dev/null || true' EXIT
sleep 1
export DISPLAY=$display
build/app/level-xp-editor &
editor_pid=$!
sleep 2
xdotool mousemove 105 8 click 1    # the Tools label
sleep 0.5
xdotool mousemove 130 25 click 1   # Tools -> Level and XP
sleep 0.5
xdotool mousemove 120 90 click 1   # a level line
sleep 0.5
mkdir -p docs
import -window root -crop 470x352+0+0 +repage docs/screenshot.png
echo "wrote docs/screenshot.png"
