#!/usr/bin/python3
# The system menu's About entry as a screen reader sees it, when the string file holds its text
# in the Windows code page: the entry is labelled with that text as UTF-8, and the viewer says
# nothing on stderr (no toolkit warning about invalid text).
#
#   atspi_about.py VIEWER REGISTRY_TOOL
#
# Runs on a private display with a session bus (with-xsession); the toolkit's accessibility
# bridge must be on (NO_AT_BRIDGE unset). Exit status 0 when everything held, 1 with the
# reasons on stderr otherwise.
import os
import subprocess
import sys
import tempfile
import time

import pyatspi

from atspi_support import application_of, wait_for


def menu_item_names(app):
    found = pyatspi.findAllDescendants(app, lambda a: a.getRole() == pyatspi.ROLE_MENU_ITEM)
    return [a.name for a in found if a.getState().contains(pyatspi.STATE_SHOWING)]


def main():
    viewer, reg = sys.argv[1], sys.argv[2]
    session = os.environ.get("TARNVIEW_SESSION_DIR", "/tmp")
    programs = tempfile.mkdtemp(dir=session)
    os.makedirs(os.path.join(programs, "Orv"))
    with open(os.path.join(programs, "Orv", "Tessline.str"), "wb") as f:
        f.write(b"[Strings]\r\n$About=&\xdcber Tarnview...\r\n")
    subprocess.run([reg, "set", "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion",
                    "ProgramFilesDir", "REG_SZ", programs], check=True)
    page = os.path.join(session, "about-entry.html")
    with open(page, "w") as f:
        f.write("<html><body style='background:#204080'></body></html>")

    failures = []
    errors_path = os.path.join(session, "about-entry.err")
    with open(errors_path, "wb") as errors:
        proc = subprocess.Popen([viewer, page, "/Size=400,300"], stderr=errors)
    try:
        app = wait_for("the viewer in the tree", lambda: application_of(proc.pid))
        window = wait_for("its window", lambda: subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--pid", str(proc.pid)],
            capture_output=True, text=True).stdout.split())
        if not app or not window:
            failures.append("the viewer never showed its window")
        else:
            # A right click on the page opens the system menu; one made before the page is there
            # opens nothing, and is made again.
            def open_menu():
                if not menu_item_names(app):
                    subprocess.run(["xdotool", "mousemove", "--window", window[-1], "200", "150",
                                    "click", "3"])
                    time.sleep(0.5)
                return menu_item_names(app)

            wait_for("the system menu", open_menu)
            names = [n for n in menu_item_names(app) if "Tarnview" in n]
            if names != ["\u00dcber Tarnview..."]:
                failures.append("the About entry reads %r; the menu holds %r"
                                % (names, menu_item_names(app)))
    finally:
        proc.terminate()
        proc.wait(10)
    with open(errors_path, encoding="utf-8", errors="replace") as f:
        said = f.read()
    if said:
        failures.append("stderr: " + said)
    for f in failures:
        print(f, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
