#!/usr/bin/env bash
# Power-cut states: reliability/crashstates.sh [BUILD_DIR] [CRASHSTATES_PY]
#
# Runs expdat set, expdat scale and expdat import on a scratch server folder
# under crashstates.py (default ../shared/tools/crashstates.py beside the
# clone), which records the command with strace and works out every state of
# Script/ that a power cut during it could leave on disk, under two models of
# the file system, with writes torn at 4096-byte blocks. Each state must have
# Exp.dat with exactly its old or its new bytes, and the old bytes whole in
# Exp.dat or Exp.dat.sav. Each command runs once on a folder holding only
# Exp.dat and once on one that also holds an older Exp.dat.sav and a history
# from an earlier save.
#
# Fails when a command fails, when the trace does not explain the folder the
# command left, or when any state breaks the rule.
set -euo pipefail
cd "$(dirname "$0")/.."
build="$(cd "${1:-build}" && pwd)"
checker="${2:-../shared/tools/crashstates.py}"
expdat="$build/cli/expdat"

if [ ! -f "$checker" ]; then
    echo "crash states: $checker not found" >&2
    exit 1
fi
if [ ! -x "$expdat" ]; then
    echo "crash states: $expdat not built" >&2
    exit 1
fi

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
"$expdat" import "$scratch/older/Exp.dat" --csv "$scratch/older.csv" >/dev/null

# SERVER/Script/Exp.dat from old.csv; with "backup", an earlier save's
# Exp.dat.sav and history beside it.
lay_out() {
    local script=$1/Script with=$2
    mkdir -p "$script"
    cp "$scratch/older/Exp.dat" "$script/Exp.dat"
    "$expdat" import "$script/Exp.dat" --csv "$scratch/old.csv" >/dev/null
    if [ "$with" != "backup" ]; then
        rm -rf "$script/Exp.dat.sav" "$script/Exp.dat.history"
    fi
}

runs=0
failed=0
states=0
violating=0
for command in set scale import; do
    for with in none backup; do
        case_name="$command, $([ "$with" = backup ] && echo "older .sav and history" || echo "no .sav")"
        server="$scratch/server-$command-$with"
        bundle="$scratch/bundle-$command-$with"
        lay_out "$server" "$with"
        file="$server/Script/Exp.dat"
        case $command in
        set) args=(set "$file" 5=12345 17=999) ;;
        scale) args=(scale --index 3 "$file") ;;
        import) args=(import "$file" --csv "$scratch/new.csv") ;;
        esac
        echo "=== $case_name: expdat ${args[0]}"
        status=0
        python3 "$checker" run --quiet --block 4096 --keep "$bundle" --json "$bundle/summary.json" \
            "$server/Script" -- "$expdat" "${args[@]}" >"$scratch/output.txt" 2>&1 || status=$?
        cat "$scratch/output.txt"
        runs=$((runs + 1))
        if [ ! -f "$bundle/summary.json" ]; then
            echo "crash states: $case_name: crashstates.py gave no summary (exit $status)"
            failed=$((failed + 1))
            continue
        fi
        # The command's exit code and the counts of the summary, one per line.
        read -r rc explored bad replay < <(python3 - "$bundle" <<'EOF'
import json, os, sys
bundle = sys.argv[1]
meta = json.load(open(os.path.join(bundle, "meta.json")))
summary = json.load(open(os.path.join(bundle, "summary.json")))
models = summary["models"].values()
print(meta["rc"], sum(m["states"] for m in models), sum(m["violating_states"] for m in models),
      "ok" if summary["replay_ok"] else "failed")
EOF
        )
        states=$((states + explored))
        violating=$((violating + bad))
        if [ "$rc" -ne 0 ] || [ "$status" -ne 0 ] || [ "$replay" != ok ] || [ "$bad" -ne 0 ]; then
            echo "crash states: $case_name: FAILED (expdat exit $rc, replay $replay," \
                "$bad violating of $explored states)"
            failed=$((failed + 1))
        fi
    done
done

echo "crash states: $states states explored over $runs runs, $violating violating"
echo "crash-state runs: $((runs - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
