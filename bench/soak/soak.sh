#!/usr/bin/env bash
# A soak run of the real console: t55console (offscreen, settings in a folder of its own) in a
# console-side network namespace, t55_soak_load in the reader-side one playing real readers at
# 5,000 swipes a second beside the forged and hostile mix. One line a minute with the load's
# figures and the console's resident memory; at the end a summary, and a non-zero exit if any
# real acknowledgement was lost, the console died, or its memory grew by more than the margin
# after the warm-up. The console keeps its journal (as shipped, in a data folder of the run's own):
# the summary gives its size against max-size and the real acknowledgements it does not hold.
#
#   bench/soak/soak.sh [--minutes N] [options] [-- load options]
#
# Needs root (it makes network namespaces, through tests/e2e/run_in_namespaces.sh, which also
# removes them on every exit). The programs come from the build folder (default out/build).
# shellcheck disable=SC2317  # the functions the traps call look unreachable to it
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)

usage() {
    cat <<EOF
usage: bench/soak/soak.sh [options] [-- t55_soak_load options]

  --minutes N          how long the load runs (60)
  --rate N             real swipes a second (5000)
  --no-hostile         real swipes only: no forged mix, no discovery answers
  --no-boxes           the forged mix without the card results that raise boxes
  --warmup-minutes N   memory growth counts from the first line at or after this (5); a run
                       that ends sooner shows its memory without judging it. The default
                       leaves the reader table the 4 minutes that 400 new readers a second take
                       to reach its bound of 100,000 rows
  --rss-margin-mb N    growth of the console's resident memory after the warm-up that fails the
                       run (16)
  --report-seconds N   one line this often (60)
  --build DIR          the build folder holding app/t55console and bench/soak/t55_soak_load
                       (out/build of the repository)
  --journal-max-size S the journal's max-size (1G, as shipped); a run whose journal is pruned
                       cannot count what it lacks, so give room for the whole run to count it
                       (5,000 swipes a second keep about 2G an hour)
  --no-journal         the console keeps no journal
  --console-log        turn the console's logging categories on (t55.*); its log is printed at
                       the end, so keep this to short runs
  -h, --help           this text

Exit status: 0 when every real swipe was acknowledged and memory stayed within the margin,
1 when not (or the console died), 2 for bad arguments, 77 without root.
EOF
}

