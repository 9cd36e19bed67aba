#!/usr/bin/env bash
# Runs one fuzz target for a bounded time from its seeds.
#   run_fuzz.sh FUZZER SEEDS WORKDIR SECONDS [LIBFUZZER OPTIONS...]
# SEEDS is a folder of seed files, a file named *.lines of seeds one a line as they are, or a
# file of seeds one a line as pairs of hex digits; "#" starts a comment (in *.lines only at the
# start of a line).
# The options come after the defaults (-max_len=400 -timeout=10 -rss_limit_mb=2048) and so
# override them, e.g. -max_len=4096 or -dict=FILE. A failure keeps its input in WORKDIR/crashes.
set -euo pipefail
fuzzer=$1 seeds=$2 work=$3 seconds=$4
shift 4

rm -rf "$work/corpus"
mkdir -p "$work/corpus" "$work/crashes"
if [ -d "$seeds" ]; then
    cp "$seeds"/* "$work/corpus/"
else
    n=0
    while IFS= read -r line || [ -n "$line" ]; do
        [[ $line == \#* ]] && continue
        if [[ $seeds == *.lines ]]; then
            [ -n "$line" ] || continue
            n=$((n + 1))
            printf '%s' "$line" >"$work/corpus/seed$n"
            continue
        fi
        line=${line%%#*}
        line=${line//[[:space:]]/}
        [ -n "$line" ] || continue
        n=$((n + 1))
        printf '%b' "$(sed 's/../\\x&/g' <<<"$line")" >"$work/corpus/seed$n"
    done <"$seeds"
fi

if ! "$fuzzer" "$work/corpus" -max_total_time="$seconds" -max_len=400 -timeout=10 \
    -rss_limit_mb=2048 "$@" -print_final_stats=1 -artifact_prefix="$work/crashes/" \
    >"$work/fuzz.log" 2>&1; then
    tail -n 80 "$work/fuzz.log"
    echo "fuzz: failure; the input that caused it is in $work/crashes/" >&2
    exit 1
fi
grep -E '^(#[0-9]+.*DONE|stat::number_of_executed_units|Done [0-9]+ runs)' "$work/fuzz.log" | tail -n 3
