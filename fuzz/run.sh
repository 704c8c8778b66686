#!/usr/bin/env bash
# Runs each fuzz target for a bounded time: fuzz/run.sh SECONDS [TARGET...]
# Each target starts from its committed seeds (fuzz/corpus/<target>, read only)
# and grows its own corpus in fuzz-out/<target>, which later runs reuse. A
# finding stops that target, saves the input as fuzz-out/<target>-crash-*,
# and makes the script fail. Needs the libFuzzer build: `make fuzz-build`.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-25}
shift || true
targets=("$@")
[ "${#targets[@]}" -gt 0 ] ||
    targets=(expdat config numbertext editorboxes levelcsv formula options versionnames)
build=${FUZZ_BUILD_DIR:-build-fuzz}

max_len_of() {
    case "$1" in
    expdat) echo 66000 ;;  # a 250-level file is 65,272 bytes
    config) echo 4096 ;;
    levelcsv) echo 4096 ;;  # 251 short rows; the check stretches a text to 1 MiB itself
    formula) echo 2048 ;;   # past the 1,000 bytes a formula may have
    *) echo 512 ;;
    esac
}

passed=0
failed=0
for target in "${targets[@]}"; do
    work="fuzz-out/$target"
    log="fuzz-out/$target.log"
    mkdir -p "$work"
    start=$(date +%s)
    if fuzz/sanitized.sh "$build/fuzz/fuzz_$target" "$work" "fuzz/corpus/$target" \
        -max_total_time="$seconds" -max_len="$(max_len_of "$target")" -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="fuzz-out/$target-" \
        >"$log" 2>&1; then
        passed=$((passed + 1))
        verdict="nothing found"
    else
        failed=$((failed + 1))
        verdict="FOUND A FAULT (input saved as fuzz-out/$target-*; log $log)"
        tail -n 40 "$log"
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    corpus=$(find "$work" -type f | wc -l)
    echo "fuzz_$target: ${runs:-?} executions in $(($(date +%s) - start)) s, corpus $corpus inputs: $verdict"
done
echo "fuzz targets: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
