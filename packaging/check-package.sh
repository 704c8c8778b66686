#!/usr/bin/env bash
# Builds the Debian package and proves what can be proved without a person:
# its files and Depends, that lintian finds no error or warning in it, that
# its changelog's latest entry is this version, that it installs with
# apt-get, that both programs start from /usr/bin, that the desktop entry and
# the AppStream metainfo validate, and that it uninstalls. Installs for
# real, so it runs as root (or with sudo) on a machine where that is fine,
# such as CI's.
set -euo pipefail
cd "$(dirname "$0")/.."

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi
fail() {
    echo "check-package: $*" >&2
    exit 1
}

bash scripts/install-deps.sh desktop-file-utils appstream lintian
make package

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-pkg/CMakeCache.txt)
deb="build-pkg/level-xp-editor_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "make package wrote no $deb"
echo "== $deb"

app_id=io.github.lxe.LevelXpEditor
expected=(
    ./usr/bin/level-xp-editor
    ./usr/bin/expdat
    ./usr/libexec/expdat/expdat-plot
    ./usr/share/man/man1/expdat.1.gz
    ./usr/share/man/man1/level-xp-editor.1.gz
    "./usr/share/applications/$app_id.desktop"
    "./usr/share/metainfo/$app_id.metainfo.xml"
    ./usr/share/icons/hicolor/scalable/apps/level-xp-editor.svg
    ./usr/share/doc/level-xp-editor/copyright
    ./usr/share/doc/level-xp-editor/changelog.gz
)
for size in 16 22 24 32 48 64 128 256; do
    expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/level-xp-editor.png")
done
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for path in "${expected[@]}"; do
    grep -qxF "$path" <<<"$contents" || fail "$deb lacks $path"
done
echo "contents: all ${#expected[@]} expected files present"

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for package in libqt6core6 libqt6gui6 libqt6widgets6 libqt6svg6 libmuparser2v5 qt6-qpa-plugins fonts-liberation; do
    grep -qE "(^|, )$package( |,|$)" <<<"$depends" || fail "Depends lacks $package"
done

# Debian's policy checks; info tags are shown but do not fail the run, except
# a hardening tag (the build uses dpkg-buildflags with every hardening feature).
lintian_report=$(lintian --fail-on error,warning --pedantic --display-info "$deb") ||
    { echo "$lintian_report"; fail "lintian finds errors or warnings"; }
echo "$lintian_report"
if grep -E '(^|: )hardening-' <<<"$lintian_report"; then
    fail "lintian finds a binary built without Debian's hardening flags"
fi
echo "lintian: no errors, no warnings, no hardening tags"

# The unpacked package as a tree: the metainfo must find its desktop entry.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch/root"
changelog_head=$(zcat "$scratch/root/usr/share/doc/level-xp-editor/changelog.gz" | sed -n 1p)
grep -qF "level-xp-editor ($version) " <<<"$changelog_head" ||
    fail "the changelog's latest entry is not $version: $changelog_head"
appstreamcli validate-tree --no-net --strict "$scratch/root"

DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --reinstall "./$deb"

[ "$(command -v level-xp-editor)" = /usr/bin/level-xp-editor ] || fail "level-xp-editor is not /usr/bin/level-xp-editor"
[ "$(command -v expdat)" = /usr/bin/expdat ] || fail "expdat is not /usr/bin/expdat"
expdat_version=$(expdat --version)
echo "expdat --version: $expdat_version"
grep -qF "$version" <<<"$expdat_version" || fail "expdat --version does not say $version"
# expdat plot runs the installed plot program, which then reports the missing file.
plot_message=$(expdat plot "$scratch/missing.dat" -o "$scratch/curve.png" 2>&1 || true)
grep -qF "cannot read $scratch/missing.dat" <<<"$plot_message" ||
    fail "expdat plot did not reach the plot program: $plot_message"
echo "expdat plot: runs /usr/libexec/expdat/expdat-plot"

# The window reads config.cfg from XDG_CONFIG_HOME, as /usr/bin holds none; it
# must come up and keep running until timeout stops it (exit 124).
mkdir -p "$scratch/config/level-xp-editor" "$scratch/server/Script"
printf 'server path = %s\nlangue = en\n' "$scratch/server" \
    >"$scratch/config/level-xp-editor/config.cfg"
status=0
(cd "$scratch" && XDG_CONFIG_HOME="$scratch/config" QT_QPA_PLATFORM=offscreen \
    timeout 5 level-xp-editor) || status=$?
[ "$status" -eq 124 ] || fail "level-xp-editor ended with status $status within 5 seconds"
echo "level-xp-editor: started and ran until stopped"

desktop-file-validate "/usr/share/applications/$app_id.desktop"
echo "desktop-file-validate: /usr/share/applications/$app_id.desktop is valid"
appstreamcli validate --no-net --strict "/usr/share/metainfo/$app_id.metainfo.xml"

DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get remove -y -q level-xp-editor
[ ! -e /usr/bin/level-xp-editor ] || fail "apt-get remove left /usr/bin/level-xp-editor"
echo "package: builds, installs, starts, validates and uninstalls"
