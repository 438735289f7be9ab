#!/usr/bin/env python3
"""End-to-end tests of OrvantisDemo.exe under Wine, on an Xvfb of their own.

Each case copies the launcher into a folder whose path has blanks and letters no
single ANSI code page holds ("Jürgen 日本"), drives the real window with xdotool
and checks what the stand-in main program reports, the record file and the
screen. Screenshots stay in the case's work folder.

    launcher_under_wine.py CASE --bin DIR --work DIR --wine RUNNER [--session-end EXE]
"""

import argparse
import os
import re
import signal
import subprocess
import sys
import time
from pathlib import Path

STANDIN_TITLE = "Orvantis - demo mode"
START_CENTRE = (236 + 36, 228 + 22)
LABEL_GEOMETRY = "145x25+232+28"
RED = "r>0.8&&g<0.25&&b<0.25"
RECORD = "03 00 28 24 3D"
FOLDER_NAME = "J\u00fcrgen \u65e5\u672c"


sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "e2e"))
from launcher_case import MESSAGE_TITLE, WINDOW_TITLE, Case, windows_path  # noqa: E402
from lookup_witness import LookupWitness  # noqa: E402  (after the path it needs)
from xsession import missing_tool_status  # noqa: E402
from xsession import XSession as PrivateXServer  # noqa: E402


