"""Orca, Debian 12's screen reader, as the real reader of the start window.

Each test runs a private Xvfb, a private D-Bus session (dbus-run-session, which
starts the accessibility bus on demand) and Orca on both, then a window. It gives
the window the focus, clicks Start, waits for the run to end, ends Orca and reads
what Orca said from its debug file.

The calibration cases do the same with a GTK 3 window laid out like the launcher:
they show that the harness hears what GTK's own accessibility says, and that Orca
stays silent when the warning is a plain label.

Environment: ORVANTIS_LAUNCHER, ORVANTIS_STANDIN (the built programs).
"""

import datetime
import os
import re
import select
import shutil
import signal
import subprocess
import time
import unittest

from orca_reader import Orca
from session_bus import SessionBus
from xsession import SKIP, XSession, make_temp_folder, missing_tool_status, remove_folder

LAUNCHER = os.environ["ORVANTIS_LAUNCHER"]
STANDIN = os.environ["ORVANTIS_STANDIN"]
CALIBRATION_WINDOW = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                  "calibration_window.py")

WINDOW_TITLE = "Orvantis Demo"
WARNING = "Do not close me !"
START_BUTTON = (236 + 36, 228 + 22)  # the middle of Start, in the launcher and the calibration
TOOLS = ("Xvfb", "xdotool", "dbus-run-session", "dbus-send", "orca")
# How long after the click Orca must have said the warning.
SPOKEN_WITHIN = datetime.timedelta(seconds=1)
FOCUS_HEARD_S = 2.0  # how long Orca is given to say the focused window and button
RUN_MS = 3000  # how long the main program runs, and the calibration shows its warning


def orca_python():
    """The Python that Orca runs on: it has PyGObject and GTK's typelibs, which the
    calibration window needs and the interpreter running the tests may lack."""
    with open(shutil.which("orca"), encoding="utf-8") as orca:
        first = orca.readline()
    return first[2:].strip() if first.startswith("#!") else "python3"


class OrcaTest(unittest.TestCase):
    """A private X server and D-Bus session, and Orca listening on them."""

    def setUp(self):
        status = missing_tool_status(TOOLS)
        if status == SKIP:
            self.skipTest("a tool of the screen reader tests is not installed")
        if status is not None:
            self.fail("a tool of the screen reader tests is not installed, and a CI run skips "
                      "nothing (scripts/packages.txt)")
        self.folder = make_temp_folder("orca")
        self.addCleanup(remove_folder, self.folder)
        self.x = XSession()
        self.addCleanup(self.x.close)
        self.bus = SessionBus(self.x.env, os.path.join(self.folder, "dbus.log"))
        self.addCleanup(self.bus.close)
        self.orca = Orca(self.bus, self.folder)
        self.addCleanup(self.orca.stop)
        self.program = None

    def start(self, command, env):
        """Starts the window's program on the session and waits for its window."""
        self.program = subprocess.Popen(command, env=dict(self.bus.env, **env), cwd=self.folder,
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                        text=True)
        self.addCleanup(self.end_program)
        return self.x.wait_for_window(WINDOW_TITLE)

    def end_program(self):
        # Only what this test started, by process id: the main program the launcher
        # runs first (a child of the launcher), then the program itself.
        if self.program.poll() is None:
            for pid in self.children():
                os.kill(pid, signal.SIGKILL)
            self.program.kill()
        self.program.wait()
        if not self.program.stdout.closed:
            self.program.stdout.close()

    def children(self):
        """Ids of the program's children: the main program while the launcher runs it."""
        with open(f"/proc/{self.program.pid}/task/{self.program.pid}/children",
                  encoding="ascii") as children:
            return [int(pid) for pid in children.read().split()]

    def wait_for_application(self, name, timeout=20.0):
        """Waits until an application called `name` is on the accessibility bus: a
        focus given before it is there would reach no reader."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if name in self.bus.application_names():
                return
            if self.program.poll() is not None:
                self.fail(f"{name} ended with {self.program.returncode} before it was on the "
                          f"accessibility bus: {self.program.stdout.read()}")
            time.sleep(0.1)
        self.fail(f"no application {name!r} on the accessibility bus within {timeout} s: "
                  f"{sorted(self.bus.application_names())}")

    def focus_and_click_start(self, window):
        """Gives the window the focus, as a window manager would, and clicks Start.
        Returns the time just before the click."""
        self.x.run("xdotool", "windowfocus", "--sync", str(window))
        # Orca reads the focused button when it gets to the event, asking the window
        # for its states then: a click at once would leave Start greyed, no longer
        # focused, by the time Orca looks, and Orca would skip it. A user hears Start
        # before pressing it; Orca shows nothing outside while it runs, so this waits.
        time.sleep(FOCUS_HEARD_S)
        clicked = datetime.datetime.now()
        self.x.click(window, *START_BUTTON)
        return clicked

    def hear(self):
        """Ends Orca and returns what it said, as (time, text). Orca's TERM handler
        runs at its next accessibility event: the window's program leaving the bus."""
        self.orca.terminate()
        self.end_program()
        self.assertEqual(self.orca.stop(), 0, f"Orca did not end on TERM: {self.orca.describe()}")
        speech = self.orca.speech()
        self.assertIn("Screen reader on.", [text for _, text in speech],
                      "Orca never got ready")
        return speech

    def assert_heard(self, speech, clicked, warning_spoken=True):
        said = "\n".join(f"  {when:%H:%M:%S.%f} {text}" for when, text in speech)
        self.assertTrue(any(WINDOW_TITLE in text for _, text in speech),
                        f"Orca did not say the window's name; it said:\n{said}")
        self.assertTrue(any(re.search(r"\bStart\b", text) for _, text in speech),
                        f"Orca did not say Start; it said:\n{said}")
        warnings = [when for when, text in speech if WARNING in text]
        if not warning_spoken:
            self.assertEqual(warnings, [], f"Orca said the warning; it said:\n{said}")
            return
        self.assertTrue(warnings, f"Orca did not say {WARNING!r}; it said:\n{said}")
        self.assertTrue(any(clicked <= when <= clicked + SPOKEN_WITHIN for when in warnings),
                        f"Orca did not say {WARNING!r} within {SPOKEN_WITHIN.total_seconds()} s "
                        f"of the click at {clicked:%H:%M:%S.%f}; it said:\n{said}")


