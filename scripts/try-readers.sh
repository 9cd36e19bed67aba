#!/usr/bin/env bash
# Runs the console against virtual readers without any hardware: t55console in one network
# namespace, `t55sim site` playing the readers in another, joined by a veth pair (the same set-up
# as the end-to-end tests, removed again when the console closes).
#
#   sudo -E scripts/try-readers.sh                  50 readers, each with a T5577 card in its
#                                                   field, swiping about every two seconds;
#                                                   press "搜寻连线读卡器 ↑"
#   sudo -E scripts/try-readers.sh --readers 3000   site options as in "t55sim site --help"
#   sudo -E scripts/try-readers.sh --readers 8 --power-up   readers that list themselves
#
# Needs root (namespaces), a desktop (-E keeps DISPLAY and XAUTHORITY for the window), and a build
# in out/build (scripts/setup.sh run or test makes one; T55_BUILD names another).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${T55_BUILD:-out/build}")
if [ "$(id -u)" -ne 0 ]; then
    echo "try-readers: needs root to create network namespaces; run it with sudo -E" >&2
    exit 1
fi
for program in app/t55console tools/t55sim/t55sim; do
    if [ ! -x "$build/$program" ]; then
        echo "try-readers: $build/$program is missing; build first (scripts/setup.sh run)" >&2
        exit 1
    fi
done
[ $# -gt 0 ] || set -- --readers 50 --cards t5577 --swipe-rate 0.5

# Inside the console's namespace: the console first, so that reports sent at power-up find its
# port open, then the site on the readers' side; the site goes when the console is closed.
exec tests/e2e/run_in_namespaces.sh bash -c '
    build=$1
    shift
    "$build/app/t55console" &
    console=$!
    for _ in $(seq 50); do
        ss -Hlun "sport = :39169" | grep -q . && break
        kill -0 "$console" 2>/dev/null || break
        sleep 0.1
    done
    ip netns exec "$T55_E2E_READER_NS" "$build/tools/t55sim/t55sim" site "$@" >/dev/null &
    site=$!
    status=0
    wait "$console" || status=$?
    kill "$site" 2>/dev/null || true
    wait "$site" 2>/dev/null || true
    exit "$status"
' try-readers "$build" "$@"
