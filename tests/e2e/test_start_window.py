"""End-to-end tests of the real start window under Xvfb, driven with xdotool.

The launcher and the stand-in main program are copied into a fresh folder for each
test: the launcher's single file must give the whole window wherever it lies.
Environment: ORVANTIS_LAUNCHER, ORVANTIS_STANDIN (the built programs) and
ORVANTIS_E2E_ARTIFACTS (where screenshots go).
"""

import glob
import os
import shutil
import signal
import subprocess
import time
import unittest

from lookup_witness import LookupWitness
from xsession import (SKIP, WindowManager, XSession, make_temp_folder, missing_tool_status,
                      remove_folder)

LAUNCHER = os.environ["ORVANTIS_LAUNCHER"]
STANDIN = os.environ["ORVANTIS_STANDIN"]
ARTIFACTS = os.environ.get("ORVANTIS_E2E_ARTIFACTS", "/tmp/orvantis-e2e")

WINDOW_TITLE = "Orvantis Demo"
MESSAGE_TITLE = "OrvantisDemo"
# Task bars and docks group windows and name the group by WM_CLASS: the program's
# name for both its instance and class parts, not the toolkit's.
WM_CLASS = ["OrvantisDemo", "OrvantisDemo"]
START_BUTTON = (236 + 36, 228 + 22)  # the middle of Start
LABEL_AREA = "145x25+232+28"
BUTTON_AREA = "73x45+236+228"
RED = "r>0.8 && g<0.3 && b<0.3"
DARK = "r<0.35 && g<0.35 && b<0.35"  # the enabled caption's black text
DEMO_RECORD = "03 00 28 24 3D"
PATH_MAX = 4096
DEEP_COMPONENT = "deep folder " + "d" * 188  # 200 bytes, below NAME_MAX


