"""A private D-Bus session, as a desktop's: its bus activates the accessibility bus
(org.a11y.Bus, from at-spi2-core) when a program or a reader first asks for it, and
both end with the session. Shared by the screen reader tests and the benchmarks."""

import os
import re
import select
import shutil
import signal
import subprocess
import tempfile

# Variables that keep a program off the accessibility bus, or point it at another.
ACCESSIBILITY_OVERRIDES = ("NO_AT_BRIDGE", "GTK_A11Y", "AT_SPI_BUS_ADDRESS")


def accessible_environment(env):
    """`env` without the variables that would keep its programs off the bus."""
    return {name: value for name, value in env.items() if name not in ACCESSIBILITY_OVERRIDES}


def end_process(process, timeout, terminate=True):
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

    def __init__(self, env, log_path=None, timeout=30.0):
        # What the session says goes to LOG_PATH, or nowhere.
        self.log = open(log_path or os.devnull, "w", encoding="utf-8")
        # The accessibility bus's socket is a fixed name in the user's runtime folder
        # (~/.cache/at-spi/bus without XDG_RUNTIME_DIR): a session started later would
        # take it over from this one's programs. Each session has a folder of its own.
        self.runtime_folder = tempfile.mkdtemp(prefix="orvantis-session-")
        env = dict(env, XDG_RUNTIME_DIR=self.runtime_folder)
        self.process = subprocess.Popen(
            ["dbus-run-session", "--", "sh", "-c",
             'echo "$DBUS_SESSION_BUS_ADDRESS"; exec cat >/dev/null'],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.log, env=env, text=True)
        ready, _, _ = select.select([self.process.stdout], [], [], timeout)
        self.address = self.process.stdout.readline().strip() if ready else ""
        if not self.address:
            self.close()
            raise RuntimeError(f"dbus-run-session gave no bus address within {timeout} s"
                               + (f"; see {log_path}" if log_path else ""))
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
            end_process(self.process, 10)
        self.process.stdout.close()
        self.log.close()
        shutil.rmtree(self.runtime_folder, ignore_errors=True)
