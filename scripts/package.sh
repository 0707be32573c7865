#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian packages kiro-cli and kiro from a Release tree of only
# the programs (no tests, no sanitizers, no debug information) and checks
# them: lintian (errors and warnings fail), the files each holds, that
# kiro-cli depends on no GUI library (no libqt6gui6, libqt6widgets6,
# libgl*, however deep), then installs them with dpkg -i into a scratch
# root (kiro-cli first and alone; kiro then, which needs it) and runs the
# programs from there: kiro-cli --version, the completion, a kiro-sim +
# kiro-cli load exchange, the archive in the user's folder, then
# kiro --version without a display.
# The packages are left in $PACKAGE_BUILD_DIR (default build-package).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${PACKAGE_BUILD_DIR:-build-package}

# Debian's hardening flags, without -g: the packages are stripped anyway.
export DEB_BUILD_MAINT_OPTIONS=hardening=+bindnow
export DEB_CXXFLAGS_MAINT_STRIP=-g
CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-DNDEBUG \
  -DCMAKE_CXX_FLAGS="$CXXFLAGS" -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" -DCMAKE_SHARED_LINKER_FLAGS="$LDFLAGS" \
  -DKIRO_SANITIZE=OFF -DKIRO_BUILD_TESTS=OFF -DKIRO_BUILD_GUI=ON -DKIRO_BUILD_BENCH=OFF -DKIRO_PACKAGE=ON \
  -DKIRO_UNITY_BUILD=ON -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
# Only what the packages hold; cpack then installs without building "all".
cmake --build "$BUILD" -j"$(nproc)" \
  --target kiro kiro-cli kiro-sim kiro_layout kiro_manuals kiro_package_files
rm -f "$BUILD"/kiro_*.deb "$BUILD"/kiro-cli_*.deb
(cd "$BUILD" && cpack -G DEB >/dev/null)
CLI_DEB=$(realpath "$(ls "$BUILD"/kiro-cli_*.deb)")
GUI_DEB=$(realpath "$(ls "$BUILD"/kiro_*.deb)")
echo "package.sh: built $CLI_DEB ($(stat -c %s "$CLI_DEB") bytes) and $GUI_DEB ($(stat -c %s "$GUI_DEB") bytes)"

fail() { echo "package.sh: $*" >&2; exit 1; }

lintian --fail-on error,warning "$CLI_DEB" "$GUI_DEB" || fail "lintian reports errors or warnings"

# The files each package holds, under the paths the programs and the desktop look in.
check_contents() {
  local deb=$1; shift
  local listing
  listing=$(dpkg -c "$deb" | awk '{print $6}')
  for path in "$@"; do
    grep -qxF -- "$path" <<<"$listing" || fail "dpkg -c $(basename "$deb"): $path is missing"
  done
  local outside
  outside=$(grep -v '^\./usr/\(bin\|share\)/' <<<"$listing" | grep -vx '\./\|\./usr/\|\./usr/share/' || true)
  [ -z "$outside" ] || fail "dpkg -c $(basename "$deb"): files outside /usr/bin and /usr/share: $outside"
}
cli_files=(
  ./usr/bin/kiro-cli ./usr/bin/kiro-sim
  ./usr/share/man/man1/kiro-cli.1.gz ./usr/share/man/man1/kiro-sim.1.gz
  ./usr/share/bash-completion/completions/kiro-cli
  ./usr/share/doc/kiro-cli/copyright ./usr/share/doc/kiro-cli/changelog.Debian.gz
)
while IFS= read -r f; do cli_files+=("./usr/share/kiro/LANGUAGE/$f"); done < <(cd lang && find . -type f -printf '%P\n')
check_contents "$CLI_DEB" "${cli_files[@]}"
gui_files=(
  ./usr/bin/kiro ./usr/share/man/man1/kiro.1.gz
  ./usr/share/kiro/Data/altflag.540
  ./usr/share/kiro/HELP/KIRO-A.PDF ./usr/share/kiro/HELP/KIRO-I.PDF ./usr/share/kiro/HELP/KIRO-G.PDF
  ./usr/share/applications/org.kiro.Kiro.desktop
  ./usr/share/icons/hicolor/scalable/apps/org.kiro.Kiro.svg
  ./usr/share/metainfo/org.kiro.Kiro.metainfo.xml
  ./usr/share/doc/kiro/copyright ./usr/share/doc/kiro/changelog.Debian.gz
)
while IFS= read -r f; do gui_files+=("./usr/share/kiro/BITMAP/lcd/$f"); done < <(cd assets/lcd && find . -type f -printf '%P\n')
check_contents "$GUI_DEB" "${gui_files[@]}"
if dpkg -c "$GUI_DEB" | grep -q 'LANGUAGE\|kiro-cli\|kiro-sim'; then
  fail "the kiro package holds files of kiro-cli"
