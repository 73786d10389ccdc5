#!/usr/bin/python3
"""The main window driven by the keyboard alone, as a user without a mouse drives it.

keyboard_session.py KURVEX starts a window manager (twm, which gives each new window the keyboard
as a desktop does) and the program on the X display and the session bus the caller provides
(xvfb-run, dbus-run-session), sends every key with xdotool and reads what the window
shows through AT-SPI, the clipboard through xclip and the saved file from the disk: F5 builds,
Shift+F5 stops a long build, Tab reaches the chart, + zooms, Shift+Right pans, Alt+Backspace
undoes, Ctrl+= and Ctrl+0 zoom and return to the automatic ranges, Right traces, Ctrl+Shift+T
copies the table, Ctrl+S saves through the dialog, Shift+F1 shows About and Esc closes it, Alt+F4
ends the program. Exits 0 when all hold.
"""

import functools
import os
import re
import subprocess
import sys
import tempfile
import time

import pyatspi

import atspi_session
from atspi_session import application

failures = []
wait_for = functools.partial(atspi_session.wait_for, every=0.05)


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAILED:", message, file=sys.stderr)
    return condition


def keys(*names):
    subprocess.run(["xdotool", "key", "--delay", "30", *names], check=True)


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "20", text], check=True)


def walk(node):
    yield node
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is not None:
            yield from walk(child)


def text_of(node):
    text = node.queryText()
    return text.getText(0, text.characterCount)


