#!/usr/bin/python3
# A screen reader's session with Tolvane, through AT-SPI as Orca sees it.
# Runs inside a private session bus (dbus-run-session) and on the X display in
# DISPLAY; starts the program, then the accessibility bus, walks the program's
# tree, moves through it with keys sent by xdotool, and writes what it saw as
# JSON to the file named by --out (tst_atspi checks it).
#
# The program starts before the accessibility bus on purpose: Qt 5.15's bridge
# registers only when the bus appears after it (see tst_atspi.cpp).
import argparse
import json
import os
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

EVENT_TYPES = [
    "focus:",
    "object:state-changed",
    "object:active-descendant-changed",
    "object:selection-changed",
    "object:text-changed",
    "object:property-change:accessible-name",
    "window:activate",
]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", required=True)
    ap.add_argument("--document", required=True)
    ap.add_argument("--changed-document", required=True, help="what another writer puts at --document")
    ap.add_argument("--password", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--launcher", default="/usr/libexec/at-spi-bus-launcher")
    a = ap.parse_args()
    result = {"errors": [], "tree": [], "steps": []}
    app_proc = None
    launcher = None
    try:
        env = dict(os.environ)
        env.update({"QT_ACCESSIBILITY": "1", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"})
        env.pop("QT_QPA_PLATFORM", None)  # the X server's window, not offscreen
        app_proc = subprocess.Popen([a.binary, a.document], env=env, stdout=subprocess.DEVNULL,
                                    stderr=open(a.out + ".program.log", "w"))
        window = wait_for_window(app_proc.pid)
        launcher = subprocess.Popen([a.launcher, "--launch-immediately"], stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
        wait_for_bus()
        # Only now: pyatspi connects to the accessibility bus when imported.
        global pyatspi
        import pyatspi  # noqa: F401
        reader = Reader(result, window)
        app = reader.find_app(app_proc.pid)
        reader.app = app
        reader.listen()
        reader.session(a)
    except Exception as e:  # reported, the checks fail on what is missing
        import traceback
        result["errors"].append("".join(traceback.format_exception(e)))
    finally:
        with open(a.out, "w", encoding="utf-8") as f:
            json.dump(result, f, ensure_ascii=False, indent=1)
        for p in (app_proc, launcher):
            if p and p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()


def wait_for_window(pid, seconds=30):
    deadline = time.time() + seconds
    while time.time() < deadline:
        out = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(pid)],
                             capture_output=True, text=True, timeout=seconds).stdout.split()
        if out:
            return out[-1]
        time.sleep(0.2)
    raise RuntimeError("the program's window did not show")


def wait_for_bus(seconds=20):
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    deadline = time.time() + seconds
    while time.time() < deadline:
        owned = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                              "NameHasOwner", GLib.Variant("(s)", ("org.a11y.Bus",)),
                              GLib.VariantType("(b)"), 0, -1, None).unpack()[0]
        if owned:
            # What a screen reader sets when it starts.
            for prop in ("IsEnabled", "ScreenReaderEnabled"):
                bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                              GLib.Variant("(ssv)", ("org.a11y.Status", prop, GLib.Variant("b", True))),
                              None, 0, -1, None)
            return
        time.sleep(0.1)
    raise RuntimeError("the accessibility bus did not start")


def pump(seconds):
    ctx = GLib.MainContext.default()
    deadline = time.time() + seconds
    while time.time() < deadline:
        if not ctx.iteration(False):
            time.sleep(0.01)


def states_of(acc):
    s = acc.getState()
    return sorted(pyatspi.stateToString(x) for x in s.getStates())


def cell_of(acc):
    """[row, column, rows spanned, columns spanned] of a table cell, as its
    table tells (the cell interface of its own is newer than some toolkits)."""
    try:
        table = acc.parent.queryTable()
        i = acc.getIndexInParent()
        row, col = table.getRowAtIndex(i), table.getColumnAtIndex(i)
        return [row, col, table.getRowExtentAt(row, col), table.getColumnExtentAt(row, col)]
    except (NotImplementedError, AttributeError, GLib.Error):
        return None


