"""A screen reader's view of the desktop, through libatspi (python3-gi with
gir1.2-atspi-2.0), on a private D-Bus session bus that activates the accessibility
bus as a desktop's does.

PrivateSessionBus must be started before Atspi is first used: libatspi finds the
accessibility bus through the session bus that the environment names then.
"""

import os
import time
import warnings

from session_bus import ACCESSIBILITY_OVERRIDES, SessionBus


def import_atspi():
    """The Atspi and GLib modules, or None when PyGObject or the typelib is missing."""
    try:
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi, GLib
    except (ImportError, ValueError):
        return None
    return Atspi, GLib


class PrivateSessionBus(SessionBus):
    """A session of its own, named in os.environ for this process and the programs it
    starts, with nothing there that would keep them off the accessibility bus."""

    def __init__(self, timeout=30.0):
        super().__init__(os.environ, timeout=timeout)
        for variable in ACCESSIBILITY_OVERRIDES:
            os.environ.pop(variable, None)
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.address
        os.environ["XDG_RUNTIME_DIR"] = self.runtime_folder


class Reader:
    """Reads the accessibility tree and records the events it listens for."""

    def __init__(self, atspi, glib, events=()):
        self.Atspi, self.GLib = atspi, glib
        self.events = []
        self._listener = atspi.EventListener.new(self._record)
        self._registered = list(events)
        for event in self._registered:
            self._listener.register(event)

    def close(self):
        """Stops listening: the registry and the programs stop sending these events
        here, and none waits queued for a later test, whose programs are others."""
        while self._registered:
            self._listener.deregister(self._registered.pop())

    def _record(self, event):
        try:
            pid = event.source.get_process_id()
        except self.GLib.GError:  # its program has gone
            pid = None
        self.events.append((time.monotonic(), event.type, event.detail1, event.source, pid))

    def pump(self, seconds):
        """Lets the events that arrive in `seconds` in."""
        context = self.GLib.MainContext.default()
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if not context.iteration(False):
                time.sleep(0.01)

    def wait_for_event(self, matches, timeout):
        """The first recorded (time, type, detail1, source, process id of the source or
        None once its program has gone) that `matches`, waiting up to
        `timeout` s for it; None if none came."""
        context = self.GLib.MainContext.default()
        deadline = time.monotonic() + timeout
        while True:
            for event in self.events:
                if matches(event):
                    return event
            if time.monotonic() >= deadline:
                return None
            if not context.iteration(False):
                time.sleep(0.01)

    def application(self, pid, timeout=20.0):
        """The desktop's application of process `pid`, once it is there."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            desktop = self.Atspi.get_desktop(0)
            for index in range(desktop.get_child_count()):
                child = desktop.get_child_at_index(index)
                if child is not None and child.get_process_id() == pid:
                    return child
            time.sleep(0.1)
        raise AssertionError(f"no accessible application of process {pid} within {timeout} s")

    def children(self, accessible):
        return [accessible.get_child_at_index(i) for i in range(accessible.get_child_count())]

    def find(self, accessible, role, name=None):
        """The first of `accessible`'s descendants with `role` (and `name`), or None."""
        for child in self.children(accessible):
            if child is None:  # gone while the tree was read
                continue
            if child.get_role() == role and name in (None, child.get_name()):
                return child
            found = self.find(child, role, name)
            if found is not None:
                return found
        return None

    def actions(self, accessible):
        """The names of `accessible`'s actions. (libatspi's newer get_name is hidden
        from Python by Accessible's own; the older call still asks the program.)"""
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", DeprecationWarning)
            return [self.Atspi.Action.get_action_name(accessible, i)
                    for i in range(self.Atspi.Action.get_n_actions(accessible))]

    def states(self, accessible):
        """The names of `accessible`'s states, read from the program (not the cache)."""
        self.Atspi.Accessible.clear_cache(accessible)
        return {state.value_nick for state in accessible.get_state_set().get_states()}

    def dump(self, accessible, depth=0):
        """The tree from `accessible` down, a line an object: role, name, states, and the
        actions, text and window extents where it has them."""
        parts = [accessible.get_role_name(), repr(accessible.get_name())]
        parts.append("[" + " ".join(sorted(self.states(accessible))) + "]")
        interfaces = accessible.get_interfaces()
        if "Action" in interfaces:
            parts.append(f"actions={self.actions(accessible)}")
        if "Text" in interfaces:
            parts.append(f"text={self.Atspi.Text.get_text(accessible, 0, -1)!r}")
        if "Component" in interfaces:
            box = accessible.get_extents(self.Atspi.CoordType.WINDOW)
            parts.append(f"window-extents=({box.x}, {box.y}, {box.width}, {box.height})")
        if accessible.get_role() == self.Atspi.Role.APPLICATION:
            parts.append(f"toolkit={accessible.get_toolkit_name()} "
                         f"{accessible.get_toolkit_version()}")
        lines = ["  " * depth + " ".join(parts)]
        for child in self.children(accessible):
            lines += self.dump(child, depth + 1)
        return lines


def timed(call):
    """`call`'s result and the seconds it took."""
    started = time.monotonic()
    result = call()
    return result, time.monotonic() - started
