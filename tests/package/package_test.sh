#!/bin/bash
# Builds the .deb from the build tree, then checks it as installed on a technician's machine
# would be: no lintian errors, the programs start from the unpacked tree (they link only
# system libraries), the man pages render, bash completes the commands, and apt resolves the
# package's dependencies.
# Arguments: BUILD_DIR WORK_DIR SOURCE_DIR DEB_VERSION WIRESHARK_LUA_DIR
set -u
build=$1 work=$2 source=$3 version=$4 lua_dir=$5
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

rm -rf "$work"
mkdir -p "$work"
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log" >&2
    echo "FAIL: cpack" >&2
    exit 1
fi
deb=$work/out/t55console_${version}_amd64.deb
if [[ ! -f $deb ]]; then
    ls "$work/out" >&2
    echo "FAIL: no $deb" >&2
    exit 1
fi

# The control fields apt and the package managers show.
declare -A fields=(
    [Package]=t55console
    [Version]=$version
    [Architecture]=amd64
    [Section]=net
    [Priority]=optional
    [Recommends]=bash-completion
)
for field in "${!fields[@]}"; do
    value=$(dpkg-deb -f "$deb" "$field")
    [[ $value == "${fields[$field]}" ]] || fail "$field is \"$value\", not \"${fields[$field]}\""
done
depends=$(dpkg-deb -f "$deb" Depends)
# The font and the SVG plugins are named by hand; the rest comes from the programs' libraries.
for needed in "fonts-wqy-microhei | fonts-noto-cjk" libqt6svg6 "libqt6widgets6 (" "libc6 ("; do
    [[ $depends == *"$needed"* ]] || fail "Depends lacks \"$needed\": $depends"
done
description=$(dpkg-deb -f "$deb" Description)
[[ $(wc -l <<<"$description") -ge 5 ]] || fail "the description has no extended text: $description"

# No package script: nothing enables or starts the watch's service on install; the site does.
dpkg-deb -e "$deb" "$work/control"
for script in preinst postinst prerm postrm; do
    [[ -e $work/control/$script ]] && fail "the package has a $script script"
done

# lintian's errors fail the test; its warnings are shown.
lintian --allow-root --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1
grep -v '^running with root' "$work/lintian.log"
if grep -q '^E:' "$work/lintian.log"; then
    fail "lintian reports errors"
fi

root=$work/root
dpkg-deb -x "$deb" "$root"

# What a technician gets installed, and nothing from the build's tests or benchmarks.
programs=$(cd "$root/usr/bin" && ls | tr '\n' ' ')
[[ $programs == "t55console t55ctl t55sim " ]] || fail "usr/bin holds: $programs"
expected_files=(
    usr/share/applications/t55console.desktop
    usr/share/icons/hicolor/scalable/apps/t55console.svg
    usr/share/doc/t55console/copyright
    usr/share/doc/t55console/changelog.Debian.gz
    usr/share/doc/t55console/README.md.gz
    usr/share/doc/t55console/examples/welcome.py
    usr/share/man/man1/t55console.1.gz
    usr/share/man/man1/t55ctl.1.gz
    usr/share/man/man1/t55sim.1.gz
    usr/share/bash-completion/completions/t55ctl
    usr/share/bash-completion/completions/t55sim
    usr/share/lintian/overrides/t55console
    usr/lib/systemd/system/t55ctl-watch.service
)
# The dissector goes where this system's Wireshark looks for Lua plugins of every user.
wireshark_lua=$(tshark -G folders 2>/dev/null | sed -n 's|^Global Lua Plugins:[[:space:]]*/usr/||p')
[[ -n $wireshark_lua ]] || fail "tshark -G folders names no global Lua folder"
[[ $lua_dir == "$wireshark_lua" ]] ||
    fail "the dissector's folder is /usr/$lua_dir, Wireshark's global Lua folder /usr/$wireshark_lua"
if [[ -f $source/tools/wireshark/t55console.lua ]]; then
    expected_files+=("usr/$lua_dir/t55console.lua")
fi
for file in "${expected_files[@]}"; do
    [[ -f $root/$file ]] || fail "the package lacks $file"
done
others=$(cd "$root" && find . -type f | sed 's|^\./||' | grep -v '^usr/bin/' |
    grep -vxF -f <(printf '%s\n' "${expected_files[@]}"))
[[ -z $others ]] || fail "the package holds files nobody asked for: $others"

