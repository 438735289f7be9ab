"""Orca, Debian 12's screen reader, as the real reader of the start window.

Each test runs a private Xvfb, a private D-Bus session (dbus-run-session, which
starts the accessibility bus on demand) and Orca on both, then a window. It gives
the window the focus, clicks Start, waits for the run to end, ends Orca and reads
what Orca said from its debug file.

Under a window manager (openbox) the test gives no focus: the window manager gives
it when the window maps, as on a desktop, and the test only presses keys, as a
blind user does.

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
from test_start_window import MESSAGE_TITLE, launcher_past_path_max, start_from_folder
from xsession import (SKIP, WindowManager, XSession, make_temp_folder, missing_tool_status,
                      remove_folder)

LAUNCHER = os.environ["ORVANTIS_LAUNCHER"]
STANDIN = os.environ["ORVANTIS_STANDIN"]
CALIBRATION_WINDOW = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                  "calibration_window.py")

WINDOW_TITLE = "Orvantis Demo"
WARNING = "Do not close me !"
START_BUTTON = (236 + 36, 228 + 22)  # the middle of Start, in the launcher and the calibration
TOOLS = ("Xvfb", "xdotool", "dbus-run-session", "dbus-send", "orca")
WINDOW_MANAGER_TOOLS = ("openbox", "xprop")
# How long after the click Orca must have said the warning.
SPOKEN_WITHIN = datetime.timedelta(seconds=1)
FOCUS_HEARD_S = 2.0  # how long Orca is given to say the focused window and button
RUN_MS = 3000  # how long the main program runs, and the calibration shows its warning
# How long after the window maps Orca must have said its name and the focused Start.
OPENING_HEARD = datetime.timedelta(seconds=2)
# How long after a key Orca must have answered it (its where am I, the key's echo).
KEY_ANSWERED = datetime.timedelta(seconds=2)
# How long after the main program's end Orca must have said the focused Start again.
RUN_END_HEARD = datetime.timedelta(seconds=2)
# A long run, and how far into it Orca's where am I is asked for, and must be answered.
LONG_RUN_MS = 8000
WHERE_AM_I_INTO_THE_RUN = datetime.timedelta(seconds=2.5)
ANSWERED_DURING_THE_RUN = datetime.timedelta(seconds=1.5)
DEMO_RECORD = "03 00 28 24 3D"
# What Orca 43 says for the focused Start, and for the window when it gets the focus.
# Start's key binding names Return as its shortcut (it presses Start wherever the
# focus is in the window), and Orca says a push button's shortcut after its role.
START_SPOKEN = "Start push button return."
WINDOW_SPOKEN = "Orvantis Demo frame."
# The start of the message that an error before the window shows, and what Orca 43
# says for its focused OK, whose key is Return as Start's is.
START_UP_FAILURE = "Cannot find the launcher's own folder"
OK_SPOKEN = "OK push button return."
# The keys that start a run, each with Orca 43's echo of it.
RUN_KEYS = (("Return", "return"), ("space", "space"))


def orca_python():
    """The Python that Orca runs on: it has PyGObject and GTK's typelibs, which the
    calibration window needs and the interpreter running the tests may lack."""
    with open(shutil.which("orca"), encoding="utf-8") as orca:
        first = orca.readline()
    return first[2:].strip() if first.startswith("#!") else "python3"


class OrcaTest(unittest.TestCase):
    """A private X server and D-Bus session, and Orca listening on them."""

    WINDOW_MANAGER = False  # whether openbox manages the X server's windows

    def setUp(self):
        status = missing_tool_status(TOOLS + (WINDOW_MANAGER_TOOLS if self.WINDOW_MANAGER else ()))
        if status == SKIP:
            self.skipTest("a tool of the screen reader tests is not installed")
        if status is not None:
            self.fail("a tool of the screen reader tests is not installed, and a CI run skips "
                      "nothing (scripts/packages.txt)")
        self.folder = make_temp_folder("orca")
        self.addCleanup(remove_folder, self.folder)
        self.x = XSession()
        self.addCleanup(self.x.close)
        if self.WINDOW_MANAGER:
            self.window_manager = WindowManager(self.x, self.folder)
            self.addCleanup(self.window_manager.close)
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

    def start_launcher(self, run_ms=RUN_MS):
        """The launcher and the stand-in main program, which runs `run_ms`, in a folder
        of their own; returns the window, the folder and the stand-in's log."""
        folder = os.path.join(self.folder, "app")
        os.mkdir(folder)
        launcher = os.path.join(folder, "OrvantisDemo")
        shutil.copy2(LAUNCHER, launcher)
        shutil.copy2(STANDIN, os.path.join(folder, "orvantis.run"))
        log = os.path.join(folder, "standin.log")
        window = self.start([launcher], {"ORVANTIS_STANDIN_LOG": log,
                                         "ORVANTIS_STANDIN_EXIT_AFTER_MS": str(run_ms)})
        return window, folder, log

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
        window, _, log = self.start_launcher()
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


