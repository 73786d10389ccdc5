"""What the AT-SPI scripts of the window tests share: finding the program on the accessibility bus
and waiting for what it shows."""

import time

import pyatspi

APPLICATION = "Кривулин"


def wait_for(find, seconds=20, every=0.1):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = find()
        if found:
            return found
        time.sleep(every)
    return None


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        if app is not None and app.name == APPLICATION and app.childCount > 0:
            return app
    return None
