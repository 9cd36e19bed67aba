#!/usr/bin/env bash
# Runs one fuzz target for a bounded time from the seed datagrams (one hex datagram a line).
#   run_fuzz.sh FUZZER SEEDS WORKDIR SECONDS
set -euo pipefail
fuzzer=$1 seeds=$2 work=$3 seconds=$4

rm -rf "$work/corpus"
mkdir -p "$work/corpus" "$work/crashes"
n=0
while IFS= read -r line || [ -n "$line" ]; do
    line=${line%%#*}
    line=${line//[[:space:]]/}
    [ -n "$line" ] || continue
    n=$((n + 1))
    printf '%b' "$(sed 's/../\\x&/g' <<<"$line")" >"$work/corpus/seed$n"
done <"$seeds"

if ! "$fuzzer" "$work/corpus" -max_total_time="$seconds" -max_len=400 -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/crashes/" \
    >"$work/fuzz.log" 2>&1; then
    tail -n 80 "$work/fuzz.log"
    echo "fuzz: failure; the input that caused it is in $work/crashes/" >&2
    exit 1
fi
grep -E '^(#[0-9]+.*DONE|stat::number_of_executed_units|Done [0-9]+ runs)' "$work/fuzz.log" | tail -n 3
