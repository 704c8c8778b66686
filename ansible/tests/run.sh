#!/usr/bin/env bash
# The collection lxe.expdat against three server folders on this machine,
# through a local connection: the operator's playbook (playbooks/exp-table.yml)
# in check mode with diff writes nothing, its first run changes every server,
# its second run changes none, writes nothing and shows no CSV content even
# with -vvv; then tests/fleet-test.yml checks check mode, diff mode, the index
# applied once, the failures and the replacing of a file that does not load.
#
#   bash ansible/tests/run.sh BUILD_DIR     (BUILD_DIR holds cli/expdat and demo/)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
[ -x "$build/cli/expdat" ] || { echo "no $build/cli/expdat: build first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
started=$(date +%s)

servers=(eu1 eu2 us1)
{
    echo "[game_servers]"
    for server in "${servers[@]}"; do
        mkdir -p "$work/program-$server"
        "$build/demo/make-demo-server" "$work/$server" "$work/program-$server" >/dev/null
        echo "$server server_root=$work/$server"
    done
    echo "[game_servers:vars]"
    echo "ansible_connection=local"
    echo "ansible_python_interpreter=/usr/bin/python3"
} >"$work/servers.ini"

# expdat from the build, found on the PATH as on a server with the package.
export PATH="$build/cli:$PATH"
export ANSIBLE_COLLECTIONS_PATH="$here/collections"
export ANSIBLE_HOME="$work/ansible-home"
export ANSIBLE_LOCAL_TEMP="$work/ansible-tmp" ANSIBLE_REMOTE_TEMP="$work/ansible-remote-tmp"
export ANSIBLE_NOCOLOR=1 ANSIBLE_RETRY_FILES_ENABLED=0 ANSIBLE_PIPELINING=1

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# Every file of the three servers with its checksum.
state() {
    (cd "$work" && find "${servers[@]}" -type f -print0 | sort -z | xargs -0 sha256sum)
}

# Runs a playbook, shows its output, and checks each server's recap for `changed=N`.
play() {
    local changed=$1
    shift
    local log="$work/play.log"
    if ! ansible-playbook -i "$work/servers.ini" "$@" >"$log" 2>&1; then
        cat "$log"
        fail "ansible-playbook $*"
    fi
    cat "$log"
    for server in "${servers[@]}"; do
        grep -Eq "^$server +: ok=[0-9]+ +changed=$changed +unreachable=0 +failed=0" "$log" ||
            fail "$server did not report changed=$changed"
    done
}

# The module's documentation parses (ansible-doc refuses it otherwise).
ansible-doc lxe.expdat.exp_table >/dev/null || fail "ansible-doc lxe.expdat.exp_table"

original=$(state)

echo "== check mode with diff: every server would change, nothing is written"
play 1 "$here/playbooks/exp-table.yml" --check --diff
for line in "-LevelMax 150" "+LevelMax 152" "-level 1: LevelCode 1, experience 520" \
    "+level 1: LevelCode 1, experience 260" "+level 152: LevelCode 152, experience final"; do
    grep -qx -- "$line" "$work/play.log" || fail "the diff shows no \"$line\""
done
[ "$(state)" = "$original" ] || fail "check mode wrote"

echo "== first run: every server changes"
play 1 "$here/playbooks/exp-table.yml"
for server in "${servers[@]}"; do
    file="$work/$server/Script/Exp.dat"
    shown=$(expdat show --csv "$file")
    for row in "1,1,260" "149,149,7705870" "150,150,7705870" "151,151,8000000" "152,152,final"; do
        grep -qx "$row" <<<"$shown" || fail "$server: no row $row"
    done
    # The backup holds the table as it was before the run.
    backup=$(sha256sum <"$file.sav" | cut -d' ' -f1)
    grep -qx "$backup  $server/Script/Exp.dat" <<<"$original" || fail "$server: the .sav"
done
declared=$(state)

echo "== second run, verbose: nothing changes, nothing is written, every .sav stays"
play 0 "$here/playbooks/exp-table.yml" -vvv
[ "$(state)" = "$declared" ] || fail "the second run wrote"
# The CSV travels in the module's arguments, which -vvv prints: it must show
# there as Ansible's mark of a hidden value, never the bytes or their base64.
csv_base64=$(base64 -w0 "$here/playbooks/files/season.csv")
grep -qF "${csv_base64:0:40}" "$work/play.log" && fail "-vvv shows the CSV's content"
grep -qF "1,1,520" "$work/play.log" && fail "-vvv shows the CSV's lines"
grep -q "VALUE_SPECIFIED_IN_NO_LOG_PARAMETER" "$work/play.log" || fail "-vvv shows no hidden CSV"
play 0 "$here/playbooks/exp-table.yml" --check --diff
[ "$(state)" = "$declared" ] || fail "check mode wrote"

echo "== check mode, diff mode, the index once, failures, a broken file replaced"
play 6 "$here/tests/fleet-test.yml"

echo "ansible: 3 servers, 5 playbook runs, all passed in $(($(date +%s) - started)) s"
