#!/usr/bin/python3
# The viewer's buttons as a screen reader sees them, through the accessibility tree (AT-SPI):
# each shown button is a push button that can take the focus and does take it when asked, and
# Tab moves the focus from the page through the shown buttons in their order (a hidden one is
# no tab stop) and back into the page.
#
#   atspi_buttons.py VIEWER
#
# Runs on a private display with a session bus (with-xsession); the toolkit's accessibility
# bridge must be on (NO_AT_BRIDGE unset). Exit status 0 when everything held, 1 with the
# reasons on stderr otherwise.
import os
import subprocess
import sys

import pyatspi

from atspi_support import application_of, wait_for


def push_buttons(app):
    found = pyatspi.findAllDescendants(app, lambda a: a.getRole() == pyatspi.ROLE_PUSH_BUTTON)
    return [b for b in found if b.getState().contains(pyatspi.STATE_SHOWING)]


def focused_button(buttons):
    for b in buttons:
        if b.getState().contains(pyatspi.STATE_FOCUSED):
            return b.name
    return None


def check(viewer, page, toolbar, expected):
    """The failures of one start with /Toolbar=TOOLBAR, whose shown buttons are EXPECTED."""
    failures = []
    proc = subprocess.Popen([viewer, page, "/Size=500,300", "/Toolbar=" + toolbar])
    try:
        app = wait_for("the viewer in the tree", lambda: application_of(proc.pid))
        if app is None:
            return ["the viewer never appeared in the accessibility tree"]
        buttons = wait_for("the shown buttons",
                           lambda: (lambda b: b if len(b) == len(expected) else None)(
                               push_buttons(app)))
        if not buttons:
            return ["the tree shows these buttons: %s" % [b.name for b in push_buttons(app)]]
        names = [b.name for b in buttons]
        if sorted(names) != sorted(expected):
            failures.append("buttons named %s, not %s" % (names, expected))
        by_name = {b.name: b for b in buttons}

        # At the start the page has the focus, no button.
        if focused_button(buttons) is not None:
            failures.append("%s has the focus at the start" % focused_button(buttons))

        # Tab from the page (it has nothing to focus) reaches the shown buttons in their order,
        # then goes back into the page.
        window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid",
                                 str(proc.pid), "--name", "."],
                                capture_output=True, text=True).stdout.split()
        for name in expected + [None]:
            subprocess.run(["xdotool", "windowactivate", "--sync", window[0], "key", "Tab"])
            if not wait_for(name, lambda: focused_button(buttons) == name, 10):
                failures.append("Tab reached %s, not %s" % (focused_button(buttons), name))

        # Each one can take the focus and takes it when asked.
        for name in expected:
            b = by_name.get(name)
            if b is None:
                continue
            if not b.getState().contains(pyatspi.STATE_FOCUSABLE):
                failures.append("%s cannot take the focus" % name)
                continue
            b.queryComponent().grabFocus()
            if not wait_for(name, lambda: focused_button(buttons) == name, 10):
                failures.append("%s asked for the focus, %s has it" % (name, focused_button(buttons)))
    finally:
        proc.terminate()
        proc.wait(10)
    return failures


def main():
    viewer = sys.argv[1]
    page = os.path.join(os.environ.get("TARNVIEW_SESSION_DIR", "/tmp"), "atspi.html")
    with open(page, "w") as f:
        f.write("<html><body style='background:#204080'>Nothing to focus here.</body></html>")
    cases = [
        ("back,forward,home", ["<< Back", "Forward >>", "Home"]),
        ("forward,home", ["Forward >>", "Home"]),  # a hidden button is no tab stop
    ]
    failures = []
    for toolbar, expected in cases:
        failures += ["/Toolbar=%s: %s" % (toolbar, f) for f in check(viewer, page, toolbar, expected)]
    for f in failures:
        print(f, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
