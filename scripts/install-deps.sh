#!/usr/bin/env bash
# Installs the Debian packages the project builds, tests and runs with,
# but only when one of them is missing; apt-get update runs first then.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev
    qt6-svg-dev
    libmuparser-dev
    fonts-dejavu-core
    fonts-liberation
    acl
    # reliability/test_crashstates.py, run by ctest
    python3
    # tests/tst_expdathelp.cpp: the man page's lint
    mandoc
    locales libc-l10n
)
if [ "$#" -gt 0 ]; then
    packages+=("$@")
fi

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
    [ "$status" = "installed" ] || missing+=("$package")
done

if [ "${#missing[@]}" -eq 0 ]; then
    exit 0
fi

echo "Installing missing packages: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi
# Another apt (unattended upgrades, a second build) may hold the lock: wait
# for it up to ten minutes rather than failing at once.
apt_wait=(-o DPkg::Lock::Timeout=600)
"${sudo_cmd[@]}" apt-get "${apt_wait[@]}" update
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get "${apt_wait[@]}" install -y \
    --no-install-recommends "${missing[@]}"
