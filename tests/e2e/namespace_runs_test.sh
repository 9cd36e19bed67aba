#!/usr/bin/env bash
# run_in_namespaces.sh removes only what its own earlier runs made: a run killed outright is
# cleaned up by the next run, while a live run (even one in a PID namespace of its own, whose
# process the next run cannot see) and a namespace no run recorded are left alone; a run folder
# that others may write to is refused. Works in a run folder of its own, so that the e2e tests
# running beside it never see its runs. Needs root, as the script does.
set -euo pipefail

if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: needs root (the end-to-end tests create network namespaces)"
    exit 77
fi
script=$(cd "$(dirname "$0")" && pwd)/run_in_namespaces.sh
T55_E2E_RUNS=$(mktemp -d "${TMPDIR:-/tmp}/t55e2e-runs-test.XXXXXX")
export T55_E2E_RUNS
foreign=t55x$(od -An -N4 -tx4 /dev/urandom | tr -d ' \n')-console

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
exists() { [ -e "/run/netns/$1" ]; }
cleanup() {
    touch "$T55_E2E_RUNS/stop"
    wait 2>/dev/null || true
    ip netns del "$foreign" 2>/dev/null || true
    rm -rf "$T55_E2E_RUNS"
}
trap cleanup EXIT

# A command that says its reader namespace in a file, then runs until told to stop.
hold() {
    echo "bash -c 'echo \$T55_E2E_READER_NS >$T55_E2E_RUNS/$1.ns; until [ -e $T55_E2E_RUNS/stop ]; do sleep 0.1; done'"
}
await() {
    for _ in $(seq 100); do
        [ -s "$T55_E2E_RUNS/$1.ns" ] && return 0
        sleep 0.1
    done
    fail "the $1 run never started"
}

ip netns add "$foreign"

# A live run whose process lives in a PID namespace of its own.
unshare --pid --fork bash -c "$script $(hold hidden)" &
await hidden
hidden=$(cat "$T55_E2E_RUNS/hidden.ns")

# A run killed outright: its trap never runs.
bash -c "$script $(hold killed)" &
await killed
killed=$(cat "$T55_E2E_RUNS/killed.ns")
record=$(grep -l "^netns $killed\$" "$T55_E2E_RUNS"/*.run)
kill -KILL "$(awk '$1 == "pid" {print $2}' "$record")"
sleep 0.2
exists "$killed" || fail "the killed run's namespace went before a run removed it"

"$script" true || fail "a run beside the others failed"
exists "$killed" && fail "the killed run's reader namespace was left"
exists "${killed%-readers}-console" && fail "the killed run's console namespace was left"
[ -e "$record" ] && fail "the killed run's record was left"
exists "$hidden" || fail "a live run in another PID namespace lost its namespace"
exists "$foreign" || fail "a namespace no run recorded was removed"

touch "$T55_E2E_RUNS/stop"
wait
exists "$hidden" && fail "a run that ended left its namespace"
[ -z "$(find "$T55_E2E_RUNS" -name '*.run')" ] || fail "a run that ended left its record"

open_folder=$T55_E2E_RUNS/open
mkdir -m 0777 "$open_folder"
chmod 0777 "$open_folder"
if T55_E2E_RUNS=$open_folder "$script" true 2>"$T55_E2E_RUNS/refused"; then
    fail "a run folder that anyone may write to was used"
fi
grep -q "is not a folder that only root may write to" "$T55_E2E_RUNS/refused" ||
    fail "the refusal did not say why: $(cat "$T55_E2E_RUNS/refused")"
echo "namespace runs: all passed"
