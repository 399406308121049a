#!/usr/bin/env bash
# The launcher's start-up folder rules, on a stand-in program that reports where and how
# it was started.   launcher-test.sh <configured launcher> <root>
# The launcher was configured for program Fake with the items device:RT61DLL.so and
# program:Helper, programs in ../libexec, substitutes in ../lib, maker folders
# <root>/maker1 and <root>/maker2.
set -uo pipefail

launcher=$1 root=$2
rm -rf "$root"
mkdir -p "$root/bin" "$root/libexec" "$root/lib" "$root/maker1" "$root/maker2" "$root/home" "$root/elsewhere"
cp "$launcher" "$root/bin/fake-launcher"
chmod +x "$root/bin/fake-launcher"
cat > "$root/libexec/Fake" <<'EOF'
#!/bin/sh
# Like the programs: a launcher's refusal is shown (here: written down) and nothing starts.
if [ -n "${SUITE_LAUNCH_REFUSED:-}" ]; then echo "$SUITE_LAUNCH_REFUSED" > "$FAKE_OUT.refused"; exit 1; fi
{ pwd; echo "$@"; } > "$FAKE_OUT"
EOF
printf '#!/bin/sh\n' > "$root/libexec/Helper"
chmod +x "$root/libexec/Fake" "$root/libexec/Helper"
echo substitute > "$root/lib/RT61DLL.so"

failures=0
check() {  # check <description> <command...>
    local what=$1; shift
    if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; failures=$((failures + 1)); fi
}
out=$root/fake.out
start() {  # start [launcher]: HOME and XDG_DATA_HOME come from the caller's variables
    rm -f "$out" "$out.refused"
    env -u XDG_DATA_HOME -u DISPLAY -u WAYLAND_DISPLAY ${XDG:+XDG_DATA_HOME=$XDG} ${SHOWN:+DISPLAY=$SHOWN} \
        HOME="$HOME_DIR" FAKE_OUT="$out" \
        "${1:-$root/bin/fake-launcher}" one "two words" > "$root/launcher.err" 2>&1
}
ran_in() { [ -f "$out" ] && [ "$(head -1 "$out")" = "$1" ]; }
link_is() { [ -L "$1" ] && [ "$(readlink "$1")" = "$2" ]; }
refused() { start; [ $? -ne 0 ] && [ ! -f "$out" ]; }
plain_file_holds() { [ ! -L "$1" ] && [ "$(cat "$1")" = "$2" ]; }

HOME_DIR=$root/home XDG= SHOWN=
folder=$root/home/.local/share/telemetry-suite/Fake

# First start: a private folder is made and filled, the program runs in it with its arguments.
check "first start succeeds" start
check "the program runs in the user's folder" ran_in "$folder"
check "arguments reach the program" [ "$(sed -n 2p "$out")" = "one two words" ]
check "the folder is private (700)" [ "$(stat -c %a "$folder")" = 700 ]
check "the log folder exists" [ -d "$folder/SYSTEM/ERLOGS" ]
check "the device library is the substitute" link_is "$folder/RT61DLL.so" "$root/lib/RT61DLL.so"
check "the companion program is linked" link_is "$folder/Helper" "$root/libexec/Helper"

# Started through a link elsewhere (as from /usr/bin), it still finds its tree.
ln -s "$root/bin/fake-launcher" "$root/elsewhere/fl"
check "a linked launcher finds its program" start "$root/elsewhere/fl"
check "...and runs it in the same folder" ran_in "$folder"

# The maker's library wins over the substitute, the first maker folder over the second,
# and removing it brings the substitute back.
echo maker > "$root/maker2/RT61DLL.so"
start
check "a maker library in the second folder is used" link_is "$folder/RT61DLL.so" "$root/maker2/RT61DLL.so"
echo maker > "$root/maker1/RT61DLL.so"
start
check "the first maker folder comes first" link_is "$folder/RT61DLL.so" "$root/maker1/RT61DLL.so"
rm "$root/maker1/RT61DLL.so" "$root/maker2/RT61DLL.so"
start
check "without a maker library the substitute returns" link_is "$folder/RT61DLL.so" "$root/lib/RT61DLL.so"

# A library the user put there is theirs: kept. A link leading nowhere is renewed.
rm "$folder/RT61DLL.so"
echo mine > "$folder/RT61DLL.so"
start
check "the user's own library file is kept" plain_file_holds "$folder/RT61DLL.so" mine
rm "$folder/RT61DLL.so"
echo own > "$root/elsewhere/RT61DLL.so"
ln -s "$root/elsewhere/RT61DLL.so" "$folder/RT61DLL.so"
start
check "the user's own link is kept" link_is "$folder/RT61DLL.so" "$root/elsewhere/RT61DLL.so"
rm "$folder/RT61DLL.so"
ln -s "$root/gone/RT61DLL.so" "$folder/RT61DLL.so"
start
check "a dangling link is renewed" link_is "$folder/RT61DLL.so" "$root/lib/RT61DLL.so"

# XDG_DATA_HOME decides when absolute; a relative one is ignored.
XDG=$root/xdg
start
check "an absolute XDG_DATA_HOME holds the folder" ran_in "$root/xdg/telemetry-suite/Fake"
XDG=relative/data
start
check "a relative XDG_DATA_HOME is ignored" ran_in "$folder"
XDG=

# A folder others could change is refused, and the program does not start.
chmod 770 "$folder"
check "a group-writable folder is refused" refused
check "...with a message naming it" grep -q "$folder" "$root/launcher.err"
check "...which nothing shows without a display" [ ! -e "$out.refused" ]
SHOWN=:99
check "...and on a display" refused
check "...the program shows it in its box" grep -q "$folder" "$out.refused"
SHOWN=
chmod 700 "$folder"
mv "$folder" "$root/elsewhere/Fake"
ln -s "$root/elsewhere/Fake" "$folder"
rm -rf "$root/elsewhere/Fake/SYSTEM"
check "a folder that is a link is refused" refused
check "...and nothing is made through the link" [ ! -e "$root/elsewhere/Fake/SYSTEM" ]
rm "$folder"
mv "$root/elsewhere/Fake" "$folder"
if [ "$(id -u)" -eq 0 ] && id nobody >/dev/null 2>&1; then
    chown nobody "$folder"
    check "a folder owned by another user is refused" refused
    chown "$(id -u)" "$folder"
else
    echo "skip: a folder owned by another user (needs root to make one)"
fi

HOME_DIR=
check "no HOME and no XDG_DATA_HOME is an error" refused
HOME_DIR=$root/home

mv "$root/libexec/Fake" "$root/libexec/Fake.away"
check "a missing program is refused" refused
check "...and reported" grep -q "not installed" "$root/launcher.err"
mv "$root/libexec/Fake.away" "$root/libexec/Fake"

check "the working setup still starts at the end" start

if [ "$failures" -ne 0 ]; then
    echo "FAIL: $failures check(s) failed"
    exit 1
fi
rm -rf "$root"
echo PASS
