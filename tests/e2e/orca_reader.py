"""A private D-Bus session and Orca, Debian 12's screen reader, listening on it.

Orca speaks into its debug file when it has no speech server: each utterance is a
line "HH:MM:SS.ffffff - SPEECH OUTPUT: 'text'…". It writes that file in blocks, so
it is read only after Orca has ended.
"""

import datetime
import os
import re
import select
import signal
import subprocess
import time

# What Orca listens for before it can speak a window, a focused button and an
# object that becomes showing, as the accessibility registry lists them.
ORCA_LISTENERS = ("Window:Activate:", "Object:StateChanged:Focused",
                  "Object:StateChanged:Showing")
# Variables that keep a program off the accessibility bus, or point it at another.
ACCESSIBILITY_OVERRIDES = ("NO_AT_BRIDGE", "GTK_A11Y", "AT_SPI_BUS_ADDRESS")

SPEECH_LINE = re.compile(r"^(\d\d):(\d\d):(\d\d)\.(\d{6}) - SPEECH OUTPUT: '(.*?)'(?: voice=\S+)?\{")


def accessible_environment(env):
    """`env` without the variables that would keep its programs off the bus."""
    return {name: value for name, value in env.items() if name not in ACCESSIBILITY_OVERRIDES}


def _end(process, timeout, terminate=True):
    """Ends `process`, which the caller started, by its id: TERM (unless it has had
    one), then KILL after `timeout` seconds. Returns its status, or None when only
    KILL ended it."""
    if process.poll() is not None:
        return process.returncode
    if terminate:
        process.send_signal(signal.SIGTERM)
    try:
        return process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        return None


class SessionBus:
    """A D-Bus session of its own, from dbus-run-session.

    The session's one program prints the bus address and then reads its input until
    that closes: closing it ends the session, and dbus-run-session then ends the
    bus, and the accessibility bus that it activated goes with it."""

    def __init__(self, env, log_path, timeout=30.0):
        self.log = open(log_path, "w", encoding="utf-8")
        self.process = subprocess.Popen(
            ["dbus-run-session", "--", "sh", "-c",
             'echo "$DBUS_SESSION_BUS_ADDRESS"; exec cat >/dev/null'],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.log, env=env, text=True)
        ready, _, _ = select.select([self.process.stdout], [], [], timeout)
        self.address = self.process.stdout.readline().strip() if ready else ""
        if not self.address:
            self.close()
            raise RuntimeError(f"dbus-run-session gave no bus address within {timeout} s; "
                               f"see {log_path}")
        self.env = dict(accessible_environment(env), DBUS_SESSION_BUS_ADDRESS=self.address)

    def accessibility_bus(self, timeout=10.0):
        """The address of the accessibility bus, which the session starts on demand."""
        reply = self._call(["--session"], "org.a11y.Bus", "/org/a11y/bus",
                           "org.a11y.Bus.GetAddress", timeout)
        return re.search(r'string "([^"]*)"', reply).group(1)

    def registered_events(self, timeout=10.0):
        """The events that the programs on the accessibility bus listen for."""
        reply = self._call([f"--bus={self.accessibility_bus(timeout)}"],
                           "org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
                           "org.a11y.atspi.Registry.GetRegisteredEvents", timeout)
        return set(re.findall(r'string "([^"]*)"', reply))

    def application_names(self, timeout=2.0):
        """The names of the applications on the accessibility bus; one that does not
        answer within `timeout` is left out."""
        bus = [f"--bus={self.accessibility_bus()}"]
        reply = self._call(bus, "org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root",
                           "org.a11y.atspi.Accessible.GetChildren", timeout)
        names = set()
        for sender, path in re.findall(r'string "([^"]*)"\s*object path "([^"]*)"', reply):
            try:
                name = self._call(bus, sender, path, "org.freedesktop.DBus.Properties.Get",
                                  timeout, "string:org.a11y.atspi.Accessible", "string:Name")
            except (subprocess.CalledProcessError, subprocess.TimeoutExpired):
                continue
            names.update(re.findall(r'variant\s+string "([^"]*)"', name))
        return names

    def _call(self, bus, destination, path, method, timeout, *arguments):
        return subprocess.run(
            ["dbus-send", *bus, "--print-reply", f"--reply-timeout={int(timeout * 1000)}",
             f"--dest={destination}", path, method, *arguments],
            env=self.env, check=True, capture_output=True, text=True, timeout=timeout + 5).stdout

    def close(self):
        if self.process.stdin:
            self.process.stdin.close()
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            _end(self.process, 10)
        self.process.stdout.close()
        self.log.close()


