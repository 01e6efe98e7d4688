#!/usr/bin/env bash
# Builds the Debian package from build/ and checks it: lintian with no errors,
# the AppStream metainfo and the desktop entry through their validators, both
# programs' --version. With --install (CI does it: CI=true) it also installs the
# package with apt, starts `ombrel` under Xvfb from the desktop entry's Exec
# line, waits for its window, removes the package and checks that nothing of
# it is left outside the user's folders.
#
#   bash scripts/package-check.sh [--install]
#
# The install step changes the system's packages (a copy of the package that
# is already installed is purged first), so a developer's run leaves it out
# unless asked.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

install_test=0
[ "${CI:-}" = "true" ] && install_test=1
[ "${1:-}" = "--install" ] && install_test=1

fail() { echo "package check: $*" >&2; exit 1; }
step() { echo "--- package: $*"; }

version=$(sed -n 's/^project(Ombrel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || fail "no version in CMakeLists.txt"
arch=$(dpkg --print-architecture)
deb=ombrel_${version}_${arch}.deb

step "cpack -G DEB"
rm -f build/ombrel_*.deb
(cd build && cpack -G DEB > cpack.log 2>&1) || { cat build/cpack.log; fail "cpack failed"; }
[ -f "build/$deb" ] || fail "cpack made no build/$deb"
dpkg-deb --field "build/$deb" Package Version Depends

step "contents"
contents=$(dpkg-deb --contents "build/$deb" | awk '{ print $6 }' | sed 's|^\./|/|')
for f in /usr/bin/ombrel /usr/bin/ombrel-dl /usr/share/applications/ombrel.desktop \
         /usr/share/icons/hicolor/scalable/apps/ombrel.svg \
         /usr/share/icons/hicolor/48x48/apps/ombrel.png /usr/share/icons/hicolor/256x256/apps/ombrel.png \
         /usr/share/metainfo/com.umberlith.ombrel.metainfo.xml \
         /usr/share/man/man1/ombrel.1.gz /usr/share/man/man1/ombrel-dl.1.gz \
         /usr/share/doc/ombrel/copyright; do
  grep -qxF "$f" <<<"$contents" || fail "the package lacks $f"
done
if grep -qE '^/usr/local|/(tests?|bench|test-home)/' <<<"$contents"; then
  fail "the package holds files it should not: $(grep -E '^/usr/local|/(tests?|bench|test-home)/' <<<"$contents" | head -3)"
fi

step "lintian"
# Errors fail; warnings and notes are printed for the reader.
lintian --fail-on error --tag-display-limit 0 "build/$deb" || fail "lintian reports errors"

step "appstreamcli validate"
appstreamcli validate --no-net --explain packaging/com.umberlith.ombrel.metainfo.xml \
  || fail "the AppStream metainfo is not valid"

step "desktop-file-validate"
desktop-file-validate resources/desktop/ombrel.desktop || fail "the desktop entry is not valid"

step "--version"
[ "$(build/app/ombrel --version)" = "ombrel $version" ] || fail "ombrel --version: $(build/app/ombrel --version)"
[ "$(build/bench/ombrel-dl --version)" = "ombrel-dl $version" ] \
  || fail "ombrel-dl --version: $(build/bench/ombrel-dl --version)"

if [ "$install_test" -ne 1 ]; then
  echo "=== package checks passed (install test left out: pass --install or set CI=true)"
  exit 0
fi

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive

# Another apt run on the machine (a set-up) holds dpkg's lock for a while: wait
# for it rather than fail.
apt_get() { $SUDO apt-get -o DPkg::Lock::Timeout=600 "$@"; }
installed() { dpkg-query -W -f='${Status}' ombrel 2>/dev/null | grep -q "install ok installed"; }
scratch=$(mktemp -d)
cleanup() {
  local status=$?
  [ -n "${app_pid:-}" ] && kill "$app_pid" 2>/dev/null || true
  # Never leave the package behind for the next run, whatever failed.
  if installed; then apt_get purge -y -qq ombrel >/dev/null 2>&1 || true; fi
  rm -rf "$scratch"
  exit "$status"
}
trap cleanup EXIT

step "apt install ./build/$deb"
# A package left by an earlier run (of this version or another) goes first, so
# the files checked below are this build's.
if dpkg-query -W ombrel >/dev/null 2>&1; then
  echo "removing the ombrel package an earlier run left"
  apt_get purge -y -qq ombrel
fi
apt_get install -y -qq --no-install-recommends "$root/build/$deb" > "$scratch/apt-install.log" 2>&1 \
  || { cat "$scratch/apt-install.log"; fail "apt install failed"; }
installed || fail "the package is not installed after apt install"
files=$(dpkg -L ombrel)
[ "$(/usr/bin/ombrel --version)" = "ombrel $version" ] || fail "installed ombrel --version"
[ "$(/usr/bin/ombrel-dl --version)" = "ombrel-dl $version" ] || fail "installed ombrel-dl --version"

step "start from the desktop entry under Xvfb"
# The Exec line without its field codes, as a menu runs it; a home of its own
# so that the run writes only there.
exec_line=$(sed -n 's/^Exec=//p' /usr/share/applications/ombrel.desktop | head -1 | sed 's/ *%[a-zA-Z]//g')
[ -n "$exec_line" ] || fail "the installed desktop entry has no Exec line"
home=$scratch/home
mkdir -p "$home" && mkdir -m 700 "$scratch/runtime"
cat > "$scratch/start.sh" <<EOF
#!/usr/bin/env bash
# Under xvfb-run: start the program, wait for its top-level window: named
# Ombrel, mapped and of a real size (Qt also makes 1x1 helper windows).
$exec_line > "$scratch/ombrel.log" 2>&1 &
pid=\$!
for _ in \$(seq 1 600); do
  if ! kill -0 "\$pid" 2>/dev/null; then
    echo "ombrel ended before its window appeared" >&2
    exit 1
  fi
  for id in \$(xwininfo -root -tree 2>/dev/null | awk '/"Ombrel"/ { print \$1 }'); do
    info=\$(xwininfo -id "\$id" 2>/dev/null) || continue
    width=\$(awk '/Width:/ { print \$2 }' <<<"\$info")
    height=\$(awk '/Height:/ { print \$2 }' <<<"\$info")
    if grep -q "Map State: IsViewable" <<<"\$info" && [ "\$width" -ge 200 ] && [ "\$height" -ge 200 ]; then
      echo "window \$id \${width}x\${height} is shown"
      kill "\$pid"; wait "\$pid" || true
      exit 0
    fi
  done
  sleep 0.1
done
echo "no Ombrel window within 60 s" >&2
kill "\$pid"
exit 1
EOF
env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$scratch/runtime" LANG=C.UTF-8 \
  xvfb-run -a -s "-screen 0 1280x800x24" bash "$scratch/start.sh" \
  || { cat "$scratch/ombrel.log" 2>/dev/null; fail "the installed program showed no window"; }

step "remove"
apt_get purge -y -qq ombrel > "$scratch/apt-purge.log" 2>&1 || { cat "$scratch/apt-purge.log"; fail "apt purge failed"; }
! installed || fail "the package is still installed"
left=()
while IFS= read -r f; do
  # Folders the package shares with others (/usr/share/man/man1 ...) stay.
  if [ -e "$f" ] && [ ! -d "$f" ]; then left+=("$f"); fi
done <<<"$files"
while IFS= read -r f; do
  [ -n "$f" ] && left+=("$f")
done < <(find /usr /etc /opt /var/lib/dpkg/info -path /usr/local -prune -o -iname '*ombrel*' -print 2>/dev/null)
[ ${#left[@]} -eq 0 ] || fail "left after removal: ${left[*]}"

echo "=== package checks passed (built, linted, validated, installed, started, removed)"