# The watch as a service: its own dynamic user, its journal in its state folder, restarted when
# it fails, the file system read-only but for that folder, no capability, and still the
# network it needs (UDP and broadcasts over AF_INET, the adapters over netlink).
unit=$root/usr/lib/systemd/system/t55ctl-watch.service
for line in 'ExecStart=/usr/bin/t55ctl watch --json --journal /var/lib/t55console/journal.sqlite' \
    DynamicUser=yes StateDirectory=t55console Restart=on-failure ProtectSystem=strict \
    ProtectHome=yes PrivateTmp=yes NoNewPrivileges=yes CapabilityBoundingSet= \
    'RestrictAddressFamilies=AF_INET AF_UNIX AF_NETLINK' WantedBy=multi-user.target; do
    grep -qxF -- "$line" "$unit" || fail "the watch's unit lacks the line $line"
done
for cut_off in PrivateNetwork=yes IPAddressDeny= StandardOutput=null StandardError=null; do
    grep -q -- "^$cut_off" "$unit" && fail "the watch's unit has $cut_off: it could not work or be seen"
done
# systemd's own check of the unit, where systemd is installed: any complaint fails. It checks the
# program too, so the copy it reads names the unpacked one.
if command -v systemd-analyze >/dev/null; then
    mkdir -p "$work/unit"
    sed "s|^ExecStart=/usr/bin/|ExecStart=$root/usr/bin/|" "$unit" >"$work/unit/t55ctl-watch.service"
    verified=$(systemd-analyze verify --man=no "$work/unit/t55ctl-watch.service" 2>&1)
    [[ -z $verified ]] || fail "systemd-analyze verify t55ctl-watch.service: $verified"
    exposure=$(systemd-analyze security --offline=yes --no-pager \
        "$work/unit/t55ctl-watch.service" 2>&1 | sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p')
    [[ -n $exposure ]] && awk -v e="$exposure" 'BEGIN { exit !(e <= 2.0) }' ||
        fail "systemd-analyze security rates the watch's unit \"$exposure\", more exposed than 2.0"
else
    echo "systemd-analyze is not installed: the unit is not verified"
fi

validation=$(desktop-file-validate "$root/usr/share/applications/t55console.desktop" 2>&1)
[[ -z $validation ]] || fail "desktop-file-validate: $validation"

# The programs from the unpacked tree, without a display or the build's libraries.
for program in t55console t55ctl t55sim; do
    output=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u LD_LIBRARY_PATH \
        "$root/usr/bin/$program" --version 2>&1)
    status=$?
    [[ $status -eq 0 && $output == "$program ${version%-*}"$'\n'"Copyright 2026 the t55console authors. MIT licence." ]] ||
        fail "$program --version: status $status, \"$output\""
done
# A swipe report as the console receives it: the card number shown, the acknowledgement sent
# to the address inside the report.
decoded=$("$root/usr/bin/t55ctl" decode d1c0a801da05002a009c2e5f0b 2>&1)
for part in '"code":"d1"' '{"card":"0B5F2E9C"}' \
    '{"send":{"hex":"69c0a801da05002a00","port":39169,"to":"192.168.1.218"}}'; do
    [[ $decoded == *"$part"* ]] || fail "t55ctl decode lacks $part: $decoded"
done

# Each page renders without a warning from groff, under its own name.
for page in t55console t55ctl t55sim; do
    rendered=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/$page.1.gz" \
        2>"$work/man-$page.err")
    [[ $? -eq 0 ]] || fail "man -l $page.1.gz failed"
    [[ -s $work/man-$page.err ]] && fail "man $page: $(cat "$work/man-$page.err")"
    grep -Eq "^ *$page +- " <<<"$rendered" || fail "man $page has no NAME line for $page"
done

