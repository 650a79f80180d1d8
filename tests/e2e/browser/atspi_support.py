# What the accessibility-tree tests (atspi_*.py) share: waiting for a condition, and finding the
# viewer's application in the tree by its process id.
import time

import pyatspi

BOUND = 30.0  # seconds for anything awaited


def wait_for(what, pred, seconds=BOUND):
    """PRED's first true value within SECONDS, else its last; WHAT names it for the reader."""
    end = time.monotonic() + seconds
    while True:
        value = pred()
        if value or time.monotonic() > end:
            return value
        time.sleep(0.05)


def application_of(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:  # an application that went away meanwhile
            pass
    return None
