#!/usr/bin/env bash
# Builds the libraries the Windows build links, for MinGW-w64, from Debian's own source
# packages, into the user's cache:
#
#   scripts/windows/deps.sh qt       Qt 6 (qtbase: Core, Gui, Widgets, Test and the Windows
#                                    platform and style plugins)
#   scripts/windows/deps.sh libs     SQLite (the journal), inih (the settings), libpcap (capture
#                                    files), GoogleTest (the tests) and nlohmann-json's headers
#   scripts/windows/deps.sh all      both
#
# Each goes to ${XDG_CACHE_HOME:-$HOME/.cache}/t55console/<name>-<key>, where the key is a hash
# of the source version, the compiler's version and the options; a folder whose key matches and
# whose stamp file (t55console.stamp, written last) is there is used as it is. The source
# versions are those of the host's own packages (qt6-base, libsqlite3-dev, ...), whose tools
# (moc, uic, rcc, lrelease) the build pairs them with. The sources come with "apt-get source"
# through a private deb-src list made from this machine's configured Debian sources: nothing in
# /etc/apt changes. Prints "name=folder" for each library built or found.
#
# T55_WINDOWS_JOBS: parallel jobs (default: the number of processors), run under nice.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/t55console
jobs=${T55_WINDOWS_JOBS:-$(nproc)}
mingw=x86_64-w64-mingw32
stamp_name=t55console.stamp

die() {
    echo "windows deps: $*" >&2
    exit 1
}

source_version() {  # binary package of the host whose source version to build
    dpkg-query -W -f='${source:Version}' "$1" 2>/dev/null ||
        die "$1 is not installed; scripts/setup.sh installs it"
}

key_of() {  # words that decide what gets built
    printf '%s\n' "$@" "$("$mingw-gcc-posix" -dumpfullversion)" | sha256sum | cut -c1-12
}

