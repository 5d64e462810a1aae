#!/usr/bin/env bash
# scripts/package-check.sh [BUILD_DIR]
# Builds the Debian package in a Release build (default build-package), lints
# it, unpacks it into a clean folder and starts the unpacked program:
#   - the package's control fields (version, Depends from dpkg-shlibdeps, Recommends);
#   - lintian: findings of error level fail the check, the rest are shown;
#   - apt can resolve the package's dependencies (simulated install, nothing changes);
#   - the unpacked program finds its language files in usr/share/tolvane/lang
#     and shows the English File menu after switching to English;
#   - the unpacked program runs under offscreen and exits 0 on SIGTERM.
# Installs the tools it needs with apt-get when they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/install-missing.sh
build=${1:-${TOLVANE_PACKAGE_BUILD_DIR:-build-package}}
qt=${TOLVANE_QT_MAJOR:-6}
id=org.tolvane.Tolvane
version=$(sed -n 's/^project(tolvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

fail() { echo "package-check: FAIL: $*" >&2; exit 1; }
step() { echo; echo "== $*"; }

need=()
for tool in cpack:cmake dpkg-shlibdeps:dpkg-dev file:file lintian:lintian desktop-file-validate:desktop-file-utils \
            appstreamcli:appstream; do
  command -v "${tool%%:*}" >/dev/null || need+=("${tool##*:}")
done
[ ${#need[@]} -eq 0 ] || install_missing "${need[@]}"

step "Release build in $build"
# Debian's hardening flags (stack protector, fortified functions, full RELRO), as a Debian build would use.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVANE_QT_MAJOR="$qt" -DTOLVANE_BUILD_TESTS=OFF -DTOLVANE_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$build" --parallel
cmake --build "$build" --target tolvane_lang_probe
build=$(realpath "$build")

step "cpack -G DEB"
rm -f "$build"/tolvane_*.deb
(cd "$build" && cpack -G DEB >/dev/null) || fail "cpack failed (see $build/_CPack_Packages)"
debs=("$build"/tolvane_"$version"_*.deb)
[ -f "${debs[0]}" ] || fail "cpack made no tolvane_${version}_*.deb"
deb=${debs[0]}
dpkg-deb --info "$deb"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
field Depends | grep -q "libqt${qt}widgets${qt}" || fail "Depends lacks the Qt $qt libraries: '$(field Depends)'"
translations=qt6-translations-l10n
[ "$qt" = 5 ] && translations=qttranslations5-l10n
field Depends | grep -qw "$translations" || fail "Depends lacks $translations: '$(field Depends)'"
field Depends | grep -q 'libssl3' || fail "Depends lacks OpenSSL: '$(field Depends)'"
for font in fonts-noto-cjk fonts-noto-core; do
  field Recommends | grep -qw "$font" || fail "Recommends lacks $font"
done
field Maintainer | grep -q '<.*@.*>' || fail "Maintainer has no address: '$(field Maintainer)'"

step "lintian"
# Errors fail; warnings and notes are shown for the record.
lintian --fail-on error --display-info --tag-display-limit 0 "$deb" || fail "lintian reports errors"

if command -v apt-get >/dev/null; then
  step "apt-get install --simulate"
  apt-get install --simulate -q "$(realpath "$deb")" >"$build/apt-simulate.log" 2>&1 ||
    { cat "$build/apt-simulate.log" >&2; fail "apt cannot install the package's dependencies"; }
  grep '^Inst ' "$build/apt-simulate.log" || true
fi

tmp=$(mktemp -d)
app=""
cleanup() { [ -n "$app" ] && kill "$app" 2>/dev/null; rm -rf "$tmp"; }
trap cleanup EXIT
root="$tmp/root"
mkdir -p "$root" "$tmp/cwd" "$tmp/home/runtime"
chmod 700 "$tmp/home/runtime"

step "dpkg -x into a clean folder"
dpkg -x "$deb" "$root"
for f in usr/bin/tolvane "usr/share/applications/$id.desktop" "usr/share/metainfo/$id.metainfo.xml" \
         "usr/share/icons/hicolor/scalable/apps/$id.svg" usr/share/doc/tolvane/copyright; do
  [ -e "$root/$f" ] || fail "the package lacks $f"
done
for f in en.json jp.json custom.json; do
  [ -f "$root/usr/share/tolvane/lang/$f" ] || fail "the package lacks usr/share/tolvane/lang/$f"
done
desktop-file-validate "$root/usr/share/applications/$id.desktop" || fail "desktop-file-validate"
grep -qx 'Exec=tolvane %f' "$root/usr/share/applications/$id.desktop" || fail "the desktop entry does not pass the file on"
appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml" || fail "appstreamcli validate"

# A clean environment: no lang folder in the working directory, an empty home.
run_env=(env -i PATH=/usr/bin:/bin HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/home/runtime" LANG=C.UTF-8
         QT_QPA_PLATFORM=offscreen QT_QPA_PLATFORMTHEME= TOLVANE_LOG_PATH="$tmp/home/error.log")

step "language files found in the resource folder"
(cd "$tmp/cwd" && "${run_env[@]}" "$build/packaging/tolvane_lang_probe" "$root/usr/bin") ||
  fail "the unpacked program does not find its English language file in usr/share/tolvane/lang"
# The shipped program has no test switches.
! grep -aq 'TOLVANE_SELFTEST' "$root/usr/bin/tolvane" || fail "the packaged tolvane reads TOLVANE_SELFTEST"

step "start under offscreen, end with SIGTERM"
(cd "$tmp/cwd" && exec "${run_env[@]}" "$root/usr/bin/tolvane") &
app=$!
sleep 3
kill -0 "$app" 2>/dev/null || { wait "$app" || true; fail "the unpacked tolvane ended on its own"; }
kill -TERM "$app"
rc=0
wait "$app" || rc=$?
app=""
[ "$rc" = 0 ] || fail "tolvane exited with $rc after SIGTERM"
[ ! -s "$tmp/home/error.log" ] || { cat "$tmp/home/error.log" >&2; fail "tolvane logged a failure at start"; }

echo
echo "package-check: OK: $deb"
