#!/usr/bin/env bash
# Runs a command inside a console-side network namespace that a veth pair joins to a
# reader-side namespace, and removes both on every exit.
#
#   console side: 10.55.0.1/24 on the veth, default route through it (so 255.255.255.255 leaves),
#                 and a second adapter without any IPv4 address
#   reader side:  10.55.0.7, 10.55.0.8 and 10.55.0.9 on the other end, where t55sim plays readers
#
# The command learns the reader namespace from T55_E2E_READER_NS and the console side's veth from
# T55_E2E_CONSOLE_IF. Needs root: elsewhere it
# prints a skip line and exits 77, except with CI=true, where a missing privilege is a failure.
#
# Every run takes a name of its own, t55x and 8 random hexadecimal digits, and records the
# namespaces it makes in a file of its run folder (T55_E2E_RUNS, else ${TMPDIR:-/tmp}/t55e2e-runs)
# that it holds locked for as long as it runs. A run killed outright (no trap runs on SIGKILL)
# leaves its record unlocked, and the next run removes what that record names. Nothing else is
# ever removed: no namespace is judged by its name, so those of other programs and of runs in
# other PID namespaces, which this one cannot see, are left alone.
set -euo pipefail

if [ "$(id -u)" -ne 0 ]; then
    if [ "${CI:-}" = true ]; then
        echo "e2e: needs root to create network namespaces, and CI=true makes that a failure" >&2
        exit 1
    fi
    echo "skipped: needs root (the end-to-end tests create network namespaces)"
    exit 77
fi
for tool in ip:iproute2 flock:util-linux; do
    if ! command -v "${tool%%:*}" >/dev/null 2>&1; then
        echo "e2e: the ${tool%%:*} command (Debian package ${tool#*:}) is missing" >&2
        exit 1
    fi
done

runs=${T55_E2E_RUNS:-${TMPDIR:-/tmp}/t55e2e-runs}
mkdir -p -m 0700 "$runs"
# The records name what root deletes: a folder that anyone else could write to, or that is not
# root's own, is not trusted.
if [ -L "$runs" ] || [ ! -d "$runs" ] || [ "$(stat -c %u "$runs")" != 0 ] ||
    [ $(("0$(stat -c %a "$runs")" & 022)) -ne 0 ]; then
    echo "e2e: the run folder $runs is not a folder that only root may write to" >&2
    exit 1
fi

# Records of earlier runs that nobody holds: their run is gone, and so may be what it made.
# Called with the record open on descriptor 9. The lock must be on the very file still at that
# name: a cleaner beside this one may have removed it, and a new run taken the name.
remove_if_stale() {
    flock -n 9 || return 0
    [ "$1" -ef /dev/fd/9 ] || return 0
    local kind name
    while read -r kind name; do
        if [ "$kind" = netns ]; then
            ip netns del "$name" 2>/dev/null || true
        fi
    done <"$1"
    rm -f "$1"
}
for record in "$runs"/*.run; do
    if [ -f "$record" ] && [ ! -L "$record" ]; then
        remove_if_stale "$record" 9<"$record" || true
    fi
done
unset record

# A name of this run's own. The record is locked before it has its name, so that no cleaner
# ever sees it unlocked while this run lives, and taken by a hard link, which fails when another
# run holds the name already. A name a namespace has already (someone else's) is not taken.
claim=$(mktemp "$runs/.claim.XXXXXXXX")
exec {lock}>"$claim"
flock -n "$lock"
for _ in 1 2 3 4 5 6 7 8; do
    id=$(od -An -N4 -tx4 /dev/urandom | tr -d ' \n')
    tag=t55x$id
    taken=$(ip netns list 2>/dev/null | awk -v tag="$tag-" 'index($1, tag) == 1')
    if [ -z "$taken" ] && ln "$claim" "$runs/$id.run" 2>/dev/null; then
        record=$runs/$id.run
        break
    fi
done
rm -f "$claim"
if [ -z "${record:-}" ]; then
    echo "e2e: no free run name in $runs" >&2
    exit 1
fi

console_ns=$tag-console
reader_ns=$tag-readers
# Interface names hold at most 15 characters; these are 12, and made in the namespaces
# themselves, never in the host's.
console_if=t55c$id
reader_if=t55r$id
bare_if=t55n$id
bare_peer=t55m$id
printf 'pid %s\nnetns %s\nnetns %s\n' "$$" "$console_ns" "$reader_ns" >&"$lock"

cleanup() {
    ip netns del "$console_ns" 2>/dev/null || true
    ip netns del "$reader_ns" 2>/dev/null || true
    rm -f "$record"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

ip netns add "$console_ns"
ip netns add "$reader_ns"
ip link add "$console_if" netns "$console_ns" type veth peer name "$reader_if" netns "$reader_ns"

ip -n "$console_ns" link set lo up
ip -n "$console_ns" addr add 10.55.0.1/24 dev "$console_if"
ip -n "$console_ns" link set "$console_if" up
ip -n "$console_ns" route add default dev "$console_if"
# A second veth pair, unaddressed: the adapter without IPv4 address (dummy links need a module
# that containers often lack).
ip link add "$bare_if" netns "$console_ns" type veth peer name "$bare_peer" netns "$reader_ns"
ip -n "$console_ns" link set "$bare_if" up

ip -n "$reader_ns" link set lo up
for host in 7 8 9; do
    ip -n "$reader_ns" addr add "10.55.0.$host/24" dev "$reader_if"
done
ip -n "$reader_ns" link set "$reader_if" up
ip -n "$reader_ns" route add default dev "$reader_if"

export T55_E2E_READER_NS=$reader_ns
export T55_E2E_CONSOLE_IF=$console_if
# Not exec: the trap must still run when the command ends. The command does not hold the
# record's lock: only this run does.
status=0
ip netns exec "$console_ns" "$@" {lock}>&- || status=$?
exit "$status"
