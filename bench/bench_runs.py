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
    """Runs a program to its end; returns its output, wall time in seconds and peak memory in MB."""
    return run_with_processor_time(command, env)[:3]


def run_with_processor_time(command, env=None):
    """The same, with the run's processor time (user and system) in seconds besides."""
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
    output, wall, memory, cpu = run_with_processor_time([driver, "--plain", str(points - 1)], env)
    rows = [line.split() for line in output.splitlines() if line.split() and line.split()[0].isdigit()]
    if len(rows) != 1 or int(rows[0][0]) != points:
        sys.exit(f"unexpected output of {driver}:\n{output}")
    return float(rows[0][2]), wall, memory, cpu


def gnuplot(samples, folder, width=725, height=441):
    """gnuplot drawing «x^4-4x^3» over [-2:4.5] with `samples` samples into a PNG picture of the
    window's design size (by default); returns the run's wall time and peak memory in MB."""
    picture = os.path.join(folder, "plot.png")
    script = (f"set terminal pngcairo size {width},{height}; set output '{picture}'; "
              f"set samples {samples}; plot [-2:4.5] x**4-4*x**3")
    _, wall, memory = run(["gnuplot", "-e", script])
    if os.path.getsize(picture) == 0:
        sys.exit("gnuplot wrote no picture")
    return wall, memory


def need(*programs):
    """Ends the run with a hint when a program is missing."""
    for program in programs:
        if not program or not os.access(program, os.X_OK):
            sys.exit(f"missing: {program or 'a program'} (make build; tools/install-deps)")