inside() {
    # Runs in the console's namespace; SOAK_* come from the outer half below. The two pids are
    # globals: the exit trap that stops them runs after this function has returned.
    console_pid=''
    load_pid=''
    stop_inside() {
        local pid
        for pid in $load_pid $console_pid; do
            kill -TERM "$pid" 2>/dev/null || true
        done
        for pid in $load_pid $console_pid; do
            wait "$pid" 2>/dev/null || true
        done
    }
    trap stop_inside EXIT
    trap 'exit 143' TERM
    echo $$ >"$SOAK_WORK/inside.pid"

    mkdir -p "$SOAK_WORK/config/t55console" "$SOAK_WORK/data"
    mkdir -m 0700 "$SOAK_WORK/runtime"
    if [ "$SOAK_JOURNAL" = 1 ]; then
        printf '[journal]\nmax-size=%s\n' "$SOAK_JOURNAL_MAX" >"$SOAK_WORK/config/t55console/t55console.ini"
    else
        printf '[journal]\nenabled=false\n' >"$SOAK_WORK/config/t55console/t55console.ini"
    fi
    chmod 0600 "$SOAK_WORK/config/t55console/t55console.ini"
    local logging=''
    [ "$SOAK_CONSOLE_LOG" = 1 ] && logging='t55.*=true'
    QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$SOAK_WORK/config" \
        XDG_DATA_HOME="$SOAK_WORK/data" XDG_RUNTIME_DIR="$SOAK_WORK/runtime" QT_LOGGING_RULES="$logging" \
        "$SOAK_CONSOLE" >"$SOAK_WORK/console.log" 2>&1 &
    console_pid=$!

    # Ready once its socket is open: 39169 is 9901 in /proc/net/udp, this namespace's own.
    local waited=0
    until grep -q '^ *[0-9]*: 00000000:9901 ' /proc/net/udp; do
        if ! kill -0 "$console_pid" 2>/dev/null || [ "$waited" -ge 200 ]; then
            echo "soak: the console did not open port 39169; it said:" >&2
            cat "$SOAK_WORK/console.log" >&2
            return 1
        fi
        sleep 0.1
        waited=$((waited + 1))
    done

    rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$console_pid/status" 2>/dev/null || echo 0; }
    seconds_of() {  # t=M:SS in a line of the load
        local t
        t=$(grep -o ' t=[0-9]*:[0-9]*' <<<"$1" | cut -d= -f2 || true)
        [ -n "$t" ] || t=0:0
        echo $((10#${t%%:*} * 60 + 10#${t##*:}))
    }

    local rss_start rss_first='' rss_last=0 rss_max=0 rss_warm='' warm_at=''
    rss_start=$(rss_kb)
    echo "soak: console pid $console_pid, rss_kb=$rss_start before the load;" \
        "$SOAK_MINUTES min at $SOAK_RATE swipes/s, warm-up $SOAK_WARMUP min"

    exec 3< <(exec ip netns exec "$T55_E2E_READER_NS" "$SOAK_LOAD" --console 10.55.0.1 \
        --seconds $((SOAK_MINUTES * 60)) --rate "$SOAK_RATE" \
        --report-seconds "$SOAK_REPORT_SECONDS" "$@")
    load_pid=$!

    local line total='' died=0 rss
    while IFS= read -r line <&3; do
        rss=$(rss_kb)
        if ! kill -0 "$console_pid" 2>/dev/null; then
            died=1
        fi
        [ -z "$rss_first" ] && rss_first=$rss
        rss_last=$rss
        [ "$rss" -gt "$rss_max" ] && rss_max=$rss
        if [ -z "$rss_warm" ] && [ "$(seconds_of "$line")" -ge $((SOAK_WARMUP * 60)) ] &&
            [ "${line%% *}" = soak ]; then
            rss_warm=$rss
            warm_at=$(grep -o ' t=[0-9:]*' <<<"$line" | cut -d= -f2 || true)
        fi
        echo "$line rss_kb=$rss"
        [ "${line%% *}" = total ] && total=$line
        if [ "$died" = 1 ]; then
            echo "soak: the console (pid $console_pid) is gone" >&2
            break
        fi
    done
    local load_status=0
    wait "$load_pid" || load_status=$?
    load_pid=''

    # The journal as the console left it: its size against max-size, and the real readers'
    # reports it holds against the acknowledgements the load counted. Read while the console
    # runs (readers never wait for the writer); a journal pruned meanwhile cannot be counted.
    journal_summary() {
        local acked=$1 db="$SOAK_WORK/data/t55console/journal.sqlite" bytes max held first
        if [ ! -f "$db" ]; then
            echo "summary: FAIL: no journal at $db"
            return 1
        fi
        bytes=$(($(stat -c %s "$db") + $(stat -c %s "$db-wal" 2>/dev/null || echo 0)))
        max=$(numfmt --from=iec "$SOAK_JOURNAL_MAX")
        first=$(sqlite3 -readonly "$db" 'SELECT coalesce(min(id), 0) FROM datagram')
        held=$(sqlite3 -readonly "$db" "SELECT count(*) FROM event WHERE reader IN ($SOAK_REAL_READERS)")
        echo "summary: journal $bytes bytes with its log (max-size $max), $held events of the" \
            "real readers, first datagram id $first"
        if [ "$first" -gt 1 ]; then
            echo "summary: the journal was pruned: what it lacks is not counted"
            return 0
        fi
        local missing=$((acked - held))
        [ "$missing" -lt 0 ] && missing=0
        echo "summary: acknowledged but not in the journal: $missing"
        [ "$missing" = 0 ] || { echo "summary: FAIL: acknowledged swipes missing from the journal"; return 1; }
    }

    local failed=0
    figure() { grep -o " $1=[0-9.-]*" <<<"$total" | cut -d= -f2 || true; }
    echo
    if [ -z "$total" ]; then
        echo "summary: the load ended without its total line (status $load_status)"
        failed=1
    else
        echo "summary: real swipes sent $(figure sent), acked $(figure acked)," \
            "lost $(figure lost), late $(figure late), duplicates $(figure dup);" \
            "latency p50 $(figure p50_ms) ms, p99 $(figure p99_ms) ms over the run"
        echo "summary: forged sent $(figure forged) (unresolved $(figure unresolved)," \
            "spray $(figure spray), boxes $(figure boxes), garbage $(figure garbage)," \
            "oversize $(figure oversize)), discovery answers $(figure discovery);" \
            "replies seen at broadcast/multicast addresses $(figure sprayed_seen)"
        if [ "$(figure lost)" != 0 ]; then
            echo "summary: FAIL: $(figure lost) real acknowledgements lost"
            failed=1
        fi
    fi
    echo "summary: console rss_kb start $rss_start, first $rss_first, last $rss_last," \
        "max $rss_max, after warm-up ${rss_warm:-none}${warm_at:+ (at $warm_at)}"
    if [ -n "$rss_warm" ]; then
        local growth=$((rss_last - rss_warm))
        echo "summary: growth after warm-up ${growth} kB (margin $((SOAK_MARGIN_MB * 1024)) kB)"
        if [ "$growth" -gt $((SOAK_MARGIN_MB * 1024)) ]; then
            echo "summary: FAIL: the console's memory grew by more than the margin"
            failed=1
        fi
    else
        echo "summary: the run ended before the warm-up did: memory growth not judged"
    fi
    if [ "$SOAK_JOURNAL" = 1 ]; then
        journal_summary "$(figure acked)" || failed=1
    fi
    if [ "$died" = 1 ] || ! kill -0 "$console_pid" 2>/dev/null; then
        echo "summary: FAIL: the console died"
        failed=1
    fi
    if [ -s "$SOAK_WORK/console.log" ]; then
        echo "summary: the console's output (last 40 lines):"
        tail -n 40 "$SOAK_WORK/console.log" | sed 's/^/  console: /'
    fi
    [ "$failed" = 0 ] && echo "summary: PASS"
    return "$failed"
}

if [ "${1:-}" = --inside ]; then
    shift
    inside "$@"
    exit $?
fi

minutes=60
rate=5000
warmup=''
margin=16
report=60
build="$root/out/build"
console_log=0
journal=1
journal_max=1G
load_args=()
hostile=1
boxes=1
while [ $# -gt 0 ]; do
    case $1 in
        --minutes) minutes=${2:?}; shift 2 ;;
        --rate) rate=${2:?}; shift 2 ;;
        --no-hostile) hostile=0; shift ;;
        --no-boxes) boxes=0; shift ;;
        --warmup-minutes) warmup=${2:?}; shift 2 ;;
        --rss-margin-mb) margin=${2:?}; shift 2 ;;
        --report-seconds) report=${2:?}; shift 2 ;;
        --build) build=${2:?}; shift 2 ;;
        --console-log) console_log=1; shift ;;
        --journal-max-size) journal_max=${2:?}; shift 2 ;;
        --no-journal) journal=0; shift ;;
        -h | --help) usage; exit 0 ;;
        --) shift; load_args+=("$@"); break ;;
        *) echo "soak: unknown argument: $1" >&2; usage >&2; exit 2 ;;
    esac
