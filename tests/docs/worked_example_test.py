#!/usr/bin/env python3
"""The worked example of docs/DESIGN.md ("adding a reader command") names every file a new
command touches. It follows the buzzer command: every file outside tests/ that mentions that
command, by one of the marks below, must be named in the example's section. When this fails, a
file has learnt of the command (or of every command, as a switch over them) and the example has
not: add the file and what it holds to the example.

  tests/docs/worked_example_test.py [REPOSITORY]
"""
import os
import re
import subprocess
import sys

ROOT = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(
    os.path.dirname(os.path.abspath(__file__))))

# What the buzzer command is called in each kind of file: its code and its row, its encoder and
# request, the window's button and handler, the virtual reader's command, the tools' command
# and help, the dissector's row, the completion, the man pages and the English catalogue.
MARKS = [
    r"CommandCode::Beep\b", r"\bEncodeBeep\b", r"\bBeepRequest\b", r"DeviceCommand::Beep\b",
    r"\bsoundBuzzer\b", r"\bbuzzerButton\b", r"\bbeep::", r"\bROW\(Beep,",
    r"commands\[0x96\]", r"^\s*beep \[--sound", r'^\.SS "beep', r"\bbeep\) echo",
    r'_window_commands="beep\b', r'Entry\{\{"beep"\}', r'\.name = "beep"', r"\b96\s+beep:",
    r'"command":"beep"', r"<source>发出声响</source>", r"^\s*\$ t55ctl send beep\b",
]
PATTERN = re.compile("|".join(MARKS), re.MULTILINE)
SECTION = "## Worked example: adding a reader command"


def tracked_files():
    listed = subprocess.run(["git", "-C", ROOT, "ls-files"], check=True, capture_output=True,
                            text=True).stdout.splitlines()
    # Tests, benchmarks and fuzz seeds use the command as a sample; they are the example's last
    # step, named by kind.
    return [f for f in listed if not f.startswith(("tests/", "bench/", "fuzz/"))
            and f != "docs/DESIGN.md"]


def mentioning_files():
    found = []
    for name in tracked_files():
        path = os.path.join(ROOT, name)
        try:
            with open(path, encoding="utf-8") as f:
                text = f.read()
        except (UnicodeDecodeError, FileNotFoundError, IsADirectoryError):
            continue
        if PATTERN.search(text):
            found.append(name)
    return found


def example_section():
    with open(os.path.join(ROOT, "docs/DESIGN.md"), encoding="utf-8") as f:
        text = f.read()
    start = text.find(SECTION)
    if start < 0:
        sys.exit(f"docs/DESIGN.md has no section \"{SECTION}\"")
    end = text.find("\n## ", start + len(SECTION))
    return text[start:end if end >= 0 else len(text)]


def named(section, name):
    """A file is named by its path, or as `X.h` / `.cpp` after its pair, or by its bare name
    right after a path of the same folder ("`tools/t55ctl/Usage.cpp` and `WindowCommands.cpp`")."""
    if f"`{name}`" in section:
        return True
    stem, ext = os.path.splitext(name)
    if ext in (".h", ".cpp") and re.search(re.escape(f"`{stem}.h` / `.cpp`"), section):
        return True
    folder, base = os.path.split(name)
    for m in re.finditer(r"`([^`]+/)[^`/]+`((?:[^`\n]|`[^`/\n]+`)*)", section):
        if m.group(1).rstrip("/") == folder and f"`{base}`" in m.group(2):
            return True
    return False


def main():
    section = example_section()
    files = mentioning_files()
    if len(files) < 10:
        sys.exit(f"only {len(files)} files mention the buzzer command: the marks are stale")
    missing = [f for f in files if not named(section, f)]
    if missing:
        print("the worked example does not name these files that mention the buzzer command:")
        for f in missing:
            print("  " + f)
        sys.exit(1)
    print(f"the worked example names all {len(files)} files that mention the buzzer command")


if __name__ == "__main__":
    main()
