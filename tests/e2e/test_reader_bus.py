"""The launcher and the session bus that screen readers are found through: a bus that
takes connections and never answers, a bus that ends while the main program runs,
and a bus with the accessibility bus on it while the launcher idles and waits. And
NO_AT_BRIDGE, read as the AT-SPI bridge reads it.

Environment as for test_start_window; the tests need dbus-run-session, dbus-send and
at-spi2-core.
"""

import glob
import os
import select
import signal
import socket
import subprocess
import threading
import time
import unittest

from session_bus import SessionBus, accessible_environment
from test_start_window import (DEMO_RECORD, MESSAGE_TITLE, START_BUTTON, StartWindowTest,
                               launcher_past_path_max, start_from_folder)
from xsession import SKIP, WindowManager, missing_tool_status

APPLICATION = "OrvantisDemo"
BRIDGE_LIBRARY = "libatk-bridge-2.0.so"
GLIB_LIBRARY = "libglib-2.0.so"
# The window's first paint may not wait for the bus: it is on the screen this soon
# after the window appears.
FIRST_PAINT_LIMIT_S = 1.0
# A click this long after the window appears finds every time limit of the launcher's
# own for a silent bus long past.
LATE_CLICK_S = 6.0
# How long a window that is not yet on the screen is watched for the launcher's
# application appearing on the bus: a launcher that connects at once is there
# within a second.
UNPAINTED_WATCH_S = 4.0
# Wake-ups of the launcher's threads in an idle stretch: a handful for the bus's own
# traffic; a timer polling every 100 ms gives about 50.
WAKE_UP_LIMIT = 10
# A launcher whose box is closed ends this soon after, whatever the bus is doing.
ENDED_AFTER_CLOSE_S = 3.0
# The launcher asks the session bus for readers this soon after its box appears.
BUS_ASKED_WITHIN_S = 3.0
QUIET_STRETCH_S = 5.0
BUTTON_FACE = "r>0.6 && g>0.6 && b>0.6"


def setUpModule():
    status = missing_tool_status(["dbus-run-session", "dbus-send",
                                  "/usr/libexec/at-spi-bus-launcher"])
    if status is not None:
        raise unittest.SkipTest("tools missing") if status == 77 else RuntimeError("tools missing")


class SilentBus:
    """A Unix socket that accepts every connection and reads what comes, and never
    answers a byte: a session bus that hangs."""

    def __init__(self, folder):
        self.path = os.path.join(folder, "silent-bus")
        self.address = f"unix:path={self.path}"
        self.accepted = 0
        self._server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self._server.bind(self.path)
        self._server.listen(8)
        self._clients = []
        self._stop_read, self._stop_write = os.pipe()
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    def _serve(self):
        # Runs until close() writes to the stop pipe.
        while True:
            ready, _, _ = select.select([self._server, self._stop_read, *self._clients], [], [])
            if self._stop_read in ready:
                return
            for source in ready:
                if source is self._server:
                    client, _ = self._server.accept()
                    self._clients.append(client)
                    self.accepted += 1
                elif not source.recv(4096):  # the client has gone
                    self._clients.remove(source)
                    source.close()

    def close(self):
        os.write(self._stop_write, b"x")
        self._thread.join(timeout=10)
        for client in self._clients:
            client.close()
        self._server.close()
        os.close(self._stop_read)
        os.close(self._stop_write)


def accessibility_bus_alone(env, address):
    """`env` with no session bus, and `address` as the accessibility bus."""
    alone = accessible_environment(env)
    alone.pop("DBUS_SESSION_BUS_ADDRESS", None)
    return dict(alone, AT_SPI_BUS_ADDRESS=address)


def context_switches(pid):
    """Each of process `pid`'s threads: its voluntary and involuntary context switches
    so far, each one a wake-up."""
    counts = {}
    for path in glob.glob(f"/proc/{pid}/task/*/status"):
        try:
            with open(path, encoding="ascii") as status:
                counts[path] = sum(int(line.split()[1]) for line in status
                                   if line.startswith(("voluntary_ctxt_switches",
                                                       "nonvoluntary_ctxt_switches")))
        except (FileNotFoundError, ProcessLookupError):  # the thread has ended
            pass
    return counts


def wake_ups_during(pid, seconds):
    """The wake-ups of process `pid`'s threads in the next `seconds`; a thread born
    meanwhile counts whole."""
    before = context_switches(pid)
    time.sleep(seconds)
    after = context_switches(pid)
    return sum(count - before.get(thread, 0) for thread, count in after.items())


