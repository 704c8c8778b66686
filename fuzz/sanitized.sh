#!/usr/bin/env bash
# Runs a command with the sanitizer settings of the sanitizer test build, the
# fuzz runs and the trials: fuzz/sanitized.sh COMMAND [ARG...]
# Stop at the first report, with a stack, and fail on leaks. fuzz/lsan.supp
# may hold only leaks inside Qt and the system libraries below it, which are
# not built with sanitizers; see the comments there.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$here/lsan.supp:print_suppressions=0"
exec "$@"