class StartWindowTest(unittest.TestCase):
    """One launcher in a folder of its own, on a private X server."""

    SCREEN = (800, 600)  # the private X server's width and height

    def setUp(self):
        self.x = XSession(*self.SCREEN)
        self.addCleanup(self.x.close)
        self.folder = make_temp_folder("e2e")
        self.addCleanup(remove_folder, self.folder)
        self.launcher = os.path.join(self.folder, "OrvantisDemo")
        shutil.copy2(LAUNCHER, self.launcher)
        self.log = os.path.join(self.folder, "standin.log")
        self.record = os.path.join(self.folder, "orvantis.dat")
        os.makedirs(ARTIFACTS, exist_ok=True)
        self.process = None

    def tearDown(self):
        # Only what this test started, by process id: first the main program that the
        # launcher runs (its id stays reserved while the launcher lives), then the
        # launcher.
        if self.process and self.process.poll() is None:
            for pid in self.main_programs():
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            self.process.kill()
            self.process.wait()

    def main_programs(self):
        """Ids of the launcher's child processes: the main program while it runs."""
        pids = []
        for task in glob.glob(f"/proc/{self.process.pid}/task/*/children"):
            try:
                with open(task, encoding="ascii") as children:
                    pids += [int(pid) for pid in children.read().split()]
            except FileNotFoundError:  # the thread or the launcher has ended
                pass
        return pids

    def install_main_program(self):
        shutil.copy2(STANDIN, os.path.join(self.folder, "orvantis.run"))

    def start_launcher(self, main_program_runs_ms=1500, preexec_fn=None, visible=True):
        """Starts the launcher; returns its window once it is mapped (or, when not
        `visible`, once it exists)."""
        env = dict(self.x.env, ORVANTIS_STANDIN_LOG=self.log,
                   ORVANTIS_STANDIN_EXIT_AFTER_MS=str(main_program_runs_ms))
        self.process = subprocess.Popen([self.launcher], env=env, cwd="/",
                                        stderr=subprocess.PIPE, text=True,
                                        preexec_fn=preexec_fn)
        self.addCleanup(self.process.stderr.close)
        try:
            return self.x.wait_for_window(WINDOW_TITLE, visible=visible)
        except AssertionError:
            if self.process.poll() is not None:  # say why, when it did not live to show
                self.fail(f"launcher ended with {self.process.returncode}: "
                          f"{self.process.stderr.read()}; {self.x.describe()}")
            raise

    def shot(self, window, name):
        return self.x.screenshot(os.path.join(ARTIFACTS, f"{self.id()}-{name}.png"), window)

    def label_shown(self, image):
        return self.x.fraction_of_pixels(image, LABEL_AREA, RED) > 0.03

    def start_enabled(self, image):
        return self.x.fraction_of_pixels(image, BUTTON_AREA, DARK) > 0.01

    def runs_reported(self):
        """One dict a run of the stand-in: its report's "key: value" lines."""
        if not os.path.exists(self.log):
            return []
        with open(self.log, encoding="utf-8", errors="replace") as log:
            blocks = [block for block in log.read().split("\n\n") if block.strip()]
        return [dict(line.split(": ", 1) if ": " in line else (line.rstrip(":"), "")
                     for line in block.splitlines()) for block in blocks]

    def wait_for_runs(self, count, timeout=20.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if len(self.runs_reported()) >= count:
                return self.runs_reported()
            time.sleep(0.05)
        self.fail(f"main program did not report {count} run(s)")

    def wait_for_idle(self, window, timeout=20.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if not self.main_programs():
                image = self.shot(window, "idle-again")
                if self.start_enabled(image) and not self.label_shown(image):
                    return image
            time.sleep(0.1)
        self.fail("the window did not return to Idle")

    def dismiss_message(self):
        message = self.x.wait_for_window(MESSAGE_TITLE)
        image = self.shot(message, "message")
        self.x.key(message, "Return")
        self.x.wait_until_gone(MESSAGE_TITLE)
        return image


class RunTest(StartWindowTest):
    def test_start_runs_the_main_program_between_two_writes_and_returns_to_idle(self):
        self.install_main_program()
        window = self.start_launcher(main_program_runs_ms=2000)
        self.assertEqual(self.x.wm_class(window), WM_CLASS, "the window's WM_CLASS")
        idle = self.shot(window, "idle")
        self.assertFalse(self.label_shown(idle), "the warning shows before Start")
        self.assertTrue(self.start_enabled(idle))
        self.assertFalse(os.path.exists(self.record))

        self.x.click(window, *START_BUTTON)
        runs = self.wait_for_runs(1)
        running = self.shot(window, "running")
        self.assertTrue(self.label_shown(running), "no warning while the main program runs")
        self.assertFalse(self.start_enabled(running), "Start is not greyed while running")
        # The first write came before the launch: the main program saw the record.
        self.assertEqual(runs[0]["record"], DEMO_RECORD)
        # The stand-in zeroes the record while it runs, so only a write after the run
        # can put it back.
        self.assertEqual(runs[0]["record left"], "00 00 00 00 00",
                         "the stand-in did not change the record")
        self.assertEqual(runs[0]["arguments"], "[Demo]")
        self.assertEqual(runs[0]["program"], os.path.join(self.folder, "orvantis.run"))
        self.assertEqual(runs[0]["cwd"], "/")  # the launcher's directory, not its folder
        self.assertEqual(runs[0]["descriptors"], "0 1 2")

        self.wait_for_idle(window)
        with open(self.record, "rb") as record:
            self.assertEqual(record.read().hex(" ").upper(), DEMO_RECORD,
                             "the record after the run is not the launcher's second write")
        self.assertIsNone(self.process.poll(), "the launcher ended")

        self.x.click(window, *START_BUTTON)  # Start works again
        self.wait_for_runs(2)
        self.wait_for_idle(window)

    def test_record_keeps_the_bytes_after_it(self):
        self.install_main_program()
        with open(self.record, "wb") as record:
            record.write(b"\x09" * 5 + b"tail")
        window = self.start_launcher(main_program_runs_ms=0)
        self.x.click(window, *START_BUTTON)
        self.wait_for_runs(1)
        self.wait_for_idle(window)
        with open(self.record, "rb") as record:
            self.assertEqual(record.read(), bytes.fromhex(DEMO_RECORD) + b"tail")

    def test_clicks_while_running_start_no_second_run(self):
        self.install_main_program()
        window = self.start_launcher(main_program_runs_ms=2500)
        self.x.click(window, *START_BUTTON)
        self.wait_for_runs(1)
        for _ in range(3):
            self.x.click(window, *START_BUTTON)
            self.x.key(window, "Return")
            self.x.key(window, "Escape")  # which never closes the launcher
        self.wait_for_idle(window)
        time.sleep(1.0)  # a stale click would have started the stand-in by now
        self.assertEqual(len(self.runs_reported()), 1)
        self.assertIsNone(self.process.poll(), "the launcher ended")
        self.assertEqual(self.x.find_windows(WINDOW_TITLE), [window])

    def test_a_parent_that_ignores_sigchld_changes_nothing(self):
        # "Ignore" for SIGCHLD survives the exec; the launcher must still see the run
        # through and report nothing.
        self.install_main_program()
        window = self.start_launcher(
            main_program_runs_ms=1000,
            preexec_fn=lambda: signal.signal(signal.SIGCHLD, signal.SIG_IGN))
        with open(f"/proc/{self.process.pid}/status", encoding="ascii") as status:
            ignored = int(next(line for line in status if line.startswith("SigIgn:")).split()[1],
                          16)
        self.assertFalse(ignored & (1 << (signal.SIGCHLD - 1)), "SIGCHLD is still ignored")
        self.x.click(window, *START_BUTTON)
        self.wait_for_runs(1)
        self.wait_for_idle(window)
        time.sleep(1.0)  # a report after the run would be on screen by now
        self.assertEqual(self.x.find_windows(MESSAGE_TITLE), [], "a message came up")
        with open(self.record, "rb") as record:
            self.assertEqual(record.read(), bytes.fromhex(DEMO_RECORD))
        self.assertIsNone(self.process.poll(), "the launcher ended")

    def test_enter_presses_start(self):
        self.install_main_program()
        window = self.start_launcher(main_program_runs_ms=0)
        self.x.key(window, "Return")
        self.wait_for_runs(1)
        self.wait_for_idle(window)

    def test_space_and_the_keypads_enter_press_start_too(self):
        self.install_main_program()
        window = self.start_launcher(main_program_runs_ms=0)
        # Space first: it presses Start while Start has the focus, as it has at start-up.
        for runs, key in enumerate(("space", "KP_Enter"), start=1):
            with self.subTest(key=key):
                self.x.key(window, key)
                self.wait_for_runs(runs)
                self.wait_for_idle(window)


class FailureTest(StartWindowTest):
    def test_missing_main_program_shows_the_message_every_time_and_touches_nothing(self):
        window = self.start_launcher()
        for press in range(2):
            self.x.click(window, *START_BUTTON)
            if press == 0:  # the message is grouped with the window that it belongs to
                message = self.x.wait_for_window(MESSAGE_TITLE)
                self.assertEqual(self.x.wm_class(message), WM_CLASS, "the message's WM_CLASS")
            self.dismiss_message()
        self.assertFalse(os.path.exists(self.record))
        self.assertEqual(self.runs_reported(), [])
        self.assertIsNone(self.process.poll())

    def test_directory_named_like_the_main_program_counts_as_missing(self):
        os.mkdir(os.path.join(self.folder, "orvantis.run"))
        window = self.start_launcher()
        self.x.click(window, *START_BUTTON)
        self.dismiss_message()
        self.assertFalse(os.path.exists(self.record))

    def test_unwritable_record_ends_the_launcher_and_starts_nothing(self):
        self.install_main_program()
        os.mkdir(self.record)  # a directory where the record should go
        window = self.start_launcher()
        self.x.click(window, *START_BUTTON)
        self.dismiss_message()
        status = self.process.wait(timeout=20)
        stderr = self.process.stderr.read()
        self.assertEqual(status, 1, stderr)
        self.assertIn("Run-time error 21: Is a directory", stderr)
        self.assertEqual(self.runs_reported(), [])

    def click_start_while_stopped(self, window, then_close):
        """Start pressed, and the window closed when `then_close`, while the launcher is
        stopped and reads nothing: both wait for it in their order, so the close is
        among the events that the presence check's yield handles. Returns the witness
        of the check's lookup, with only lookups from the click on counted."""
        witness = LookupWitness(STANDIN, os.path.join(self.folder, "orvantis.run"))
        os.kill(self.process.pid, signal.SIGSTOP)
        try:
            witness.forget()
            self.x.click(window, *START_BUTTON)
            if then_close:
                self.x.close_window(window)
        finally:
            os.kill(self.process.pid, signal.SIGCONT)
        return witness

    def test_close_during_the_presence_check_ends_the_run_and_the_launcher(self):
        window = self.start_launcher(main_program_runs_ms=0)
        witness = self.click_start_while_stopped(window, then_close=True)
        status = self.process.wait(timeout=20)
        self.assertEqual(status, 0, self.process.stderr.read())
        # The click came first and reached the check; a close alone ends the same way.
        self.assertTrue(witness.looked_up(),
                        "the presence check never looked the main program up: the click was "
                        "lost and only the close was handled")
        self.assertFalse(os.path.exists(self.record), "the record was written after the close")
        self.assertEqual(self.runs_reported(), [], "the main program was started after the close")

    def test_the_same_click_without_the_close_runs_the_main_program(self):
        window = self.start_launcher(main_program_runs_ms=0)
        witness = self.click_start_while_stopped(window, then_close=False)
        self.wait_for_runs(1)
        self.wait_for_idle(window)
        self.assertTrue(witness.looked_up())
        with open(self.record, "rb") as record:
            self.assertEqual(record.read(), bytes.fromhex(DEMO_RECORD))
        self.assertIsNone(self.process.poll(), "the launcher ended")

    def test_main_program_that_cannot_start_is_reported_after_both_writes(self):
        with open(os.path.join(self.folder, "orvantis.run"), "w", encoding="ascii") as program:
            program.write("not a program\n")
        os.chmod(os.path.join(self.folder, "orvantis.run"), 0o755)
        window = self.start_launcher()
        self.x.click(window, *START_BUTTON)
        self.dismiss_message()
        with open(self.record, "rb") as record:
            self.assertEqual(record.read(), bytes.fromhex(DEMO_RECORD))
        self.wait_for_idle(window)
        self.assertIsNone(self.process.poll())


def launcher_past_path_max(test):
    """A copy of the launcher in a folder whose path is longer than PATH_MAX, for
    `test`, which removes it at its end. Returns a descriptor of that folder and the
    launcher's path length."""
    base = make_temp_folder("deep")
    test.addCleanup(remove_folder, base)  # rmtree walks by descriptor
    # Built one step at a time from a descriptor of the folder above: no path past
    # PATH_MAX is ever handed to the system.
    folder = os.open(base, os.O_RDONLY | os.O_DIRECTORY)
    length = len(base)
    while length <= PATH_MAX:
        os.mkdir(DEEP_COMPONENT, dir_fd=folder)
        inner = os.open(DEEP_COMPONENT, os.O_RDONLY | os.O_DIRECTORY, dir_fd=folder)
        os.close(folder)
        folder = inner
        length += 1 + len(DEEP_COMPONENT)
    test.addCleanup(os.close, folder)
    launcher = os.open("OrvantisDemo", os.O_WRONLY | os.O_CREAT, 0o755, dir_fd=folder)
    with open(LAUNCHER, "rb") as source, os.fdopen(launcher, "wb") as copy:
        shutil.copyfileobj(source, copy)
    return folder, length + len("/OrvantisDemo")


def start_from_folder(test, folder, env, **popen):
    """The launcher in `folder` (a descriptor), started from there as a file manager
    starts it; `test` ends it at its end if it still runs."""
    process = subprocess.Popen(["./OrvantisDemo"], env=env, pass_fds=(folder,),
                               preexec_fn=lambda: os.fchdir(folder), **popen)
    test.addCleanup(lambda: process.poll() is None and (process.kill(), process.wait()))
    return process


class CoveredDuringTheRunTest(StartWindowTest):
    """Under openbox, which composites nothing, on an Xvfb, which keeps no backing
    store: what another window covered is the launcher's to draw again, during the
    run as when idle."""

    RUN_MS = 8000  # long enough to cover, uncover and look again while it runs
    REPAINTED_WITHIN_S = 2.0

    def setUp(self):
        super().setUp()
        status = missing_tool_status(["openbox", "xprop", "xmessage", "compare"])
        if status == SKIP:
            self.skipTest("a tool of this test is not installed")
        if status is not None:
            self.fail("a tool of this test is not installed, and a CI run skips nothing")
        self.window_manager = WindowManager(self.x, self.folder)
        self.addCleanup(self.window_manager.close)

    def cover_and_uncover(self, window):
        """Another program's window over the whole screen, then gone: returns the
        launcher's window as it was under the cover."""
        cover = subprocess.Popen(["xmessage", "-geometry", "{}x{}+0+0".format(*self.SCREEN),
                                  "-title", "Cover", "cover"], env=self.x.env)
        try:
            self.x.wait_for_window("Cover")
            time.sleep(0.5)  # the window manager has placed and raised it
            covered = self.shot(window, "covered")
        finally:
            cover.terminate()
            cover.wait(timeout=10)
        self.x.wait_until_gone("Cover")
        return covered

    def wait_until_drawn_as(self, window, expected, name):
        """The launcher's window once it is pixel for pixel `expected`, or as it is when
        REPAINTED_WITHIN_S has passed; with the count of pixels that differ."""
        deadline = time.monotonic() + self.REPAINTED_WITHIN_S
        while True:
            image = self.shot(window, name)
            differing = self.x.differing_pixels(expected, image)
            if differing == 0 or time.monotonic() >= deadline:
                return image, differing
            time.sleep(0.1)

    def test_the_window_is_drawn_again_after_a_cover_during_the_run_as_when_idle(self):
        self.install_main_program()
        window = self.start_launcher(main_program_runs_ms=self.RUN_MS)
        time.sleep(0.5)  # the window manager's focus has settled
        for case in ("idle", "running"):
            with self.subTest(case):
                if case == "running":
                    self.x.click(window, *START_BUTTON)
                    self.wait_for_runs(1)
                    time.sleep(0.5)  # the busy state is on the screen
                before = self.shot(window, f"{case}-before")
                self.assertEqual(self.label_shown(before), case == "running")
                covered = self.cover_and_uncover(window)
                self.assertGreater(self.x.differing_pixels(before, covered), 0,
                                   "the cover did not cover the launcher")
                after, differing = self.wait_until_drawn_as(window, before, f"{case}-after")
                if case == "running":
                    self.assertTrue(self.main_programs(), "the main program ended before the "
                                    "window was looked at again")
                self.assertEqual(differing, 0,
                                 f"{differing} pixels still differ {self.REPAINTED_WITHIN_S} s "
                                 f"after the cover went; the warning's red pixels: "
                                 f"{self.x.fraction_of_pixels(after, LABEL_AREA, RED):.2f} of "
                                 f"its box, before {self.x.fraction_of_pixels(before, LABEL_AREA, RED):.2f}")
        self.wait_for_idle(window)
        with open(self.record, "rb") as record:
            self.assertEqual(record.read().hex(" ").upper(), DEMO_RECORD,
                             "the record after the run is not the launcher's second write")
        runs = self.runs_reported()
        self.assertEqual([run["record"] for run in runs], [DEMO_RECORD])
        self.assertIsNone(self.process.poll(), "the launcher ended")


class StartUpFailureTest(unittest.TestCase):
    """A launcher in a folder whose path is longer than PATH_MAX: the system cannot
    name its folder, so it stops before its window. It must say why in a message
    box, which a user who started it from a file manager sees, as well as on
    standard error, and end with status 1; without a display, on standard error."""

    def setUp(self):
        self.deep_folder, self.launcher_path_length = launcher_past_path_max(self)

    def start(self, env):
        """The launcher, started from its own folder as a file manager starts it."""
        process = start_from_folder(self, self.deep_folder, env, stderr=subprocess.PIPE,
                                    text=True)
        self.addCleanup(process.stderr.close)
        return process

    def assert_reason_on_stderr(self, stderr):
        self.assertIn("OrvantisDemo: Cannot find the launcher's own folder: ", stderr)
        self.assertIn("PATH_MAX", stderr)
        self.assertIn(str(PATH_MAX), stderr)

    def test_the_reason_is_shown_in_a_message_box_and_on_stderr(self):
        self.assertGreater(self.launcher_path_length, PATH_MAX)
        x = XSession()
        self.addCleanup(x.close)
        process = self.start(x.env)
        try:
            message = x.wait_for_window(MESSAGE_TITLE)
        except AssertionError:
            status = process.poll()
            self.fail(f"no message box; the launcher {'runs' if status is None else f'ended with {status}'}"
                      f"{'' if status is None else ': ' + process.stderr.read()}")
        os.makedirs(ARTIFACTS, exist_ok=True)
        x.screenshot(os.path.join(ARTIFACTS, f"{self.id()}-message.png"), message)
        self.assertEqual(x.wm_class(message), WM_CLASS, "the message's WM_CLASS")
        self.assertEqual(x.find_windows(WINDOW_TITLE), [], "the start window appeared")
        self.assertIsNone(process.poll(), "the launcher ended without waiting for the message")
        x.key(message, "Return")
        x.wait_until_gone(MESSAGE_TITLE)
        self.assertEqual(process.wait(timeout=20), 1)
        self.assert_reason_on_stderr(process.stderr.read())

    def test_without_a_display_the_reason_goes_to_stderr_alone(self):
        env = {name: value for name, value in os.environ.items()
               if name not in ("DISPLAY", "WAYLAND_DISPLAY")}
        process = self.start(env)
        self.assertEqual(process.wait(timeout=20), 1)
        self.assert_reason_on_stderr(process.stderr.read())


if __name__ == "__main__":
    unittest.main()
