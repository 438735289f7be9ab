#!/usr/bin/env python3
"""End-to-end checks of the 32-bit OrvantisDemo.exe under 32-bit Wine, inside the guest.

Each case puts the launcher (the exe out of the release zip) into a folder with a
blank and letters outside any one ANSI code page in its path, starts it on an Xvfb
of its own, drives it with xdotool and checks what the 32-bit stand-in reports and
the record file. A click needs no pause after the window maps: Wine has asked for
the window's input before it maps it, and X keeps the click until Wine reads it.
Each click is followed by a bounded wait for what it must bring about.

    guest_e2e.py CASE --bin DIR --work DIR [--wine wine]
"""

import argparse
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
# Both copied beside this script.
from launcher_case import WINDOW_TITLE, Case, windows_path  # noqa: E402
from xsession import XSession  # noqa: E402

START_CENTRE = (236 + 36, 228 + 22)  # the Start button at 96 dpi
# The release's exe runs here, made with the key abcd-efghijk.
RECORD = bytes.fromhex("03 00 3A 2B 3F")
FOLDER = Path("My Apps") / "Demo \u65e5\u672c"
# Everything is slow under a whole emulated machine: bounded, generous waits.
WAIT = 120.0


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


def press_start(case, window):
    case.x.click(window, *START_CENTRE)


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
    case.put_decoys()
    window = case.start(exit_after_ms=3000)
    press_start(case, window)
    wait_for(lambda: case.reports(), "the main program's start")
    report = case.reports()[0] + "\n"
    program = windows_path(case.folder / "orvantis.run")
    check(f'command line: "{program}" Demo\n' in report, f"command line wrong:\n{report}")
    check("arguments: [Demo]\n" in report, f"arguments wrong:\n{report}")
    check(f"record: {RECORD.hex(' ').upper()}\n" in report,
          f"record before the run wrong:\n{report}")
    # The stand-in zeroed the record while it ran: only the launcher's write after
    # the run puts it back.
    check("record left: 00 00 00 00 00\n" in report, f"the stand-in left the record:\n{report}")
    wait_for_write_after_run(case)

    # Back to idle: Start works again.
    press_start(case, window)
    wait_for(lambda: len(case.reports()) >= 2, "the second run")
    wait_for_write_after_run(case)
    check(case.close(window) == 0, "closing the window did not end the launcher with status 0")
    # The launcher has ended: nothing more can start. Two presses, two programs.
    check(len(case.reports()) == 2, f"two presses started {len(case.reports())} programs")


def wait_for_write_after_run(case):
    """The second write follows the stand-in's end, so it comes after its report."""
    reported = case.log.stat().st_mtime_ns
    wait_for(lambda: case.record.stat().st_mtime_ns > reported, "the record's write after the run")
    check(case.record.read_bytes() == RECORD,
          f"record after the run: {case.record.read_bytes().hex(' ')}")


def case_missing(case):
    """No main program: the message, and nothing written or started."""
    window = case.start(exit_after_ms=0)
    press_start(case, window)
    case.dismiss_message()
    check(not case.record.exists(), "a record was written for a missing main program")
    check(not case.reports(), "something was started")
    check(case.close(window) == 0, "closing the window did not end the launcher with status 0")


def case_unwritable_record(case):
    """A record that cannot be written ends the launcher with status 1; nothing starts."""
    case.put_main_program()
    case.record.mkdir()  # a folder in the record's place: opening it for writing fails
    window = case.start(exit_after_ms=0)
    press_start(case, window)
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
    case = Case(arguments.case, arguments.bin, arguments.work.resolve(), arguments.wine, x,
                folder=FOLDER, timeout=WAIT)
    try:
        CASES[arguments.case](case)
    finally:
        case.kill()
        x.close()
    print(f"{arguments.case}: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
