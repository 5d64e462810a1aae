#!/usr/bin/env bash
# check-install.sh BUILD_DIR APP_ID [CMAKE]
# Installs the build into a temporary DESTDIR with the prefix /usr and checks
# what a Linux desktop reads: the desktop entry, the AppStream metadata and
# the icons it names. Fails (never skips) when a validator is missing, so a
# machine without them cannot pass by accident.
set -euo pipefail
build=${1:?usage: check-install.sh BUILD_DIR APP_ID [CMAKE]}
id=${2:?usage: check-install.sh BUILD_DIR APP_ID [CMAKE]}
cmake=${3:-cmake}

fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in desktop-file-validate:desktop-file-utils appstreamcli:appstream; do
  command -v "${tool%%:*}" >/dev/null ||
    fail "${tool%%:*} is not installed: apt-get install ${tool##*:} (scripts/dev.sh test installs it)"
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
DESTDIR="$tmp/root" "$cmake" --install "$build" --prefix /usr >"$tmp/install.log" ||
  { cat "$tmp/install.log" >&2; fail "cmake --install failed"; }
usr="$tmp/root/usr"

desktop="$usr/share/applications/$id.desktop"
metainfo="$usr/share/metainfo/$id.metainfo.xml"
[ -x "$usr/bin/tolvane" ] || fail "bin/tolvane is not installed"
[ -d "$usr/share/tolvane/lang" ] || fail "share/tolvane/lang is not installed"
[ -f "$desktop" ] || fail "share/applications/$id.desktop is not installed"
[ -f "$metainfo" ] || fail "share/metainfo/$id.metainfo.xml is not installed"

echo "desktop-file-validate $desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate found errors"
echo "appstreamcli validate --no-net $metainfo"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate found problems"
# The tree check also ties the metainfo to its desktop entry and icon.
echo "appstreamcli validate-tree --no-net $tmp/root"
appstreamcli validate-tree --no-net "$tmp/root" || fail "appstreamcli validate-tree found problems"

# What the entry names must exist: the program and its icon in the hicolor theme.
# "Open with" in a file manager hands over the file: %f, and the type it is offered for.
grep -qx "Exec=tolvane %f" "$desktop" || fail "the desktop entry does not start tolvane with the chosen file"
grep -qx "MimeType=application/json;" "$desktop" || fail "the desktop entry is not offered for JSON files"
grep -qx "Icon=$id" "$desktop" || fail "the desktop entry's icon is not $id"
[ -f "$usr/share/icons/hicolor/scalable/apps/$id.svg" ] || fail "no scalable icon $id.svg"
for size in 16 24 32 48 64 128 256; do
  png="$usr/share/icons/hicolor/${size}x${size}/apps/$id.png"
  [ -f "$png" ] || fail "no ${size}x${size} icon"
  # The PNG header holds width and height as big-endian words at bytes 16..23.
  read -r w h < <(od -An -tu4 --endian=big -j16 -N8 "$png")
  [ "$w $h" = "$size $size" ] || fail "${size}x${size}/apps/$id.png is ${w}x${h}"
done
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
  fail "the metainfo does not launch $id.desktop"
echo "OK: desktop entry, AppStream metadata and icons of $id are valid"