# Completion as bash runs it on TAB: COMP_WORDS and COMP_CWORD set, the completion function
# called, COMPREPLY read back.
# It runs in a folder of two files, so that file names are completed from a known list.
completion_folder=$work/completion-cwd
mkdir -p "$completion_folder/captures"
touch "$completion_folder/site.pcap" "$completion_folder/site-notes.txt"
complete_line() {  # script line -> the completions, sorted, one line
    cd "$completion_folder" && bash -c '
        source "$1"
        read -ra COMP_WORDS <<<"$2"
        [[ $2 == *" " ]] && COMP_WORDS+=("")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        registration=$(complete -p "${COMP_WORDS[0]}") || exit 1
        function=${registration#*-F }
        function=${function%% *}
        "$function"
        ((${#COMPREPLY[@]} > 0)) && printf "%s\n" "${COMPREPLY[@]}"' _ "$1" "$2" | LC_ALL=C sort | tr '\n' ' '
}
completions=$root/usr/share/bash-completion/completions
while IFS='|' read -r line expected; do
    got=$(complete_line "$completions/${line%% *}" "$line")
    [[ $got == "$expected" ]] || fail "completing \"$line\": \"$got\", not \"$expected\""
done <<'CASES'
t55ctl se|search send 
t55ctl send set-|set-clock set-net set-net-old set-read-blocks 
t55ctl encode gate|gateway-params 
t55ctl send read-clock --|--dest-port --machine --port --to 
t55ctl send target-range-old --|--all --dest-port --first --host --last --port 
t55ctl encode beep --|--machine --sound 
t55ctl search --|--gateway --help --json --port --wait 
t55ctl watch --mqtt-c|--mqtt-cafile --mqtt-commands 
t55sim |help peer replay report site 
t55sim --re|--reader --readers 
t55sim site --cards t55|t5557 t5567 t5577 
t55sim report keypad --k|--keys --keys-hex 
t55ctl t55x7 |--help config em4100 
t55ctl t55x7 config |--help build decode 
t55ctl t55x7 config build --p|--password --por-delay --preset --psk-clock 
t55ctl t55x7 config build --preset |em4100 hid-prox indala64 t5577-factory 
t55ctl t55x7 config build --modulation fsk|fsk1 fsk1a fsk2 fsk2a 
t55ctl t55x7 em4100 --|--decimal --help --version-byte 
t55ctl send cl|clone-em4100 
t55ctl send clone-em4100 --d|--decimal --dest-port 
t55ctl decode --|--help --machine --pcap --port --sent --write-guard 
t55ctl decode --pcap site|site-notes.txt site.pcap 
t55ctl journal |--help follow query stats 
t55ctl journal query --c|--card --card-decimal --csv 
t55ctl journal follow --kind card-s|card-swipe card-swipe-16 card-swipe-old 
t55ctl journal stats --journal site|site-notes.txt site.pcap 
t55ctl help t55|t55x7 
t55ctl help re|read-blocks read-clock reference relay-close relay-open 
t55sim re|replay report 
t55sim replay |captures site-notes.txt site.pcap 
t55sim replay site.pcap --|--help --linger --port --speed --to 
t55sim replay --speed |
t55sim help |peer reference replay report site site-reference 
CASES

# Every command and option the scripts offer is one the programs know. Two words follow each
# option: a value option takes the first and the second is a stray argument, a flag leaves both
# stray; either way the command stops at its usage error before it opens a socket. --help is
# taken only as a command's last word, so it is run on its own.
knows_option() {  # program words...
    local output
    if [[ ${*: -1} == --help ]]; then
        output=$(timeout 10 "$root/usr/bin/$1" "${@:2}" 2>&1)
        [[ $? -eq 0 && $output == usage:* ]] || fail "$* (offered by the completion): $output"
        return
    fi
    output=$(timeout 10 "$root/usr/bin/$1" "${@:2}" zz-stray zz-stray 2>&1 </dev/null)
    [[ $output != *"unknown option"* && $output != *"unknown command"* &&
        $output != *"unknown request"* ]] || fail "$* (offered by the completion): $output"
}
# The words after a command are its options, or the requests and subcommands it takes (encode,
# send, report, t55x7 and its config), each with words of its own; file names are left out.
declare -A offered=()
check_words() {  # program words...
    local word
    for word in $(complete_line "$completions/$1" "$* --"); do
        knows_option "$@" "$word"
        offered[$1 $word]=1
    done
    for word in $(complete_line "$completions/$1" "$* "); do
        if [[ $word != -* && ! -e $completion_folder/$word ]] && (($# < 5)); then
            check_words "$@" "$word"
        fi
    done
}
for program in t55ctl t55sim; do
    for command in $(complete_line "$completions/$program" "$program "); do
        [[ $command == -* || $command == help ]] && continue
        check_words "$program" "$command"
    done
    for option in $(complete_line "$completions/$program" "$program --"); do
        offered[$program $option]=1
    done
done

# The other way round: every option the programs' reference names is one the completion offers
# somewhere and the man page describes, so that an option added to a program without its
# completion or its page is caught here.
for program in t55ctl t55sim; do
    page=$(gzip -dc "$root/usr/share/man/man1/$program.1.gz" | sed 's/\\-/-/g')
    for option in $("$root/usr/bin/$program" help reference | grep -o -- '--[a-z][a-z0-9-]*' |
        grep -vx -- --name | sort -u); do
        [[ -n ${offered[$program $option]:-} ]] ||
            fail "$program help reference names $option, which the completion never offers"
        grep -qE -- "$option([^a-z0-9-]|\$)" <<<"$page" ||
            fail "$program help reference names $option, which man $program never mentions"
    done
done

# apt resolves the package against this system's packages and lists, as `apt install ./...`
# would before installing it.
if ! apt-get install --simulate --no-install-recommends "$deb" >"$work/apt.log" 2>&1; then
    cat "$work/apt.log" >&2
    fail "apt-get install --simulate"
fi

if ((failures > 0)); then
    echo "$failures failure(s)" >&2
    exit 1
fi
echo "package $deb passed"
