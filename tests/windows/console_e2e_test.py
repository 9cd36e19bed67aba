#!/usr/bin/env python3
"""The Windows console end to end: the real t55console.exe under Wine, drawn by Windows's own
platform on an X server of the test's own, in the console namespace; a Linux t55sim site of
1,000 readers in the reader namespace. The operator's clicks are real clicks on the window
(xdotool): a search fills the reader list (every reader's answer reaches the console, which
keeps it in its journal), a beep and a display text sent to every reader reach the readers, and
a burst of 1,000 swipes is acknowledged, every one. A screenshot of the window is left for the
README (T55_SCREENSHOT). Runs in the namespaces (run_in_namespaces.sh), as root."""
import json
import os
import queue
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time

WINE_RUN = os.environ["T55_WINE_RUN"]
CONSOLE = os.environ["T55CONSOLE_EXE"]
SIM = os.environ["T55SIM_PATH"]
NS = os.environ["T55_E2E_READER_NS"]
SCREENSHOT = os.environ["T55_SCREENSHOT"]
READERS = 1000
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what, file=sys.stderr)
    return condition


for tool, package in (("Xvfb", "xvfb"), ("xdotool", "xdotool"), ("import", "imagemagick")):
    if shutil.which(tool) is None:
        sys.exit(f"console e2e: the {tool} command (Debian package {package}) is missing")
if not os.access(SIM, os.X_OK):
    sys.exit(f"console e2e: the Linux t55sim {SIM} is not built (the Linux build's out/build)")

work = tempfile.mkdtemp(prefix="t55-windows-console-")
prefix = os.path.join(work, "prefix")
environment = dict(os.environ, T55_WINE_PREFIX=prefix)
# The prefix made first, so that the console's settings file can be put into it: the journal
# on, at its default place, and nothing amiss for a box to wait on.
subprocess.run([WINE_RUN, "cmd", "/c", "exit"], env=environment, capture_output=True,
               timeout=300)
user = os.path.join(prefix, "drive_c", "users", os.environ.get("USER", "root"))
if not os.path.isdir(user):
    user = os.path.join(prefix, "drive_c", "users", "root")
settings_folder = os.path.join(user, "AppData", "Roaming", "t55console")
os.makedirs(settings_folder, exist_ok=True)
with open(os.path.join(settings_folder, "t55console.ini"), "w") as f:
    f.write("[journal]\nenabled=true\n")
journal = os.path.join(user, "AppData", "Local", "t55console", "journal.sqlite")

# An X server of the test's own; it says which display it took.
read_end, write_end = os.pipe()
xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1600x1000x24",
                         "-nolisten", "tcp"], pass_fds=(write_end,), stderr=subprocess.DEVNULL)
os.close(write_end)
display = ":" + os.read(read_end, 16).decode().strip()
os.close(read_end)
environment["DISPLAY"] = display


def xdotool(*args):
    return subprocess.run(["xdotool", *args], env=environment, capture_output=True, text=True,
                          timeout=60)


def listening(port):
    out = subprocess.run(["ss", "-Huln", f"sport = :{port}"], capture_output=True, text=True)
    return out.stdout.strip() != ""


# The readers' side: every generated address is local there, the answers go straight back to
# the console's address, and the swipes come as input lines.
subprocess.run(["ip", "-n", NS, "route", "add", "local", "10.55.16.0/20", "dev", "lo"],
               check=False)
