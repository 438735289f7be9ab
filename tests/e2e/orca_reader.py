"""Orca, Debian 12's screen reader, listening on a private D-Bus session.

Orca speaks into its debug file when it has no speech server: each utterance is a
line "HH:MM:SS.ffffff - SPEECH OUTPUT: 'text'…". It writes that file in blocks, so
it is read only after Orca has ended.
"""

import datetime
import os
import re
import signal
import subprocess
import time

from session_bus import end_process

# What Orca listens for before it can speak a window, a focused button and an
# object that becomes showing, as the accessibility registry lists them.
ORCA_LISTENERS = ("Window:Activate:", "Object:StateChanged:Focused",
                  "Object:StateChanged:Showing")
# A key's echo ends in a blank and a blank follows its quote: "'return ' {".
SPEECH_LINE = re.compile(
    r"^(\d\d):(\d\d):(\d\d)\.(\d{6}) - SPEECH OUTPUT: '(.*?)'(?: voice=\S+)? ?\{")
# Each key that reaches Orca, as a block: "KEYBOARD_EVENT:  type=ATSPI_KEY_PRESSED_EVENT",
# then indented "name=value" lines, among them "event_string=(KP_Enter)" and
# "time=1797207962.831823" (seconds since the epoch).
KEYBOARD_EVENT = re.compile(r"^KEYBOARD_EVENT:\s+type=(\w+)\n((?:[ \t]+\S.*\n)+)", re.MULTILINE)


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
        status = end_process(self.process, timeout, terminate=not self.terminated)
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

    def key_events(self):
        """(time, type, key name) of each key event that reached Orca, once it has ended:
        type is ATSPI_KEY_PRESSED_EVENT or ATSPI_KEY_RELEASED_EVENT."""
        if self.process.poll() is None:
            raise RuntimeError("Orca's debug file is read only after it has ended")
        with open(self.debug_file, encoding="utf-8", errors="replace") as debug:
            text = debug.read()
        events = []
        for found in KEYBOARD_EVENT.finditer(text):
            fields = dict(re.findall(r"(\w+)=(.*)", found.group(2)))
            when = datetime.datetime.fromtimestamp(float(fields["time"]))
            events.append((when, found.group(1), fields["event_string"].strip("()")))
        return events

    def speech_lines(self):
        """The SPEECH OUTPUT lines themselves, as Orca wrote them, for a report."""
        with open(self.debug_file, encoding="utf-8", errors="replace") as debug:
            return [line.rstrip("\n") for line in debug if " - SPEECH OUTPUT: " in line]
