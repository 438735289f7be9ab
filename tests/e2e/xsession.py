"""A private X server and the few X tools the end-to-end tests drive it with."""

import ctypes
import ctypes.util
import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time

# The exit status that CTest counts as a skipped test (SKIP_RETURN_CODE).
SKIP = 77
# The environment variables with which desktops scale GTK programs, and the launcher.
SCALE_VARIABLES = ("GDK_SCALE", "GDK_DPI_SCALE")


def missing_tool_status(tools):
    """None when every tool in `tools` is installed. Otherwise the exit status for
    the first one missing: a developer's machine skips the test, but a CI run (the
    variable CI set) fails it, since a skip there would pass unseen."""
    for tool in tools:
        if shutil.which(tool):
            continue
        if os.environ.get("CI", "") not in ("", "0", "false"):
            print(f"failed: {tool} is not installed, and a CI run (CI={os.environ['CI']}) "
                  "skips nothing", file=sys.stderr)
            return 1
        print(f"skipped: {tool} is not installed")
        return SKIP
    return None


class XSession:
    """An Xvfb of its own, so that tests never touch a real desktop."""

    def __init__(self, width=800, height=600, timeout=30.0):
        read_end, write_end = os.pipe()
        self.server_output = tempfile.TemporaryFile(mode="w+")
        # -noreset: a server that resets whenever its last client leaves refuses the
        # clients that connect meanwhile, such as a launcher still starting up while
        # xdotool looks for its window.
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=self.server_output, stderr=self.server_output)
        os.close(write_end)
        # Xvfb writes its display number once it serves; an Xvfb that neither does
        # nor ends must not hold the test up.
        with os.fdopen(read_end) as display_number:
            ready, _, _ = select.select([display_number], [], [], timeout)
            number = display_number.readline().strip() if ready else ""
        if not number:
            state = self.describe()
            self.close()
            raise RuntimeError(f"Xvfb did not report a display within {timeout} s: {state}")
        self.display = f":{number}"
        self.env = dict(os.environ, DISPLAY=self.display)
        # The desktop's scale is the server's own (its Xft.dpi), not the caller's.
        for variable in SCALE_VARIABLES:
            self.env.pop(variable, None)

    def describe(self):
        """The server's state and output, for a failure message."""
        status = self.server.poll()
        self.server_output.seek(0)
        return (f"Xvfb {'runs' if status is None else f'ended with {status}'}; "
                f"its output: {self.server_output.read().strip() or '(none)'}")

    def close(self):
        self.server.terminate()
        try:
            self.server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.server.kill()
            self.server.wait()
        self.server_output.close()

    def run(self, *args, check=True, timeout=30):
        return subprocess.run(list(args), env=self.env, check=check, timeout=timeout,
                              capture_output=True, text=True)

    def find_windows(self, title, visible=True):
        """Ids of the windows whose title is exactly `title`: the mapped ones, or
        every one when not `visible`."""
        result = self.run("xdotool", "search", *(["--onlyvisible"] if visible else []),
                          "--name", f"^{title}$", check=False)
        return [int(line) for line in result.stdout.split()]

    def wait_for_window(self, title, timeout=20.0, visible=True):
        """The first window titled `title`, once it is mapped (or, when not `visible`,
        once it exists)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            windows = self.find_windows(title, visible)
            if windows:
                return windows[0]
            time.sleep(0.05)
        raise AssertionError(f"no {'mapped ' if visible else ''}window titled {title!r} "
                             f"within {timeout} s")

    def wait_until_gone(self, title, timeout=20.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if not self.find_windows(title):
                return
            time.sleep(0.05)
        raise AssertionError(f"window titled {title!r} still there after {timeout} s")

    def click(self, window, x, y):
        self.run("xdotool", "mousemove", "--window", str(window), str(x), str(y), "click", "1")

    def wm_class(self, window):
        """The window's WM_CLASS: its instance and class names, as docks read them."""
        output = self.run("xprop", "-id", str(window), "WM_CLASS").stdout
        return re.findall(r'"((?:[^"\\]|\\.)*)"', output)

    def key(self, window, name):
        # Real key events to the focused window: with no window manager, events sent
        # straight to a window are refused.
        self.run("xdotool", "windowfocus", "--sync", str(window))
        self.run("xdotool", "key", name)

    def close_window(self, window):
        """Asks `window` to close, as a window manager's close box does: WM_DELETE_WINDOW.

        Returns once the X server has queued the request for the window's owner."""
        xlib = _xlib()
        display = xlib.XOpenDisplay(self.display.encode())
        if not display:
            raise RuntimeError(f"cannot open display {self.display}")
        try:
            event = _XClientMessageEvent(
                type=33, send_event=1, window=window, format=32,
                message_type=xlib.XInternAtom(display, b"WM_PROTOCOLS", 0))
            event.data[0] = xlib.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
            padded = _XEvent(xclient=event)
            if not xlib.XSendEvent(display, window, 0, 0, ctypes.byref(padded)):
                raise RuntimeError("XSendEvent failed")
            xlib.XSync(display, 0)
        finally:
            xlib.XCloseDisplay(display)

    def selection_owner(self, selection):
        """The window that owns `selection` (an atom's name), or 0 when none does."""
        xlib = _xlib()
        display = xlib.XOpenDisplay(self.display.encode())
        if not display:
            raise RuntimeError(f"cannot open display {self.display}")
        try:
            return xlib.XGetSelectionOwner(display, xlib.XInternAtom(display, selection.encode(),
                                                                      0))
        finally:
            xlib.XCloseDisplay(display)

    def screenshot(self, path, window=None):
        target = str(window) if window is not None else "root"
        self.run("import", "-window", target, str(path))
        return path

    def differing_pixels(self, image, other):
        """How many pixels differ between two images of the same size."""
        # compare prints the count on standard error, with status 1 when it is not 0.
        result = self.run("compare", "-metric", "AE", str(image), str(other), "null:",
                          check=False)
        if result.returncode not in (0, 1):
            raise RuntimeError(f"compare failed: {result.stderr.strip()}")
        return int(float(result.stderr.split()[0]))

    def fraction_of_pixels(self, image, geometry, condition):
        """Share of the pixels in `geometry` (WxH+X+Y) for which the fx `condition` holds."""
        result = self.run("convert", str(image), "-crop", geometry, "+repage", "-fx", condition,
                          "-format", "%[fx:mean]", "info:")
        return float(result.stdout)