class OrcaCalibrationTest(OrcaTest):
    """GTK's own accessibility, to show what the harness hears."""

    def run_calibration(self, role):
        window = self.start([orca_python(), CALIBRATION_WINDOW, role, str(RUN_MS)], {})
        self.wait_for_application("calibration_window.py")
        clicked = self.focus_and_click_start(window)
        # The window prints a line when its run ends, after RUN_MS.
        ready, _, _ = select.select([self.program.stdout], [], [], RUN_MS / 1000 + 20)
        self.assertTrue(ready and self.program.stdout.readline().strip() == "ended",
                        "the calibration window did not end its run")
        return self.hear(), clicked

    def test_a_notification_that_becomes_showing_is_spoken(self):
        speech, clicked = self.run_calibration("notification")
        self.assert_heard(speech, clicked)

    def test_a_label_that_becomes_showing_is_not(self):
        speech, clicked = self.run_calibration("label")
        self.assert_heard(speech, clicked, warning_spoken=False)


class OrcaLauncherTest(OrcaTest):
    def test_orca_says_the_window_start_and_the_warning_after_the_click(self):
        folder = os.path.join(self.folder, "app")
        os.mkdir(folder)
        launcher = os.path.join(folder, "OrvantisDemo")
        shutil.copy2(LAUNCHER, launcher)
        shutil.copy2(STANDIN, os.path.join(folder, "orvantis.run"))
        log = os.path.join(folder, "standin.log")
        window = self.start([launcher], {"ORVANTIS_STANDIN_LOG": log,
                                         "ORVANTIS_STANDIN_EXIT_AFTER_MS": str(RUN_MS)})
        self.wait_for_application("OrvantisDemo")
        clicked = self.focus_and_click_start(window)
        deadline = time.monotonic() + RUN_MS / 1000 + 20
        while not (os.path.exists(log) and not self.children()):
            self.assertLess(time.monotonic(), deadline, "the main program's run did not end")
            self.assertIsNone(self.program.poll(), "the launcher ended")
            time.sleep(0.1)
        speech = self.hear()
        self.assert_heard(speech, clicked)
        print("\n".join(self.orca.speech_lines()))


if __name__ == "__main__":
    unittest.main()
