#!/usr/bin/env bash
# The installer under Wine: installed silently, its programs run from where it put them with
# only the DLLs it brought (the same answers as on Linux), a Start-menu entry and the licences
# there, and the uninstaller taking it all away again; the zip's folder runs as it is unpacked.
#
#   installer_test.sh SETUP.EXE ZIP
set -euo pipefail
setup=$1
zip=$2
run=$T55_WINE_RUN
version=$T55_VERSION
failures=0

fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

expect_output() {  # what, expected, command...
    local what=$1 expected=$2 got
    shift 2
    got=$("$@" 2>&1) || { fail "$what: exit $? ($got)"; return; }
    [ "$got" = "$expected" ] || fail "$what: printed '$got', not '$expected'"
}

# The window program writes its few lines as Windows programs do, ending in CR LF.
expect_line() {  # what, expected, command...
    local what=$1 expected=$2 got
    shift 2
    got=$("$@" 2>&1) || { fail "$what: exit $? ($got)"; return; }
    [ "$got" = "$expected"$'\r' ] || fail "$what: printed '$got', not '$expected' and CR LF"
}

licence="Copyright 2026 the t55console authors. MIT licence."
swipe='{"code":"d1","kind":"card-swipe","reader":"10.55.0.7","machine":1,"sequence":42,"card":"0B5F2E9C","card_number":"0190787228","problems":[],"effects":[{"report":"接收：读卡器IP地址[10.55.0.7],机号[1],数据包序号[42],物理卡号[0190787228]"},{"card":"0B5F2E9C"},{"send":{"hex":"690a37000701002a00","port":39169,"to":"10.55.0.7"}}]}'

for file in "$setup" "$zip"; do
    [ -f "$file" ] || { echo "FAILED: $file is not built (cmake --build out/windows --target windows-package)" >&2; exit 1; }
done

# A Wine prefix of the test's own, as a machine the program was never on.
work=$(mktemp -d)
export T55_WINE_PREFIX=$work/prefix
prefix=$T55_WINE_PREFIX
trap 'WINEPREFIX=$prefix wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
installed="$prefix/drive_c/Program Files/t55console"

"$run" "$setup" /S || fail "the installer exits with $?"
WINEPREFIX=$prefix wineserver -w
for f in t55console.exe t55ctl.exe t55sim.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll \
    platforms/qwindows.dll styles/qwindowsvistastyle.dll libstdc++-6.dll libgcc_s_seh-1.dll \
    libwinpthread-1.dll pcap.dll uninstall.exe licenses/Qt-LGPL-3.0.txt licenses/Qt.txt \
    licenses/MinGW-GCC-runtime.txt licenses/SQLite.txt licenses/libpcap.txt licenses/t55console.txt; do
    [ -f "$installed/$f" ] || fail "the installer puts $f into Program Files\\t55console"
done
grep -q "apt-get source qt6-base=" "$installed/licenses/Qt.txt" ||
    fail "Qt.txt says where Qt's source is"
menu="$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/t55console"
[ -f "$menu/t55console.lnk" ] || fail "a Start-menu entry: $menu/t55console.lnk"

export T55_WINE_OWN_DLLS=1
expect_line "installed t55console.exe --version" "t55console $version"$'\r\n'"$licence" \
    "$run" 'C:\Program Files\t55console\t55console.exe' --version
expect_output "installed t55ctl.exe --version" "t55ctl $version"$'\n'"$licence" \
    "$run" 'C:\Program Files\t55console\t55ctl.exe' --version
expect_output "installed t55ctl.exe decode" "$swipe" \
    "$run" 'C:\Program Files\t55console\t55ctl.exe' decode d10a37000701002a009c2e5f0b
expect_output "installed t55sim.exe --version" "t55sim $version"$'\n'"$licence" \
    "$run" 'C:\Program Files\t55console\t55sim.exe' --version

# The zip: the same folder, run where it is unpacked.
unpacked=$work/unpacked
unzip -q "$zip" -d "$unpacked"
expect_output "t55ctl.exe decode from the zip" "$swipe" \
    "$run" "$unpacked/t55console-$version/t55ctl.exe" decode d10a37000701002a009c2e5f0b
expect_line "t55console.exe --version from the zip" "t55console $version"$'\r\n'"$licence" \
    "$run" "$unpacked/t55console-$version/t55console.exe" --version

# The uninstaller leaves nothing of it.
"$run" 'C:\Program Files\t55console\uninstall.exe' /S || fail "the uninstaller exits with $?"
WINEPREFIX=$prefix wineserver -w
for _ in $(seq 50); do
    [ -e "$installed/t55console.exe" ] || break
    sleep 0.2
done
[ ! -e "$installed" ] || fail "the uninstaller leaves $(ls "$installed")"
[ ! -e "$menu" ] || fail "the uninstaller leaves the Start-menu folder"

[ "$failures" -eq 0 ] || exit 1
echo "windows installer: installed, run from Program Files and from the zip, uninstalled"
