#!/usr/bin/env bash
# Takes the screenshots of the README and docs/window.md: the editor on the
# demo server under Xvfb, with the table loaded and a level selected, once in
# English (docs/screenshot.png) and once in French (docs/screenshot-fr.png).
# Needs xvfb, xdotool and imagemagick; builds in BUILD_DIR (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
bash scripts/install-deps.sh xvfb xauth xdotool imagemagick
make build BUILD_DIR="$build_dir"
"$build_dir/demo/make-demo-server" "$build_dir/demo-server" "$build_dir/app"
config="$build_dir/app/config.cfg"

display=:97
Xvfb "$display" -screen 0 640x480x24 >/dev/null 2>&1 &
xvfb_pid=$!
editor_pid=
trap 'kill $editor_pid "$xvfb_pid" 2>/dev/null || true' EXIT
sleep 1
export DISPLAY=$display
mkdir -p docs

# shoot LANGUAGE FILE: the window with config.cfg's langue set to LANGUAGE.
shoot() {
    sed -i "s/^langue = [a-z]*/langue = $1/" "$config"
    "$build_dir/app/level-xp-editor" &
    editor_pid=$!
    # The window opens in the middle of the screen: clicks go where it is.
    window=$(xdotool search --sync --onlyvisible --pid "$editor_pid" | head -n 1)
    sleep 2
    eval "$(xdotool getwindowgeometry --shell "$window")"
    click() { xdotool mousemove $((X + $1)) $((Y + $2)) click 1; sleep 0.5; }
    click 105 8      # the Tools label
    click 130 25     # Tools -> Level and XP
    click 120 90     # a level line
    import -window root -crop "470x352+$X+$Y" +repage "$2"
    kill "$editor_pid"
    wait "$editor_pid" 2>/dev/null || true
    editor_pid=
    echo "wrote $2"
}
shoot en docs/screenshot.png
shoot fr docs/screenshot-fr.png
