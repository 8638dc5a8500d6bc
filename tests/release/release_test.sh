#!/usr/bin/env bash
# The release as a sysop gets it. scripts/release runs twice, from this
# checkout and from a copy of it elsewhere, and every file of the two dist/
# directories must be the same bytes. Then both archives are checked (their
# lists of files, FILE_ID.DIZ's limits, VENTAR.DOC's form, the checksums)
# and used: the tarball unpacked and the program run from it (--version, the
# setup from piped keys, one visit), the ZIP unpacked into a fresh Wine
# prefix and installed from as the README's Windows steps say (the setup
# from piped keys under cmd.exe, a START.BAT run, one visit counted).
#
#   release_test.sh [WORK_DIR]      (JOBS sets the build's jobs)
set -euo pipefail
export LC_ALL=C
repo=$(cd "$(dirname "$0")/../.." && pwd)
work=${1:-$(mktemp -d "${TMPDIR:-/tmp}/ventar-release-test.XXXXXX")}
mkdir -p "$work"
work=$(cd "$work" && pwd)
failed=0
check() {  # check WHAT COMMAND...
  local what=$1; shift
  if "$@"; then :; else echo "FAILED: $what" >&2; failed=1; fi
}
say() { echo "--- $*"; }

version=$(sed -n 's/^project(ventar VERSION \([0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")
zip_name="VENTAR$(printf '%s' "$version" | tr -d .).ZIP"
tar_name="ventar-$version-linux-x86_64.tar.gz"
SOURCE_DATE_EPOCH=$(git -C "$repo" log -1 --format=%ct)
export SOURCE_DATE_EPOCH

# --- Two runs, two directories ----------------------------------------------
say "scripts/release in the checkout"
"$repo/scripts/release" --out "$work/dist-1" --build-dir "$work/build-1" >"$work/release-1.log" 2>&1 ||
  { cat "$work/release-1.log" >&2; exit 1; }
say "scripts/release in a copy of it"
mkdir "$work/copy"
(cd "$repo" && git ls-files -z | tar --null -T - -cf -) | tar -xf - -C "$work/copy"
sleep 1  # a run at another second: no time of the run may show
"$work/copy/scripts/release" --out "$work/dist-2" >"$work/release-2.log" 2>&1 ||
  { cat "$work/release-2.log" >&2; exit 1; }
check "both runs wrote the same files" \
  test "$(ls "$work/dist-1")" = "$(printf '%s\n' SHA256SUMS "$zip_name" "$tar_name" | sort)"
for f in "$zip_name" "$tar_name" SHA256SUMS; do
  check "$f is the same bytes from both runs" cmp "$work/dist-1/$f" "$work/dist-2/$f"
done
dist=$work/dist-1
check "SHA256SUMS holds both archives" test "$(wc -l <"$dist/SHA256SUMS")" -eq 2
check "SHA256SUMS matches the archives" sh -c "cd '$dist' && sha256sum --quiet -c SHA256SUMS"

# --- The ZIP's contents -------------------------------------------------------
say "the ZIP's contents"
check "the ZIP holds VENTAR.EXE, VENTAR.DOC, FILE_ID.DIZ and LICENSE.TXT, no folders" \
  test "$(unzip -Z1 "$dist/$zip_name")" = "$(printf '%s\n' VENTAR.EXE VENTAR.DOC FILE_ID.DIZ LICENSE.TXT)"
mkdir "$work/zip"
unzip -q "$dist/$zip_name" -d "$work/zip"
z=$work/zip
# One awk for the limits of a DOS text file: CR LF on every line, at most so
# many lines of at most so many columns, and (for the description) ASCII.
dos_text() {  # dos_text FILE MAX_LINES MAX_COLUMNS ASCII_ONLY
  awk -v max_lines="$2" -v max_cols="$3" -v ascii="$4" '
    !/\r$/ { print FILENAME ": line " NR " does not end in CR LF"; bad = 1 }
    { sub(/\r$/, "") }
    length($0) > max_cols { print FILENAME ": line " NR " has " length($0) " columns"; bad = 1 }
    ascii && /[^\t -~]/ { print FILENAME ": line " NR " is not printable ASCII"; bad = 1 }
    END { if (max_lines && NR > max_lines) { print FILENAME ": " NR " lines"; bad = 1 }
          exit bad }' "$1" >&2
}
check "FILE_ID.DIZ: at most 10 lines of at most 45 ASCII characters, CR LF" \
  dos_text "$z/FILE_ID.DIZ" 10 45 1
check "FILE_ID.DIZ names the program and its version first" \
  grep -q "^Ventar $version " <(head -1 "$z/FILE_ID.DIZ")
check "VENTAR.DOC: the manual as DOS text of at most 79 columns" dos_text "$z/VENTAR.DOC" 0 79 0
check "VENTAR.DOC holds the manual's sections, without markup" \
  grep -q $'^Runtime errors\r$' "$z/VENTAR.DOC"
check "VENTAR.DOC holds no UTF-8" sh -c "! grep -qaP '[\xc2-\xf4][\x80-\xbf]' '$z/VENTAR.DOC'"
check "LICENSE.TXT is the MIT licence with CR LF" dos_text "$z/LICENSE.TXT" 0 80 1
check "LICENSE.TXT names the holder" grep -q "The Ventar developers" "$z/LICENSE.TXT"

# --- The tarball --------------------------------------------------------------
say "the tarball, unpacked and run"
check "the tarball holds one folder with the program, the man page and the docs" \
  test "$(tar tzf "$dist/$tar_name")" = "$(printf "ventar-$version/%s\n" '' LICENSE README.md docs/ docs/manual.md ventar ventar.1)"
mkdir "$work/linux"
tar xzf "$dist/$tar_name" -C "$work/linux"
unpacked=$work/linux/ventar-$version
check "the program says its version" test "$("$unpacked/ventar" --version)" = "Ventar $version"
check "the program is static and stripped" \
  sh -c "file '$unpacked/ventar' | grep -q 'statically linked.*stripped'"
check "the man page passes mandoc -Tlint" mandoc -Tlint "$unpacked/ventar.1"

# A sample game, DOS text files as on a board.
dos() { local line; for line in "$@"; do printf '%s\r\n' "$line"; done; }
sample_game() {  # sample_game DIR: LORD.EXE, 3RDPARTY.DAT, START.BAT, LSS1.BAT
  printf 'placeholder\r\n' >"$1/LORD.EXE"
  dos 'The Fishing Pond' '`0Pond' 'The old mill' '`2Old`0Mill' >"$1/3RDPARTY.DAT"
  dos '@echo off' 'call lss%1.bat' >"$1/START.BAT"
  dos '@echo off' 'goto PROC%LORD_IGM%' ':PROC1' 'goto end' ':PROC2' 'goto end' ':end' >"$1/LSS1.BAT"
}
# The setup's keys: Backspaces over the pre-filled program directory, the
# game directory, Y for START.BAT, the four bulletins; then I, the answer to
# the dosemu2 question where it is asked, a key, Q.
setup_keys() {  # setup_keys PREFILLED GAME_DIR BULLETIN_DIR SEPARATOR [DOSEMU_ANSWER]
  head -c "${#1}" /dev/zero | tr '\0' '\b'
  printf '%s\r\n' "$2"
  printf 'Y'
  local b
  for b in numbers.ans numbers.asc graph.ans graph.asc; do printf '%s%s%s\r\n' "$3" "$4" "$b"; done
  printf 'I%s Q' "${5:-}"
}

# As the README's Linux steps say: the program and the manual into a
# directory of their own.
bin=$work/linux/opt/ventar/bin
mkdir -p "$bin" "$work/linux/lord" "$work/linux/bull"
cp "$unpacked/ventar" "$unpacked/docs/manual.md" "$bin/"
sample_game "$work/linux/lord"
# Linux asks whether LORD runs inside dosemu2; here the batch files' lines
# are run as they stand, so N.
(cd "$bin" && setup_keys "$bin/" "$work/linux/lord" "$work/linux/bull" / N | ./ventar) \
  >"$work/linux/setup.log" 2>&1 || true
check "the setup wrote ventar.cfg (see $work/linux/setup.log)" test -f "$bin/ventar.cfg"
check "the menu installed the hook" grep -q 'Installed!' "$work/linux/setup.log"
check "the hook stands in START.BAT" grep -q "^$bin/ventar MAINT %1"$'\r$' "$work/linux/lord/START.BAT"
# The node start: the hook's maintenance pass, then the visit's call line,
# split as DOS splits it (the program, then the module's text).
(cd "$bin" && ./ventar MAINT 1)
call=$(sed -n '/^:PROC1\r$/{n;p}' "$work/linux/lord/LSS1.BAT" | tr -d '\r')
check "the maintenance pass wrote the Pond's call line" test "$call" = "$bin/ventar \`0Pond"
(cd "$work/linux/lord" && "${call%% *}" "${call#* }") >/dev/null
check "the visit is counted once, under its name" \
  grep -q '^1,`0Pond,Pond,1,' <("$bin/ventar" --report --format=csv | tr -d '\r')
check "the visit wrote the bulletins" test -s "$work/linux/bull/numbers.asc"

# --- The ZIP, in a fresh Wine prefix -------------------------------------------
say "the ZIP, unpacked into a fresh Wine prefix and installed from"
export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineboot --init >/dev/null 2>&1 || true
wineserver --wait
c=$WINEPREFIX/drive_c
mkdir -p "$c/VENTAR" "$c/LORD" "$c/BULL"
unzip -q "$dist/$zip_name" -d "$c/VENTAR"
sample_game "$c/LORD"
# The program's directory comes pre-filled as C:\VENTAR\ .
setup_keys 'C:\VENTAR\' 'C:\LORD' 'C:\BULL' '\' >"$work/keys"
wine cmd /c 'cd /d C:\VENTAR && VENTAR.EXE' <"$work/keys" >"$work/wine-setup.log" 2>&1 || true
check "the setup under cmd.exe wrote VENTAR.CFG (see $work/wine-setup.log)" \
  test -n "$(find "$c/VENTAR" -maxdepth 1 -iname ventar.cfg)"
check "the menu installed the hook" grep -q 'Installed!' "$work/wine-setup.log"
# By its full path, as a board runs it (Wine's cmd takes a bare START.BAT for
# its START command), from the game directory.
(cd "$c/LORD" && LORD_IGM=1 wine cmd /c 'C:\LORD\START.BAT' 1 </dev/null) >"$work/wine-start.log" 2>&1 || true
check "START.BAT ran the hook and the visit: one use of the Pond (see $work/wine-start.log)" \
  grep -q '^1,`0Pond,Pond,1,' <(wine 'C:\VENTAR\VENTAR.EXE' --report --format=csv </dev/null | tr -d '\r')
check "the visit wrote the bulletins" test -s "$c/BULL/numbers.asc"
wineserver --kill || true

if [ "$failed" = 0 ]; then
  rm -rf "$work"
  echo "release test passed"
else
  echo "work kept in $work" >&2
fi
exit "$failed"