class ReaderBusTest(StartWindowTest):
    """One launcher on a session bus of its own, as a desktop's."""

    def start_a_run_on_the_bus(self):
        """A launcher on a session bus of the test's, with a 3 s run of the main
        program started from Start: the bus, the window and the run's report."""
        bus = self.start_session_bus()
        self.install_main_program()
        window = self.start_launcher(main_program_runs_ms=3000)
        self.wait_on_the_bus(bus)
        self.x.click(window, *START_BUTTON)
        return bus, window, self.wait_for_runs(1)[0]

    def start_session_bus(self):
        bus = SessionBus(self.x.env, log_path=os.path.join(self.folder, "session.log"))
        self.addCleanup(bus.close)
        self.x.env = dict(bus.env, DISPLAY=self.x.display)
        return bus

    def launcher_maps(self, library):
        with open(f"/proc/{self.process.pid}/maps", encoding="ascii", errors="replace") as maps:
            return library in maps.read()

    def wait_on_the_bus(self, bus, timeout=20.0):
        """Returns once the launcher's application is on the accessibility bus."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.launcher_maps(BRIDGE_LIBRARY) and APPLICATION in bus.application_names():
                return
            self.assertIsNone(self.process.poll(), "the launcher ended")
            time.sleep(0.1)
        self.fail(f"the launcher was not on the accessibility bus within {timeout} s")

    def record_bytes(self):
        with open(self.record, "rb") as record:
            return record.read().hex(" ").upper()

    def assert_run_between_two_writes(self, run):
        self.assertEqual(run["record"], DEMO_RECORD, "no first write before the run")
        # The stand-in zeroes the record while it runs: only the launcher's second
        # write puts it back.
        self.assertEqual(self.record_bytes(), DEMO_RECORD, "no second write after the run")


class SilentBusTest(ReaderBusTest):
    def assert_drawn_at_once(self, window):
        """Returns when the window is drawn; fails when that takes FIRST_PAINT_LIMIT_S
        from its appearing (just now). Returns when it appeared."""
        appeared = time.monotonic()
        while True:
            taken = time.monotonic()
            image = self.shot(window, "first-paint")
            if self.start_enabled(image) and self.x.fraction_of_pixels(
                    image, "73x45+236+228", BUTTON_FACE) > 0.5:
                return appeared
            self.assertLess(taken - appeared, FIRST_PAINT_LIMIT_S,
                            f"the window was not drawn {taken - appeared:.2f} s after it appeared")
            time.sleep(0.05)

    def assert_start_runs_at_once_and_after_the_limit(self, window, appeared):
        """Start, clicked as the window appears and again past the launcher's limit for
        the bus's answer, runs the main program between two writes each time."""
        for runs, click_at in enumerate((0.0, LATE_CLICK_S), start=1):
            with self.subTest(click_after_s=click_at):
                time.sleep(max(0.0, appeared + click_at - time.monotonic()))
                self.x.click(window, *START_BUTTON)
                reported = self.wait_for_runs(runs)
                self.wait_for_idle(window)
                self.assert_run_between_two_writes(reported[-1])

    def test_window_is_drawn_at_once_and_start_runs_the_main_program(self):
        bus = SilentBus(self.folder)
        self.addCleanup(bus.close)
        self.x.env = dict(accessible_environment(self.x.env), DBUS_SESSION_BUS_ADDRESS=bus.address)
        self.install_main_program()
        window = self.start_launcher(main_program_runs_ms=500)
        appeared = self.assert_drawn_at_once(window)

        self.assert_start_runs_at_once_and_after_the_limit(window, appeared)
        self.assertGreaterEqual(bus.accepted, 1, "the launcher never connected to the bus")
        self.assertIsNone(self.process.poll(), "the launcher ended")

    def test_a_silent_accessibility_bus_named_alone_holds_neither_the_paint_nor_start(self):
        # No session bus, only AT_SPI_BUS_ADDRESS: the bridge would wait for that bus
        # on the window's thread, with no time limit.
        bus = SilentBus(self.folder)
        self.addCleanup(bus.close)
        self.x.env = dict(accessibility_bus_alone(self.x.env, bus.address),
                          XDG_RUNTIME_DIR=self.folder)
        self.install_main_program()
        window = self.start_launcher(main_program_runs_ms=500)
        appeared = self.assert_drawn_at_once(window)
        deadline = time.monotonic() + 10
        while bus.accepted < 1:
            self.assertLess(time.monotonic(), deadline,
                            "the launcher never connected to the accessibility bus")
            time.sleep(0.1)
        self.assert_start_runs_at_once_and_after_the_limit(window, appeared)
        self.assertIsNone(self.process.poll(), "the launcher ended")


