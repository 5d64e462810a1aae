#!/usr/bin/env bash
# Two Syncthing instances on this machine sharing one folder, for the opt-in
# stress run with a real sync engine (tst_sync_conflict_stress):
#
#   eval "$(scripts/syncthing-pair.sh start)"   # sets TOLVANE_STRESS_SYNCTHING=A;B
#   TOLVANE_STRESS_SECONDS=60 ctest --test-dir build -R tst_sync_conflict_stress -V
#   scripts/syncthing-pair.sh stop
#
# Loopback addresses only; global and local discovery, relays, NAT traversal,
# usage reports, crash reports and upgrades off; homes and folders under
# /tmp/tolvane-syncthing (or $TOLVANE_SYNCTHING_ROOT). Needs Debian's syncthing.
set -euo pipefail
root=${TOLVANE_SYNCTHING_ROOT:-/tmp/tolvane-syncthing}
seed=${TOLVANE_SYNCTHING_SEED:-}

stop() {
  for side in a b; do
    if [ -f "$root/$side/pid" ]; then
      kill "$(cat "$root/$side/pid")" 2>/dev/null || true
      rm -f "$root/$side/pid"
    fi
  done
}

configure() { # home own-port peer-id peer-port gui-port folder
  python3 - "$@" <<'EOF'
import sys, xml.etree.ElementTree as ET
home, port, peer, peer_port, gui, folder = sys.argv[1:]
path = home + "/config.xml"
tree = ET.parse(path)
cfg = tree.getroot()
me = cfg.find("device")
for f in cfg.findall("folder"):
    cfg.remove(f)
opts = cfg.find("options")
def put(name, value):
    for e in opts.findall(name):
        opts.remove(e)
    ET.SubElement(opts, name).text = value
put("listenAddress", "tcp://127.0.0.1:" + port)
for name, value in [("globalAnnounceEnabled", "false"), ("localAnnounceEnabled", "false"),
                    ("relaysEnabled", "false"), ("natEnabled", "false"), ("urAccepted", "-1"),
                    ("startBrowser", "false"), ("autoUpgradeIntervalH", "0"),
                    ("crashReportingEnabled", "false"), ("reconnectionIntervalS", "5")]:
    put(name, value)
cfg.find("gui").find("address").text = "127.0.0.1:" + gui
other = ET.SubElement(cfg, "device", id=peer, name="peer", compression="metadata", introducer="false")
ET.SubElement(other, "address").text = "tcp://127.0.0.1:" + peer_port
folder_el = ET.Element("folder", id="tolvane-stress", label="stress", path=folder, type="sendreceive",
                       rescanIntervalS="10", fsWatcherEnabled="true", fsWatcherDelayS="1")
ET.SubElement(folder_el, "device", id=me.get("id"))
ET.SubElement(folder_el, "device", id=peer)
cfg.insert(0, folder_el)
tree.write(path)
EOF
}

start() {
  command -v syncthing >/dev/null || { echo "syncthing is not installed (apt-get install syncthing)" >&2; exit 1; }
  stop
  rm -rf "$root"
  mkdir -p "$root/a/home" "$root/b/home" "$root/a/folder" "$root/b/folder"
  export STNODEFAULTFOLDER=1 STNOUPGRADE=1
  declare -A id
  for side in a b; do
    id[$side]=$(syncthing generate --home="$root/$side/home" 2>&1 | sed -n 's/.*Device ID: //p')
  done
  configure "$root/a/home" 22101 "${id[b]}" 22102 8391 "$root/a/folder"
  configure "$root/b/home" 22102 "${id[a]}" 22101 8392 "$root/b/folder"
  # The document both sides start from: one issue, or the file TOLVANE_SYNCTHING_SEED names.
  if [ -n "$seed" ]; then
    cp "$seed" "$root/a/folder/plan.json"
  else
    printf '{\n  "issues": [\n    {\n      "name": "seed",\n      "desc": "",\n      "links": []\n    }\n  ]\n}\n' \
      >"$root/a/folder/plan.json"
  fi
  for side in a b; do
    syncthing serve --home="$root/$side/home" --no-browser --no-restart --no-default-folder \
      >"$root/$side/log" 2>&1 &
    echo $! >"$root/$side/pid"
  done
  # Until the two see each other and the document has reached both sides.
  for _ in $(seq 1 60); do
    if grep -q "Established secure connection" "$root/a/log" 2>/dev/null \
      && cmp -s "$root/a/folder/plan.json" "$root/b/folder/plan.json"; then
      echo "export TOLVANE_STRESS_SYNCTHING='$root/a/folder;$root/b/folder'"
      return 0
    fi
    sleep 1
  done
  echo "the two instances did not connect; see $root/a/log and $root/b/log" >&2
  exit 1
}

case "${1:-}" in
start) start ;;
stop) stop ;;
*) echo "usage: $0 start|stop" >&2; exit 2 ;;
esac
