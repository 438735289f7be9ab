#!/usr/bin/env python3
"""OrvantisDemo.exe under Wine as a screen reader meets it: a reader in another
Wine process (orvantis_msaa_reader.exe) asks through MSAA while the window is
idle and while the main program runs, listens for the warning's live-region
event, and sends a close during the run. Each on an Xvfb of its own.

What Wine can show is names, states, the event and how long an answer takes;
not roles, the live setting or UI Automation (docs/windows.md).

    screen_reader_under_wine.py CASE --bin DIR --reader EXE --work DIR --wine RUNNER
"""

import argparse
import re
import subprocess
import sys
import time
from pathlib import Path

from launcher_under_wine import RECORD, START_CENTRE, check, run_case, wait_for
from launcher_case import WINDOW_TITLE

# A reader's question must be answered at once while the main program runs. A wait
# that answers sent messages does it in tens of milliseconds here; a blocked one
# only when the run is over, seconds later. 500 ms, the bound readers are held to
# on Linux, leaves room for a busy machine without letting a blocked wait through.
ANSWER_BOUND_MS = 500.0
# Long enough for a Wine process or two to start and ask while it runs.
RUN_MS = 9000
STATE_UNAVAILABLE = 0x1
STATE_INVISIBLE = 0x8000
OBJID_CLIENT = -4
WARNING_TEXT = "Do not close me !"

LINE = re.compile(r'^(\w+) name="([^"]*)" name_result=(\S+) state=(\S+) state_result=(\S+) '
                  r'ms=(\S+)$')


class Reader:
    """The reader program, run under the same Wine server as the launcher."""

    def __init__(self, case, exe):
        self.case = case
        self.exe = exe

    def command(self, *arguments):
        return [self.case.wine, str(self.exe), *arguments]

    def run(self, *arguments):
        done = subprocess.run(self.command(*arguments), env=self.case.x.env, capture_output=True,
                              text=True, timeout=120)
        check(done.returncode == 0, f"the reader's {arguments} ended with {done.returncode}:\n"
              f"{done.stdout}{done.stderr[-2000:]}")
        return done.stdout

    def read(self):
        """{object: (name, state, milliseconds)} for the window, Start and the warning."""
        output = self.run("read")
        found = {}
        for line in output.splitlines():
            match = LINE.match(line.strip())
            if match:
                found[match.group(1)] = (match.group(2), int(match.group(4), 16),
                                         float(match.group(6)))
        check(set(found) == {"window", "start", "warning"}, f"the reader read:\n{output}")
        return found


def check_answers(found, when, start_unavailable, warning_showing):
    for what, (name, _state, ms) in found.items():
        check(ms < ANSWER_BOUND_MS,
              f"{when}: the {what}'s name and state took {ms:.0f} ms (bound {ANSWER_BOUND_MS:.0f})")
    check(found["window"][0] == WINDOW_TITLE, f"{when}: the window's name: {found['window']}")
    check(found["start"][0] == "Start", f"{when}: Start's name: {found['start']}")
    check(found["warning"][0] == WARNING_TEXT, f"{when}: the warning's name: {found['warning']}")
    check(bool(found["start"][1] & STATE_UNAVAILABLE) == start_unavailable,
          f"{when}: Start's state 0x{found['start'][1]:x}: unavailable should be {start_unavailable}")
    check(not found["start"][1] & STATE_INVISIBLE, f"{when}: Start is invisible")
    check(bool(found["warning"][1] & STATE_INVISIBLE) != warning_showing,
          f"{when}: the warning's state 0x{found['warning'][1]:x}: showing should be "
          f"{warning_showing}")