class DesktopService:
    """A program of the desktop's (a window manager, a settings manager) on an X
    session: started with its output in a log of the test's folder, waited for until
    `ready()` holds, and ended by its process id."""

    name = "the service"

    def __init__(self, x, folder, command, env=None, timeout=20.0):
        self.x = x
        self.output = open(os.path.join(folder, f"{os.path.basename(command[0])}.log"), "w",
                           encoding="utf-8")
        self.process = subprocess.Popen(command, env=env or x.env, stdout=self.output,
                                        stderr=subprocess.STDOUT)
        deadline = time.monotonic() + timeout
        while not self.ready():
            if self.process.poll() is not None or time.monotonic() >= deadline:
                state = self.describe()
                self.close()
                raise RuntimeError(f"{self.name} did not {self.readiness} within {timeout} s: "
                                   f"{state}")
            time.sleep(0.05)

    def ready(self):
        raise NotImplementedError

    def describe(self):
        status = self.process.poll()
        with open(self.output.name, encoding="utf-8", errors="replace") as output:
            said = output.read().strip() or "(none)"
        return (f"{self.name} {'runs' if status is None else f'ended with {status}'}; "
                f"its output: {said}")

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.output.close()


class WindowManager(DesktopService):
    """Openbox on an X session, as on a desktop: it gives a window the focus when the
    window maps. Its settings come from a folder of the test's (XDG_CONFIG_HOME, so
    none of the user's), and it runs without a session manager (--sm-disable)."""

    name = "openbox"
    # Openbox names itself on the root window once it manages the screen: a window
    # mapped before that would be placed and focused by no one.
    readiness = "manage the screen"

    def __init__(self, x, folder, timeout=20.0):
        env = dict(x.env, XDG_CONFIG_HOME=os.path.join(folder, "openbox-config"))
        super().__init__(x, folder, ["openbox", "--sm-disable"], env, timeout)

    def ready(self):
        output = self.x.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False).stdout
        return "window id #" in output



class XimInputMethod(DesktopService):
    """ibus as an X input method (XIM) on an X session, as desktops that offer ibus or
    fcitx to X programs run it: a program opens it when XMODIFIERS says @im=ibus,
    and hands it every key first. No panel, no settings service; its files go to the
    test's folder, not the user's."""

    name = "ibus-daemon"
    # ibus's XIM server names itself on the root window once it serves.
    readiness = "serve XIM"

    def __init__(self, x, folder, timeout=20.0):
        env = dict(x.env, XDG_CONFIG_HOME=os.path.join(folder, "ibus-config"),
                   XDG_CACHE_HOME=os.path.join(folder, "ibus-cache"))
        super().__init__(x, folder, ["ibus-daemon", "--xim", "--panel=disable", "--config=disable",
                                     "--emoji-extension=disable", "--cache=none", "--verbose"],
                         env, timeout)

    def ready(self):
        output = self.x.run("xprop", "-root", "XIM_SERVERS", check=False).stdout
        return "@server=ibus" in output


def _xlib():
    """libX11, with the types of the few functions called here."""
    xlib = ctypes.CDLL(ctypes.util.find_library("X11"))
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    xlib.XGetSelectionOwner.restype = ctypes.c_ulong
    xlib.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                ctypes.c_void_p]
    xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return xlib


class _XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _XClientMessageEvent), ("pad", ctypes.c_long * 24)]


def make_temp_folder(name):
    return tempfile.mkdtemp(prefix=f"orvantis-{name}-")


def remove_folder(path):
    shutil.rmtree(path, ignore_errors=True)
