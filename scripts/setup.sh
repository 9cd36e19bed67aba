#!/usr/bin/env bash
# Sets up, builds and then either starts the console ("run") or runs every test ("test").
#
#   scripts/setup.sh run [ARGS...]   build and start the console (it needs a graphical desktop)
#   scripts/setup.sh test            build and pass all tests (what CI runs)
#   scripts/setup.sh windows         cross-build the Windows programs and pack their installer
#                                    and zip (out/windows/t55console-VERSION-setup.exe, -win64.zip)
#
# Missing Debian packages are installed with apt-get, as root or through sudo. Builds go to out/.
# T55_FUZZ_SECONDS sets how long the fuzz targets run in "test", all together (default 60).
# As root, "test" also cross-builds for Windows and runs the Windows tests under Wine; the first
# time that builds Qt for MinGW into ~/.cache/t55console, which later runs reuse.
set -euo pipefail

cd "$(dirname "$0")/.."
top=$PWD
mode=${1:-}
[ $# -gt 0 ] && shift

usage() {
    echo "usage: scripts/setup.sh run [ARGS...] | test | windows" >&2
    exit 2
}

as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif command -v sudo >/dev/null 2>&1; then
        sudo "$@"
    else
        echo "setup: installing packages needs root or sudo: $*" >&2
        exit 1
    fi
}

install_missing() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "setup: installing ${missing[*]}"
        as_root apt-get update -qq
        as_root env DEBIAN_FRONTEND=noninteractive \
            apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

# fonts-wqy-microhei: the window's texts are Chinese and need a CJK font. libqt6svg6: Qt's SVG
# plugins, which draw the program's icon. qt6-l10n-tools and qt6-tools-dev (its CMake support)
# build the English catalogue. libmosquitto-dev: the watch's MQTT bridge; mosquitto and
# mosquitto-clients: the broker its tests start, and the clients of the README's examples.
# libpcap-dev: capture files for t55ctl decode --pcap and t55sim replay. tshark: the Wireshark
# dissector's tests run it, and a test captures a site and replays it (its debconf question,
# whether non-root users may capture, takes its default under DEBIAN_FRONTEND=noninteractive).
# libsqlite3-dev: the journal of every report the console acknowledges. openssl: the MQTT test
# over TLS makes a throw-away CA and its broker's certificate.
build_packages=(cmake ninja-build g++ pkg-config qt6-base-dev libgl-dev fonts-wqy-microhei
                libqt6svg6 qt6-l10n-tools qt6-tools-dev
                libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev libinih-dev
                libmosquitto-dev libpcap-dev libsqlite3-dev)
test_packages=(clang libclang-rt-14-dev iproute2 python3 mosquitto mosquitto-clients tshark openssl)
# The package test: dpkg-dev (dpkg-shlibdeps, which cpack runs for the dependencies), lintian,
# man-db (man -l renders the pages) and desktop-file-utils (desktop-file-validate).
test_packages+=(dpkg-dev lintian man-db desktop-file-utils)
# The Windows build: MinGW-w64 (the posix threads flavour), Wine to run its programs and tests
# (fonts-wine: the fonts Windows programs ask for by name), NSIS for the installer, and what
# building Qt, SQLite, inih and GoogleTest from Debian's source packages takes (dpkg-dev for
# apt-get source, tcl for SQLite's amalgamation, flex and bison for libpcap's filter parser); the host's Qt tools, libraries' headers and
# googletest's source are those of build_packages. xvfb, xauth and xdotool: the console window's
# end-to-end test under Wine, imagemagick its screenshot.
windows_packages=(g++-mingw-w64-x86-64-posix wine wine64 fonts-wine nsis zip unzip dpkg-dev tcl
                  flex bison
                  xvfb xauth xdotool imagemagick python3 iproute2)
jobs=$(nproc)

