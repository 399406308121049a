#!/usr/bin/env bash
# The installed tree, checked as a desktop and an operator meet it.
#   install-test.sh stage <root> <prefix> <build dir>
#   install-test.sh tree  <root> <prefix> <dirs> <apps> <missing apps> <substitutes> <Logpane> <slotscan-report>
#   install-test.sh start <root> <prefix> <datadir> <program> <app id> <log file>
# <root>/stage is the DESTDIR; <apps> are program:command:appid words; <dirs> are the
# install folders relative to the prefix: bin|programs|substitutes|data|man|doc.
set -euo pipefail

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
die() { echo "FAIL: $*"; exit 1; }
finish() {
    [ "$failures" -eq 0 ] || die "$failures check(s) failed"
    echo "PASS"
}

mode=$1 root=$2 prefix=$3
stage=$root/stage
top=$stage$prefix

need_tool() {
    command -v "$1" >/dev/null || die "$1 is missing: install the Debian package $2 (tools/common.sh)"
}

# Width and height from a PNG's IHDR chunk.
png_size() {
    od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }'
}

# The scalable icon of an app id and its PNG sizes in the icon theme, each its size.
check_icons() {
    local appid=$1 png size
    [ -s "$top/$datadir/icons/hicolor/scalable/apps/$appid.svg" ] || fail "scalable icon of $appid missing"
    for png in "$top/$datadir"/icons/hicolor/*x*/apps/"$appid".png; do
        [ -f "$png" ] || { fail "no PNG icons of $appid"; break; }
        size=$(basename "$(dirname "$(dirname "$png")")")
        [ "$(png_size "$png")" = "$size" ] || fail "$png is $(png_size "$png"), not $size"
    done
    [ "$(ls "$top/$datadir"/icons/hicolor/*x*/apps/"$appid".png 2>/dev/null | wc -l)" -ge 4 ] ||
        fail "fewer than four PNG sizes of $appid"
}

case $mode in
stage)
    build=$4
    rm -rf "$stage"
    mkdir -p "$root"
    DESTDIR=$stage cmake --install "$build" > "$root/install.log" 2>&1 || { cat "$root/install.log"; die "cmake --install failed"; }
    [ -d "$top" ] || die "nothing was installed under $top"
    echo "installed $(find "$stage" -type f | wc -l) files into $stage"
    ;;

tree)
    IFS='|' read -r bindir progdir subdir datadir mandir docdir <<< "$4"
    apps=$5 missing=$6 substitutes=$7 logpane=$8 report=$9
    need_tool desktop-file-validate desktop-file-utils
    need_tool appstreamcli appstream
    for program in $missing; do
        echo "SKIP: $program is not in this tree yet: its files are not checked"
    done

    for app in $apps; do
        IFS=: read -r program command appid <<< "$app"
        [ -x "$top/$bindir/$command" ] || fail "launcher $bindir/$command missing or not executable"
        [ -x "$top/$progdir/$program" ] || fail "program $progdir/$program missing or not executable"
        desktop=$top/$datadir/applications/$appid.desktop
        metainfo=$top/$datadir/metainfo/$appid.metainfo.xml
        if [ -f "$desktop" ]; then
            desktop-file-validate "$desktop" || fail "$desktop does not validate"
            exec_cmd=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
            [ "$exec_cmd" = "$command" ] || fail "$appid.desktop starts '$exec_cmd', not the launcher $command"
            grep -qx "Icon=$appid" "$desktop" || fail "$appid.desktop does not name its icon $appid"
            # Window managers match StartupWMClass against the windows' WM_CLASS, whose
            # instance part is the program's file name (the desktop tier reads it with xprop).
            grep -qx "StartupWMClass=$program" "$desktop" || fail "$appid.desktop lacks StartupWMClass=$program"
        else
            fail "desktop entry $desktop missing"
        fi
        if [ -f "$metainfo" ]; then
            appstreamcli validate --no-net "$metainfo" || fail "$metainfo does not validate"
            grep -q "<launchable type=\"desktop-id\">$appid.desktop</launchable>" "$metainfo" ||
                fail "$appid.metainfo.xml does not launch $appid.desktop"
        else
            fail "metainfo $metainfo missing"
        fi
        check_icons "$appid"
        gzip -t "$top/$mandir/man1/$command.1.gz" 2>/dev/null || fail "manual page of the launcher $command missing or not gzip"
    done

    # Each metainfo file against the tree: its desktop entry and icon must be installed too.
    if [ -n "$apps" ]; then
        appstreamcli validate-tree --no-net "$top" || fail "the installed tree's metainfo does not validate"
    fi

    for lib in $substitutes; do
        [ -f "$top/$subdir/$lib" ] || fail "substitute device library $subdir/$lib missing"
    done
    if [ -n "$logpane" ]; then
        [ -x "$top/$progdir/Logpane" ] || fail "Logpane missing from $progdir"
        check_icons org.telemetrysuite.Logpane
    fi
    if [ -n "$report" ]; then
        "$top/$bindir/slotscan-report" --version | grep -q '^slotscan-report ' ||
            fail "the installed slotscan-report does not answer --version"
        man=$top/$mandir/man1/slotscan-report.1.gz
        if gzip -t "$man" 2>/dev/null; then
            # Every option of --help is documented in the manual page.
            manual=$(zcat "$man" | sed 's/\\-/-/g')
            for option in $("$top/$bindir/slotscan-report" --help | grep -o -- '--[a-z]*' | sort -u); do
                grep -q -- "$option" <<< "$manual" || fail "the manual page does not document $option"
            done
        else
            fail "manual page $man missing or not gzip"
        fi
    fi
    [ -f "$top/$docdir/README.md" ] || fail "$docdir/README.md missing"
    [ -s "$top/$docdir/copyright" ] || fail "$docdir/copyright missing"
    gzip -t "$top/$docdir/changelog.gz" 2>/dev/null || fail "$docdir/changelog.gz missing or not gzip"

    # Installed binaries must not look for libraries in the build tree.
    while IFS= read -r -d '' file; do
        if head -c4 "$file" | grep -q 'ELF'; then
            if readelf -d "$file" 2>/dev/null | grep -E 'R(UN)?PATH' | grep -q "$(dirname "$root")"; then
                fail "$file keeps a run path into the build tree"
            fi
        fi
    done < <(find "$stage" -type f -print0)
    finish
    ;;

