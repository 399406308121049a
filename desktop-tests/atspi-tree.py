#!/usr/bin/python3
"""Prints the accessibility tree of one process as a screen reader reads it over AT-SPI.

Usage: atspi-tree.py <pid> [seconds to wait for it]
       atspi-tree.py 0        every application on the bus, at once

One line per object, depth first: depth, role, name, description, states (comma separated:
focusable, focused, showing, visible, enabled, active), value (bars), the fields separated by tabs.
Exit status 2 when the process has no application on the bus in time.
"""
import sys
import time

import pyatspi

STATES = {
    pyatspi.STATE_FOCUSABLE: "focusable",
    pyatspi.STATE_FOCUSED: "focused",
    pyatspi.STATE_SHOWING: "showing",
    pyatspi.STATE_VISIBLE: "visible",
    pyatspi.STATE_ENABLED: "enabled",
    pyatspi.STATE_ACTIVE: "active",
}


def clean(text):
    return (text or "").replace("\t", " ").replace("\n", " ")


def value_of(node):
    try:
        return "%g" % node.queryValue().currentValue
    except NotImplementedError:
        return ""


def walk(node, depth, out):
    if node is None:
        return
    states = node.getState()
    names = [word for state, word in STATES.items() if states.contains(state)]
    out.append("\t".join([str(depth), node.getRoleName(), clean(node.name), clean(node.description),
                          ",".join(names), value_of(node)]))
    for i in range(node.childCount):
        walk(node.getChildAtIndex(i), depth + 1, out)


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:  # an application that went away meanwhile
            continue
    return None


def main():
    pid = int(sys.argv[1])
    limit = time.monotonic() + (float(sys.argv[2]) if len(sys.argv) > 2 else 20)
    if pid == 0:
        desktop = pyatspi.Registry.getDesktop(0)
        out = []
        for i in range(desktop.childCount):
            try:
                walk(desktop.getChildAtIndex(i), 0, out)
            except Exception:  # an application that went away meanwhile
                continue
        print("\n".join(out))
        return 0
    app = application(pid)
    while app is None and time.monotonic() < limit:
        time.sleep(0.25)
        app = application(pid)
    if app is None:
        print("no application of process %d on the accessibility bus" % pid, file=sys.stderr)
        return 2
    out = []
    walk(app, 0, out)
    print("\n".join(out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
