#!/usr/bin/env python3
"""The launcher's figures on an accessibility bus, as a screen reader's desktop has
one: start-up to first paint with the bridge and without it, and the CPU time it
takes while idle and while the main program runs, with the bridge connected and
Orca, Debian's screen reader, listening (unless --no-reader).

Runs on the X server named by DISPLAY, in a private D-Bus session of its own
(dbus-run-session, which starts the accessibility bus on demand). Writes its
readings into the folder given with --out, for bench/report.py:

  bus_paint.txt  "NAME map_ms paint_ms maxrss_kib", NAME one of launcher (bridge on),
                 no_bridge (NO_AT_BRIDGE=1), floor and any --compare NAME
  bus_cpu.txt    "idle_connected|idle|wait seconds ticks nanoseconds reader": CPU
                 time over a span
                 of a launcher that is connected to the bus (utime + stime from
                 /proc/<pid>/stat in clock ticks; the threads' schedstat in ns),
                 and the reader that listened (orca or none)
"""

import argparse
import glob
import os
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "e2e"))
from orca_reader import Orca  # noqa: E402
from session_bus import SessionBus  # noqa: E402

TITLE = "Orvantis Demo"
APPLICATION = "OrvantisDemo"
START_BUTTON = ("272", "250")  # the middle of Start at 96 dpi
SETTLE_S = 0.5  # after the last thing the launcher had to do, before the span starts


def cpu_time(pid):
    """(clock ticks of utime + stime, nanoseconds on a CPU) of every thread of `pid`."""
    with open(f"/proc/{pid}/stat", encoding="ascii") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    ticks = int(fields[11]) + int(fields[12])  # fields 14 and 15 of proc(5)
    nanoseconds = 0
    for task in glob.glob(f"/proc/{pid}/task/*/schedstat"):
        try:
            with open(task, encoding="ascii") as schedstat:
                nanoseconds += int(schedstat.read().split()[0])
        except FileNotFoundError:  # a thread that has ended
            pass
    return ticks, nanoseconds


def children(pid):
    pids = []
    for task in glob.glob(f"/proc/{pid}/task/*/children"):
        try:
            with open(task, encoding="ascii") as listed:
                pids += [int(child) for child in listed.read().split()]
        except FileNotFoundError:
            pass
    return pids


def wait_for(condition, what, timeout=20.0):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            sys.exit(f"reader_bus.py: {what} did not happen within {timeout} s")
        time.sleep(0.02)


class Launcher:
    """The launcher on the bus, in its folder beside the stand-in main program."""

    def __init__(self, path, bus, run_ms):
        self.bus = bus
        self.process = subprocess.Popen(
            [path], env=dict(bus.env, ORVANTIS_STANDIN_EXIT_AFTER_MS=str(run_ms)),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.window = None
        wait_for(self._window_shown, "the launcher's window showing")
        wait_for(lambda: APPLICATION in bus.application_names(),
                 "the launcher's application on the accessibility bus")

    def _window_shown(self):
        if self.process.poll() is not None:
            sys.exit(f"reader_bus.py: the launcher ended with {self.process.returncode}")
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{TITLE}$"],
                               capture_output=True, text=True, timeout=10).stdout.split()
        self.window = found[0] if found else None
        return self.window is not None

    def cpu_over(self, seconds):
        time.sleep(SETTLE_S)
        ticks, nanoseconds = cpu_time(self.process.pid)
        time.sleep(seconds)
        ticks_after, nanoseconds_after = cpu_time(self.process.pid)
        return ticks_after - ticks, nanoseconds_after - nanoseconds

    def click_start(self):
        subprocess.run(["xdotool", "mousemove", "--window", self.window, *START_BUTTON,
                        "click", "1"], check=True, timeout=10)
        wait_for(lambda: children(self.process.pid), "the main program starting")

    def end(self):
        # Only what this script started, by id: the main program, then the launcher.
        for pid in children(self.process.pid):
            os.kill(pid, 9)
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def paint(observer, program, env, out, name):
    line = subprocess.run([observer, "paint", TITLE, "200", "--", program], env=env,
                          check=True, capture_output=True, text=True, timeout=60).stdout
    if name:
        with open(out / "bus_paint.txt", "a", encoding="ascii") as readings:
            readings.write(f"{name} {line.strip().splitlines()[-1]}\n")