def sleep_until(moment):
    time.sleep(max(0.0, (moment - datetime.datetime.now()).total_seconds()))


def said(speech):
    return "\n".join(f"  {when:%H:%M:%S.%f} {text}" for when, text in speech)


def spoken_between(speech, start, end):
    """The texts Orca said from `start` to `end`, blanks at their ends dropped."""
    return [text.strip() for when, text in speech if start <= when <= end]


class OrcaUnderWindowManagerTest(OrcaTest):
    """Orca first, then the launcher under openbox, driven with the keyboard alone: the
    window manager gives the window the focus when it maps, and the test gives none."""

    WINDOW_MANAGER = True

    def wait_for_run_end(self, runs, log, run_ms=RUN_MS):
        """Waits until the launcher has started `runs` main programs in all and the last
        has ended; returns when its end was seen."""
        deadline = time.monotonic() + run_ms / 1000 + 20
        while True:
            self.assertIsNone(self.program.poll(), "the launcher ended")
            if self.runs_reported(log) >= runs and not self.children():
                return datetime.datetime.now()
            self.assertLess(time.monotonic(), deadline, f"run {runs} of the main program did "
                            "not start and end")
            time.sleep(0.02)

    @staticmethod
    def runs_reported(log):
        if not os.path.exists(log):
            return 0
        with open(log, encoding="utf-8", errors="replace") as report:
            return report.read().count("arguments:")

    def press(self, key):
        """Presses `key` on whatever has the focus; returns the time just before."""
        pressed = datetime.datetime.now()
        self.x.run("xdotool", "key", key)
        return pressed

    def test_heard_on_opening_its_keys_reach_orca_and_each_run_is_heard_to_its_end(self):
        _, folder, log = self.start_launcher()
        mapped = datetime.datetime.now()
        # Orca is given its time to speak the window; a launcher that is not on the
        # bus by then cannot be driven, which the checks below then say.
        sleep_until(mapped + OPENING_HEARD)
        self.wait_for_application("OrvantisDemo")

        # Keypad Enter is Orca's where am I: Orca takes it, and the launcher must not.
        keypad_enter = self.press("KP_Enter")
        sleep_until(keypad_enter + KEY_ANSWERED)
        started_by_keypad_enter = {"the main program": os.path.exists(log),
                                   "the record": os.path.exists(os.path.join(folder, "orvantis.dat"))}

        # Return, then Space, each starts a run, and the end of each is heard; the
        # second run shows what the first left behind.
        runs = []
        for run, (key, _) in enumerate(RUN_KEYS, start=1):
            pressed = self.press(key)
            ended = self.wait_for_run_end(run, log)
            runs.append((pressed, ended))
            sleep_until(ended + RUN_END_HEARD)
        runs_started = self.runs_reported(log)
        speech = self.hear()
        keys = self.orca.key_events()
        print("\n".join(self.orca.speech_lines()))

        with self.subTest("heard on opening"):
            opening = spoken_between(speech, self.orca.started, mapped + OPENING_HEARD)
            self.assertTrue(any(WINDOW_TITLE in text for text in opening) and START_SPOKEN in opening,
                            f"Orca did not say {WINDOW_TITLE!r} and {START_SPOKEN!r} within "
                            f"{OPENING_HEARD.total_seconds()} s of the window mapping at "
                            f"{mapped:%H:%M:%S.%f}; it said:\n{said(speech)}")
        with self.subTest("keypad Enter is where am I, and starts nothing"):
            self.assertIn(("ATSPI_KEY_PRESSED_EVENT", "KP_Enter"),
                          [(kind, name) for when, kind, name in keys if when >= keypad_enter],
                          f"keypad Enter never reached Orca; the keys it saw: {keys}")
            self.assertIn(START_SPOKEN,
                          spoken_between(speech, keypad_enter, keypad_enter + KEY_ANSWERED),
                          f"Orca's where am I did not say Start after keypad Enter at "
                          f"{keypad_enter:%H:%M:%S.%f}; it said:\n{said(speech)}")
            self.assertEqual(started_by_keypad_enter,
                             {"the main program": False, "the record": False},
                             "keypad Enter reached the launcher and started a run")
        with self.subTest("each key starts one run"):
            self.assertEqual(runs_started, len(RUN_KEYS))
        for run, ((key, echo), (pressed, ended)) in enumerate(zip(RUN_KEYS, runs), start=1):
            with self.subTest(f"run {run} ({key}): the key echoed, the warning once, Start at "
                              "the end"):
                # From the key until the time given after the main program's end:
                # the key's echo first, the warning once, Start once at the end,
                # nothing doubled. While Start is disabled the window itself holds
                # the keyboard and Orca follows the focus there: its name, once,
                # is the only other thing it may say.
                heard = spoken_between(speech, pressed, ended + RUN_END_HEARD)
                story = (f"run {run}: {key} at {pressed:%H:%M:%S.%f}, the main program's end "
                         f"at {ended:%H:%M:%S.%f}; Orca said:\n{said(speech)}")
                self.assertEqual(heard[:1], [echo], story)
                self.assertEqual(heard.count(f"notification {WARNING}"), 1, story)
                self.assertEqual(heard[-1:], [START_SPOKEN], story)
                self.assertEqual(len(set(heard)), len(heard), f"said twice; {story}")
                self.assertEqual(set(heard) - {echo, f"notification {WARNING}", START_SPOKEN,
                                               WINDOW_SPOKEN}, set(), story)
                self.assertIn(f"notification {WARNING}",
                              spoken_between(speech, pressed, pressed + SPOKEN_WITHIN),
                              f"run {run}: the warning was not said within "
                              f"{SPOKEN_WITHIN.total_seconds()} s of {key}")
                self.assertIn(START_SPOKEN, spoken_between(speech, ended, ended + RUN_END_HEARD),
                              f"run {run}: Start was not said within "
                              f"{RUN_END_HEARD.total_seconds()} s of the main program's end")

    def test_orcas_keys_are_answered_during_the_run_and_start_nothing(self):
        _, folder, log = self.start_launcher(run_ms=LONG_RUN_MS)
        mapped = datetime.datetime.now()
        sleep_until(mapped + OPENING_HEARD)
        self.wait_for_application("OrvantisDemo")
        pressed = self.press("Return")
        deadline = time.monotonic() + 20
        while not (self.runs_reported(log) and self.children()):
            self.assertLess(time.monotonic(), deadline, "Return started no run")
            time.sleep(0.02)
        sleep_until(pressed + WHERE_AM_I_INTO_THE_RUN)
        keypad_enter = self.press("KP_Enter")
        self.assertTrue(self.children(), "the run ended before keypad Enter")
        ended = self.wait_for_run_end(1, log, run_ms=LONG_RUN_MS)
        sleep_until(ended + RUN_END_HEARD)
        runs_started = self.runs_reported(log)
        with open(log, encoding="utf-8", errors="replace") as report:
            first_write = re.search(r"^record: (.*)$", report.read(), re.MULTILINE).group(1)
        with open(os.path.join(folder, "orvantis.dat"), "rb") as record:
            second_write = record.read().hex(" ").upper()
        speech = self.hear()
        keys = self.orca.key_events()
        print("\n".join(self.orca.speech_lines()))

        answer = spoken_between(speech, keypad_enter, keypad_enter + ANSWERED_DURING_THE_RUN)
        self.assertIn(("ATSPI_KEY_PRESSED_EVENT", "KP_Enter"),
                      [(kind, name) for when, kind, name in keys
                       if keypad_enter <= when <= keypad_enter + ANSWERED_DURING_THE_RUN],
                      f"keypad Enter at {keypad_enter:%H:%M:%S.%f} did not reach Orca within "
                      f"{ANSWERED_DURING_THE_RUN.total_seconds()} s; the keys it saw: {keys}")
        self.assertTrue(any(WINDOW_TITLE in text for text in answer),
                        f"Orca's where am I did not name the window within "
                        f"{ANSWERED_DURING_THE_RUN.total_seconds()} s of keypad Enter at "
                        f"{keypad_enter:%H:%M:%S.%f}, the main program's end at "
                        f"{ended:%H:%M:%S.%f}; it said:\n{said(speech)}")
        self.assertEqual(runs_started, 1, "keypad Enter started a run")
        self.assertEqual((first_write, second_write), (DEMO_RECORD, DEMO_RECORD),
                         "the record before and after the run")