start)
    datadir=$4 program=$5 appid=$6 logfile=$7
    desktop=$top/$datadir/applications/$appid.desktop
    [ -f "$desktop" ] || die "$desktop missing"
    command=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
    [ -n "$command" ] || die "$appid.desktop has no Exec"

    work=$(mktemp -d "$root/start-$program.XXXXXX")
    mkdir -p "$work/home" "$work/data" "$work/run"
    chmod 700 "$work/run"
    pid=
    cleanup() {
        [ -z "$pid" ] || kill -KILL "$pid" 2>/dev/null || true
        rm -rf "$work"
    }
    trap cleanup EXIT

    # Found the way a desktop finds it: the bare command looked up in PATH.
    launcher_path=$(PATH=$top/bin:/usr/bin:/bin command -v "$command" || true)
    case $launcher_path in
        "$top"/*) ;;
        *) die "Exec command $command resolves to '$launcher_path', not into the installed tree" ;;
    esac

    env HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/run" \
        QT_QPA_PLATFORM=offscreen SUITE_AUTO_DIALOGS=1 SUITE_DIALOG_LOG="$work/dialogs.txt" \
        PATH="$top/bin:$PATH" "$command" > "$work/out.txt" 2>&1 &
    pid=$!

    folder=$work/data/telemetry-suite/$program
    log=$folder/$logfile
    started=no
    # Started: the log is begun and SIGTERM is taken by the program (bit 15 of SigCgt: a
    # handler; or of SigBlk: blocked in every thread and waited for by one of them), so
    # the signal below meets the program, not the default action.
    catches_term() {
        local caught blocked
        caught=$(sed -n 's/^SigCgt:\s*//p' "/proc/$pid/status" 2>/dev/null) || return 1
        blocked=$(sed -n 's/^SigBlk:\s*//p' "/proc/$pid/status" 2>/dev/null) || return 1
        [ -n "$caught" ] && [ -n "$blocked" ] && (( ((0x$caught | 0x$blocked) >> 14) & 1 ))
    }
    for _ in $(seq 1 1200); do
        if [ -f "$log" ] && grep -q 'PROGRAM START' "$log" && catches_term; then started=yes; break; fi
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ "$started" != yes ]; then
        cat "$work/out.txt"
        die "$program did not start through $command (no PROGRAM START in $log, or SIGTERM not caught)"
    fi

    [ "$(readlink "/proc/$pid/cwd")" = "$folder" ] || fail "$program runs in $(readlink "/proc/$pid/cwd"), not $folder"
    exe=$(readlink -f "/proc/$pid/exe")
    case $exe in
        "$(readlink -f "$top")"/*/"$program") ;;
        *) fail "the process is $exe, not the installed $program" ;;
    esac
    [ "$(stat -c %a "$folder")" = 700 ] || fail "$folder is mode $(stat -c %a "$folder"), not 700"
    links=$(sed -n 's/^links="\(.*\)"$/\1/p' "$launcher_path")
    for item in $links; do
        name=${item#*:}
        target=$(readlink -f "$folder/$name" || true)
        case $target in
            "$(readlink -f "$top")"/*) ;;
            *) fail "$name in the start-up folder leads to '$target', not into the installed tree" ;;
        esac
    done

    kill -TERM "$pid"
    status=0
    for _ in $(seq 1 600); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        die "$program did not end within 60 s of SIGTERM"
    fi
    wait "$pid" || status=$?
    pid=
    [ "$status" -eq 0 ] || { cat "$work/out.txt"; fail "$program ended with status $status on SIGTERM"; }
    grep -q 'PROGRAM END' "$log" || fail "$program did not end its log on SIGTERM"
    [ ! -s "$work/dialogs.txt" ] || fail "$program showed a message box: $(cat "$work/dialogs.txt")"
    finish
    ;;

*)
    die "unknown mode $mode"
    ;;
esac