def cpu_spans(arguments, bus, reader):
    """CPU spans of fresh launchers, written to bus_cpu.txt: idle from just after the
    bridge connected (the span that holds whatever the connection leaves to do),
    idle after that, and waiting for the main program."""
    with open(arguments.out / "bus_cpu.txt", "w", encoding="ascii") as readings:
        for _ in range(arguments.cpu_runs):
            run_ms = int((SETTLE_S + arguments.wait_seconds + 2) * 1000)
            launcher = Launcher(arguments.launcher, bus, run_ms)
            try:
                for kind, seconds in (("idle_connected", arguments.connected_seconds),
                                      ("idle", arguments.idle_seconds)):
                    ticks, nanoseconds = launcher.cpu_over(seconds)
                    readings.write(f"{kind} {seconds} {ticks} {nanoseconds} {reader}\n")
                launcher.click_start()
                ticks, nanoseconds = launcher.cpu_over(arguments.wait_seconds)
                if not children(launcher.process.pid):
                    sys.exit("reader_bus.py: the main program ended before the span did")
                readings.write(f"wait {arguments.wait_seconds} {ticks} {nanoseconds} "
                               f"{reader}\n")
            finally:
                launcher.end()


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--launcher", required=True, help="in a folder beside orvantis.run")
    parser.add_argument("--floor", required=True)
    parser.add_argument("--observer", required=True)
    parser.add_argument("--out", type=Path, required=True)
    parser.add_argument("--paint-rounds", type=int, default=40)
    parser.add_argument("--cpu-runs", type=int, default=3)
    parser.add_argument("--connected-seconds", type=float, default=20,
                        help="the first idle span, from just after the bridge connected")
    parser.add_argument("--idle-seconds", type=float, default=10,
                        help="the idle span after that")
    parser.add_argument("--wait-seconds", type=float, default=5)
    parser.add_argument("--no-reader", action="store_true",
                        help="measure the CPU time with no screen reader listening")
    parser.add_argument("--compare", action="append", default=[], metavar="NAME=PROGRAM",
                        help="another program to time to first paint beside the launcher")
    arguments = parser.parse_args()
    out = arguments.out
    out.mkdir(parents=True, exist_ok=True)

    bus = SessionBus(os.environ, out / "dbus.log")
    try:
        print(f"reader_bus.py: accessibility bus {bus.accessibility_bus()}", file=sys.stderr)
        without_bridge = dict(bus.env, NO_AT_BRIDGE="1")
        programs = [("launcher", arguments.launcher, bus.env),
                    ("no_bridge", arguments.launcher, without_bridge),
                    ("floor", arguments.floor, bus.env)]
        for compared in arguments.compare:
            name, program = compared.split("=", 1)
            programs.append((name, program, bus.env))
        for _, program, env in programs:  # warm-up, not kept
            paint(arguments.observer, program, env, out, None)
        for round_number in range(arguments.paint_rounds):
            # Each takes each place in turn, so that none gets the warmer caches.
            shift = round_number % len(programs)
            for name, program, env in programs[shift:] + programs[:shift]:
                paint(arguments.observer, program, env, out, name)

        # A reader that listens for the window's events, so that the bridge has
        # somebody to send them to and answers the reader's calls after the click.
        reader = None
        if not arguments.no_reader:
            orca_folder = out / "orca"
            orca_folder.mkdir(exist_ok=True)
            reader = Orca(bus, str(orca_folder))
        try:
            cpu_spans(arguments, bus, "orca" if reader else "none")
        finally:
            if reader:  # its TERM would wait for an event; its debug file is not needed
                reader.process.kill()
                reader.stop()
    finally:
        bus.close()


if __name__ == "__main__":
    main()
