#!/usr/bin/env python3
"""How fast the console acknowledges swipes, against what a C program that only acknowledges
manages on the same machine in the same run. Across the end-to-end tests' two network namespaces
(the hosts in the console's, the load in the readers'), one after the other:

  plain     t55_ack_reflector --batch 1   (recv + sendto)
  batched   t55_ack_reflector --batch 64  (recvmmsg + sendmmsg)
  console   app/t55console, the real window offscreen
  watch     t55ctl watch --json, its output to /dev/null
  console-full, watch-full   the same two with their journal's sync=full (--no-full-sync
            leaves them out)

each measured windowed (t55_ack_load keeping --window swipes outstanding: acknowledgements a
second) and paced (--paced-rate swipes a second: latency from send to acknowledgement, p50, p99
and the worst, and how many were lost). Then a table and the ratios, and the search burst of
t55_bench_search_burst (--search-readers readers answering at once into the window).

  bench/ackrate/ackrate.py [--build out/build] [options]

As root: it runs itself through tests/e2e/run_in_namespaces.sh, which removes the namespaces on
every exit. About a minute with the defaults; long paced runs, for example:

  bench/ackrate/ackrate.py --only console --no-windowed --paced-rate 25000 --seconds 300

and where the console's time goes under the windowed load:

  bench/ackrate/ackrate.py --only console --no-paced --search-readers 0 --perf /tmp/profile
  perf report -i /tmp/profile/console.data

Timings on a shared machine are noisy: compare figures of one run, and run it more than once.
"""
import argparse
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
HOSTS = ("plain", "batched", "console", "watch")
# The console and the watch again, their journal synced to the disk at every commit.
FULL_SYNC_HOSTS = ("console-full", "watch-full")
PORT = 39169
# The readers' addresses: local on the readers' side (a route the driver adds), so that the load
# can play as many readers as it likes.
READER_BLOCK = "10.55.1.0/24"
FIRST_READER = "10.55.1.10"


def options():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--build", default=os.path.join(ROOT, "out/build"),
                   help="the build folder (out/build of the repository)")
    p.add_argument("--seconds", type=float, default=None,
                   help="seconds of each windowed and each paced run (5 each)")
    p.add_argument("--windowed-seconds", type=float, default=5.0)
    p.add_argument("--paced-seconds", type=float, default=5.0)
    p.add_argument("--window", type=int, default=512, help="swipes outstanding, windowed (512)")
    p.add_argument("--paced-rate", type=float, default=5000, help="swipes a second, paced (5000)")
    p.add_argument("--readers", type=int, default=16, help="readers the load plays (16)")
    p.add_argument("--load-threads", type=int, default=2,
                   help="threads of the windowed load (2): one is not always more than the "
                        "reflectors need")
    p.add_argument("--only", default=",".join(HOSTS),
                   help="the hosts to measure, joined by commas (" + ",".join(HOSTS) + ")")
    p.add_argument("--no-windowed", action="store_true", help="paced runs only")
    p.add_argument("--no-journal", action="store_true",
                   help="the console and the watch keep no journal ([journal] enabled=false)")
    p.add_argument("--journal-sync", choices=("normal", "full"), default="normal",
                   help="their journal's sync (normal)")
    p.add_argument("--no-full-sync", action="store_true",
                   help="without the rows of console-full and watch-full (sync=full)")
    p.add_argument("--no-paced", action="store_true", help="windowed runs only")
    p.add_argument("--search-readers", type=int, default=10000,
                   help="readers answering the search burst; 0 for none (10000)")
    p.add_argument("--rounds", type=int, default=1,
                   help="measure every host this many times, in turns, and show the median "
                        "of each figure (the worst of the worst latencies, the sum of losses)")
    p.add_argument("--search-rounds", type=int, default=3)
    p.add_argument("--perf", metavar="DIR",
                   help="record each host's windowed run with perf record into DIR/HOST.data "
                        "(perf report -i DIR/console.data shows where its time went)")
    p.add_argument("--perf-paced", action="store_true",
                   help="record the paced runs with perf instead of the windowed ones: where "
                        "the latency's tail comes from (with --perf-args \"-e sched:sched_switch "
                        "-e sched:sched_wakeup\", perf sched timehist shows each run of the thread)")
    p.add_argument("--perf-args", default="-F 999 -g",
                   help="perf record's options (-F 999 -g); --call-graph dwarf gives whole "
                        "stacks of code built without frame pointers")
    o = p.parse_args()
    if o.perf:
        o.perf = os.path.abspath(o.perf)
        os.makedirs(o.perf, exist_ok=True)
    if o.rounds < 1:
        p.error("--rounds is at least 1")
    if o.seconds is not None:
        o.windowed_seconds = o.paced_seconds = o.seconds
    o.only = [h for h in o.only.split(",") if h]
    unknown = [h for h in o.only if h not in HOSTS + FULL_SYNC_HOSTS]
    if unknown:
        p.error("unknown host " + ", ".join(unknown) + "; the hosts are " +
                ", ".join(HOSTS + FULL_SYNC_HOSTS))
    if not o.no_full_sync and not o.no_journal and o.journal_sync == "normal":
        o.only += [h for h in FULL_SYNC_HOSTS
                   if h.split("-")[0] in o.only and h not in o.only]
    if o.no_windowed and o.no_paced and o.search_readers == 0:
        p.error("nothing left to measure")
    return o