class SilentBusStartUpFailureTest(ReaderBusTest):
    """The box of an error before the window exists (a folder past PATH_MAX), on a bus
    that accepts and never answers: the readers are looked for, and the box is not
    held for them, neither while the bus is asked nor after the launcher gave up."""

    def test_the_box_is_asked_for_on_the_bus_and_return_closes_it_at_once(self):
        bus = SilentBus(self.folder)
        self.addCleanup(bus.close)
        env = dict(accessible_environment(self.x.env), DBUS_SESSION_BUS_ADDRESS=bus.address)
        for launchers, press_after_s in enumerate((0.0, LATE_CLICK_S), start=1):
            with self.subTest(return_after_s=press_after_s):
                folder, _ = launcher_past_path_max(self)
                process = start_from_folder(self, folder, env, stderr=subprocess.PIPE, text=True)
                self.addCleanup(process.stderr.close)
                message = self.x.wait_for_window(MESSAGE_TITLE)
                shown = time.monotonic()
                # The box is drawn first, and the bus asked after: Return comes
                # while the launcher waits for the bus's answer, or long after it
                # gave up.
                while bus.accepted < launchers:
                    self.assertLess(time.monotonic() - shown, BUS_ASKED_WITHIN_S,
                                    f"the launcher did not look for readers on the bus within "
                                    f"{BUS_ASKED_WITHIN_S} s of its box")
                    time.sleep(0.02)
                time.sleep(max(0.0, shown + press_after_s - time.monotonic()))
                self.x.key(message, "Return")
                pressed = time.monotonic()
                self.assertEqual(process.wait(timeout=20), 1, process.stderr.read())
                self.assertLess(time.monotonic() - pressed, ENDED_AFTER_CLOSE_S,
                                "the launcher ended late after Return")


class BusEndsDuringTheRunTest(ReaderBusTest):
    def test_the_second_write_is_done_and_the_launcher_lives(self):
        bus, window, run = self.start_a_run_on_the_bus()
        self.assertTrue(self.main_programs(), "the main program ended before the bus")
        bus.close()  # the session ends: its bus goes, and the accessibility bus with it
        self.assertTrue(self.main_programs(), "the main program ended before the bus had gone")
        deadline = time.monotonic() + 20
        while self.main_programs() and time.monotonic() < deadline:
            time.sleep(0.1)
        time.sleep(1.0)  # an end that the bus's loss brings has come by now
        self.assertIsNone(self.process.poll(), "the launcher ended when the bus went: "
                          f"status {self.process.returncode}, record {self.record_bytes()}")
        self.wait_for_idle(window)
        self.assert_run_between_two_writes(run)
        self.x.click(window, *START_BUTTON)  # and it still runs the main program
        self.wait_for_runs(2)
        self.wait_for_idle(window)


class ReaderPresentTest(ReaderBusTest):
    def test_close_from_the_window_manager_during_the_run_waits_for_the_second_write(self):
        _, window, run = self.start_a_run_on_the_bus()
        self.x.close_window(window)
        time.sleep(1.0)  # a close handled during the run takes the window by now
        self.assertTrue(self.main_programs(), "the main program ended before the check")
        self.assertEqual(self.x.find_windows("Orvantis Demo"), [window],
                         "the window went while the main program ran")
        status = self.process.wait(timeout=20)
        self.assertEqual(status, 0, self.process.stderr.read())
        self.assert_run_between_two_writes(run)
        self.assertEqual(len(self.runs_reported()), 1)

    def test_an_accessibility_bus_named_alone_is_joined(self):
        # No session bus, only AT_SPI_BUS_ADDRESS, as a sandbox may give it.
        bus = self.start_session_bus()
        self.x.env = dict(accessibility_bus_alone(self.x.env, bus.accessibility_bus()),
                          XDG_RUNTIME_DIR=self.folder)
        self.install_main_program()
        window = self.start_launcher(main_program_runs_ms=500)
        self.wait_on_the_bus(bus)
        self.x.click(window, *START_BUTTON)
        run = self.wait_for_runs(1)[0]
        self.wait_for_idle(window)
        self.assert_run_between_two_writes(run)

    def test_few_wake_ups_while_idle_and_while_waiting(self):
        # With the launcher on the accessibility bus, and with no bus at all.
        bus = self.start_session_bus()
        with_bus = dict(self.x.env)
        without_bus = {name: value for name, value in with_bus.items()
                       if name != "DBUS_SESSION_BUS_ADDRESS"}
        without_bus["XDG_RUNTIME_DIR"] = self.folder  # no session bus's socket there
        self.install_main_program()
        for case, env in [("on the bus", with_bus), ("no bus", without_bus)]:
            with self.subTest(case):
                self.x.env = env
                try:
                    window = self.start_launcher(
                        main_program_runs_ms=int((QUIET_STRETCH_S + 3) * 1000))
                    if env is with_bus:
                        self.wait_on_the_bus(bus)
                    time.sleep(1.0)  # the registration's and the questions' traffic ends
                    idle = wake_ups_during(self.process.pid, QUIET_STRETCH_S)
                    self.x.click(window, *START_BUTTON)
                    self.wait_for_runs(1)
                    time.sleep(0.5)  # the window's change is told to the bus
                    waiting = wake_ups_during(self.process.pid, QUIET_STRETCH_S)
                    self.assertTrue(self.main_programs(), "the main program ended before the count")
                    print(f"{case}: wake-ups in {QUIET_STRETCH_S:.0f} s: idle {idle}, "
                          f"waiting {waiting}")
                    self.assertLessEqual(idle, WAKE_UP_LIMIT, "wake-ups while idle")
                    self.assertLessEqual(waiting, WAKE_UP_LIMIT, "wake-ups while waiting")
                    self.wait_for_idle(window)
                    if env is without_bus:
                        self.assertFalse(self.launcher_maps(GLIB_LIBRARY), "GLib was loaded")
                finally:
                    self.tearDown()
                    if os.path.exists(self.log):
                        os.remove(self.log)


