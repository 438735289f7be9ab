"""The start window as a screen reader sees it, through AT-SPI, on a private X server
and a private D-Bus session: the tree, a click through Start's action, the warning's
showing event, answers while the main program runs, the message box, and the keys
typed in the window as a reader's key listener hears them.

Environment as for test_start_window; the test needs dbus-run-session, at-spi2-core and
PyGObject with the Atspi typelib (Debian's python3-gi and gir1.2-atspi-2.0).
"""

import os
import shutil
import subprocess
import sys
import time
import unittest
import warnings

from atspi_reader import PrivateSessionBus, Reader, import_atspi, timed
from test_start_window import LAUNCHER, STANDIN, StartWindowTest
from xsession import XimInputMethod, missing_tool_status

MODULES = import_atspi()
START = (236, 228, 73, 45)  # Start's box in the window at 96 dpi: x, y, width, height
WARNING = "Do not close me !"
MISSING_PROGRAM = "The Demo starter should be copied in the same folder than Orvantis software"
LAUNCH_FAILED = "The Orvantis software could not be started."
# A reader's question while the main program runs must be answered within this.
ANSWER_LIMIT_S = 0.5
# The libraries the launcher loads for screen readers, as they appear in its maps.
BRIDGE_LIBRARY = "libatk-bridge-2.0.so"
bus = None


def setUpModule():
    global bus
    status = missing_tool_status(["dbus-run-session", "/usr/libexec/at-spi-bus-launcher", "xmessage"])
    if status is None and MODULES is None:
        print("PyGObject with the Atspi 2.0 typelib is missing", file=sys.stderr)
        status = 1 if os.environ.get("CI", "") not in ("", "0", "false") else 77
    if status is not None:
        raise unittest.SkipTest("tools missing") if status == 77 else RuntimeError("tools missing")
    bus = PrivateSessionBus()


def tearDownModule():
    if bus:
        bus.close()