class Orca:
    """Orca on `bus`, braille off (with braille on it was seen to stop after setting
    up speech), its settings in `folder` and in memory, never the user's."""

    # What Orca says when it refuses to start: it allows one Orca a user, found by
    # the process name, whatever its display or session.
    ANOTHER_ORCA = "Another screen reader process is already running"

    def __init__(self, bus, folder, timeout=60.0, others_timeout=180.0):
        self.debug_file = os.path.join(folder, "orca-debug.out")
        self.output_path = os.path.join(folder, "orca-output.txt")
        self.settings = os.path.join(folder, "orca-settings")
        os.makedirs(self.settings, exist_ok=True)
        self.env = dict(bus.env, GSETTINGS_BACKEND="memory", HOME=folder)
        self.terminated = False
        self._start()
        self._wait_until_listening(bus, timeout, time.monotonic() + others_timeout)

    def _start(self):
        self.output = open(self.output_path, "w", encoding="utf-8")
        self.started = datetime.datetime.now()
        self.process = subprocess.Popen(
            ["orca", "--user-prefs", self.settings, "--disable", "braille",
             "--debug-file", self.debug_file],
            env=self.env, stdout=self.output, stderr=subprocess.STDOUT)

    def _wait_until_listening(self, bus, timeout, others_deadline):
        deadline = time.monotonic() + timeout
        listening = set()
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                if self.ANOTHER_ORCA in self.describe() and time.monotonic() < others_deadline:
                    # Another test's Orca, or anyone's of this user: it is waited for,
                    # until others_deadline, by starting again.
                    self.output.close()
                    time.sleep(1.0)
                    self._start()
                    deadline = time.monotonic() + timeout
                    continue
                self.stop()
                raise RuntimeError(f"Orca ended with {self.process.returncode} before it "
                                   f"listened; its output: {self.describe()}")
            try:
                listening = bus.registered_events() & set(ORCA_LISTENERS)
            except (subprocess.CalledProcessError, subprocess.TimeoutExpired, AttributeError):
                listening = set()  # the accessibility bus or its registry is starting
            if listening == set(ORCA_LISTENERS):
                return
            time.sleep(0.1)
        self.stop()
        raise RuntimeError(f"Orca did not listen for {sorted(set(ORCA_LISTENERS) - listening)} "
                           f"within {timeout} s; its output: {self.describe()}")

    def describe(self):
        with open(self.output_path, encoding="utf-8", errors="replace") as output:
            return output.read().strip() or "(none)"

    def terminate(self):
        """Asks Orca to end. It handles TERM in Python, which runs only when an
        accessibility event reaches it: the caller gives it one, such as ending the
        window's program, which takes that application off the bus."""
        if self.process.poll() is None and not self.terminated:
            self.process.send_signal(signal.SIGTERM)
            self.terminated = True

    def stop(self, timeout=20.0):
        """Ends Orca (TERM, which it handles by shutting down and closing its debug
        file; a second TERM would cut that short). Returns its status, or None when
        it had to be killed."""
        status = _end(self.process, timeout, terminate=not self.terminated)
        self.terminated = True
        if not self.output.closed:
            self.output.close()
        return status

    def speech(self):
        """(time, text) of each SPEECH OUTPUT line, once Orca has ended."""
        if self.process.poll() is None:
            raise RuntimeError("Orca's debug file is read only after it has ended")
        lines = []
        with open(self.debug_file, encoding="utf-8", errors="replace") as debug:
            for line in debug:
                found = SPEECH_LINE.match(line)
                if found:
                    hours, minutes, seconds, micro, text = found.groups()
                    spoken = self.started.replace(hour=int(hours), minute=int(minutes),
                                                  second=int(seconds), microsecond=int(micro))
                    if spoken < self.started - datetime.timedelta(hours=12):
                        spoken += datetime.timedelta(days=1)  # the run crossed midnight
                    lines.append((spoken, text))
        return lines

    def speech_lines(self):
        """The SPEECH OUTPUT lines themselves, as Orca wrote them, for a report."""
        with open(self.debug_file, encoding="utf-8", errors="replace") as debug:
            return [line.rstrip("\n") for line in debug if " - SPEECH OUTPUT: " in line]