def case_reader(case, reader):
    """Idle, during the run and after it, a reader gets names and states at once, and
    hears the warning appear through its live-region event."""
    case.put_main_program()
    window = case.start(exit_after_ms=RUN_MS)
    idle = reader.read()
    print(f"idle: {idle}")
    check_answers(idle, "idle", start_unavailable=False, warning_showing=False)

    heard_file = case.work / "watch.txt"
    with open(heard_file, "w", encoding="utf-8") as heard_output:
        watcher = subprocess.Popen(reader.command("watch", "30"), env=case.x.env,
                                   stdout=heard_output, stderr=subprocess.DEVNULL)
    try:
        wait_for(lambda: "watching warning=" in heard_file.read_text(encoding="utf-8"),
                 "the reader's watch for live-region events", timeout=60)
        case.x.click(window, *START_CENTRE)
        wait_for(lambda: case.reports(), "the main program's start")
        running = reader.read()
        print(f"running: {running}")
        check_answers(running, "while the main program runs", start_unavailable=True,
                      warning_showing=True)
        # A click that another program posts during the run is stale when it is handled.
        check("click posted=1" in reader.run("click"), "the click could not be posted")
        watcher.wait(timeout=60)
    finally:
        if watcher.poll() is None:
            watcher.kill()
            watcher.wait()
    heard = heard_file.read_text(encoding="utf-8")
    print(heard, end="")
    warning = re.search(r"watching warning=(\d+)", heard).group(1)
    check(f"event=0x8019 hwnd={warning} object={OBJID_CLIENT} child=0" in heard,
          f"no live-region event for the warning (window {warning}):\n{heard}")
    event_object = LINE.match(next(line for line in heard.splitlines()
                                   if line.startswith("event_object")))
    check(event_object is not None and event_object.group(2) == WARNING_TEXT,
          f"the event's object is not the warning:\n{heard}")
    check(float(event_object.group(6)) < ANSWER_BOUND_MS,
          f"the event's object took {event_object.group(6)} ms to read")

    wait_for(lambda: case.x.red_share(case.x.screenshot(window, case.work / "after.png")) < 0.01,
             "the return to idle", timeout=RUN_MS / 1000 + 30)
    after = reader.read()
    print(f"after: {after}")
    check_answers(after, "after the run", start_unavailable=False, warning_showing=False)
    reports = case.reports()
    check(len(reports) == 1, f"expected one program to start, got {len(reports)}:\n{reports}")
    check(case.close(window) == 0, "closing the window did not end the launcher with status 0")


def case_close_sent_during_run(case, reader):
    """A close another program sends during the run is answered at once; the window
    stays until the record's second write, then the launcher ends with status 0."""
    case.put_main_program()
    window = case.start(exit_after_ms=RUN_MS)
    case.x.click(window, *START_CENTRE)
    wait_for(lambda: case.reports(), "the main program's start")
    case.record.unlink()  # so that the second write shows
    answer = reader.run("close")
    print(answer, end="")
    took = re.search(r"close answered=1 ms=(\S+)", answer)
    check(took is not None, f"the close was not answered: {answer}")
    deadline = time.monotonic() + RUN_MS / 1000 + 30
    while case.process.poll() is None:
        check(time.monotonic() < deadline, "the launcher did not end after the run")
        gone = not case.x.windows(WINDOW_TITLE)
        written = case.record.exists()
        check(not gone or written, "the window went before the record's second write")
        time.sleep(0.1)
    check(case.wait_for_exit() == 0, "the launcher did not end with status 0")
    check(float(took.group(1)) < ANSWER_BOUND_MS, f"the close took {took.group(1)} ms to answer")
    check(case.record.read_bytes() == bytes.fromhex(RECORD.replace(" ", "")),
          "the record's second write is missing")
    check(len(case.reports()) == 1, "expected one program to start")


CASES = {"reader": case_reader, "close_sent_during_run": case_close_sent_during_run}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--bin", type=Path, required=True)
    parser.add_argument("--reader", type=Path, required=True)
    parser.add_argument("--work", type=Path, required=True)
    parser.add_argument("--wine", required=True)
    arguments = parser.parse_args()
    tools = ("Xvfb", "xdotool", "import", "convert")
    status = run_case("reader-" + arguments.case, arguments, tools,
                      lambda case: CASES[arguments.case](case, Reader(case, arguments.reader)))
    if status == 0:
        print(f"{arguments.case}: passed")
    return status


if __name__ == "__main__":
    sys.exit(main())
