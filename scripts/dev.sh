#!/usr/bin/env bash
# scripts/dev.sh run   installs what is missing, builds (Release) and starts Tolvane
# scripts/dev.sh test  installs what is missing (test tools too), builds and runs every test
# Qt 6 by default; TOLVANE_QT_MAJOR=5 builds against Qt 5.15 instead (use its own
# TOLVANE_BUILD_DIR, e.g. build-qt5).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/install-missing.sh
mode=${1:-run}
build=${TOLVANE_BUILD_DIR:-build}
qt=${TOLVANE_QT_MAJOR:-6}
qt_pkgs=$(qt_packages "$qt")

# Fonts: Latin (dejavu), Hangul and Japanese (noto-cjk), the Devanagari of the Hindi sample (noto-core), emoji.
# The Qt packages (qt_packages) bring the toolkit's own buttons and dialogs in Korean and Japanese.
# shellcheck disable=SC2206 # one package a word
run_pkgs=(cmake ninja-build g++ pkg-config $qt_pkgs nlohmann-json3-dev libxxhash-dev
          libssl-dev libicu-dev fonts-dejavu-core fonts-noto-cjk fonts-noto-core fonts-noto-color-emoji)
# xvfb and x11-utils: a test reads the window title the X server shows.
# dbus, at-spi2-core, python3-pyatspi and xdotool: tst_atspi walks the program as a screen reader does.
# libreoffice-calc-nogui: tst_csv_spreadsheet opens the CSV export as a spreadsheet reads it.
test_pkgs=(chromium desktop-file-utils appstream xvfb x11-utils dbus at-spi2-core python3-pyatspi xdotool
           libreoffice-calc-nogui)
command -v node >/dev/null 2>&1 || test_pkgs+=(nodejs)
command -v npm >/dev/null 2>&1 || test_pkgs+=(npm)

want=("${run_pkgs[@]}")
[ "$mode" = test ] && want+=("${test_pkgs[@]}")
install_missing "${want[@]}"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVANE_QT_MAJOR="$qt" >/dev/null
cmake --build "$build" --parallel

case "$mode" in
  run)
    exec "./$build/tolvane" ;;
  test)
    if [ -f tests/gui/export/browser/package-lock.json ] && [ ! -d tests/gui/export/browser/node_modules/playwright-core ]; then
      npm ci --prefix tests/gui/export/browser --no-audit --no-fund
    fi
    ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" ;;
  *)
    echo "usage: scripts/dev.sh run|test" >&2; exit 2 ;;
esac
