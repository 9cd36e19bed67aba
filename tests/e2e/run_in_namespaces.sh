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
set -euo pipefail

if [ "$(id -u)" -ne 0 ]; then
    if [ "${CI:-}" = true ]; then
        echo "e2e: needs root to create network namespaces, and CI=true makes that a failure" >&2
        exit 1
    fi
    echo "skipped: needs root (the end-to-end tests create network namespaces)"
    exit 77
fi
if ! command -v ip >/dev/null 2>&1; then
    echo "e2e: the ip command (Debian package iproute2) is missing" >&2
    exit 1
fi

tag=t55e2e$$
console_ns=$tag-console
reader_ns=$tag-readers
console_if=t55c$$
reader_if=t55r$$

# Namespaces left by a run that was killed outright (no trap runs on SIGKILL).
for stale in $(ip netns list 2>/dev/null | awk '{print $1}' | grep -E '^t55e2e[0-9]+-' || true); do
    owner=${stale#t55e2e}
    owner=${owner%%-*}
    kill -0 "$owner" 2>/dev/null || ip netns del "$stale" 2>/dev/null || true
done

cleanup() {
    ip netns del "$console_ns" 2>/dev/null || true
    ip netns del "$reader_ns" 2>/dev/null || true
    ip link del "$console_if" 2>/dev/null || true
    ip link del "t55n$$" 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

ip netns add "$console_ns"
ip netns add "$reader_ns"
ip link add "$console_if" type veth peer name "$reader_if"
ip link set "$console_if" netns "$console_ns"
ip link set "$reader_if" netns "$reader_ns"

ip -n "$console_ns" link set lo up
ip -n "$console_ns" addr add 10.55.0.1/24 dev "$console_if"
ip -n "$console_ns" link set "$console_if" up
ip -n "$console_ns" route add default dev "$console_if"
# A second veth pair, unaddressed: the adapter without IPv4 address (dummy links need a module
# that containers often lack).
ip link add t55n$$ type veth peer name t55m$$
ip link set t55n$$ netns "$console_ns"
ip link set t55m$$ netns "$reader_ns"
ip -n "$console_ns" link set t55n$$ up

ip -n "$reader_ns" link set lo up
for host in 7 8 9; do
    ip -n "$reader_ns" addr add "10.55.0.$host/24" dev "$reader_if"
done
ip -n "$reader_ns" link set "$reader_if" up
ip -n "$reader_ns" route add default dev "$reader_if"

export T55_E2E_READER_NS=$reader_ns
export T55_E2E_CONSOLE_IF=$console_if
# Not exec: the trap must still run when the command ends.
status=0
ip netns exec "$console_ns" "$@" || status=$?
exit "$status"