# A deb-src entry for every "deb" entry of this machine's sources, in an apt state of our own.
apt_dir=
apt_opts=()
prepare_apt() {
    [ -n "$apt_dir" ] && return 0
    apt_dir=$cache/apt
    rm -rf "$apt_dir"
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/parts"
    local f
    {
        if [ -f /etc/apt/sources.list ]; then
            sed -nE 's/^[[:space:]]*deb([[:space:]])/deb-src\1/p' /etc/apt/sources.list
        fi
        for f in /etc/apt/sources.list.d/*.list; do
            [ -f "$f" ] && sed -nE 's/^[[:space:]]*deb([[:space:]])/deb-src\1/p' "$f"
        done
    } >"$apt_dir/sources.list"
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        # Each paragraph whose Types has "deb" again, as "deb-src"; comments left out.
        awk 'BEGIN { RS = ""; FS = "\n" }
             {
                 keep = 0; out = ""
                 for (i = 1; i <= NF; i++) {
                     if ($i ~ /^#/) continue
                     if ($i ~ /^Types:/) {
                         if ($i ~ /[[:space:]]deb([[:space:]]|$)/) keep = 1
                         out = out "Types: deb-src\n"
                     } else out = out $i "\n"
                 }
                 if (keep) printf "%s\n", out
             }' "$f" >"$apt_dir/parts/$(basename "$f")"
    done
    apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list"
              -o "Dir::Etc::SourceParts=$apt_dir/parts"
              -o "Dir::State::Lists=$apt_dir/lists"
              -o "Dir::Cache=$apt_dir/cache"
              -o "Dir::State::status=/var/lib/dpkg/status"
              -o "APT::Sandbox::User=root")
    [ "$(id -u)" -eq 0 ] || apt_opts+=(-o "Debug::NoLocking=1")
    apt-get "${apt_opts[@]}" -qq update || die "apt-get update of the source lists failed"
}

# Unpacks a Debian source package (with Debian's patches) and prints its folder.
fetch_source() {  # source package, version
    local pkg=$1 version=$2 dir=$cache/src/$1-$2
    if [ ! -f "$dir/.unpacked" ]; then
        prepare_apt
        rm -rf "$dir"
        mkdir -p "$dir"
        (cd "$dir" && apt-get "${apt_opts[@]}" -qq source "$pkg=$version" >&2) ||
            die "apt-get source $pkg=$version failed"
        touch "$dir/.unpacked"
    fi
    find "$dir" -mindepth 1 -maxdepth 1 -type d -name "$pkg-*" | head -n 1
}

# Records how long a step took, in the folder's build.time, for the figures.
timed() {  # file, command...
    local file=$1 start end
    shift
    start=$(date +%s)
    local t0 t1
    t0=$(awk '{ print $14 + $15 + $16 + $17 }' /proc/$$/stat)
    "$@"
    end=$(date +%s)
    t1=$(awk '{ print $14 + $15 + $16 + $17 }' /proc/$$/stat)
    echo "wall ${start}..${end}: $((end - start)) s, cpu $(((t1 - t0) / $(getconf CLK_TCK))) s" >"$file"
}

qt_configure=(-xplatform win32-g++ -qt-host-path /usr -release -shared
    -nomake examples -nomake tests
    -no-opengl -no-dbus -no-icu -no-glib -no-fontconfig -no-openssl -no-vulkan
    -qt-zlib -qt-pcre -qt-libpng -qt-libjpeg -qt-freetype -qt-harfbuzz -qt-doubleconversion
    -no-feature-sql -no-feature-network -no-feature-printsupport -no-feature-concurrent
    -no-feature-xml -no-feature-zstd
    # Debian's source has no src/3rdparty/wintab, which tablet events need.
    -no-feature-tabletevent
    # Without Direct2D, qwindows.dll only links with DirectWrite off too.
    -no-direct2d -no-feature-directwrite -no-feature-directwrite3)

qt_build() {  # source, build folder, prefix
    local src=$1 build=$2 prefix=$3
    rm -rf "$build"
    mkdir -p "$build"
    (cd "$build" &&
        "$src/configure" -prefix "$prefix" "${qt_configure[@]}" -- -G Ninja \
            -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64.cmake" \
            -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >configure.log 2>&1) ||
        { tail -n 40 "$build/configure.log" >&2; die "Qt's configure failed: $build/configure.log"; }
    nice cmake --build "$build" -j "$jobs" >"$build/build.log" 2>&1 ||
        { grep -B2 -A10 -m3 -E 'error|FAILED' "$build/build.log" >&2; die "Qt's build failed: $build/build.log"; }
    cmake --install "$build" >"$build/install.log" 2>&1 || die "Qt's install failed: $build/install.log"
}

build_qt() {
    local version key prefix
    version=$(source_version qt6-base-dev)
    key=$(key_of qt6-base "$version" "${qt_configure[@]}")
    prefix=$cache/qt6-mingw-$key
    if [ ! -f "$prefix/$stamp_name" ]; then
        local src
        src=$(fetch_source qt6-base "$version")
        echo "windows deps: building Qt $version for MinGW into $prefix ($jobs jobs)" >&2
        rm -rf "$prefix"
        timed "$cache/build-qt6-$key.time" qt_build "$src" "$cache/build-qt6-$key" "$prefix"
        cp "$cache/build-qt6-$key.time" "$prefix/build.time"
        printf 'qt6-base %s\n' "$version" >"$prefix/$stamp_name"
        rm -rf "$cache/build-qt6-$key"
    fi
    # Qt's licence texts, for the package (taken again from the source when they are missing).
    if [ ! -f "$prefix/share/doc/qt6-base/LGPL-3.0-only.txt" ]; then
        local licenses
        licenses=$(fetch_source qt6-base "$version")/LICENSES
        mkdir -p "$prefix/share/doc/qt6-base"
        cp "$licenses/LGPL-3.0-only.txt" "$licenses/GPL-3.0-only.txt" "$prefix/share/doc/qt6-base/"
        cp "$(dirname "$licenses")/debian/copyright" "$prefix/share/doc/qt6-base/copyright"
    fi
    echo "qt=$prefix"
}

# The other libraries, in one folder with pkg-config files for the build to find them by:
# SQLite (the journal) as its amalgamation, made from Debian's source tree (which needs tclsh);
# inih (the settings files); libpcap (capture files), which reads files only here (no capture
# back end: PCAP_TYPE=null; flex and bison make its filter parser), as pcap.dll; GoogleTest (the
# tests) from Debian's googletest; and the headers of nlohmann-json, which need no build.
sqlite_cflags=(-O2 -DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_JSON1 -DSQLITE_OMIT_LOAD_EXTENSION)
libs_build() {  # sqlite source, inih source, libpcap source, build folder, prefix
    local sqlite=$1 inih=$2 pcap=$3 build=$4 prefix=$5 cc=$mingw-gcc-posix
    rm -rf "$build"
    mkdir -p "$build/sqlite" "$prefix/include" "$prefix/lib/pkgconfig" "$prefix/share/doc"
    (cd "$build/sqlite" && "$sqlite/configure" >configure.log 2>&1 && make sqlite3.c >make.log 2>&1) ||
        die "making SQLite's amalgamation failed: $build/sqlite"
    "$cc" "${sqlite_cflags[@]}" -c "$build/sqlite/sqlite3.c" -o "$build/sqlite3.o"
    "$mingw-ar" rcs "$prefix/lib/libsqlite3.a" "$build/sqlite3.o"
    cp "$build/sqlite/sqlite3.h" "$build/sqlite/sqlite3ext.h" "$prefix/include/"
    "$cc" -O2 -c "$inih/ini.c" -o "$build/ini.o"
    "$mingw-ar" rcs "$prefix/lib/libinih.a" "$build/ini.o"
    cp "$inih/ini.h" "$prefix/include/"
    local name version
    for name in sqlite3 inih; do
        version=$(source_version "lib$name-dev")
        cat >"$prefix/lib/pkgconfig/$name.pc" <<PC
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: $name
Description: $name for MinGW-w64, from Debian's source $version
Version: ${version%%-*}
Libs: -L\${libdir} -l$name
Cflags: -I\${includedir}
PC
    done
    mkdir -p "$prefix/share/doc/sqlite3" "$prefix/share/doc/inih"
    cp "$sqlite/LICENSE.md" "$prefix/share/doc/sqlite3/LICENSE.md"
    cp "$sqlite/debian/copyright" "$prefix/share/doc/sqlite3/copyright"
    cp "$inih/LICENSE.txt" "$prefix/share/doc/inih/LICENSE.txt"
    # Run from the build folder: its configure, taking the target's null device for the host's,
    # leaves a file named "NUL:" where it runs.
    mkdir -p "$build/libpcap"
    (cd "$build/libpcap" && cmake -S "$pcap" -B . -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64.cmake" -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DPCAP_TYPE=null -DENABLE_REMOTE=OFF -DDISABLE_DBUS=ON -DDISABLE_RDMA=ON \
        -DDISABLE_DPDK=ON -DDISABLE_BLUETOOTH=ON -DDISABLE_NETMAP=ON) \
        >"$build/libpcap.log" 2>&1 &&
        nice cmake --build "$build/libpcap" -j "$jobs" >>"$build/libpcap.log" 2>&1 &&
        cmake --install "$build/libpcap" >>"$build/libpcap.log" 2>&1 ||
        die "libpcap's build failed: $build/libpcap.log"
    # The DLL, not the static library beside it: its headers import their functions.
    rm -f "$prefix/lib/libpcap.a"
    mkdir -p "$prefix/share/doc/libpcap"
    cp "$pcap/LICENSE" "$prefix/share/doc/libpcap/LICENSE"
    cmake -S /usr/src/googletest -B "$build/googletest" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64.cmake" -DCMAKE_INSTALL_PREFIX="$prefix" \
        -Dgtest_disable_pthreads=OFF >"$build/googletest.log" 2>&1 &&
        nice cmake --build "$build/googletest" -j "$jobs" >>"$build/googletest.log" 2>&1 &&
        cmake --install "$build/googletest" >>"$build/googletest.log" 2>&1 ||
        die "GoogleTest's build failed: $build/googletest.log"
    mkdir -p "$prefix/share/cmake"
    cp -r /usr/include/nlohmann "$prefix/include/"
    cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
}

build_libs() {
    local sqlite_version inih_version gtest_version json_version pcap_version key prefix
    sqlite_version=$(source_version libsqlite3-dev)
    inih_version=$(source_version libinih-dev)
    gtest_version=$(source_version googletest)
    json_version=$(source_version nlohmann-json3-dev)
    pcap_version=$(source_version libpcap-dev)
    key=$(key_of "$sqlite_version" "$inih_version" "$gtest_version" "$json_version" "$pcap_version" \
        "${sqlite_cflags[@]}" "$(declare -f libs_build)")
    prefix=$cache/libs-mingw-$key
    if [ ! -f "$prefix/$stamp_name" ]; then
        local sqlite inih pcap
        sqlite=$(fetch_source sqlite3 "$sqlite_version")
        inih=$(fetch_source libinih "$inih_version")
        pcap=$(fetch_source libpcap "$pcap_version")
        command -v flex >/dev/null && command -v bison >/dev/null ||
            die "libpcap's filter parser needs flex and bison"
        command -v tclsh >/dev/null || die "SQLite's amalgamation needs tclsh (Debian's tcl)"
        echo "windows deps: building SQLite, inih, libpcap and GoogleTest for MinGW into $prefix" >&2
        rm -rf "$prefix"
        timed "$cache/build-libs-$key.time" libs_build "$sqlite" "$inih" "$pcap" \
            "$cache/build-libs-$key" "$prefix"
        cp "$cache/build-libs-$key.time" "$prefix/build.time"
        printf 'sqlite3 %s\ninih %s\ngoogletest %s\nnlohmann-json %s\nlibpcap %s\n' \
            "$sqlite_version" "$inih_version" "$gtest_version" "$json_version" "$pcap_version" \
            >"$prefix/$stamp_name"
        rm -rf "$cache/build-libs-$key"
    fi
    echo "libs=$prefix"
}

mkdir -p "$cache"
case ${1:-} in
qt) build_qt ;;
libs) build_libs ;;
all) build_qt; build_libs ;;
*) echo "usage: scripts/windows/deps.sh qt | libs | all" >&2; exit 2 ;;
esac