class BridgeAfterFirstPaintTest(ReaderBusTest):
    def test_the_application_is_on_the_bus_only_once_its_window_is_on_the_screen(self):
        # Under a window manager the window appears when the manager maps it. With the
        # manager stopped, the launcher's window exists but is not on the screen: the
        # bridge waits for its first paint, and no reader finds the application yet.
        status = missing_tool_status(["openbox", "xprop", "xmessage"])
        if status == SKIP:
            self.skipTest("a tool of this test is not installed")
        if status is not None:
            self.fail("a tool of this test is not installed, and a CI run skips nothing")
        bus = self.start_session_bus()
        window_manager = WindowManager(self.x, self.folder)
        self.addCleanup(window_manager.close)
        # Openbox drops a map request that comes while it is still starting: it is
        # stopped only once it has mapped another program's window.
        probe = subprocess.Popen(["xmessage", "-title", "Probe", "probe"], env=self.x.env)
        try:
            self.x.wait_for_window("Probe")
        finally:
            probe.terminate()
            probe.wait(timeout=10)
        self.x.wait_until_gone("Probe")
        os.kill(window_manager.process.pid, signal.SIGSTOP)
        try:
            window = self.start_launcher(visible=False)
            deadline = time.monotonic() + UNPAINTED_WATCH_S
            while time.monotonic() < deadline:
                self.assertEqual(self.x.find_windows("Orvantis Demo"), [],
                                 "the window was mapped with the window manager stopped")
                self.assertNotIn(APPLICATION, bus.application_names(),
                                 "the application is on the bus before its window was drawn")
                self.assertIsNone(self.process.poll(), "the launcher ended")
                time.sleep(0.2)
        finally:
            os.kill(window_manager.process.pid, signal.SIGCONT)
        self.assertEqual(self.x.wait_for_window("Orvantis Demo"), window)
        self.wait_on_the_bus(bus)
        image = self.shot(window, "drawn")
        self.assertTrue(self.start_enabled(image), "the window is on the bus but not drawn")


class BridgeSwitchTest(ReaderBusTest):
    def test_no_at_bridge_turns_it_off_only_as_the_bridge_reads_it(self):
        # The bridge reads the value as a number (atoi) and stays off for 1 alone.
        bus = self.start_session_bus()
        with_bus = dict(self.x.env)
        for value, on in [("1", False), ("01", False), ("0", True), ("yes", True),
                          ("2", True), ("", True)]:
            with self.subTest(NO_AT_BRIDGE=value):
                self.x.env = dict(with_bus, NO_AT_BRIDGE=value)
                try:
                    window = self.start_launcher()
                    if on:
                        self.wait_on_the_bus(bus)
                    else:
                        self.x.click(window, *START_BUTTON)  # the missing program's message
                        self.x.wait_for_window("OrvantisDemo")
                        self.assertFalse(self.launcher_maps(GLIB_LIBRARY), "GLib was loaded")
                        self.assertNotIn(APPLICATION, bus.application_names())
                    self.assertIsNone(self.process.poll(), "the launcher ended")
                finally:
                    self.tearDown()


if __name__ == "__main__":
    unittest.main()
