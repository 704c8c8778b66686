#!/usr/bin/env bash
# Full-disk trials: reliability/fulldisk.sh [BUILD_DIR]
# Runs lxe_fulldisk's file-size-limit trials, then its trials on a small tmpfs
# mounted here for the purpose (as root; elsewhere those are skipped, and
# under CI=true that is a failure).
set -euo pipefail
program="$(cd "${1:-build}" && pwd)/reliability/lxe_fulldisk"

mount_point=$(mktemp -d)
cleanup() {
    umount "$mount_point" 2>/dev/null || true
    rmdir "$mount_point"
}
trap cleanup EXIT

if mount -t tmpfs -o size=512k,mode=0700 lxe-fulldisk "$mount_point" 2>/dev/null; then
    "$program" --tmpfs "$mount_point"
else
    "$program"
    echo "full-disk trials on tmpfs: not run, mounting a tmpfs needs root"
    [ "${CI:-}" != "true" ]
fi
