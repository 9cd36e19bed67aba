#!/usr/bin/env bash
# Gathers the Windows build into one folder and packs it twice: an installer made with NSIS and
# a zip to unpack anywhere.
#
#   packaging/windows/package.sh BUILD QT_PREFIX LIBS_PREFIX VERSION
#
# BUILD is the cross-build folder (out/windows); QT_PREFIX and LIBS_PREFIX are the MinGW builds
# of Qt and of the other libraries (scripts/windows/deps.sh). Writes
# BUILD/t55console-VERSION-setup.exe and BUILD/t55console-VERSION-win64.zip, from the folder
# BUILD/package/t55console-VERSION.
set -euo pipefail

build=$(cd "$1" && pwd)
qt=$2
libs=$3
version=$4
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
name=t55console-$version
stage=$build/package/$name
gcc_runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")

die() {
    echo "windows package: $*" >&2
    exit 1
}

rm -rf "$build/package"
mkdir -p "$stage/platforms" "$stage/styles" "$stage/licenses"

for program in app/t55console.exe tools/t55ctl/t55ctl.exe tools/t55sim/t55sim.exe; do
    [ -f "$build/$program" ] || die "$build/$program is not built"
    cp "$build/$program" "$stage/"
done
x86_64-w64-mingw32-strip "$stage"/*.exe

# Qt's libraries and the two plugins a window needs: the platform and the native style.
for dll in Qt6Core Qt6Gui Qt6Widgets; do
    cp "$qt/bin/$dll.dll" "$stage/"
done
cp "$qt/plugins/platforms/qwindows.dll" "$stage/platforms/"
cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"
# The C++ runtime the programs and Qt were built with.
cp "$gcc_runtime/libstdc++-6.dll" "$gcc_runtime/libgcc_s_seh-1.dll" "$stage/"
cp /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll "$stage/"
# libpcap, for capture files, when the programs were built with it.
if [ -f "$libs/bin/pcap.dll" ]; then
    cp "$libs/bin/pcap.dll" "$stage/"
fi
cp "$here/t55console.ico" "$stage/"
# Their debugging symbols stay behind: they are most of the runtime's size.
x86_64-w64-mingw32-strip --strip-unneeded "$stage"/*.dll "$stage"/*/*.dll

# Every DLL a program or a DLL of the folder asks for that is not part of Windows (that is, one
# that MinGW or Qt provides) must be in the folder.
missing=()
while read -r dll; do
    if [ -z "$(find "$stage" -maxdepth 2 -iname "$dll" -print -quit)" ] &&
        [ -n "$(find /usr/x86_64-w64-mingw32/lib "$gcc_runtime" "$qt/bin" "$libs/bin" -maxdepth 1 \
            -iname "$dll" -print -quit)" ]; then
        missing+=("$dll")
    fi
done < <(for f in "$stage"/*.exe "$stage"/*.dll "$stage"/*/*.dll; do
             x86_64-w64-mingw32-objdump -p "$f" | sed -n 's/^\s*DLL Name: //p'
         done | sort -u)
[ ${#missing[@]} -eq 0 ] || die "DLLs the programs need are not in the folder: ${missing[*]}"

# The licences of what the folder holds.
lic=$stage/licenses
cp "$top/LICENSE" "$lic/t55console.txt"
qt_version=$(sed -n 's/^qt6-base //p' "$qt/t55console.stamp")
cp "$qt/share/doc/qt6-base/LGPL-3.0-only.txt" "$lic/Qt-LGPL-3.0.txt"
cp "$qt/share/doc/qt6-base/GPL-3.0-only.txt" "$lic/Qt-GPL-3.0.txt"
cp "$qt/share/doc/qt6-base/copyright" "$lic/Qt-copyright.txt"
cat >"$lic/Qt.txt" <<TXT
Qt $qt_version (Qt6Core.dll, Qt6Gui.dll, Qt6Widgets.dll, platforms\\qwindows.dll,
styles\\qwindowsvistastyle.dll) is used under the GNU Lesser General Public License version 3
(Qt-LGPL-3.0.txt, which adds to the GNU General Public License version 3 in Qt-GPL-3.0.txt).

These libraries were built, unmodified, from Debian's source package qt6-base, version
$qt_version, which holds Qt's complete source with Debian's patches:
  apt-get source qt6-base=$qt_version
on Debian 12 ("bookworm"), or from Debian's archive of source packages (pool/main/q/qt6-base/).
They may be replaced by another build of Qt $(echo "$qt_version" | cut -d+ -f1) of the same
names.
TXT
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$lic/MinGW-GCC-runtime.txt"
cp /usr/share/doc/mingw-w64-common/copyright "$lic/MinGW-w64-runtime-and-winpthreads.txt"
cat >"$lic/MinGW-runtime.txt" <<TXT
libstdc++-6.dll and libgcc_s_seh-1.dll are GCC's runtime libraries, under the GNU General Public
License version 3 with the GCC Runtime Library Exception (MinGW-GCC-runtime.txt).
libwinpthread-1.dll is MinGW-w64's winpthreads, under the MIT licence
(MinGW-w64-runtime-and-winpthreads.txt). Both come from Debian's MinGW-w64 packages
(gcc-mingw-w64-x86-64-posix-runtime, mingw-w64-x86-64-dev).
TXT
cp "$libs/share/doc/sqlite3/LICENSE.md" "$lic/SQLite.txt"
printf '\nSQLite (built into the programs) is in the public domain; Debian copyright file:\n\n' \
    >>"$lic/SQLite.txt"
cat "$libs/share/doc/sqlite3/copyright" >>"$lic/SQLite.txt"
cp "$libs/share/doc/inih/LICENSE.txt" "$lic/inih.txt"
if [ -f "$stage/pcap.dll" ]; then
    cp "$libs/share/doc/libpcap/LICENSE" "$lic/libpcap.txt"
fi
cp /usr/share/doc/nlohmann-json3-dev/copyright "$lic/nlohmann-json.txt"

# The installer, and the zip of the same folder.
rm -f "$build/$name-setup.exe" "$build/$name-win64.zip"
makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DOUTFILE="$build/$name-setup.exe" \
    "$here/t55console.nsi" || die "makensis failed"
(cd "$build/package" && zip -qr -9 "$build/$name-win64.zip" "$name")
ls -l "$build/$name-setup.exe" "$build/$name-win64.zip"
