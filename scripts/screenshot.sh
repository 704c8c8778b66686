#!/usr/bin/env bash
# Takes the screenshots of the README and docs/window.md: the editor on the
# demo server under Xvfb, with the table loaded and a level selected, once in
# English (docs/screenshot.png) and once in French (docs/screenshot-fr.png);
# then the Shape the curve dialog with a formula typed, in each language
# (docs/shape-curve.png, docs/shape-curve-fr.png).
# Needs xvfb, xdotool and imagemagick; builds in BUILD_DIR (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
bash scripts/install-deps.sh xvfb xauth xdotool imagemagick
make build BUILD_DIR="$build_dir"
"$build_dir/demo/make-demo-server" "$build_dir/demo-server" "$build_dir/app"
config="$build_dir/app/config.cfg"

display=:97
Xvfb "$display" -screen 0 1024x768x24 >/dev/null 2>&1 &
xvfb_pid=$!
editor_pid=
trap 'kill $editor_pid "$xvfb_pid" 2>/dev/null || true' EXIT
sleep 1
export DISPLAY=$display
mkdir -p docs

# start_editor LANGUAGE: the editor with config.cfg's langue set to LANGUAGE,
# its window's place in X and Y once it shows (in the middle of the screen).
start_editor() {
    sed -i "s/^langue = [a-z]*/langue = $1/" "$config"
    "$build_dir/app/level-xp-editor" &
    editor_pid=$!
    window=$(xdotool search --sync --onlyvisible --pid "$editor_pid" | head -n 1)
    sleep 2
    eval "$(xdotool getwindowgeometry --shell "$window")"
}

# stop_editor FILE: ends the editor once FILE is taken.
stop_editor() {
    kill "$editor_pid"
    wait "$editor_pid" 2>/dev/null || true
    editor_pid=
    echo "wrote $1"
}

# shoot LANGUAGE FILE: the window, its table loaded and a level selected.
shoot() {
    start_editor "$1"
    click() { xdotool mousemove $((X + $1)) $((Y + $2)) click 1; sleep 0.5; }
    click 105 8      # the Tools label
    click 130 25     # Tools -> Level and XP
    click 120 90     # a level line
    import -window root -crop "470x352+$X+$Y" +repage "$2"
    stop_editor "$2"
}

# shoot_shape LANGUAGE FILE TITLE: Tools -> Level and XP, then Tools -> Shape
# the curve (the fifth item) by keys, a formula typed, the dialog taken.
shoot_shape() {
    start_editor "$1"
    # Without a window manager the keyboard goes where the pointer is.
    xdotool mousemove $((X + 200)) $((Y + 100))
    xdotool windowfocus "$window"
    xdotool key alt+t; sleep 0.5; xdotool key Return; sleep 0.7
    xdotool key alt+t; sleep 0.5; xdotool key Down Down Down Down Return
    dialog=$(xdotool search --sync --onlyvisible --name "$3" | head -n 1)
    eval "$(xdotool getwindowgeometry --shell "$dialog")"
    xdotool mousemove $((X + 50)) $((Y + 50))
    xdotool windowfocus "$dialog"
    sleep 0.5
    xdotool key ctrl+a
    xdotool type --delay 20 "old * (1 + L / LevelMax)"
    sleep 1
    import -window "$dialog" "$2"
    stop_editor "$2"
}

shoot en docs/screenshot.png
shoot fr docs/screenshot-fr.png
shoot_shape en docs/shape-curve.png "Shape the curve"
shoot_shape fr docs/shape-curve-fr.png "Modeler la courbe"
