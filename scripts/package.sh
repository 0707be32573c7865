#!/usr/bin/env bash
# Builds the Debian package from a Release tree of only the programs (no
# tests, no sanitizers, no debug information), checks it with lintian and
# dpkg -c, unpacks it and runs the programs from the unpacked tree:
# kiro-cli --version, kiro --version, and a kiro-sim + kiro-cli identify
# exchange on a pseudo-terminal.
# The package is left in $PACKAGE_BUILD_DIR (default build-package).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${PACKAGE_BUILD_DIR:-build-package}

# Debian's hardening flags, without -g: the package is stripped anyway.
export DEB_BUILD_MAINT_OPTIONS=hardening=+bindnow
export DEB_CXXFLAGS_MAINT_STRIP=-g
CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-DNDEBUG \
  -DCMAKE_CXX_FLAGS="$CXXFLAGS" -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" -DCMAKE_SHARED_LINKER_FLAGS="$LDFLAGS" \
  -DKIRO_SANITIZE=OFF -DKIRO_BUILD_TESTS=OFF -DKIRO_BUILD_GUI=ON -DKIRO_PACKAGE=ON -DKIRO_UNITY_BUILD=ON \
  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
# Only what the package holds (no benches); cpack then installs without
# building "all".
cmake --build "$BUILD" -j"$(nproc)" \
  --target kiro kiro-cli kiro-sim kiro_layout kiro_manuals kiro_package_files
rm -f "$BUILD"/kiro_*.deb
(cd "$BUILD" && cpack -G DEB >/dev/null)
debs=("$BUILD"/kiro_*.deb)
DEB=$(realpath "${debs[0]}")
echo "package.sh: built $DEB"

fail() { echo "package.sh: $*" >&2; exit 1; }

# lintian: errors fail the build; warnings are listed.
lintian --fail-on error "$DEB" \
  || fail "lintian reports errors"

# The files under the paths the programs and the desktop look in.
listing=$(dpkg -c "$DEB" | awk '{print $6}')
expected=(
  ./usr/bin/kiro ./usr/bin/kiro-cli ./usr/bin/kiro-sim
  ./usr/share/kiro/Data/altflag.540
  ./usr/share/kiro/HELP/KIRO-A.PDF ./usr/share/kiro/HELP/KIRO-I.PDF ./usr/share/kiro/HELP/KIRO-G.PDF
  ./usr/share/applications/org.kiro.Kiro.desktop
  ./usr/share/icons/hicolor/scalable/apps/org.kiro.Kiro.svg
  ./usr/share/metainfo/org.kiro.Kiro.metainfo.xml
  ./usr/share/man/man1/kiro.1.gz ./usr/share/man/man1/kiro-cli.1.gz ./usr/share/man/man1/kiro-sim.1.gz
  ./usr/share/bash-completion/completions/kiro-cli
  ./usr/share/doc/kiro/copyright ./usr/share/doc/kiro/changelog.Debian.gz
)
while IFS= read -r f; do expected+=("./usr/share/kiro/LANGUAGE/$f"); done < <(cd lang && find . -type f -printf '%P\n')
while IFS= read -r f; do expected+=("./usr/share/kiro/BITMAP/lcd/$f"); done < <(cd assets/lcd && find . -type f -printf '%P\n')
for path in "${expected[@]}"; do
  grep -qxF -- "$path" <<<"$listing" || fail "dpkg -c: $path is missing"
done
outside=$(grep -v '^\./usr/\(bin\|share\)/' <<<"$listing" | grep -vx '\./\|\./usr/\|\./usr/share/' || true)
[ -z "$outside" ] || fail "dpkg -c: files outside /usr/bin and /usr/share: $outside"
depends=$(dpkg-deb -f "$DEB" Depends)
grep -q 'libqt6core6' <<<"$depends" && grep -q 'libqt6sql6-sqlite' <<<"$depends" \
  || fail "Depends lacks the computed libraries or the SQLite driver: $depends"
appstreamcli validate --no-net "$ROOT/packaging/org.kiro.Kiro.metainfo.xml" >/dev/null \
  || fail "appstreamcli: the metainfo does not validate"

# Run from the unpacked tree, in a folder that is not a program folder and
# with a home of its own: the programs find /usr/share/kiro of the tree.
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
dpkg-deb -x "$DEB" "$TMP/root"
BIN=$TMP/root/usr/bin
mkdir -p "$TMP/home" "$TMP/work"
cd "$TMP/work"
export HOME=$TMP/home
unset XDG_CONFIG_HOME XDG_DATA_HOME
export QT_QPA_PLATFORM=offscreen

version=$("$BIN/kiro-cli" --version)
[ "$version" = "kiro-cli $(dpkg-deb -f "$DEB" Version | sed 's/-[^-]*$//')" ] || fail "kiro-cli --version: $version"
"$BIN/kiro" --version >/dev/null 2>&1 || fail "kiro --version failed"

"$BIN/kiro-sim" --model kiro-i >"$TMP/sim.out" 2>"$TMP/sim.err" &
SIM_PID=$!
for _ in $(seq 100); do
  [ -s "$TMP/sim.out" ] && break
  sleep 0.1
done
PTY=$(head -n1 "$TMP/sim.out")
[ -e "$PTY" ] || fail "kiro-sim gave no pseudo-terminal: $(cat "$TMP/sim.err")"
identity=$("$BIN/kiro-cli" identify --model kiro-i --port "$PTY" --timeout 20) \
  || fail "kiro-cli identify against kiro-sim failed"
grep -q '"Costruttore"' <<<"$identity" || fail "kiro-cli identify: $identity"

# Bash completion: the commands, then a command's options.
completion=$TMP/root/usr/share/bash-completion/completions/kiro-cli
words=$(bash -c 'source "$1"; COMP_WORDS=("$2" ""); COMP_CWORD=1; _kiro_cli; echo "${COMPREPLY[*]}";
                 COMP_WORDS=("$2" identify --m); COMP_CWORD=2; _kiro_cli; echo "${COMPREPLY[*]}"' _ "$completion" "$BIN/kiro-cli")
grep -qw identify <<<"$words" && grep -qw -- --model <<<"$words" || fail "bash completion: $words"
# The archive of an installed program lives in the user's data folder.
"$BIN/kiro-cli" archive list >/dev/null || fail "kiro-cli archive list failed"
missing=$("$BIN/kiro-cli" archive export 1 2>&1 >/dev/null || true)
grep -qF "$HOME/.local/share/kiro/Data" <<<"$missing" || fail "the archive is not in ~/.local/share/kiro/Data: $missing"
[ -z "$(ls -A "$TMP/root/usr/share/kiro/Data" | grep -vx altflag.540)" ] \
  || fail "the archive was written into the installation"

echo "package.sh: $DEB: lintian, contents and programs checked"