class XSession(PrivateXServer):
    """The Linux tests' private X server, with Wine's slower first paint allowed for."""

    def __init__(self, width=1280, height=1024):
        # Every Wine test of one prefix shares a desktop whose size comes from the
        # first X server it met; all of them alike, so that the window tests at
        # 200 % always find room for the window, whichever server that was.
        super().__init__(width, height)

    def windows(self, title):
        return self.find_windows(title)

    def wait_for_window(self, title, timeout=30.0):
        found = super().wait_for_window(title, timeout)
        time.sleep(0.3)  # let the first paint land
        return found

    def wait_until_gone(self, title, timeout=30.0):
        super().wait_until_gone(title, timeout)

    def screenshot(self, window, path):
        return super().screenshot(path, window)

    def properties(self, window, *names):
        return self.run("xprop", "-id", str(window), *names).stdout

    def red_share(self, image):
        """Share of the warning label's area that is red."""
        return self.fraction_of_pixels(image, LABEL_GEOMETRY, RED)


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def wait_for(predicate, what, timeout=30.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return
        time.sleep(0.1)
    raise AssertionError(f"{what} did not happen within {timeout} s")


def check_fixed_single_border(case, window):
    """What Wine tells the X server about the window's frame, size and icon."""
    hints = case.x.properties(window, "WM_NORMAL_HINTS", "_MOTIF_WM_HINTS", "_NET_WM_ICON",
                              "_NET_WM_NAME")
    check("minimum size: 400 by 383" in hints and "maximum size: 400 by 383" in hints,
          f"the client area is not fixed at 400 x 383:\n{hints}")
    motif = re.search(r"_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = (\S+), (\S+),", hints)
    check(motif is not None, f"no frame hints:\n{hints}")
    # Move and close only: no resize (0x2), minimise (0x8) or maximise (0x10).
    check(int(motif.group(2), 16) == 0x4 | 0x20, f"frame functions are {motif.group(2)}")
    check("Icon (32 x 32)" in hints, "the window has no 32 x 32 icon")
    check(f'"{WINDOW_TITLE}"' in hints, f"title wrong:\n{hints[-200:]}")


def case_run(case):
    """Start runs the main program once, quoted, between two writes, with the label up."""
    case.put_main_program()
    case.put_decoys()
    window = case.start(exit_after_ms=4000)
    check_fixed_single_border(case, window)
    idle = case.x.screenshot(window, case.work / "idle.png")
    check(case.x.red_share(idle) < 0.01, "the warning label shows before Start was pressed")
    check(not case.record.exists(), "the record was written before Start was pressed")

    case.x.click(window, *START_CENTRE)
    wait_for(lambda: case.reports(), "the main program's start")
    time.sleep(0.5)
    running = case.x.screenshot(window, case.work / "running.png")
    check(case.x.red_share(running) > 0.05, "the warning label is not on screen while it runs")
    # Impatient clicks on Start while the window is blocked: they must start nothing.
    for _ in range(3):
        case.x.click(window, *START_CENTRE)

    wait_for(lambda: case.x.red_share(case.x.screenshot(window, case.work / "after.png")) < 0.01,
             "the return to idle")
    reports = case.reports()
    check(len(reports) == 1, f"expected one program to start, got {len(reports)}:\n{reports}")
    report = reports[0]
    program = windows_path(case.folder / "orvantis.run")
    check(f'command line: "{program}" Demo\n' in report + "\n", f"command line wrong:\n{report}")
    check("arguments: [Demo]\n" in report, f"arguments wrong:\n{report}")
    check(f"cwd: {windows_path(case.elsewhere)}\n" in report, f"current folder wrong:\n{report}")
    check(f"record: {RECORD}" in report, f"record before the run wrong:\n{report}")
    # The stand-in zeroed the record while it ran: only the launcher's write after
    # the run puts it back.
    check("record left: 00 00 00 00 00\n" in report + "\n", f"the stand-in left the record:\n{report}")
    check(case.record.read_bytes() == bytes.fromhex(RECORD.replace(" ", "")),
          f"record after the run: {case.record.read_bytes().hex()}")

    # Enter presses Start, the default button, once more.
    case.x.click(window, 380, 360)  # the window takes the focus; no control there
    case.x.key(window, "Return")
    wait_for(lambda: len(case.reports()) == 2, "the second run by Enter")
    wait_for(lambda: case.x.red_share(case.x.screenshot(window, case.work / "after.png")) < 0.01,
             "the return to idle after the second run")
    check(case.close(window) == 0, "closing the window did not end the launcher with status 0")


def expect_message_each_press(case):
    """The missing-program message on every press, and nothing written or started."""
    window = case.start(exit_after_ms=0)
    for press in range(2):
        case.x.click(window, *START_CENTRE)
        box = case.x.wait_for_window(MESSAGE_TITLE)
        case.x.screenshot(box, case.work / f"message-{press + 1}.png")
        check(case.x.red_share(case.x.screenshot(window, case.work / "behind.png")) < 0.01,
              "the warning label shows with the message")
        case.x.key(box, "Return")
        case.x.wait_until_gone(MESSAGE_TITLE)
    check(not case.record.exists(), "a record was written for a missing main program")
    check(not case.reports(), "something was started")
    check(case.close(window) == 0, "closing the window did not end the launcher with status 0")


def case_missing(case):
    expect_message_each_press(case)


def case_directory(case):
    (case.folder / "orvantis.run").mkdir()
    expect_message_each_press(case)


def case_hidden(case):
    case.put_main_program()
    hidden = subprocess.run([case.wine, "attrib", "+h", windows_path(case.folder / "orvantis.run")],
                            env=case.x.env, capture_output=True, text=True, timeout=60)
    check(hidden.returncode == 0, f"attrib +h failed: {hidden.stdout}{hidden.stderr}")
    listing = subprocess.run([case.wine, "cmd", "/c", "dir", "/a:h", "/b",
                              windows_path(case.folder)], env=case.x.env, capture_output=True,
                             text=True, timeout=60)
    check("orvantis.run" in listing.stdout, f"the file is not hidden: {listing.stdout!r}")
    expect_message_each_press(case)


def case_not_an_image(case):
    """A main program that cannot start: both writes, back to idle, then the reason."""
    (case.folder / "orvantis.run").write_bytes(b"not a program\r\n")
    window = case.start(exit_after_ms=0)
    case.x.click(window, *START_CENTRE)
    box = case.x.wait_for_window(MESSAGE_TITLE)
    case.x.screenshot(box, case.work / "launch-failure.png")
    check(case.x.red_share(case.x.screenshot(window, case.work / "behind.png")) < 0.01,
          "the window is not back to idle when the failure is reported")
    check(case.record.read_bytes() == bytes.fromhex(RECORD.replace(" ", "")),
          "the record was not written around the failed launch")
    case.x.key(box, "Return")
    case.x.wait_until_gone(MESSAGE_TITLE)
    check(case.close(window) == 0, "closing the window did not end the launcher with status 0")


def case_unwritable_record(case):
    """A record that cannot be written ends the launcher with 1; nothing starts."""
    case.put_main_program()
    case.record.mkdir()  # a folder in the record's place: opening it for writing fails
    window = case.start(exit_after_ms=0)
    case.x.click(window, *START_CENTRE)
    box = case.x.wait_for_window(MESSAGE_TITLE)
    case.x.screenshot(box, case.work / "error-report.png")
    case.x.key(box, "Return")
    check(case.wait_for_exit() == 1, "the launcher did not end with status 1")
    check(not case.reports(), "the main program was started although the record failed")


def click_start_while_stopped(case, window, then_close):
    """Start clicked, and Alt+F4 pressed when `then_close`, while the launcher is
    stopped and reads no input: both wait for it in their order, so the close is
    among the events that the presence check's yield handles. Returns the witness
    of the check's lookup of the main program, counting only lookups from the click on."""
    witness = LookupWitness(case.standin, case.folder / "orvantis.run")
    os.kill(case.process.pid, signal.SIGSTOP)
    try:
        witness.forget()
        case.x.click(window, *START_CENTRE)
        if then_close:
            case.x.key(window, "alt+F4")
    finally:
        os.kill(case.process.pid, signal.SIGCONT)
    return witness


def case_close_during_check(case):
    """A close that comes while the presence check yields: nothing written or started, the end."""
    window = case.start(exit_after_ms=0)
    witness = click_start_while_stopped(case, window, then_close=True)
    check(case.wait_for_exit() == 0, "the launcher did not end with status 0")
    # The click came first and reached the check; a close alone ends the same way.
    check(witness.looked_up(), "the presence check never looked the main program up: "
          "the click was lost and only the close was handled")
    check(not case.record.exists(), "the record was written after the window was closed")
    check(not case.reports(), "the main program was started after the window was closed")


def case_click_during_check(case):
    """The same click as above without the close: the main program runs."""
    window = case.start(exit_after_ms=0)
    witness = click_start_while_stopped(case, window, then_close=False)
    wait_for(lambda: len(case.reports()) == 1, "the main program's start")
    check(witness.looked_up(), "the presence check never looked the main program up")
    wait_for(lambda: case.record.exists() and
             case.record.read_bytes() == bytes.fromhex(RECORD.replace(" ", "")),
             "the record's second write")
    check(case.close(window) == 0, "closing the window did not end the launcher with status 0")


def padded_folder(work, length):
    """A folder below WORK, starting with FOLDER_NAME, whose Windows path has exactly
    LENGTH characters; folders of at most 100 characters, each with a blank."""
    folder = Path(FOLDER_NAME)
    filler = "long folder " + "x" * 100
    while len(windows_path(work / folder)) < length:
        left = length - len(windows_path(work / folder)) - 1  # less the separator
        size = left if left <= 100 else (99 if left == 101 else 100)
        name = filler[:size]
        folder /= name[:-1] + "x" if name.endswith(" ") else name
    return folder


def case_long_folder(case):
    """From a folder past MAX_PATH: the main program starts with "Demo", both writes done."""
    check(len(windows_path(case.folder)) == FOLDER_LENGTHS[case.work.name],
          f"the folder has {len(windows_path(case.folder))} characters")
    case.put_main_program()
    window = case.start(exit_after_ms=2000)
    case.x.click(window, *START_CENTRE)
    wait_for(lambda: case.reports() or case.x.windows(MESSAGE_TITLE),
             "the main program's start, or a message")
    if not case.reports():
        box = case.x.wait_for_window(MESSAGE_TITLE)
        case.x.screenshot(box, case.work / "message.png")
        raise AssertionError(f"the main program did not start; the launcher showed a message "
                             f"instead (in {case.work / 'message.png'})")
    wait_for(lambda: case.x.red_share(case.x.screenshot(window, case.work / "after.png")) < 0.01,
             "the return to idle")
    reports = case.reports()
    check(len(reports) == 1, f"expected one program to start, got {len(reports)}:\n{reports}")
    report = reports[0]
    # Named on its own and quoted, in the form that it was started from: the
    # launcher saw its long folder and gave process creation the short form.
    check(report.startswith('command line: "\\\\?\\'), f"command line wrong:\n{report}")
    check('" Demo\n' in report and "arguments: [Demo]\n" in report, f"arguments wrong:\n{report}")
    # The first write: the main program read the record beside itself.
    check(f"record: {RECORD}\n" in report, f"record before the run wrong:\n{report}")
    check("record left: 00 00 00 00 00\n" in report + "\n", f"the stand-in left the record:\n{report}")
    check(case.record.read_bytes() == bytes.fromhex(RECORD.replace(" ", "")),
          f"record after the run (the second write): {case.record.read_bytes().hex()}")
    check(case.close(window) == 0, "closing the window did not end the launcher with status 0")


def case_folder_too_deep(case):
    """From a folder so deep that even its short form is past MAX_PATH: nothing
    starts, and after both writes the message says why; nothing else is written."""
    check(len(windows_path(case.folder)) > 400, "the folder is not deep enough")
    case.put_main_program()
    window = case.start(exit_after_ms=0)
    case.x.click(window, *START_CENTRE)
    box = case.x.wait_for_window(MESSAGE_TITLE)
    shot = case.x.screenshot(box, case.work / "too-long.png")
    # The message's small letters, read by OCR three times as large.
    large = case.work / "too-long-large.png"
    subprocess.run(["convert", str(shot), "-resize", "300%", str(large)], check=True, timeout=60)
    text = " ".join(subprocess.run(["tesseract", str(large), "stdout"], capture_output=True,
                                   text=True, timeout=60, check=True).stdout.split())
    # OCR reads the small letters loosely ("long" came out as "tong"): the words that
    # carry the length and the limit, and the error's number, are what is checked.
    check(re.search(r"\d{3} characters \S*ng\b", text) and "at most" in text
          and "(error 206)" in text,
          f"the message does not name the length and the limit: {text!r}")
    check(not case.reports(), "something was started")
    check(case.record.read_bytes() == bytes.fromhex(RECORD.replace(" ", "")),
          "the record was not written around the refused launch")
    written = sorted(path.name for path in case.folder.iterdir())
    check(written == ["OrvantisDemo.exe", "orvantis.dat", "orvantis.run"],
          f"the folder holds {written}")
    case.x.key(box, "Return")
    case.x.wait_until_gone(MESSAGE_TITLE)
    check(case.close(window) == 0, "closing the window did not end the launcher with status 0")


# Wine's short names are eight characters ("LONG~ZEB"): 30 levels make even the short
# form of the main program's path longer than MAX_PATH.
DEEP_FOLDER = Path(FOLDER_NAME, *(f"long folder {level}" for level in range(30)))

# Folders whose Windows paths have this many characters: past MAX_PATH (260) with
# the main program's name, and past it on their own.
FOLDER_LENGTHS = {"long_folder_270": 270, "long_folder_320": 320}

def end_session(case):
    """Ends the Wine session as a logoff does: WM_QUERYENDSESSION to every window, then
    WM_ENDSESSION, and the end of each program that agreed. Returns wineboot's status."""
    done = subprocess.run([case.wine, "wineboot", "--end-session"], env=case.x.env,
                          capture_output=True, text=True, timeout=60)
    return done.returncode


def case_session_end(case):
    """A session that ends during a run waits for its second write; outside a run the
    launcher ends with the session."""
    case.put_main_program()
    window = case.start(exit_after_ms=6000)
    case.x.click(window, *START_CENTRE)
    # The stand-in zeroes the record as it starts: only the launcher's second write,
    # after the stand-in's end, puts it back.
    wait_for(lambda: case.reports(), "the main program's start")
    status = end_session(case)
    record = bytes.fromhex(RECORD.replace(" ", ""))
    try:
        wait_for(lambda: case.record.read_bytes() == record,
                 "the record's second write after the main program's end", timeout=30)
    except AssertionError as missing:
        ended = case.process.poll()
        raise AssertionError(f"{missing}; the record is {case.record.read_bytes().hex()}, the "
                             "launcher " + ("still runs" if ended is None else
                                            f"ended with status {ended}")) from None
    check(case.process.poll() is None, "the launcher ended with the session during the run")
    check(status != 0, "wineboot says the session ended, although the launcher asked it to wait")
    check(len(case.reports()) == 1, "the main program did not run exactly once")
    wait_for(lambda: case.x.red_share(case.x.screenshot(window, case.work / "after.png")) < 0.01,
             "the return to idle")

    status = end_session(case)
    try:
        case.wait_for_exit()
    except subprocess.TimeoutExpired:
        raise AssertionError("idle, the launcher did not end with the session "
                             f"(wineboot's status {status})") from None
    check(status == 0, f"idle, the session did not end (wineboot's status {status})")


# The main program of the run that the session's end meets: it runs long after the
# session's end and takes no notice of it (the stand-in has no window then).
MAIN_PROGRAM_AFTER_THE_END_MS = 20000
# How long the system waits for the launcher's answer before it ends the launcher:
# less than the launcher's own wait for the main program.
ANSWER_ALLOWED_MS = 2000


def case_session_ended_anyway(case, session_end):
    """The user ends the session all the same during a run whose main program goes on:
    the system ends the launcher while the main program still runs, and the record
    must hold the name by then."""
    case.put_main_program()
    window = case.start(exit_after_ms=MAIN_PROGRAM_AFTER_THE_END_MS)
    case.x.click(window, *START_CENTRE)
    # The stand-in zeroes the record as it starts: the name there afterwards can
    # only come from a write of the launcher's during the session's end.
    wait_for(lambda: case.reports(), "the main program's start")
    record = bytes.fromhex(RECORD.replace(" ", ""))
    check(case.record.read_bytes() != record, "the stand-in did not change the record")
    check(session_end is not None, "no --session-end program given")
    done = subprocess.run([case.wine, str(session_end), str(ANSWER_ALLOWED_MS)],
                          env=case.x.env, capture_output=True, text=True, timeout=60)
    print(done.stdout, end="")
    check(done.returncode == 0, f"the session's end ended with {done.returncode}:\n"
          f"{done.stdout}{done.stderr[-2000:]}")
    check("query answer=0\n" in done.stdout, "the launcher did not ask the session to wait")
    check(re.search(r"^started pid=\d+ name=orvantis\.run running=1$", done.stdout, re.M),
          "the main program was not running when the launcher was ended")
    try:
        case.wait_for_exit()
    except subprocess.TimeoutExpired:
        raise AssertionError("the launcher still runs after the session's end") from None
    check(case.record.read_bytes() == record,
          f"the session's end left the record {case.record.read_bytes().hex()}, not the name")
    check(len(case.reports()) == 1, "the main program did not run exactly once")


CASES = {
    "run": case_run,
    "missing": case_missing,
    "directory": case_directory,
    "hidden": case_hidden,
    "not_an_image": case_not_an_image,
    "unwritable_record": case_unwritable_record,
    "close_during_check": case_close_during_check,
    "click_during_check": case_click_during_check,
    **{name: case_long_folder for name in FOLDER_LENGTHS},
    "folder_too_deep": case_folder_too_deep,
    "session_end": case_session_end,
}


def run_case(name, arguments, tools, body):
    """Runs body(case) for a case called NAME on an X server of its own, then ends
    the launcher and the server, however body ended. Returns the exit status: 77
    (skipped) when one of TOOLS is missing, 0 when body returned."""
    status = missing_tool_status(tools)
    if status is not None:
        return status
    x = XSession()
    work = arguments.work.resolve()
    folder = (padded_folder(work / name, FOLDER_LENGTHS[name]) if name in FOLDER_LENGTHS
              else DEEP_FOLDER if name == "folder_too_deep" else FOLDER_NAME)
    case = Case(name, arguments.bin, work, arguments.wine, x, folder=folder, timeout=30.0)
    try:
        body(case)
    finally:
        case.kill()
        x.close()
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted([*CASES, "session_ended_anyway"]))
    parser.add_argument("--bin", type=Path, required=True)
    parser.add_argument("--work", type=Path, required=True)
    parser.add_argument("--wine", required=True)
    parser.add_argument("--session-end", type=Path,
                        help="orvantis_session_end.exe, which ends the session all the same")
    arguments = parser.parse_args()
    tools = ("Xvfb", "xdotool", "xprop", "import", "convert")
    if arguments.case == "folder_too_deep":
        tools += ("tesseract",)
    cases = dict(CASES, session_ended_anyway=lambda case: case_session_ended_anyway(
        case, arguments.session_end))
    status = run_case(arguments.case, arguments, tools, cases[arguments.case])
    if status == 0:
        screenshots = arguments.work.resolve() / arguments.case
        print(f"{arguments.case}: passed; screenshots in {screenshots}")
    return status


if __name__ == "__main__":
    sys.exit(main())