fi
appstreamcli validate --no-net "$ROOT/packaging/org.kiro.Kiro.metainfo.xml" >/dev/null \
  || fail "appstreamcli: the metainfo does not validate"

# Dependencies: the computed libraries and the SQLite driver; kiro needs
# exactly this kiro-cli.
cli_depends=$(dpkg-deb -f "$CLI_DEB" Depends)
grep -q 'libqt6core6' <<<"$cli_depends" && grep -q 'libqt6sql6-sqlite' <<<"$cli_depends" \
  || fail "kiro-cli: Depends lacks the computed libraries or the SQLite driver: $cli_depends"
version=$(dpkg-deb -f "$CLI_DEB" Version)
grep -qF "kiro-cli (= $version)" <<<"$(dpkg-deb -f "$GUI_DEB" Depends)" \
  || fail "kiro does not depend on kiro-cli (= $version)"
# Everything kiro-cli pulls in, however deep (the installed packages stand
# for the choices of an alternative): no GUI library among them.
closure() {
  local names
  names=$(dpkg-deb -f "$1" Depends Pre-Depends | sed 's/^[A-Za-z-]*: //; s/([^)]*)//g; s/[|,]/\n/g' | tr -d ' ' | grep -v '^$')
  # shellcheck disable=SC2086
  apt-cache depends --recurse --installed --no-recommends --no-suggests --no-conflicts --no-breaks \
    --no-replaces --no-enhances $names 2>/dev/null | grep -v '^[ <]' \
    | { xargs dpkg-query -W -f='${db:Status-Status} ${Package}\n' 2>/dev/null || true; } \
    | sed -n 's/^installed //p' | sort -u
}
installed_size() { dpkg-query -W -f='${Installed-Size}\n' "$@" | awk '{s += $1} END {printf "%.0f MB", s / 1024}'; }
cli_closure=$(closure "$CLI_DEB")
# (OpenGL: libgl1, libglx0, libgles2, libglapi-mesa, libglvnd0, ...; not libglib.)
gui=$(grep -E '^(libqt6gui6|libqt6widgets6|libqt6opengl6|libgl([0-9]|x|es|api|vnd|-).*|libegl.*|libx11-.*|libxcb.*|libwayland.*)$' \
        <<<"$cli_closure" || true)
[ -z "$gui" ] || fail "kiro-cli pulls GUI libraries: $(echo $gui)"
gui_closure=$(closure "$GUI_DEB" | grep -vx kiro-cli || true)
# shellcheck disable=SC2086
echo "package.sh: kiro-cli depends on $(wc -l <<<"$cli_closure") packages ($(installed_size $cli_closure)), none of" \
     "them a GUI library; kiro on $(sort -u <<<"$cli_closure"$'\n'"$gui_closure" | wc -l)" \
     "($(installed_size $(sort -u <<<"$cli_closure"$'\n'"$gui_closure")))"

