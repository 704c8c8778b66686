#!/usr/bin/env bash
# Builds muParser for 64-bit Windows (mingw-w64) from Debian's source package
# of the version this machine's libmuparser-dev comes in: a static library
# without OpenMP, installed into PREFIX for the cross-build of expdat.exe.
#
#   scripts/build-muparser-mingw.sh WORK_DIR PREFIX
#
# The source package is fetched by apt-get through a source list of its own in
# WORK_DIR, naming the archive that holds this machine's libmuparser-dev; the
# machine's apt configuration, lists and cache stay as they are.
set -euo pipefail

work=$(realpath -m "$1")
prefix=$(realpath -m "$2")
here=$(cd "$(dirname "$0")/.." && pwd)

if [ -f "$prefix/lib/libmuparser.a" ] && [ -f "$prefix/include/muParserDLL.h" ]; then
    exit 0
fi

# "http://deb.debian.org/debian bookworm/main amd64 Packages" for the version
# this machine installs.
policy=$(apt-cache madison libmuparser-dev | head -n 1)
if [ -z "$policy" ]; then
    echo "build-muparser-mingw.sh: apt knows no libmuparser-dev; run apt-get update" >&2
    exit 1
fi
version=$(echo "$policy" | awk -F'|' '{gsub(/ /, "", $2); print $2}')
read -r uri suite_component _ <<<"$(echo "$policy" | awk -F'|' '{print $3}')"
suite=${suite_component%%/*}
component=${suite_component#*/}

mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/apt/sources.list.d" \
    "$work/source"
signed_by=
if [ -f /usr/share/keyrings/debian-archive-keyring.gpg ]; then
    signed_by="[signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] "
fi
echo "deb-src ${signed_by}${uri} ${suite} ${component}" >"$work/apt/sources.list"
apt_private=(
    -o "Dir::Etc::SourceList=$work/apt/sources.list"
    -o "Dir::Etc::SourceParts=$work/apt/sources.list.d"
    -o "Dir::State::Lists=$work/apt/lists"
    -o "Dir::Cache=$work/apt/cache"
    -o "APT::Sandbox::User=root"
    # Waits for another apt holding a lock instead of failing at once.
    -o "DPkg::Lock::Timeout=600"
)
apt-get "${apt_private[@]}" -qq update
(cd "$work/source" && apt-get "${apt_private[@]}" -qq source --download-only "muparser=$version")

dsc=$(ls "$work/source"/muparser_*.dsc | head -n 1)
rm -rf "$work/source/tree"
dpkg-source --no-check -x "$dsc" "$work/source/tree" >/dev/null

cmake -S "$work/source/tree" -B "$work/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_SHARED_LIBS=OFF -DENABLE_OPENMP=OFF -DENABLE_SAMPLES=OFF -DENABLE_WIDE_CHAR=OFF \
    -DBUILD_TESTING=OFF >/dev/null
cmake --build "$work/build"
cmake --install "$work/build" >/dev/null
echo "muParser $version for mingw-w64 in $prefix"
