#!/usr/bin/env bash
# Power-cut states: reliability/crashstates.sh [BUILD_DIR]
#
# Runs every expdat command that saves (set, scale, levelmax, import, apply,
# curve, restore) and one Save through an editing session as the window runs
# it (lxe_sessionsave) on a scratch server folder under crashstates.py beside
# this script. It records each with strace and works out every state of
# Script/ that a power cut during it could leave on disk, under two models of
# the file system, with writes torn at 4096-byte blocks. Each state must have
# Exp.dat with exactly its old or its new bytes, and Exp.dat.sav with the old
# bytes whenever Exp.dat holds the new. Each save runs once on a folder
# holding only Exp.dat (restore: and its history) and once on one that also
# holds an older Exp.dat.sav and a history from an earlier save.
#
# Fails when a command fails, when the log does not explain the folder the
# command left, when the new bytes are not durable once it ends, or when any
# state breaks the rule.
set -euo pipefail
cd "$(dirname "$0")/.."
build="$(cd "${1:-build}" && pwd)"
checker="$PWD/reliability/crashstates.py"
expdat="$build/cli/expdat"
sessionsave="$build/reliability/lxe_sessionsave"

for program in "$expdat" "$sessionsave"; do
    if [ ! -x "$program" ]; then
        echo "crash states: $program not built" >&2
        exit 1
    fi
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Spreadsheets as expdat export writes them: LEVELS levels whose experience
# grows with the square of the level, plus OFFSET.
levels_csv() {
    local levels=$1 offset=$2 level
    echo "level,LevelCode,experience"
    for ((level = 1; level < levels; level++)); do
        echo "$level,$level,$((level * level * 100 + offset))"
    done
    echo "$levels,$levels,final"
}
levels_csv 50 0 >"$scratch/old.csv"
levels_csv 40 7 >"$scratch/older.csv"
levels_csv 60 3 >"$scratch/new.csv"

# An older whole file, the one a previous save replaced.
mkdir "$scratch/older"
printf 'none' >"$scratch/older/Exp.dat"
"$expdat" import "$scratch/older/Exp.dat" --csv "$scratch/older.csv" --replace-broken >/dev/null

# SERVER/Script/Exp.dat from old.csv, after a save that replaced the older
# file: with "backup", that save's Exp.dat.sav and history (version 1 is the
# older file) stay beside it; with "history", only the history; with "none",
# neither.
lay_out() {
    local script=$1/Script with=$2
    mkdir -p "$script"
    cp "$scratch/older/Exp.dat" "$script/Exp.dat"
    "$expdat" import "$script/Exp.dat" --csv "$scratch/old.csv" >/dev/null
    if [ "$with" != "backup" ]; then
        rm -f "$script/Exp.dat.sav"
    fi
    if [ "$with" = "none" ]; then
        rm -rf "$script/Exp.dat.history"
    fi
}

runs=0
failed=0
states=0
breaking=0
for save in set scale levelmax import apply curve restore session; do
    for with in first backup; do
        layout=$with
        if [ "$with" = first ]; then
            layout=$([ "$save" = restore ] && echo history || echo none)
        fi
        case_name="$save, $([ "$with" = backup ] && echo "older .sav and history" || echo "no .sav")"
        server="$scratch/server-$save-$with"
        lay_out "$server" "$layout"
        file="$server/Script/Exp.dat"
        case $save in
        set) command=("$expdat" set "$file" 5=12345 17=999) ;;
        scale) command=("$expdat" scale --index 3 "$file") ;;
        levelmax) command=("$expdat" levelmax "$file" 57) ;;
        import) command=("$expdat" import "$file" --csv "$scratch/new.csv") ;;
        apply) command=("$expdat" apply "$file" 3=5000 --levelmax 55 --index 2) ;;
        curve) command=("$expdat" curve "$file" --through 1=500,40=2e6) ;;
        restore) command=("$expdat" restore "$file" 1) ;;
        session) command=("$sessionsave" "$file" 12 123456) ;;
        esac
        echo "=== $case_name: ${command[*]#"$build/"}"
        status=0
        python3 "$checker" run --block 4096 --json "$scratch/summary.json" \
            "$server/Script" -- "${command[@]}" >"$scratch/output.txt" 2>&1 || status=$?
        cat "$scratch/output.txt"
        runs=$((runs + 1))
        if [ ! -f "$scratch/summary.json" ]; then
            echo "crash states: $case_name: crashstates.py gave no summary (exit $status)"
            failed=$((failed + 1))
            continue
        fi
        read -r explored bad < <(python3 - "$scratch/summary.json" <<'EOF'
import json, sys
models = json.load(open(sys.argv[1]))["models"].values()
print(sum(m["states"] for m in models), sum(m["breaking"] for m in models))
EOF
        )
        rm -f "$scratch/summary.json"
        states=$((states + explored))
        breaking=$((breaking + bad))
        if [ "$status" -ne 0 ]; then
            echo "crash states: $case_name: FAILED (crashstates.py exit $status, $bad of $explored states" \
                "break the rule)"
            failed=$((failed + 1))
        fi
    done
done

echo "crash states: $states states explored over $runs runs, $breaking breaking the rule"
echo "crash-state runs: $((runs - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