def port_open():
    with open("/proc/net/udp") as table:
        return any(line.split()[1].endswith(f":{PORT:04X}")
                   for line in table.readlines()[1:])


def host_config(o, work, sync):
    """A settings folder of the run's own; its journal (in a data folder of the run's own too)
    on as shipped, or off with --no-journal."""
    config = tempfile.mkdtemp(dir=work)
    o.journal_sync, asked = sync, o.journal_sync
    try:
        return write_config(o, config)
    finally:
        o.journal_sync = asked


def write_config(o, config):
    if o.no_journal or o.journal_sync != "normal":
        os.makedirs(os.path.join(config, "t55console"), mode=0o700)
        settings = os.path.join(config, "t55console", "t55console.ini")
        with open(os.open(settings, os.O_WRONLY | os.O_CREAT, 0o600), "w") as f:
            f.write("[journal]\n" + ("enabled=false\n" if o.no_journal else
                                     f"sync={o.journal_sync}\n"))
    return config


def start(name, o, work):
    build = o.build
    sync = "full" if name.endswith("-full") else o.journal_sync
    if name in ("plain", "batched"):
        command = [os.path.join(build, "bench/ackrate/t55_ack_reflector"),
                   "--batch", "1" if name == "plain" else "64"]
        env = dict(os.environ)
    elif name.startswith("console"):
        command = [os.path.join(build, "app/t55console")]
        config = host_config(o, work, sync)
        runtime = tempfile.mkdtemp(dir=work)
        os.chmod(runtime, 0o700)
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_CONFIG_HOME=config,
                   XDG_DATA_HOME=tempfile.mkdtemp(dir=work), XDG_RUNTIME_DIR=runtime)
    else:
        command = [os.path.join(build, "tools/t55ctl/t55ctl"), "watch", "--json"]
        env = dict(os.environ, XDG_CONFIG_HOME=host_config(o, work, sync),
                   XDG_DATA_HOME=tempfile.mkdtemp(dir=work))
    log = open(os.path.join(work, name + ".log"), "w+")
    host = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=log, env=env)
    for _ in range(200):
        if port_open():
            break
        if host.poll() is not None:
            break
        time.sleep(0.05)
    if host.poll() is not None or not port_open():
        host.kill()
        host.wait()
        log.seek(0)
        sys.exit(f"ackrate: {name} did not open port {PORT}; it said:\n{log.read()}")
    time.sleep(0.5)  # the window's first paint and the like, before the load
    return host, log


def load(o, *mode):
    ns = os.environ["T55_E2E_READER_NS"]
    command = ["ip", "netns", "exec", ns, os.path.join(o.build, "bench/ackrate/t55_ack_load"),
               "--console", "10.55.0.1", "--first-reader", FIRST_READER,
               "--reader-count", str(o.readers), *mode]
    done = subprocess.run(command, capture_output=True, text=True)
    line = done.stdout.strip().splitlines()[-1] if done.stdout.strip() else ""
    if done.returncode != 0 or not line.startswith("ackload "):
        sys.exit(f"ackrate: the load failed ({done.returncode}): {done.stderr.strip()}")
    return {k: float(v) if k != "mode" else v
            for k, v in (field.split("=", 1) for field in line.split()[1:])}


