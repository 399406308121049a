#!/usr/bin/env bash
# The Debian package as Debian's own checkers see it.
#   package-test.sh <source top> <package build folder> <allow-list> [cmake -D options...]
# Builds the package with tools/package (which reuses the folder's earlier build), then:
# - lintian: any error or warning fails, and so does any spelling tag (lintian rates those
#   as information), except the exact lines of the allow-list;
# - Debian's hardening flags on every compile, hardening-check on every program and
#   library in the package;
# - the changelog's top entry carries the package's version.
set -euo pipefail

top=$1 dir=$2 allowed=$3
shift 3

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
die() { echo "FAIL: $*"; exit 1; }
need_tool() {
    command -v "$1" >/dev/null || die "$1 is missing: install the Debian package $2 (tools/common.sh)"
}
need_tool lintian lintian
need_tool hardening-check devscripts
need_tool dpkg-deb dpkg

start=$(date +%s)
mkdir -p "$dir"
"$top/tools/package" "$dir" "$@" > "$dir/package.log" 2>&1 || { tail -n 60 "$dir/package.log"; die "tools/package failed"; }
built=$(date +%s)
echo "package built in $((built - start)) s"
debs=("$dir"/packages/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || die "expected one package in $dir/packages, found: ${debs[*]}"
deb=${debs[0]}
package=$(dpkg-deb -f "$deb" Package)
version=$(dpkg-deb -f "$deb" Version)
echo "checking $(basename "$deb")"

# lintian, as root too (CI runs as root; lintian only warns about it).
report=$(lintian --display-info --tag-display-limit 0 "$deb" 2>&1 | grep -v '^running with root privileges' || true)
printf '%s\n' "$report"
mapfile -t allow < <(grep -v -e '^#' -e '^[[:space:]]*$' "$allowed")
declare -A seen=()
while IFS= read -r line; do
    [ -n "$line" ] || continue
    level=${line%%:*}
    rest=${line#?: "$package": }
    case $level in
        E | W) ;;
        *) case $rest in spelling-error-*) ;; *) continue ;; esac ;;
    esac
    ok=no
    for entry in "${allow[@]}"; do
        if [ "$rest" = "$entry" ]; then ok=yes; seen[$entry]=1; fi
    done
    [ $ok = yes ] || fail "lintian: $line"
done <<< "$report"
for entry in "${allow[@]}"; do
    [ -n "${seen[$entry]:-}" ] || fail "allow-list entry no longer reported by lintian, remove it from $allowed: $entry"
done
echo "lintian done in $(( $(date +%s) - built )) s"

# Debian's flags reached every compile of the package build.
python3 - "$dir/compile_commands.json" <<'PY' || fail "compiles without Debian's hardening flags (above)"
import json, sys
missing = [c["file"] for c in json.load(open(sys.argv[1]))
           if not all(f in c["command"] for f in ("-D_FORTIFY_SOURCE=", "-fstack-protector-strong"))]
for f in missing:
    print("without the hardening flags:", f)
sys.exit(1 if missing else 0)
PY

# hardening-check on every ELF file of the package: PIE, stack protector, fortify, relro,
# bind-now.  Not required:
# - control-flow protection: Debian 12's own start files (Scrt1.o, crti.o of libc6-dev)
#   carry no IBT/SHSTK property, so no program linked there can show it, and its
#   dpkg-buildflags does not ask for it;
# - fortified calls in the libraries: a library whose copies all have sizes known only at
#   run time (RT61DLL.so) has none to show, though compiled with _FORTIFY_SOURCE as
#   checked above.
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
programs=0 libraries=0
while IFS= read -r -d '' file; do
    head -c4 "$file" | grep -q 'ELF' || continue
    case $file in
        *.so | *.so.*) options=(--nocfprotection --nofortify); libraries=$((libraries + 1)) ;;
        *) options=(--nocfprotection); programs=$((programs + 1)) ;;
    esac
    out=$(hardening-check "${options[@]}" "$file" 2>&1) || { printf '%s\n' "$out"; fail "hardening-check: ${file#"$unpacked"}"; }
done < <(find "$unpacked" -type f -print0)
[ "$programs" -gt 0 ] || fail "no program in the package"
echo "hardening-check done on $programs programs and $libraries libraries"

changelog=$unpacked/usr/share/doc/$package/changelog.gz
if [ -f "$changelog" ]; then
    head=$(zcat "$changelog" | head -n 1)
    [[ $head == "$package ($version) "* ]] ||
        fail "the changelog's top entry is '$head', not version $version: add an entry to packaging/debian/changelog.in"
else
    fail "$changelog missing"
fi

echo "took $(( $(date +%s) - start )) s"
[ "$failures" -eq 0 ] || die "$failures check(s) failed"
echo "PASS"
