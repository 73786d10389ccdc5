#!/usr/bin/python3
"""What a screen reader finds in the main window, read through AT-SPI.

accessible_tree.py KURVEX starts the program (on an X display and a session bus that the caller
provides: xvfb-run and dbus-run-session), lists its accessible tree, checks the names of the
fields, the toolbar buttons, the chart and the gauge, presses the build button through AT-SPI and
checks the chart's description and the gauge's value after the build. Then it checks what the
keyboard gives a screen reader: the toolbar's buttons are focusable and tell their keys, nothing is
an unnamed frame, and the trace along the line, driven by the Right key (xdotool), is announced as
a change of the chart's description. Last, F6 opens the analysis, whose table is read row by row
and whose counts the chart's description gains. Exits 0 when all hold.
"""

import os
import re
import subprocess
import sys
import tempfile

import pyatspi
from gi.repository import GLib

from atspi_session import application, wait_for

FIELDS = {"Функция y=", "X от", "X до", "Шаг", "Позиция курсора", "f(x) =", "Значение при x ="}
BUTTONS = {"Открыть", "Сохранить как", "Печать", "Выход", "Остановить", "Построить график",
           "Очистить область вывода графика", "О программе", "Увеличить", "Уменьшить"}
KEYS = {"Открыть": "Ctrl+O", "Построить график": "F5", "Остановить": "Shift+F5",
        "Очистить область вывода графика": "Esc", "О программе": "Shift+F1", "Увеличить": "Ctrl+=",
        "Уменьшить": "Ctrl+-"}
BUILT = re.compile(r"График f\(x\)=x\^4-4x\^3, 66 точек, x от -2 до 4,5, y от -27 до 48")

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def walk(node, depth=0):
    yield node, depth
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is not None:
            yield from walk(child, depth + 1)


def tree(app):
    return [(node, depth, node.getRoleName(), node.name, node.description) for node, depth in walk(app)]


def main():
    environment = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
                       LANG="ru_RU.UTF-8", XDG_CONFIG_HOME=tempfile.mkdtemp())
    program = subprocess.Popen([sys.argv[1]], env=environment)
    try:
        app = wait_for(application)
        if app is None:
            print("the program did not appear on the accessibility bus", file=sys.stderr)
            return 1
        nodes = wait_for(lambda: [n for n in tree(app) if n[2] == "progress bar"] and tree(app))
        for _, depth, role, name, description in nodes:
            print("  " * depth + f"{role}: «{name}»" + (f" — «{description}»" if description else ""))

        texts = [n for n in nodes if n[2] == "text"]
        check({n[3] for n in texts} == FIELDS, f"field names {sorted(n[3] for n in texts)}")
        buttons = [n for n in nodes if n[2] == "push button"]
        check(all(n[3] for n in buttons), "a push button without a name")
        check(BUTTONS <= {n[3] for n in buttons}, f"button names {sorted(n[3] for n in buttons)}")
        gauges = [n for n in nodes if n[2] == "progress bar"]
        check(len(gauges) == 1 and gauges[0][3] == "Ход расчёта", f"gauge {[n[3] for n in gauges]}")
        chart = next((n[0] for n in nodes if n[4].startswith("График")), None)
        check(chart is not None and chart.name == "График", "no chart named «График» with a description")
        check(chart is not None and chart.getRole() == pyatspi.ROLE_CHART, "the chart's role is not «chart»")
        check(chart is not None and chart.description == "График, 0 точек",
              f"chart before a build: «{chart.description if chart else None}»")

        build = next(n[0] for n in buttons if n[3] == "Построить график")
        action = build.queryAction()
        action.doAction(next(i for i in range(action.nActions) if action.getName(i) in ("Press", "press", "click")))
        described = wait_for(lambda: BUILT.fullmatch(chart.description) and chart.description)
        check(described, f"chart after the build: «{chart.description}»")
        if gauges:
            value = gauges[0][0].queryValue()
            check(value.currentValue == value.maximumValue == 65,
                  f"gauge value {value.currentValue} of {value.maximumValue}")
        print(f"after the build: «{chart.description}»")

        for node in (n[0] for n in buttons if n[3] in KEYS):
            action = node.queryAction()
            press = next((i for i in range(action.nActions) if action.getName(i).lower() == "press"), None)
            check(press is not None, f"«{node.name}» cannot be pressed")
            if press is not None:
                check(action.getKeyBinding(press) == KEYS[node.name],
                      f"«{node.name}» tells the key «{action.getKeyBinding(press)}»")
            check(node.getState().contains(pyatspi.STATE_FOCUSABLE), f"«{node.name}» is not focusable")
        # A table's corner cell, which Qt gives no name, is no frame of the window's.
        unnamed = [n[2] for n in tree(app) if n[2] in ("frame", "panel", "filler") and not n[3]
                   and not (n[0].parent is not None and n[0].parent.getRoleName() == "table")]
        check(not unnamed, f"unnamed frames: {unnamed}")
        separators = [n for n in tree(app) if n[2] == "separator"]
        check(len(separators) == 5, f"{len(separators)} separators in the toolbar")

        # The trace: the chart takes the focus, the Right key goes to the first point.
        heard = []

        def listen(event):
            # The event carries no text of its own: the description is read when it arrives.
            if event.source == chart:
                heard.append(chart.description)

        pyatspi.Registry.registerEventListener(listen, "object:property-change:accessible-description")
        # Without a window manager the window gets the keyboard from xdotool.
        subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "Kurvex",
                        "windowfocus", "--sync"], check=False)
        chart.queryComponent().grabFocus()
        focused = wait_for(lambda: chart.getState().contains(pyatspi.STATE_FOCUSED))
        check(focused, "the chart did not take the focus")
        subprocess.run(["xdotool", "key", "Right"], check=False)
        context = GLib.MainContext.default()

        def announced():
            while context.iteration(False):
                pass
            return "x = -2; y = 48" in heard

        check(wait_for(announced, 10), f"the trace was announced as {heard}")
        print(f"announced: {heard}")

        # F6: the analysis's dock, its table read row by row, and the chart's counts.
        subprocess.run(["xdotool", "key", "F6"], check=False)

        def results():
            for node, _ in walk(app):
                if node.name == "Результаты исследования" and node.getRoleName() == "table":
                    table = node.queryTable()
                    if table.nRows == 3:
                        return [[table.getAccessibleAt(row, column).name for column in range(3)]
                                for row in range(table.nRows)]
            return None

        rows = wait_for(results)
        check(rows is not None and [row[0] for row in rows] == ["Корень", "Минимум", "Корень"]
              and rows[0][1] == "0" and rows[2][1] == "4" and rows[1][1].startswith("3,0000000"),
              f"the dock's table reads {rows}")
        print(f"analysis: {rows}")
        dock_fields = {node.name for node, _ in walk(app) if node.getRoleName() == "text"}
        check({"f(x) =", "Значение при x ="} <= dock_fields, f"the dock's fields: {dock_fields}")
        counted = wait_for(lambda: chart.description.endswith(", 2 корня, 1 экстремум"))
        check(counted, f"the chart's description after F6: «{chart.description}»")
    finally:
        program.terminate()
        program.wait(20)
    for failure in failures:
        print("FAILED:", failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
