#!/usr/bin/env bash
# Draws the pictures of expdat curve and plot from the demo table that the
# README and docs/expdat.md show: the table alone (docs/curve.png), and
# before beside after each way of shaping it (docs/curve-formula.png,
# docs/curve-through.png, docs/curve-smooth.png). Builds in BUILD_DIR
# (default build); needs no display.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build_dir=${BUILD_DIR:-build}
make build BUILD_DIR="$build_dir"
expdat=$(realpath "$build_dir/cli/expdat")

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/program"
"$build_dir/demo/make-demo-server" "$scratch/demo" "$scratch/program" >/dev/null
mkdir -p docs "$scratch/eu1/Script"
demo="$scratch/demo/Script/Exp.dat"
cd "$scratch" # so that the pictures name the file as the guides' examples do
file=eu1/Script/Exp.dat
size=720x420

# fresh: the demo table, with no backup or history beside it.
fresh() {
    rm -rf eu1/Script
    mkdir -p eu1/Script
    cp "$demo" "$file"
}

fresh
(cd eu1 && "$expdat" plot Script/Exp.dat -o "$root/docs/curve.png" --size "$size")

fresh
"$expdat" curve "$file" --formula "max(old, 1000*L^2.2)"
"$expdat" plot "$file.sav" "$file" -o "$root/docs/curve-formula.png" --size "$size" \
    --label "before (Exp.dat.sav)" --label "after --formula \"max(old, 1000*L^2.2)\""

fresh
"$expdat" curve "$file" --through 1=500,50=1.2e6,149=1.5e7
"$expdat" plot "$file.sav" "$file" -o "$root/docs/curve-through.png" --size "$size" --log \
    --label "before (Exp.dat.sav)" --label "after --through 1=500,50=1.2e6,149=1.5e7"

fresh
"$expdat" set "$file" 87=9000000
"$expdat" curve "$file" --smooth 87
"$expdat" plot "$file.sav" "$file" -o "$root/docs/curve-smooth.png" --size "$size" \
    --label "before: level 87 set to 9000000 by hand" --label "after --smooth 87"
