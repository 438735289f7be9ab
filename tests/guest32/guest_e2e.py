#!/usr/bin/env python3
"""End-to-end checks of the 32-bit OrvantisDemo.exe under 32-bit Wine, inside the guest.

Each case puts the launcher into a folder with a blank and letters outside any one
ANSI code page in its path, starts it on an Xvfb of its own, drives it with xdotool
and checks what the 32-bit stand-in reports and the record file.

    guest_e2e.py CASE --bin DIR --work DIR [--wine wine]
"""

import argparse
import shutil
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from xsession import XSession  # noqa: E402  (copied beside this script)

WINDOW_TITLE = "Orvantis Demo"
MESSAGE_TITLE = "OrvantisDemo"
START_CENTRE = (236 + 36, 228 + 22)  # the Start button at 96 dpi
RECORD = bytes.fromhex("03 00 28 24 3D")
FOLDER = Path("My Apps") / "Demo \u65e5\u672c"
# Everything is slow under a whole emulated machine: bounded, generous waits.
WAIT = 120.0


def windows_path(path):
    """The path as a Windows program under Wine sees it: the root is drive Z:."""
    return "Z:" + str(path).replace("/", "\\")


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def wait_for(predicate, what, timeout=WAIT):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return
        time.sleep(0.2)
    raise AssertionError(f"{what} did not happen within {timeout} s")


class Case:
    """A launcher folder of its own, the stand-in's log and a running launcher."""

    def __init__(self, name, bin_folder, work, wine, x):
        self.x = x
        self.wine = wine
        self.work = work / name
        shutil.rmtree(self.work, ignore_errors=True)
        self.folder = self.work / FOLDER
        self.folder.mkdir(parents=True)
        self.elsewhere = self.work / "current folder"
        self.elsewhere.mkdir()
        self.launcher = self.folder / "OrvantisDemo.exe"
        shutil.copy(bin_folder / "OrvantisDemo.exe", self.launcher)
        self.standin = bin_folder / "orvantis.run"
        self.log = self.work / "standin.log"
        self.record = self.folder / "orvantis.dat"
        self.process = None

    def put_main_program(self):
        shutil.copy(self.standin, self.folder / "orvantis.run")
        # What an unquoted command line would start first: "...\My" and "...\My.exe".
        for decoy in ("My", "My.exe"):
            shutil.copy(self.standin, self.work / decoy)

    def start(self, exit_after_ms):
        env = dict(self.x.env, ORVANTIS_STANDIN_LOG=windows_path(self.log),
                   ORVANTIS_STANDIN_EXIT_AFTER_MS=str(exit_after_ms))
        started = time.monotonic()
        self.process = subprocess.Popen([self.wine, windows_path(self.launcher)],
                                        cwd=self.elsewhere, env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        window = self.x.wait_for_window(WINDOW_TITLE, WAIT)
        print(f"window open after {time.monotonic() - started:.1f} s")
        time.sleep(1.0)  # let the first paint land
        return window

    def press_start(self, window):
        self.x.click(window, *START_CENTRE)

    def reports(self):
        if not self.log.exists():
            return []
        text = self.log.read_text(encoding="utf-8")
        return [block for block in text.split("\n\n") if block.strip()]

    def wait_for_exit(self):
        return self.process.wait(timeout=WAIT)

    def dismiss_message(self):
        box = self.x.wait_for_window(MESSAGE_TITLE, WAIT)
        self.x.key(box, "Return")
        self.x.wait_until_gone(MESSAGE_TITLE, WAIT)

    def close(self, window):
        self.x.key(window, "alt+F4")
        return self.wait_for_exit()

    def kill(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def case_window(case):
    """The client area is fixed at 400 x 383 and the title is the window's own."""
    window = case.start(exit_after_ms=0)
    hints = case.x.run("xprop", "-id", str(window), "WM_NORMAL_HINTS", "_NET_WM_NAME").stdout
    check("minimum size: 400 by 383" in hints and "maximum size: 400 by 383" in hints,
          f"the client area is not fixed at 400 x 383:\n{hints}")
    check(f'"{WINDOW_TITLE}"' in hints, f"title wrong:\n{hints}")
    check(not case.record.exists(), "the record was written before Start was pressed")
    check(case.close(window) == 0, "closing the window did not end the launcher with status 0")


def case_run(case):
    """Start runs the stand-in once, by its quoted path with "Demo", between two writes."""
    case.put_main_program()
    window = case.start(exit_after_ms=3000)
    case.press_start(window)
    wait_for(lambda: case.reports(), "the main program's start")
    reports = case.reports()
    check(len(reports) == 1, f"expected one program to start, got {len(reports)}:\n{reports}")
    report = reports[0] + "\n"
    program = windows_path(case.folder / "orvantis.run")
    check(f'command line: "{program}" Demo\n' in report, f"command line wrong:\n{report}")
    check("arguments: [Demo]\n" in report, f"arguments wrong:\n{report}")
    check("record: 03 00 28 24 3D\n" in report, f"record before the run wrong:\n{report}")

    # The second write comes after the stand-in has ended, so after its report.
    reported = case.log.stat().st_mtime_ns
    wait_for(lambda: case.record.stat().st_mtime_ns > reported, "the record's write after the run")
    check(case.record.read_bytes() == RECORD,
          f"record after the run: {case.record.read_bytes().hex(' ')}")

    # Back to idle: Start works again and starts exactly one more run.
    case.press_start(window)
    wait_for(lambda: len(case.reports()) >= 2, "the second run")
    check(len(case.reports()) == 2, f"one press started {len(case.reports()) - 1} programs")
    time.sleep(5)  # the stand-in ends after 3 s; then the window is idle again
    check(case.close(window) == 0, "closing the window did not end the launcher with status 0")


def case_missing(case):
    """No main program: the message, and nothing written or started."""
    window = case.start(exit_after_ms=0)
    case.press_start(window)
    case.dismiss_message()
    check(not case.record.exists(), "a record was written for a missing main program")
    check(not case.reports(), "something was started")
    check(case.close(window) == 0, "closing the window did not end the launcher with status 0")


def case_unwritable_record(case):
    """A record that cannot be written ends the launcher with status 1; nothing starts."""
    case.put_main_program()
    case.record.mkdir()  # a folder in the record's place: opening it for writing fails
    window = case.start(exit_after_ms=0)
    case.press_start(window)
    case.dismiss_message()
    check(case.wait_for_exit() == 1, "the launcher did not end with status 1")
    check(not case.reports(), "the main program was started although the record failed")


CASES = {
    "window": case_window,
    "run": case_run,
    "missing": case_missing,
    "unwritable_record": case_unwritable_record,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--bin", type=Path, required=True)
    parser.add_argument("--work", type=Path, required=True)
    parser.add_argument("--wine", default="wine")
    arguments = parser.parse_args()
    x = XSession()
    case = Case(arguments.case, arguments.bin, arguments.work.resolve(), arguments.wine, x)
    try:
        CASES[arguments.case](case)
    finally:
        case.kill()
        x.close()
    print(f"{arguments.case}: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
