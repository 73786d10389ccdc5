"""What the benchmark scripts share: an Xvfb screen of their own, a program run to its end with its
wall time and peak memory, and the graph driver's one build."""

import os
import subprocess
import sys
import time


def start_xvfb():
    """An Xvfb screen of its own; returns the process and its display name."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
        pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        number = pipe.readline().strip()
    if not number:
        server.kill()
        sys.exit("Xvfb did not start")
    return server, ":" + number


def run(command, env=None):
    """Runs a program to its end; returns its output, wall time in seconds, peak memory in MB and
    processor time (user and system) in seconds."""
    start = time.perf_counter()
    child = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env, text=True)
    output = child.stdout.read()
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        sys.exit(f"{command[0]} failed with {child.returncode}:\n{output}")
    return output, wall, usage.ru_maxrss / 1024, usage.ru_utime + usage.ru_stime


def window_build(driver, points, display=None):
    """bench/graph_driver --plain building `points` points in the window, on the X display `display`
    or offscreen; returns the build's own time, the whole run's, the run's peak memory in MB and its
    processor time."""
    env = dict(os.environ)
    for name in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY"):
        env.pop(name, None)
    if display:
        env["DISPLAY"] = display
    else:
        env["QT_QPA_PLATFORM"] = "offscreen"
    output, wall, memory, cpu = run([driver, "--plain", str(points - 1)], env)
    rows = [line.split() for line in output.splitlines() if line.split() and line.split()[0].isdigit()]
    if len(rows) != 1 or int(rows[0][0]) != points:
        sys.exit(f"unexpected output of {driver}:\n{output}")
    return float(rows[0][2]), wall, memory, cpu


def need(*programs):
    """Ends the run with a hint when a program is missing."""
    for program in programs:
        if not program or not os.access(program, os.X_OK):
            sys.exit(f"missing: {program or 'a program'} (make build; tools/install-deps)")