# Builds every target, or only those named in build_targets (the run mode's console).
build_targets=()
configure_and_build() {  # folder, cmake options...
    local dir=$1
    shift
    cmake -S "$top" -B "$dir" -G Ninja "$@" >"$dir.configure.log" 2>&1 ||
        { cat "$dir.configure.log"; exit 1; }
    if [ ${#build_targets[@]} -gt 0 ]; then
        cmake --build "$dir" -j "$jobs" --target "${build_targets[@]}"
    else
        cmake --build "$dir" -j "$jobs"
    fi
}

# The run and test modes share out/build and its options, so that neither throws away what the
# other built.
main_build_options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DT55_WERROR=ON)

# Runs ctest on a folder and keeps its summary line for the closing count.
summaries=()
run_ctest() {  # folder, ctest options...
    local dir=$1 log
    shift
    log=$dir.ctest.log
    ctest --test-dir "$dir" -j "$jobs" --output-on-failure "$@" 2>&1 | tee "$log"
    local rc=${PIPESTATUS[0]}
    summaries+=("$(grep -E "tests passed, [0-9]+ tests failed out of" "$log" | tail -n 1 || true)")
    return "$rc"
}

# Cross-builds for Windows into out/windows and packs the installer and the zip.
windows_build() {
    local deps qt libs start=$SECONDS
    deps=$(T55_WINDOWS_JOBS=$jobs scripts/windows/deps.sh all) || exit 1
    qt=$(sed -n 's/^qt=//p' <<<"$deps")
    libs=$(sed -n 's/^libs=//p' <<<"$deps")
    PKG_CONFIG_LIBDIR=$libs/lib/pkgconfig configure_and_build out/windows \
        -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DT55_WERROR=ON "-DT55_MINGW_PREFIXES=$qt;$libs" "-DCMAKE_PREFIX_PATH=$qt;$libs" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DT55_WITH_PCAP=ON -DT55_LINUX_T55SIM="$top/out/build/tools/t55sim/t55sim"
    cmake --build out/windows --target windows-package
    echo "setup: the Windows build took $((SECONDS - start)) s"
}

case $mode in
windows)
    install_missing "${build_packages[@]}" "${windows_packages[@]}"
    mkdir -p out
    windows_build
    ;;
run)
    install_missing "${build_packages[@]}"
    mkdir -p out
    # Only the console and what it links: the tests, tools and benchmarks wait for "test".
    build_targets=(t55console)
    configure_and_build out/build "${main_build_options[@]}"
    exec out/build/app/t55console "$@"
    ;;
test)
    install_missing "${build_packages[@]}" "${test_packages[@]}"
    mkdir -p out
    status=0

    echo "== build and test: everything =="
    configure_and_build out/build "${main_build_options[@]}"
    run_ctest out/build || status=1

    echo "== build and test: unit tests under AddressSanitizer + UndefinedBehaviorSanitizer =="
    configure_and_build out/asan -DCMAKE_BUILD_TYPE=Debug -DT55_WERROR=ON \
        -DT55_WITH_QT=OFF -DT55_BUILD_BENCH=OFF -DT55_SANITIZE=address,undefined
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
        run_ctest out/asan -L unit || status=1

    echo "== build and run: fuzz targets (clang, libFuzzer), ${T55_FUZZ_SECONDS:-60} s shared between them =="
    CXX=clang++ configure_and_build out/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DT55_WITH_QT=OFF -DT55_BUILD_TESTS=OFF -DT55_BUILD_BENCH=OFF -DT55_BUILD_FUZZ=ON \
        -DT55_SANITIZE=address,undefined,fuzzer-no-link -DT55_FUZZ_SECONDS="${T55_FUZZ_SECONDS:-60}"
    run_ctest out/fuzz -L fuzz || status=1

    if [ "$(id -u)" -eq 0 ]; then
        echo "== build and test: the Windows build, under Wine =="
        install_missing "${windows_packages[@]}"
        windows_build
        run_ctest out/windows -L windows || status=1
    else
        echo "== the Windows build and its tests are left out: they install packages, as root =="
    fi

    passed=0 failed=0
    for s in "${summaries[@]}"; do
        total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$s")
        bad=$(sed -E 's/.*tests passed, ([0-9]+) tests failed.*/\1/' <<<"$s")
        passed=$((passed + total - bad))
        failed=$((failed + bad))
    done
    [ "$status" -eq 0 ] || [ "$failed" -gt 0 ] || failed=1
    echo "$passed passed, $failed failed"
    exit "$status"
    ;;
*)
    usage
    ;;
esac