class Reader:
    def __init__(self, result, window):
        self.result = result
        self.window = window
        self.events = []
        self.app = None

    # --- finding the program on the bus
    def find_app(self, pid, seconds=30):
        deadline = time.time() + seconds
        while time.time() < deadline:
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                app = desktop.getChildAtIndex(i)
                try:
                    if app is not None and app.get_process_id() == pid:
                        return app
                except Exception:
                    pass
            pump(0.2)
        raise RuntimeError("the program did not register with the accessibility registry")

    def listen(self):
        for t in EVENT_TYPES:
            pyatspi.Registry.registerEventListener(self.on_event, t)
        # The toolkit asks the registry which events are wanted when a listener
        # comes; the window's activation is the first event it then sends.
        pump(0.5)
        subprocess.run(["xdotool", "windowfocus", "--sync", self.window], timeout=20)
        self.settle(5, until=lambda e: e["type"] == "window:activate" or e["type"].startswith("focus"))

    def refocus(self):
        """Gives the keyboard back to the main window: with no window manager,
        the X server's focus is nowhere once a box's window has gone."""
        pump(0.3)
        subprocess.run(["xdotool", "windowfocus", "--sync", self.window], timeout=20)
        self.settle(2)

    def on_event(self, e):
        rec = {"type": e.type, "detail1": e.detail1, "detail2": e.detail2}
        try:
            src = e.source
            rec["role"] = src.getRoleName()
            rec["name"] = src.name or ""
            rec["cell"] = cell_of(src) if rec["role"] == "table cell" else None
            rec["states"] = states_of(src)
            parent = src.parent
            rec["parent"] = parent.name if parent else ""
        except Exception as ex:
            rec["error"] = str(ex)
        data = e.any_data
        if isinstance(data, (str, int, float)):
            rec["data"] = data
        elif data is not None:
            try:
                rec["data"] = {"role": data.getRoleName(), "name": data.name or ""}
            except Exception:
                rec["data"] = None
        self.events.append(rec)

    def settle(self, seconds, until=None, quiet=0.4):
        """Pumps events until `until` saw one (or none came for `quiet` seconds
        after the first), at most `seconds`."""
        start = len(self.events)
        deadline = time.time() + seconds
        last_count, last_change = start, time.time()
        while time.time() < deadline:
            pump(0.05)
            if until and any(until(e) for e in self.events[start:]):
                pump(quiet)
                return
            if len(self.events) != last_count:
                last_count, last_change = len(self.events), time.time()
            elif not until and len(self.events) > start and time.time() - last_change > quiet:
                return

    # --- a step: keys, then what was said
    def step(self, label, keys=None, type_text=None, action=None, until=None, seconds=4):
        start = len(self.events)
        if keys:
            subprocess.run(["xdotool", "key", "--delay", "60"] + keys.split(), timeout=20)
        if type_text:
            subprocess.run(["xdotool", "type", "--delay", "60", type_text], timeout=20)
        if action:
            action()
        self.settle(seconds, until=until)
        events = self.events[start:]
        self.result["steps"].append({"label": label, "keys": keys or type_text or "", "events": events})
        return events

    def focused(self, events):
        for e in reversed(events):
            if e["type"].startswith("focus"):
                return e
        return None

    def tab_until(self, label, wanted, limit=30):
        for _ in range(limit):
            ev = self.step(label, keys="Tab", until=lambda e: e["type"].startswith("focus"))
            f = self.focused(ev)
            if f and wanted(f):
                return f
        raise RuntimeError(label + ": Tab never reached it")

    # --- the tree
    def walk(self, acc, depth=0, path=""):
        if acc is None or depth > 30:
            return
        try:
            role = acc.getRoleName()
            states = states_of(acc)
        except Exception as ex:
            self.result["errors"].append("walk %s: %s" % (path, ex))
            return
        if "showing" not in states and depth > 1:
            return
        node = {"depth": depth, "role": role, "name": acc.name or "", "states": states,
                "description": acc.description or ""}
        try:
            act = acc.queryAction()
            node["actions"] = [act.getName(i) for i in range(act.nActions)]
        except (NotImplementedError, GLib.Error):
            pass
        if role == "table cell":
            node["cell"] = cell_of(acc)
        if role == "table":
            table = acc.queryTable()
            node["rows"], node["columns"] = table.nRows, table.nColumns
            cells = []
            for r in range(table.nRows):
                for c in range(table.nColumns):
                    cell = table.getAccessibleAt(r, c)
                    if cell is None:
                        continue
                    cells.append({"at": [r, c], "name": cell.name or "", "cell": cell_of(cell),
                                  "extent": [table.getRowExtentAt(r, c), table.getColumnExtentAt(r, c)],
                                  "role": cell.getRoleName(), "states": states_of(cell)})
            node["cells"] = cells
        self.result["tree"].append(node)
        if role == "table":
            return  # its cells are listed above
        for i in range(acc.childCount):
            self.walk(acc.getChildAtIndex(i), depth + 1, path + "/%d" % i)

    def find(self, pred, acc=None):
        acc = acc or self.app
        return pyatspi.findDescendant(acc, pred)

    # --- the session
    def session(self, a):
        self.walk(self.app)
        main_table = lambda e: e.get("role") == "table cell" and e.get("parent") == "이슈 목록"  # noqa: E731
        self.tab_until("Tab into the table", main_table)
        for key in ["Right", "Right", "Down", "Down", "Down", "Down", "Down", "Right", "Up", "Home", "End"]:
            self.step("table " + key, keys=key, until=lambda e: e["type"].startswith("focus"))

        # The link editor's active box, from the keyboard.
        self.step("edit the current issue", keys="F2", until=lambda e: e["type"].startswith("focus"))
        whole = self.result["tree"]
        self.result["tree"] = []
        self.walk(self.app)  # the form is open now
        self.result["form_tree"], self.result["tree"] = self.result["tree"], whole
        link_box = lambda e: e.get("role") == "table cell" and e.get("name") == "활성 링크"  # noqa: E731
        self.tab_until("Tab to the link editor", link_box)
        self.step("tick the active box", keys="space", until=lambda e: e["type"] == "object:state-changed:checked")
        self.step("cancel the edit", keys="Escape", until=lambda e: e.get("role") == "alert")
        # The box asks whether to drop what was typed: its other button drops it.
        ask = self.find(lambda x: x.getRoleName() == "alert" and "showing" in states_of(x))
        drop = ask and self.find(lambda x: x.getRoleName() == "push button" and x.name != "계속 편집", ask)
        if drop is None:
            raise RuntimeError("cancel the edit: no box to answer")
        self.result["cancel_box"] = {"name": ask.name, "button": drop.name}
        self.step("drop the changes", action=lambda: drop.queryAction().doAction(0),
                  until=lambda e: e["type"].startswith("focus"))
        self.refocus()

        # A new issue: unsaved changes.
        self.step("new issue", keys="ctrl+shift+n", until=lambda e: e["type"].startswith("focus"))
        self.step("type its name", type_text="fourth")
        self.step("create it", keys="ctrl+Return", until=lambda e: e["type"].startswith("focus"))

        # Saved under a password, typed twice.
        box = self.find(lambda x: x.getRoleName() == "check box" and x.name == "문서 암호 설정")
        self.step("tick 문서 암호 설정", action=lambda: box.queryAction().doAction(0))
        self.step("save", keys="ctrl+s", until=lambda e: e["type"].startswith("focus") and e.get("role") == "password text")
        self.step("type the password", type_text=a.password, seconds=2)
        self.step("to the confirmation", keys="Tab", until=lambda e: e["type"].startswith("focus"))
        self.step("type it again", type_text=a.password, seconds=2)
        self.step("confirm", keys="Return", until=lambda e: e["type"] == "window:activate" or (
            e["type"].startswith("focus") and e.get("role") == "table cell"), seconds=15)
        box = self.find(lambda x: x.getRoleName() == "alert" and "showing" in states_of(x))
        if box is not None:  # a box after the Save: read and closed
            texts = []
            pyatspi.findAllDescendants(box, lambda x: texts.append((x.getRoleName(), x.name)) and False)
            self.result["save_box"] = {"name": box.name, "texts": texts}
            ok = self.find(lambda x: x.getRoleName() == "push button", box)
            self.step("close the box", action=lambda: ok.queryAction().doAction(0))
        self.refocus()

        # Again unsaved, then another writer changes the file.
        self.step("new issue again", keys="ctrl+shift+n", until=lambda e: e["type"].startswith("focus"))
        self.step("type its name", type_text="fifth")
        self.step("create it", keys="ctrl+Return", until=lambda e: e["type"].startswith("focus"))

        def write():
            with open(a.changed_document, "rb") as f:
                data = f.read()
            tmp = a.document + ".other"
            with open(tmp, "wb") as f:
                f.write(data)
            os.replace(tmp, a.document)

        self.step("another program writes the file", action=write, seconds=10,
                  until=lambda e: e.get("role") == "alert" and e["type"] == "object:state-changed:showing"
                  and e["detail1"] == 1)
        bar = self.find(lambda x: x.getRoleName() == "alert" and "showing" in states_of(x))
        self.result["bar"] = {"name": bar.name if bar else None,
                              "children": [(c.getRoleName(), c.name) for c in bar] if bar else []}


if __name__ == "__main__":
    sys.exit(main())