class ReaderTest(StartWindowTest):
    def setUp(self):
        super().setUp()
        atspi, glib = MODULES
        self.Atspi = atspi
        self.reader = Reader(atspi, glib, events=("object:state-changed:showing",
                                                  "object:state-changed:defunct"))

    def launcher_maps(self, library):
        with open(f"/proc/{self.process.pid}/maps", encoding="ascii", errors="replace") as maps:
            return library in maps.read()

    def application(self):
        return self.reader.application(self.process.pid)

    def assert_answers_at_once(self, what, call):
        result, seconds = timed(call)
        self.assertLess(seconds, ANSWER_LIMIT_S, f"{what} took {seconds:.3f} s")
        return result

    def test_tree_names_roles_states_and_extents(self):
        window = self.start_launcher()
        app = self.application()
        print("\n".join(self.reader.dump(app)))
        Role, State = self.Atspi.Role, self.Atspi.StateType
        self.assertEqual((app.get_name(), app.get_role()), ("OrvantisDemo", Role.APPLICATION))
        self.assertEqual(app.get_toolkit_name(), "FLTK")
        self.assertRegex(app.get_toolkit_version(), r"^1\.3\.\d+$")
        frames = self.reader.children(app)
        self.assertEqual([(f.get_role(), f.get_name()) for f in frames],
                         [(Role.FRAME, "Orvantis Demo")])
        frame = frames[0]
        # Start and the warning; the picture is decoration and is left out.
        self.assertEqual([(c.get_role(), c.get_name()) for c in self.reader.children(frame)],
                         [(Role.PUSH_BUTTON, "Start"), (Role.NOTIFICATION, WARNING)])
        start, warning = self.reader.children(frame)
        self.assertLessEqual({"enabled", "sensitive", "showing", "visible"},
                             self.reader.states(frame))
        self.assertLessEqual({"enabled", "sensitive", "focusable", "showing", "visible"},
                             self.reader.states(start))
        self.assertEqual(self.reader.actions(start), ["click"])
        # Return presses Start wherever the focus is: it is the default button, and
        # says so, with its key, as GTK's buttons describe their click.
        self.assertIn("is-default", self.reader.states(start))
        with warnings.catch_warnings():  # libatspi's older names, which readers still use
            warnings.simplefilter("ignore", DeprecationWarning)
            description = self.Atspi.Action.get_action_description(start, 0)
        self.assertEqual(description, "Clicks the button")
        self.assertEqual(self.Atspi.Action.get_key_binding(start, 0), ";;Return")
        self.assertEqual(self.Atspi.Component.get_layer(frame), self.Atspi.ComponentLayer.WINDOW)
        self.assertEqual(self.Atspi.Component.get_layer(start), self.Atspi.ComponentLayer.WIDGET)
        box = start.get_extents(self.Atspi.CoordType.WINDOW)
        self.assertEqual((box.x, box.y, box.width, box.height), START)
        origin = frame.get_extents(self.Atspi.CoordType.SCREEN)
        on_screen = start.get_extents(self.Atspi.CoordType.SCREEN)
        self.assertEqual((on_screen.x, on_screen.y), (origin.x + START[0], origin.y + START[1]))
        self.assertEqual(self.Atspi.Text.get_text(warning, 0, -1), WARNING)
        # The older calls, which readers still use, by boundary ("Do not close me !").
        Boundary = self.Atspi.TextBoundaryType
        for call, offset, boundary, expected in [
                (self.Atspi.Text.get_text_at_offset, 4, Boundary.WORD_START, ("not ", 3, 7)),
                (self.Atspi.Text.get_text_before_offset, 4, Boundary.WORD_START, ("Do ", 0, 3)),
                (self.Atspi.Text.get_text_after_offset, 4, Boundary.WORD_START, ("close ", 7, 13)),
                (self.Atspi.Text.get_text_at_offset, 4, Boundary.WORD_END, (" not", 2, 6)),
                (self.Atspi.Text.get_text_at_offset, 4, Boundary.CHAR, ("o", 4, 5)),
                (self.Atspi.Text.get_text_at_offset, 4, Boundary.LINE_START, (WARNING, 0, 17))]:
            with self.subTest(call=call.__name__, boundary=boundary.value_nick):
                with warnings.catch_warnings():
                    warnings.simplefilter("ignore", DeprecationWarning)
                    piece = call(warning, offset, boundary)
                self.assertEqual((piece.content, piece.start_offset, piece.end_offset), expected)
        self.assertFalse({"showing", "visible"} & self.reader.states(warning),
                         "the warning is hidden while idle")

        # The keyboard comes to the window: it is active, and Start has the focus.
        self.x.run("xdotool", "windowfocus", "--sync", str(window))
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline and not (
                "active" in self.reader.states(frame) and "focused" in self.reader.states(start)):
            time.sleep(0.05)
        self.assertIn("active", self.reader.states(frame))
        self.assertIn("focused", self.reader.states(start))
        self.assertTrue(start.get_state_set().contains(State.FOCUSED))

    def test_click_through_the_action_runs_once_and_readers_are_answered_during_the_run(self):
        self.install_main_program()
        self.start_launcher(main_program_runs_ms=4000)
        app = self.application()
        start = self.reader.find(app, self.Atspi.Role.PUSH_BUTTON, "Start")
        warning = self.reader.find(app, self.Atspi.Role.NOTIFICATION, WARNING)
        self.assertIsNotNone(warning, "the warning is no notification: Orca would not speak it")
        self.reader.pump(1.0)  # the launcher learns that the reader listens

        clicked_at = time.monotonic()
        self.assertTrue(self.assert_answers_at_once("Start's action", lambda: self.Atspi.Action.do_action(start, 0)))
        shown = self.reader.wait_for_event(
            lambda event: event[1] == "object:state-changed:showing" and event[2] == 1
            and event[3].get_name() == WARNING, timeout=5.0)
        self.assertIsNotNone(shown, "no showing event for the warning")
        # The event, and the warning's name asked for by the reader on it.
        self.assertLess(time.monotonic() - clicked_at, 1.0,
                        f"the warning's showing event came after {shown[0] - clicked_at:.3f} s, "
                        f"its name after {time.monotonic() - clicked_at:.3f} s")
        self.wait_for_runs(1)
        self.assertTrue(self.main_programs(), "the main program is not running")

        # While the main program runs, every question is answered at once. (libatspi
        # would wait for a program that it first saw a few seconds ago however long it
        # blocks: the time is what shows a blocked launcher.)
        for what, call, expected in [
                ("the warning's states", lambda: {"showing", "visible"} <= self.reader.states(warning), True),
                ("the warning's text", lambda: self.Atspi.Text.get_text(warning, 0, -1), WARNING),
                ("Start's states", lambda: "sensitive" in self.reader.states(start), False),
                ("Start's extents", lambda: tuple(
                    getattr(start.get_extents(self.Atspi.CoordType.WINDOW), field)
                    for field in ("x", "y", "width", "height")), START),
                # The bridge answers an action before it does it: what it did shows
                # in the runs, counted below.
                ("Start's action while disabled", lambda: self.Atspi.Action.do_action(start, 0) and None, None)]:
            with self.subTest(what):
                self.assertEqual(self.assert_answers_at_once(what, call), expected)
        self.assertTrue(self.main_programs(), "the main program ended before the questions")

        deadline = time.monotonic() + 15
        while time.monotonic() < deadline and (
                self.main_programs() or "sensitive" not in self.reader.states(start)):
            time.sleep(0.1)
        self.assertIn("sensitive", self.reader.states(start), "Start is not enabled again")
        self.assertFalse({"showing", "visible"} & self.reader.states(warning))
        self.reader.pump(1.0)  # a second run would have started by now
        self.assertEqual(len(self.runs_reported()), 1)
        self.assertIsNone(self.process.poll(), "the launcher ended")

    def test_each_key_run_is_announced_once_and_the_focus_comes_back_to_start(self):
        # The keys come through the bridge, which hands them to the registry first:
        # with no reader that takes them, each of these still starts one run.
        keys = ("Return", "space", "KP_Enter")
        self.install_main_program()
        window = self.start_launcher(main_program_runs_ms=1000)
        app = self.application()
        start = self.reader.find(app, self.Atspi.Role.PUSH_BUTTON, "Start")
        reader = Reader(*MODULES, events=("object:state-changed:showing",
                                          "object:state-changed:focused", "window:activate",
                                          "window:deactivate"))
        self.addCleanup(reader.close)
        self.x.run("xdotool", "windowfocus", "--sync", str(window))
        self.wait_for_states(start, {"focused"})
        reader.pump(1.0)
        del reader.events[:]  # what the focus given above announced
        for run, key in enumerate(keys, start=1):
            self.x.key(window, key)
            self.wait_for_runs(run)
            self.wait_for_states(start, {"sensitive", "focused"})
            reader.pump(1.0)
        self.assertEqual(len(self.runs_reported()), len(keys), "each key starts one run")

        def announced(name):
            return [(kind, detail) for _, kind, detail, source, _ in reader.events
                    if source.get_name() == name]
        # Each run: the warning shown and hidden once; while Start is disabled the
        # window itself has the focus, and Start has it again afterwards; the window
        # stays active throughout.
        self.assertEqual(announced(WARNING),
                         [("object:state-changed:showing", 1),
                          ("object:state-changed:showing", 0)] * len(keys))
        self.assertEqual(announced("Start"),
                         [("object:state-changed:focused", 0),
                          ("object:state-changed:focused", 1)] * len(keys))
        self.assertEqual(announced("Orvantis Demo"),
                         [("object:state-changed:focused", 1),
                          ("object:state-changed:focused", 0)] * len(keys),
                         "the window's focus, or its activation, during the runs")

    def test_a_window_that_gets_the_focus_back_is_announced_active(self):
        roles = {"Orvantis Demo": self.Atspi.Role.FRAME, "OrvantisDemo": self.Atspi.Role.ALERT}
        # Another program's window (xmessage) takes the keyboard, then the launcher's
        # window gets it back: the start window, and the message box over it.
        for case, title, open_message in [("the start window", "Orvantis Demo", False),
                                          ("the message box", "OrvantisDemo", True)]:
            with self.subTest(case):
                self.start_launcher()
                app = self.application()
                if open_message:
                    start = self.reader.find(app, self.Atspi.Role.PUSH_BUTTON, "Start")
                    self.assertTrue(self.Atspi.Action.do_action(start, 0))
                    self.wait_for_message(app)
                window = self.x.wait_for_window(title)
                self.x.run("xdotool", "windowfocus", "--sync", str(window))
                self.wait_for_states(self.reader.find(app, roles[title]), {"active"})
                elsewhere = subprocess.Popen(["xmessage", "-title", "Elsewhere", "Elsewhere"],
                                             env=self.x.env)
                self.addCleanup(elsewhere.wait)
                self.addCleanup(elsewhere.kill)
                other = self.x.wait_for_window("Elsewhere")
                reader = Reader(*MODULES, events=("window:activate", "window:deactivate"))
                self.addCleanup(reader.close)
                reader.pump(1.0)
                del reader.events[:]  # the focus given to the window above
                for focused in (other, window):
                    self.x.run("xdotool", "windowfocus", "--sync", str(focused))
                    reader.pump(1.0)
                self.assertEqual([(kind, source.get_name()) for _, kind, _, source, _ in reader.events],
                                 [("window:deactivate", title), ("window:activate", title)])
                reader.close()
                self.tearDown()

    def test_switching_windows_is_announced_during_the_run_as_when_idle(self):
        # Another program's window (xmessage) takes the keyboard and gives it back,
        # first idle, then while the main program runs: the window's deactivation and
        # activation and its focus are announced at once, each time.
        self.install_main_program()
        window = self.start_launcher(main_program_runs_ms=8000)
        app = self.application()
        frame = self.reader.find(app, self.Atspi.Role.FRAME)
        elsewhere = subprocess.Popen(["xmessage", "-title", "Elsewhere", "Elsewhere"],
                                     env=self.x.env)
        self.addCleanup(elsewhere.wait)
        self.addCleanup(elsewhere.kill)
        other = self.x.wait_for_window("Elsewhere")
        reader = Reader(*MODULES, events=("window:activate", "window:deactivate",
                                          "object:state-changed:focused"))
        self.addCleanup(reader.close)
        heard = {}
        for case in ("idle", "running"):
            self.x.run("xdotool", "windowfocus", "--sync", str(window))
            self.wait_for_states(frame, {"active"})
            if case == "running":
                self.x.click(window, 236 + 36, 228 + 22)
                self.wait_for_runs(1)
            reader.pump(1.0)
            del reader.events[:]  # the focus given above, and the run's start
            for focused in (other, window):
                self.x.run("xdotool", "windowfocus", "--sync", str(focused))
                reader.pump(1.0)
            if case == "running":
                self.assertTrue(self.main_programs(), "the main program ended before the "
                                "window got the focus back")
            heard[case] = [(kind, detail, source.get_name())
                           for _, kind, detail, source, _ in reader.events]
        # Idle, Start has the keyboard; while Start is disabled the window itself has it.
        for case, focused in [("idle", "Start"), ("running", "Orvantis Demo")]:
            with self.subTest(case):
                self.assertEqual(heard[case],
                                 [("window:deactivate", 0, "Orvantis Demo"),
                                  ("object:state-changed:focused", 0, focused),
                                  ("window:activate", 0, "Orvantis Demo"),
                                  ("object:state-changed:focused", 1, focused)])
        self.wait_for_idle(window)
        self.assertEqual(len(self.runs_reported()), 1)

    def wait_for_states(self, accessible, states, timeout=10.0):
        deadline = time.monotonic() + timeout
        while not states <= self.reader.states(accessible):
            self.assertLess(time.monotonic(), deadline,
                            f"{accessible.get_name()} not {sorted(states)} within {timeout} s: "
                            f"{sorted(self.reader.states(accessible))}")
            time.sleep(0.05)

    def test_message_box_is_read_and_its_ok_pressed_through_the_action(self):
        for case, prepare, text in [
                ("missing main program", lambda: None, MISSING_PROGRAM),
                ("main program that cannot start", self.install_unstartable_main_program,
                 LAUNCH_FAILED)]:
            with self.subTest(case):
                prepare()
                self.start_launcher()
                app = self.application()
                start = self.reader.find(app, self.Atspi.Role.PUSH_BUTTON, "Start")
                self.assertTrue(self.Atspi.Action.do_action(start, 0))
                message = self.wait_for_message(app)
                print("\n".join(self.reader.dump(app)))
                self.assertEqual(message.get_name(), "OrvantisDemo")
                label = self.reader.find(message, self.Atspi.Role.LABEL)
                self.assertEqual(self.Atspi.Text.get_text(label, 0, -1).split("\n")[0], text)
                self.assertEqual(label.get_name(), self.Atspi.Text.get_text(label, 0, -1))
                ok = self.reader.find(message, self.Atspi.Role.PUSH_BUTTON, "OK")
                self.assertLessEqual({"focused", "is-default"}, self.reader.states(ok))
                self.assertEqual(self.Atspi.Component.get_layer(message),
                                 self.Atspi.ComponentLayer.WINDOW)
                # Under the modal message Start takes no click, through its action as
                # with the mouse: else the message would come again after OK.
                self.Atspi.Action.do_action(start, 0)
                self.assertTrue(self.Atspi.Action.do_action(ok, 0))
                self.x.wait_until_gone("OrvantisDemo")
                deadline = time.monotonic() + 5
                while time.monotonic() < deadline and app.get_child_count() != 1:
                    time.sleep(0.05)
                self.assertEqual(app.get_child_count(), 1, "the message is still in the tree")
                self.reader.pump(1.0)
                # The box, its text and OK each said they are gone: a reader holding
                # one drops it. (libatspi hands this listener each event twice.)
                gone = {event[3].path for event in self.reader.events
                        if event[1] == "object:state-changed:defunct" and event[2] == 1
                        and event[4] == self.process.pid}
                self.reader.events.clear()
                self.assertEqual(len(gone), 3, "defunct events of the message's objects")
                self.assertEqual(self.x.find_windows("OrvantisDemo"), [], "a second message")
                self.assertIsNone(self.process.poll(), "the launcher ended")
                self.tearDown()

    def test_a_folder_name_that_is_not_utf8_is_read_and_the_launcher_lives(self):
        # "Données" in Latin-1: the record's error message names the folder. The bus
        # takes UTF-8 only, and libdbus ends a program that sends it anything else.
        folder = os.path.join(os.fsencode(self.folder), b"Donn\xe9es")
        os.mkdir(folder)
        self.launcher = os.path.join(folder, b"OrvantisDemo")
        shutil.copy2(LAUNCHER, self.launcher)
        shutil.copy2(STANDIN, os.path.join(folder, b"orvantis.run"))
        os.mkdir(os.path.join(folder, b"orvantis.dat"))  # the record cannot be written
        self.start_launcher()
        app = self.application()
        start = self.reader.find(app, self.Atspi.Role.PUSH_BUTTON, "Start")
        self.assertTrue(self.Atspi.Action.do_action(start, 0))
        message = self.wait_for_message(app)
        label = self.reader.find(message, self.Atspi.Role.LABEL)
        text = self.Atspi.Text.get_text(label, 0, -1)
        self.assertIn("Run-time error 21", text)
        self.assertIn("Donn\ufffdes", text, "the folder's name is not in the message")
        self.assertEqual(label.get_name(), text)
        self.reader.pump(1.0)
        self.assertIsNone(self.process.poll(), "the launcher ended with the message shown")
        ok = self.reader.find(message, self.Atspi.Role.PUSH_BUTTON, "OK")
        self.assertTrue(self.Atspi.Action.do_action(ok, 0))
        # After OK, the launcher ends as it does for any record it cannot write.
        self.assertEqual(self.process.wait(timeout=20), 1, self.stderr_text())
        self.assertEqual(self.runs_reported(), [])

    def stderr_text(self):
        """What the launcher wrote on standard error, whatever the bytes of the names in it."""
        return self.process.stderr.buffer.read().decode(errors="replace")

    def install_unstartable_main_program(self):
        path = os.path.join(self.folder, "orvantis.run")
        with open(path, "w", encoding="ascii") as program:
            program.write("not a program\n")
        os.chmod(path, 0o755)

    def wait_for_message(self, app, timeout=10.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                self.fail(f"the launcher ended with {self.process.returncode} before its "
                          f"message: {self.stderr_text()[-500:]}")
            found = self.reader.find(app, self.Atspi.Role.ALERT)
            if found is not None:
                return found
            time.sleep(0.05)
        self.fail("no message box in the tree")

    def test_stays_off_where_no_reader_can_listen(self):
        # With the bus and nothing against it, the bridge is loaded: the cases below
        # would pass for a launcher that never loads it otherwise.
        self.install_main_program()
        self.start_launcher(main_program_runs_ms=0)
        self.application()
        self.assertTrue(self.launcher_maps(BRIDGE_LIBRARY))
        self.tearDown()
        with_bus = dict(self.x.env)
        for case, change in [("NO_AT_BRIDGE=1", {"NO_AT_BRIDGE": "1"}),
                             ("no session bus", {"DBUS_SESSION_BUS_ADDRESS": None})]:
            with self.subTest(case):
                self.x.env = {variable: value for variable, value in {**with_bus, **change}.items()
                              if value is not None}
                window = self.start_launcher(main_program_runs_ms=0)
                self.x.click(window, 236 + 36, 228 + 22)
                self.wait_for_runs(1)
                self.wait_for_idle(window)
                self.assertFalse(self.launcher_maps("libglib-2.0.so"), "GLib was loaded")
                self.assertIsNone(self.process.poll(), "the launcher ended")
                desktop = self.Atspi.get_desktop(0)
                pids = [desktop.get_child_at_index(i).get_process_id()
                        for i in range(desktop.get_child_count())]
                self.assertNotIn(self.process.pid, pids)
                self.tearDown()
                os.remove(self.log)



# X keysyms and modifier bits, as a key listener gets them.
XK_A, XK_a, XK_Cyrillic_a = 0x41, 0x61, 0x6C1
SHIFT, CONTROL = 0x1, 0x4


class KeyListenerTest(StartWindowTest):
    """Keys typed in the launcher's window, as a reader's key listener hears them:
    (press or release, keysym, modifiers, text) for each."""

    def setUp(self):
        super().setUp()
        self.Atspi, glib = MODULES
        self.reader = Reader(self.Atspi, glib)
        self.heard = []
        listener = self.Atspi.DeviceListener.new(self._record)
        kinds = (1 << self.Atspi.EventType.KEY_PRESSED_EVENT
                 | 1 << self.Atspi.EventType.KEY_RELEASED_EVENT)
        # The registry hands a listener the keys whose modifiers are those it was
        # registered with: one registration for each set that the keys here hold.
        for mask in (0, SHIFT, CONTROL):
            self.Atspi.register_keystroke_listener(listener, None, mask, kinds,
                                                   self.Atspi.KeyListenerSyncType.NOSYNC)
            self.addCleanup(self.Atspi.deregister_keystroke_listener, listener, None, mask, kinds)

    def _record(self, event):
        kind = "press" if event.type == self.Atspi.EventType.KEY_PRESSED_EVENT else "release"
        self.heard.append((kind, event.id, event.modifiers, event.event_string))
        return False  # the key goes on to the window

    def start_listened_launcher(self):
        """The launcher, its window with the keyboard, once the bridge hands its keys on."""
        window = self.start_launcher()
        self.reader.application(self.process.pid)
        self.reader.pump(1.0)  # the launcher learns that a reader listens
        self.x.run("xdotool", "windowfocus", "--sync", str(window))
        return window

    def type_keys(self, *commands):
        """Runs each xdotool command, then lets what the listener hears come in."""
        for command in commands:
            self.x.run("xdotool", *command.split())
            self.reader.pump(0.05)
        self.reader.pump(1.0)

    def heard_of(self, keysym):
        return [(kind, modifiers, text) for kind, key, modifiers, text in self.heard
                if key == keysym]

    def test_a_held_key_is_heard_as_its_presses_then_one_release(self):
        self.start_listened_launcher()
        self.x.run("xset", "r", "rate", "200", "25")  # repeats from 200 ms on, 25 a second
        self.x.run("xdotool", "keydown", "a")
        self.reader.pump(1.0)
        self.type_keys("keyup a")
        kinds = [kind for kind, _, _ in self.heard_of(XK_a)]
        self.assertGreaterEqual(len(kinds), 6, f"too few repeats to tell: {kinds}")
        self.assertEqual(kinds, ["press"] * (len(kinds) - 1) + ["release"])

    def test_a_russian_layouts_key_is_heard_as_the_letter_it_types(self):
        self.x.run("setxkbmap", "ru")
        self.start_listened_launcher()
        self.type_keys("key Cyrillic_a")
        self.assertEqual(self.heard_of(XK_Cyrillic_a),
                         [("press", 0, "\u0430"), ("release", 0, "\u0430")])

    def test_a_key_with_shift_or_control_is_heard_with_that_modifier(self):
        self.start_listened_launcher()
        for keys, keysym, modifier, text in [("shift+a", XK_A, SHIFT, "A"),
                                             ("ctrl+a", XK_a, CONTROL, "\x01")]:
            with self.subTest(keys):
                del self.heard[:]
                self.type_keys(f"key {keys}")
                pressed = [heard for heard in self.heard_of(keysym) if heard[0] == "press"]
                self.assertEqual(pressed, [("press", modifier, text)], self.heard)

    def test_a_key_through_an_input_method_is_heard_once(self):
        # ibus over XIM hands every key it does not keep back to the launcher, which
        # FLTK gives it only after the input method has had it.
        status = missing_tool_status(["ibus-daemon"])
        if status is not None:
            if status == 77:
                self.skipTest("ibus-daemon is not installed")
            self.fail("ibus-daemon is not installed")
        input_method = XimInputMethod(self.x, self.folder)
        self.addCleanup(input_method.close)
        self.x.env = dict(self.x.env, XMODIFIERS="@im=ibus")
        self.start_listened_launcher()
        self.type_keys("key a", "key b")
        self.assertEqual([(kind, key) for kind, key, _, _ in self.heard],
                         [("press", XK_a), ("release", XK_a), ("press", 0x62), ("release", 0x62)])


if __name__ == "__main__":
    unittest.main()