done
for number in "$minutes" "$rate" "$margin" "$report" ${warmup:+"$warmup"}; do
    if ! [[ $number =~ ^[0-9]+$ ]]; then
        echo "soak: minutes, rates, margins and seconds are whole numbers, not \"$number\"" >&2
        exit 2
    fi
done
if [ "$minutes" -lt 1 ] || [ "$report" -lt 1 ] || [ "$rate" -lt 1 ]; then
    echo "soak: --minutes, --rate and --report-seconds are at least 1" >&2
    exit 2
fi
warmup=${warmup:-5}
[ "$hostile" = 0 ] && load_args=(--no-hostile "${load_args[@]}")
[ "$boxes" = 0 ] && load_args=(--box-rate 0 "${load_args[@]}")

console=$build/app/t55console
load=$build/bench/soak/t55_soak_load
for program in "$console" "$load"; do
    if [ ! -x "$program" ]; then
        echo "soak: $program is missing; build first (cmake --build $build)" >&2
        exit 2
    fi
done

work=$(mktemp -d /tmp/t55soak.XXXXXX)
runner=''
stop_outer() {
    # The namespaces' runner waits for the half inside them, so that half is stopped first.
    if [ -n "$runner" ] && kill -0 "$runner" 2>/dev/null; then
        if [ -s "$work/inside.pid" ]; then
            kill -TERM "$(cat "$work/inside.pid")" 2>/dev/null || true
        fi
        wait "$runner" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap stop_outer EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

export SOAK_WORK=$work SOAK_CONSOLE=$console SOAK_LOAD=$load SOAK_MINUTES=$minutes \
    SOAK_RATE=$rate SOAK_WARMUP=$warmup SOAK_MARGIN_MB=$margin SOAK_REPORT_SECONDS=$report \
    SOAK_CONSOLE_LOG=$console_log SOAK_JOURNAL=$journal SOAK_JOURNAL_MAX=$journal_max \
    SOAK_REAL_READERS="'10.55.0.7', '10.55.0.8', '10.55.0.9'"
status=0
"$root/tests/e2e/run_in_namespaces.sh" bash "$here/soak.sh" --inside "${load_args[@]}" &
runner=$!
wait "$runner" || status=$?
runner=''
exit "$status"
