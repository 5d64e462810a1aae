# Sourced by the scripts in scripts/: install_missing PKG... installs the Debian
# packages of the list that are not installed yet (as root, or with sudo).
install_missing() {
  local missing=() p sudo=""
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  [ "$(id -u)" = 0 ] || sudo=sudo
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# qt_packages MAJOR prints the Debian packages of Qt MAJOR (6, the default, or 5)
# that the program is built against: Core, Gui, Widgets and Test with their tools,
# and the toolkit's own texts (Yes/No, file dialogs) in Korean and Japanese.
qt_packages() {
  case "${1:-6}" in
    6) echo qt6-base-dev qt6-base-dev-tools qt6-translations-l10n ;;
    5) echo qtbase5-dev qtbase5-dev-tools qttranslations5-l10n ;;
    *) echo "TOLVANE_QT_MAJOR is '$1'; it must be 6 or 5" >&2; return 1 ;;
  esac
}