# Install into a scratch root whose package database holds what the two
# packages need, as this system has it (the libraries are there): kiro
# alone is refused, kiro-cli goes in alone, then kiro.
TMP=$(mktemp -d)
SIM_PID=
cleanup() {
  if [ -n "$SIM_PID" ]; then
    kill "$SIM_PID" 2>/dev/null || true
    wait "$SIM_PID" 2>/dev/null || true
  fi
  rm -rf "$TMP"
}
trap cleanup EXIT
R=$TMP/root
mkdir -p "$R/var/lib/dpkg/info" "$R/var/lib/dpkg/updates" "$R/var/lib/dpkg/triggers"
needed=$(sort -u <<<"$cli_closure"$'\n'"$gui_closure")
# shellcheck disable=SC2086
dpkg-query -s $needed >"$R/var/lib/dpkg/status"
# shellcheck disable=SC2086
for p in $(dpkg-query -W -f='${binary:Package}\n' $needed); do : >"$R/var/lib/dpkg/info/$p.list"; done
: >"$R/var/lib/dpkg/available"
dpkg_root() { dpkg --root="$R" --force-not-root --force-script-chrootless --log=/dev/null "$@" >/dev/null 2>"$TMP/dpkg.err"; }
if dpkg_root -i "$GUI_DEB"; then
  fail "dpkg -i kiro succeeded without kiro-cli"
fi
grep -q "depends on kiro-cli" "$TMP/dpkg.err" || fail "dpkg -i kiro alone: $(cat "$TMP/dpkg.err")"
dpkg_root -r kiro || fail "dpkg -r kiro: $(cat "$TMP/dpkg.err")"
dpkg_root -i "$CLI_DEB" || fail "dpkg -i kiro-cli: $(cat "$TMP/dpkg.err")"

# Run from the scratch root, in a folder that is not a program folder and
# with a home of its own: the programs find /usr/share/kiro of the root.
BIN=$R/usr/bin
mkdir -p "$TMP/home" "$TMP/work"
cd "$TMP/work"
export HOME=$TMP/home
unset XDG_CONFIG_HOME XDG_DATA_HOME DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

[ "$("$BIN/kiro-cli" --version)" = "kiro-cli ${version%-*}" ] || fail "kiro-cli --version: $("$BIN/kiro-cli" --version)"
[ "$("$BIN/kiro-sim" --version)" = "kiro-sim ${version%-*}" ] || fail "kiro-sim --version"

"$BIN/kiro-sim" --model kiro-i >"$TMP/sim.out" 2>"$TMP/sim.err" </dev/null &
SIM_PID=$!
for _ in $(seq 100); do
  [ -s "$TMP/sim.out" ] && break
  sleep 0.1
done
PTY=$(head -n1 "$TMP/sim.out")
[ -e "$PTY" ] || fail "kiro-sim gave no pseudo-terminal: $(cat "$TMP/sim.err")"
"$BIN/kiro-cli" --quiet load --model=kiro-i --port "$PTY" --timeout 20 -o "$TMP/loaded.json" \
  || fail "kiro-cli load against kiro-sim failed"
grep -q '"format": "kiro-configuration"' "$TMP/loaded.json" || fail "kiro-cli load wrote no configuration"

# Bash completion: the commands, then a command's options.
completion=$R/usr/share/bash-completion/completions/kiro-cli
words=$(bash -c 'source "$1"; COMP_WORDS=("$2" ""); COMP_CWORD=1; _kiro_cli; echo "${COMPREPLY[*]}";
                 COMP_WORDS=("$2" load --m); COMP_CWORD=2; _kiro_cli; echo "${COMPREPLY[*]}"' _ "$completion" kiro-cli)
grep -qw identify <<<"$words" && grep -qw -- --model <<<"$words" || fail "bash completion: $words"
# The archive of an installed program lives in the user's data folder.
"$BIN/kiro-cli" archive list >/dev/null || fail "kiro-cli archive list failed"
missing=$("$BIN/kiro-cli" archive export 1 2>&1 >/dev/null || true)
grep -qF "$HOME/.local/share/kiro/Data" <<<"$missing" || fail "the archive is not in ~/.local/share/kiro/Data: $missing"

# The desktop program on top, answering without a display.
dpkg_root -i "$GUI_DEB" || fail "dpkg -i kiro: $(cat "$TMP/dpkg.err")"
"$BIN/kiro" --version | grep -qx "Kiro ${version%-*}" || fail "kiro --version failed without a display"
[ -z "$(ls -A "$R/usr/share/kiro/Data" | grep -vx altflag.540)" ] \
  || fail "the archive was written into the installation"

echo "package.sh: $(basename "$CLI_DEB") and $(basename "$GUI_DEB"): lintian, contents, dependencies and programs checked"