class OrcaStartUpFailureTest(OrcaTest):
    """A launcher that stops before its window (its folder's path is past PATH_MAX)
    says why in a message box alone. Under openbox, which gives the box the focus
    as it maps, Orca must read the box, its text and its OK, and OK, pressed as a
    blind user presses it, must still close the box."""

    WINDOW_MANAGER = True

    def test_orca_reads_the_message_box_shown_before_any_window(self):
        folder, _ = launcher_past_path_max(self)
        self.program = start_from_folder(self, folder, self.bus.env, stdout=subprocess.PIPE,
                                         stderr=subprocess.STDOUT, text=True)
        self.addCleanup(self.end_program)
        self.x.wait_for_window(MESSAGE_TITLE)
        mapped = datetime.datetime.now()
        sleep_until(mapped + OPENING_HEARD)
        self.wait_for_application("OrvantisDemo")
        # Orca handles its TERM at its next accessibility event: the box closing.
        self.orca.terminate()
        pressed = self.press_return()
        self.assertEqual(self.program.wait(timeout=20), 1, "Return did not close the box")
        self.assertEqual(self.orca.stop(), 0, f"Orca did not end on TERM: {self.orca.describe()}")
        speech = self.orca.speech()
        print("\n".join(self.orca.speech_lines()))
        opening = spoken_between(speech, self.orca.started, pressed)
        self.assertTrue(any(START_UP_FAILURE in text for text in opening),
                        f"Orca did not say the message's text {START_UP_FAILURE!r} before "
                        f"Return at {pressed:%H:%M:%S.%f}; it said:\n{said(speech)}")
        self.assertIn(OK_SPOKEN, opening, f"Orca did not say {OK_SPOKEN!r} before Return at "
                      f"{pressed:%H:%M:%S.%f}; it said:\n{said(speech)}")

    def press_return(self):
        pressed = datetime.datetime.now()
        self.x.run("xdotool", "key", "Return")
        return pressed


if __name__ == "__main__":
    unittest.main()