def measure(name, o, work):
    host, log = start(name, o, work)
    result = {}
    def recorded(paced, *mode):
        perf = None
        if o.perf and paced == o.perf_paced:
            perf = subprocess.Popen(["perf", "record", *o.perf_args.split(), "-o",
                                     os.path.join(o.perf, name + ".data"), "-p", str(host.pid)],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            return load(o, *mode)
        finally:
            if perf is not None:
                perf.send_signal(signal.SIGINT)
                perf.wait()

    try:
        if not o.no_windowed:
            result["windowed"] = recorded(False, "--seconds", str(o.windowed_seconds),
                                          "--window", str(o.window),
                                          "--threads", str(o.load_threads))
        if not o.no_paced:
            result["paced"] = recorded(True, "--seconds", str(o.paced_seconds),
                                       "--rate", str(o.paced_rate))
    finally:
        alive = host.poll() is None
        host.send_signal(signal.SIGTERM)
        try:
            host.wait(timeout=10)
        except subprocess.TimeoutExpired:
            host.kill()
            host.wait()
        log.close()
    if not alive:
        print(f"ackrate: {name} died during its run (status {host.returncode})", file=sys.stderr)
    return result


def combined(runs):
    """One host's rounds as one: medians of rates and latencies, the worst maximum, sums of
    what went wrong."""
    result = {}
    for mode in runs[0]:
        figures = [run[mode] for run in runs]
        result[mode] = {key: statistics.median(f[key] for f in figures)
                        for key in ("acks_per_s", "p50_us", "p99_us")}
        result[mode]["max_us"] = max(f["max_us"] for f in figures)
        for key in ("lost", "late", "dup", "stray", "unsent"):
            result[mode][key] = sum(f[key] for f in figures)
    return result


def table(results, o):
    print()
    head = f"{'host':12}"
    if not o.no_windowed:
        head += f" | {'acks/s (window ' + str(o.window) + ')':>24} {'lost':>6}"
    if not o.no_paced:
        head += (f" | {'paced ' + format(o.paced_rate, '.0f') + '/s p50 us':>22} {'p99 us':>9}"
                 f" {'max us':>9} {'lost':>6} {'late':>5}")
    print(head)
    print("-" * len(head))
    for name in o.only:
        r = results[name]
        row = f"{name:12}"
        if "windowed" in r:
            w = r["windowed"]
            row += f" | {w['acks_per_s']:24.0f} {w['lost']:6.0f}"
        if "paced" in r:
            p = r["paced"]
            row += (f" | {p['p50_us']:22.1f} {p['p99_us']:9.1f} {p['max_us']:9.1f}"
                    f" {p['lost']:6.0f} {p['late']:5.0f}")
        print(row)

    def ratio(a, b, mode, key, label):
        if a in results and b in results and mode in results[a] and mode in results[b]:
            bottom = results[b][mode][key]
            value = results[a][mode][key] / bottom if bottom > 0 else float("nan")
            print(f"  {label:34} {value:6.2f}")

    print()
    ratio("console", "plain", "windowed", "acks_per_s", "acks/s console/plain")
    ratio("console", "batched", "windowed", "acks_per_s", "acks/s console/batched")
    ratio("watch", "plain", "windowed", "acks_per_s", "acks/s watch/plain")
    ratio("watch", "batched", "windowed", "acks_per_s", "acks/s watch/batched")
    ratio("console-full", "plain", "windowed", "acks_per_s", "acks/s console-full/plain")
    ratio("watch-full", "plain", "windowed", "acks_per_s", "acks/s watch-full/plain")
    ratio("console", "plain", "paced", "p99_us", "paced p99 console/plain")
    ratio("watch", "plain", "paced", "p99_us", "paced p99 watch/plain")
    ratio("console-full", "plain", "paced", "p99_us", "paced p99 console-full/plain")
    ratio("watch-full", "plain", "paced", "p99_us", "paced p99 watch-full/plain")
    lost = sum(r[m]["lost"] for r in results.values() for m in r)
    print(f"  {'acknowledgements lost, all runs':34} {lost:6.0f}")
    for name, r in results.items():
        for mode, figures in r.items():
            if figures["unsent"] or figures["stray"] or figures["dup"]:
                print(f"  {name} {mode}: {figures['unsent']:.0f} swipes the load could not send, "
                      f"{figures['stray']:.0f} acknowledgements matching no swipe, "
                      f"{figures['dup']:.0f} duplicates")


def inside(o):
    subprocess.run(["ip", "-n", os.environ["T55_E2E_READER_NS"], "route", "add", "local",
                    READER_BLOCK, "dev", "lo"], check=True)
    runs = []
    if not o.no_windowed:
        runs.append(f"windowed ({o.window} outstanding) {o.windowed_seconds:g} s")
    if not o.no_paced:
        runs.append(f"paced {o.paced_rate:g}/s for {o.paced_seconds:g} s")
    rounds = f", {o.rounds} rounds" if o.rounds > 1 else ""
    with open("/proc/loadavg") as average:
        print(f"ackrate: {o.readers} readers; {', '.join(runs) or 'no acknowledgement runs'}"
              f"{rounds}; load average {average.read().split()[0]} on {os.cpu_count()} CPUs",
              flush=True)
    results = {}
    with tempfile.TemporaryDirectory(prefix="t55ackrate.") as work:
        if not (o.no_windowed and o.no_paced):
            # In turns, so that a passing load on the machine does not fall on one host only.
            rounds = {name: [] for name in o.only}
            for turn in range(o.rounds):
                for name in o.only:
                    r = measure(name, o, work)
                    rounds[name].append(r)
                    figures = "  ".join(
                        f"{m}: {r[m]['acks_per_s']:.0f} acks/s p50 {r[m]['p50_us']:.1f} us "
                        f"p99 {r[m]['p99_us']:.1f} us lost {r[m]['lost']:.0f}" for m in r)
                    turn_text = f" (round {turn + 1})" if o.rounds > 1 else ""
                    print(f"ackrate: {name:12}{turn_text} {figures}", flush=True)
            results = {name: combined(runs) for name, runs in rounds.items()}
            table(results, o)
        if o.search_readers > 0:
            print(f"\nsearch burst: {o.search_readers} readers answering at once into the window")
            runtime = tempfile.mkdtemp(dir=work)
            os.chmod(runtime, 0o700)
            env = dict(os.environ, QT_QPA_PLATFORM="offscreen",
                       XDG_CONFIG_HOME=tempfile.mkdtemp(dir=work),
                       XDG_DATA_HOME=tempfile.mkdtemp(dir=work), XDG_RUNTIME_DIR=runtime)
            sys.stdout.flush()
            subprocess.run([os.path.join(o.build, "bench/ackrate/t55_bench_search_burst"),
                            "--readers", str(o.search_readers),
                            "--rounds", str(o.search_rounds)], env=env, check=True)


def main():
    o = options()
    needed = ["bench/ackrate/t55_ack_load", "bench/ackrate/t55_ack_reflector"]
    needed += ["app/t55console"] if any(h.startswith("console") for h in o.only) else []
    needed += ["tools/t55ctl/t55ctl"] if any(h.startswith("watch") for h in o.only) else []
    needed += ["bench/ackrate/t55_bench_search_burst"] if o.search_readers > 0 else []
    for program in needed:
        if not os.access(os.path.join(o.build, program), os.X_OK):
            sys.exit(f"ackrate: {os.path.join(o.build, program)} is missing; build first")
    if "T55_E2E_READER_NS" in os.environ:
        inside(o)
        return
    runner = os.path.join(ROOT, "tests/e2e/run_in_namespaces.sh")
    status = subprocess.call([runner, sys.executable, os.path.abspath(__file__),
                              "--build", os.path.abspath(o.build), *sys.argv[1:]])
    sys.exit(status)


if __name__ == "__main__":
    main()