def main():
    work = tempfile.mkdtemp()
    twmrc = os.path.join(work, "twmrc")
    with open(twmrc, "w") as rc:
        rc.write("RandomPlacement\n")
    manager = subprocess.Popen(["twm", "-f", twmrc], env=dict(os.environ, LC_ALL="C"),
                               stderr=subprocess.DEVNULL)
    environment = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
                       LANG="ru_RU.UTF-8", HOME=work, XDG_CONFIG_HOME=os.path.join(work, "config"))
    program = subprocess.Popen([sys.argv[1]], env=environment)
    try:
        app = wait_for(application)
        if app is None:
            print("the program did not appear on the accessibility bus", file=sys.stderr)
            return 1
        window = wait_for(lambda: next((n for n in walk(app) if n.getRoleName() == "progress bar"), None))
        nodes = list(walk(app))
        chart = next(n for n in nodes if n.getRole() == pyatspi.ROLE_CHART)
        gauge = next(n for n in nodes if n.getRoleName() == "progress bar")
        position = next(n for n in nodes if n.getRoleName() == "text" and n.name == "Позиция курсора")
        main_window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name",
                                      "Kurvex"], capture_output=True, text=True).stdout.split()[0]
        subprocess.run(["xdotool", "windowfocus", "--sync", main_window], check=True)

        def described(pattern, seconds=20):
            return wait_for(lambda: re.search(pattern, chart.description), seconds)

        # F5 builds the default graph.
        keys("F5")
        check(described(r"66 точек, x от -2 до 4,5, y от -27 до 48"), f"F5: «{chart.description}»")

        # Shift+F5 stops a long build: fewer points than it would compute, the gauge at 0.
        keys("Tab", "Tab", "Tab", "ctrl+a")
        type_text("0,000001")
        keys("Escape", "Return")
        time.sleep(0.3)
        keys("shift+F5")
        stopped = described(r"^График f\(x\)=x\^4-4x\^3, (\d+) точ", 30)
        count = int(stopped.group(1)) if stopped else -1
        check(0 < count < 6500001, f"Shift+F5: «{chart.description}»")
        print(f"stopped after {count} points")
        check(wait_for(lambda: gauge.queryValue().currentValue == 0), "the gauge after the stop")
        keys("ctrl+a")
        type_text("0,1")
        keys("Escape", "F5")
        check(described(r"66 точек, x от -2 до 4,5"), f"F5 again: «{chart.description}»")

        # Tab to the chart; + zooms, Shift+Right pans, Alt+Backspace undoes both.
        keys("Tab", "Tab")
        check(wait_for(lambda: chart.getState().contains(pyatspi.STATE_FOCUSED)), "Tab to the chart")
        for key, name, pattern in (("plus", "+", r"x от -1,025 до 3,525"),
                                   ("shift+Right", "Shift+Right", r"x от -0,57 до 3,98"),
                                   ("alt+BackSpace", "Alt+Backspace", r"x от -2 до 4,5, y от -27 до 48"),
                                   ("ctrl+equal", "Ctrl+=", r"x от -1,025 до 3,525"),
                                   ("ctrl+0", "Ctrl+0", r"x от -2 до 4,5, y от -27 до 48")):
            keys(key)
            check(described(pattern), f"{name}: «{chart.description}»")

        # Right traces the first point: the field shows it, the screen reader is told.
        keys("Right")
        check(described(r"^x = -2; y = 48$"), f"Right: «{chart.description}»")
        check(wait_for(lambda: text_of(position) == "-2; 48"), f"the field: «{text_of(position)}»")
        keys("End")
        check(described(r"^x = 4,5; y = 45,563$"), f"End: «{chart.description}»")

        # Ctrl+Shift+T copies the table.
        keys("ctrl+shift+t")

        def pasted():
            out = subprocess.run(["xclip", "-selection", "clipboard", "-o"], capture_output=True,
                                 text=True).stdout
            return out if out.startswith("-2\t48\n") else None

        check(wait_for(pasted, 10), "Ctrl+Shift+T: the table is not on the clipboard")

        # Ctrl+S saves through the dialog, which takes the name typed.
        saved = os.path.join(work, "saved.grf")
        keys("ctrl+s")
        dialog = wait_for(lambda: next((w for w in walk(app) if w.getRoleName() == "dialog"), None))
        check(dialog is not None, "Ctrl+S: no dialog")
        time.sleep(0.5)
        type_text(saved)
        keys("Return")
        check(wait_for(lambda: os.path.exists(saved) and os.path.getsize(saved) > 0, 10),
              "Ctrl+S: nothing was saved")

        # Shift+F1 shows About; Esc closes it. twm gives the keyboard to the window under the
        # pointer: the main window takes it back from the closed dialog as it would on a desktop.
        subprocess.run(["xdotool", "windowfocus", "--sync", main_window], check=False)
        keys("shift+F1")

        def about():
            return next((w for w in walk(app) if w.name == "О программе"
                         and w.getRoleName() in ("dialog", "frame", "window")
                         and w.getState().contains(pyatspi.STATE_SHOWING)), None)

        check(wait_for(about, 10), "Shift+F1: no About window")
        # The new window gets the keyboard as a desktop gives it: the one visible window of the
        # program besides the main one.
        def others():
            shown = subprocess.run(["xdotool", "search", "--onlyvisible", "--classname", "kurvex"],
                                   capture_output=True, text=True).stdout.split()
            return [w for w in shown if w != main_window]

        others = wait_for(others, 10) or []
        if check(len(others) == 1, f"windows besides the main one: {others}"):
            subprocess.run(["xdotool", "windowfocus", "--sync", others[0]], check=False)
        time.sleep(0.3)
        keys("Escape")
        check(wait_for(lambda: about() is None, 10), "Esc did not close About")

        # Alt+F4 ends the program.
        time.sleep(0.3)
        subprocess.run(["xdotool", "windowfocus", "--sync", main_window], check=False)
        keys("alt+F4")
        try:
            check(program.wait(20) == 0, "Alt+F4: the program did not end well")
        except subprocess.TimeoutExpired:
            check(False, "Alt+F4 did not end the program")
    finally:
        if program.poll() is None:
            program.terminate()
            program.wait(20)
        manager.terminate()
        manager.wait(20)
    print(f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
