#!/usr/bin/env bash
# scripts/dev.sh run   installs what is missing, builds (Release) and starts Tolvane
# scripts/dev.sh test  installs what is missing (test tools too), builds and runs every test
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/install-missing.sh
mode=${1:-run}
build=${TOLVANE_BUILD_DIR:-build}

# Fonts: Latin (dejavu), Hangul and Japanese (noto-cjk), the Devanagari of the Hindi sample (noto-core), emoji.
# qttranslations5-l10n: the toolkit's own buttons and dialogs in Korean and Japanese.
run_pkgs=(cmake ninja-build g++ pkg-config qtbase5-dev qtbase5-dev-tools nlohmann-json3-dev libxxhash-dev
          libssl-dev libicu-dev fonts-dejavu-core fonts-noto-cjk fonts-noto-core fonts-noto-color-emoji
          qttranslations5-l10n)
# xvfb and x11-utils: a test reads the window title the X server shows.
test_pkgs=(chromium desktop-file-utils appstream xvfb x11-utils)
command -v node >/dev/null 2>&1 || test_pkgs+=(nodejs)
command -v npm >/dev/null 2>&1 || test_pkgs+=(npm)

want=("${run_pkgs[@]}")
[ "$mode" = test ] && want+=("${test_pkgs[@]}")
install_missing "${want[@]}"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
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