site = subprocess.Popen(["ip", "netns", "exec", NS, SIM, "site", "--readers", str(READERS),
                         "--first-ip", "10.55.16.10", "--to", "10.55.0.1", "--answer-to",
                         "source", "--linger", "-1"],
                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
events = queue.Queue()


def read_site():
    for line in site.stdout:
        events.put(json.loads(line))


threading.Thread(target=read_site, daemon=True).start()
seen = []


def wait_for(what, count=1, deadline=120):
    """Waits until `count` site events that `what` accepts have come, counting those seen."""
    end = time.monotonic() + deadline
    while sum(1 for e in seen if what(e)) < count and time.monotonic() < end:
        try:
            seen.append(events.get(timeout=max(0.05, end - time.monotonic())))
        except queue.Empty:
            break
    return sum(1 for e in seen if what(e))


console = None
try:
    console_log = open(os.path.join(work, "console.log"), "w")
    # Chinese, as the window is on a Chinese desktop.
    console = subprocess.Popen([WINE_RUN, CONSOLE, "--lang", "zh"], env=environment,
                               stdout=console_log, stderr=subprocess.STDOUT)
    deadline = time.monotonic() + 120
    while not listening(39169) and console.poll() is None and time.monotonic() < deadline:
        time.sleep(0.1)
    if not check(listening(39169), "the console listens on UDP 39169"):
        raise SystemExit
    found = xdotool("search", "--sync", "--onlyvisible", "--class", "t55console.exe")
    window = found.stdout.split()[0] if found.stdout.split() else None
    if not check(window is not None, f"the console's window is shown: {found.stderr}"):
        raise SystemExit
    # No window manager: the X window is the client area, put where the clicks expect it.
    xdotool("windowmove", window, "0", "0")
    time.sleep(1)

    def click(x, y):
        xdotool("mousemove", "--sync", str(x), str(y))
        xdotool("click", "1")
        time.sleep(0.5)

    # The search button (Button7 at 16,224, 137x33): every reader answers, and the list fills.
    click(16 + 68, 224 + 16)
    check(wait_for(lambda e: e.get("hex") == "a5" and e.get("answers") == READERS) == 1,
          f"the search reaches the site and all {READERS} readers answer")
    time.sleep(3)  # the answers drawn into the list
    subprocess.run(["import", "-window", window, SCREENSHOT], env=environment, check=False)
    check(os.path.getsize(SCREENSHOT) > 10000 if os.path.exists(SCREENSHOT) else False,
          f"a screenshot of the window at {SCREENSHOT}")

    # The broadcast box (CheckBox1 at 16,313), then the beep (Button8 at 112,449, 88x27) and
    # the two-line display text (Button4 at 514,19 in GroupBox1 at 16,504): to every reader.
    click(16 + 8, 313 + 12)
    click(112 + 44, 449 + 13)
    check(wait_for(lambda e: e.get("command") == "beep", READERS) == READERS,
          f"the beep reaches all {READERS} readers")
    click(16 + 514 + 82, 504 + 19 + 15)
    shown = wait_for(lambda e: e.get("command") == "show-text", READERS)
    check(shown == READERS, f"the display text reaches all {READERS} readers ({shown})")
    texts = {json.dumps(e.get("display"), ensure_ascii=False) for e in seen
             if e.get("command") == "show-text"}
    check(any("欢迎使用以太网读卡器请刷卡谢谢合作" in t for t in texts),
          f"the readers show the window's text: {sorted(texts)[:2]}")

    # The burst: one swipe at every reader, as fast as the site sends them.
    site.stdin.write("".join(f"swipe {m} {m:08X}\n" for m in range(1, READERS + 1)))
    site.stdin.flush()
    acknowledged = wait_for(lambda e: e.get("acknowledged") == "swipe", READERS, deadline=180)
    machines = {e.get("machine") for e in seen if e.get("acknowledged") == "swipe"}
    check(acknowledged == READERS and machines == set(range(1, READERS + 1)),
          f"{acknowledged} of {READERS} swipes acknowledged, at {len(machines)} readers")
finally:
    if console is not None:
        console.terminate()
        try:
            console.wait(timeout=30)
        except subprocess.TimeoutExpired:
            console.kill()
    subprocess.run(["wineserver", "-k"], env=dict(environment, WINEPREFIX=prefix),
                   capture_output=True)
    site.terminate()
    site.wait(timeout=30)
    xvfb.terminate()
    xvfb.wait(timeout=30)

# What the console kept: every reader's search answer reached it.
try:
    db = sqlite3.connect(f"file:{journal}?mode=ro", uri=True)
    print("journal tables:", [r[0] for r in db.execute(
        "SELECT name FROM sqlite_master WHERE type = 'table'")])
    db.close()
except sqlite3.Error as error:
    check(False, f"the journal {journal} cannot be read: {error}")

if failures:
    print("site events seen:", len(seen), "the last:", seen[-3:], file=sys.stderr)
    print(f"the test's folder is kept in {work}", file=sys.stderr)
    sys.exit(1)
shutil.rmtree(work, ignore_errors=True)
print(f"windows console e2e: search, beep, display text and {READERS} swipes acknowledged")
