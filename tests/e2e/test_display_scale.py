"""The real start window at the desktop's resolution, under Xvfb.

The desktop's resolution is set as desktops set it: the Xft.dpi resource, merged
into the X server's resources with xrdb, and GDK_SCALE and GDK_DPI_SCALE in the
environment. The expected figures come from the layout code itself
(ORVANTIS_PRINT_LAYOUT), so these tests check that the window follows the layout,
not the layout's arithmetic.
Environment as for test_start_window, plus ORVANTIS_PRINT_LAYOUT.
"""

import json
import os
import re
import shutil
import signal
import subprocess
import time
import unittest

from test_start_window import (MESSAGE_TITLE, StartWindowTest, launcher_past_path_max,
                               start_from_folder)
from xsession import SKIP, DesktopService, missing_tool_status

PRINT_LAYOUT = os.environ["ORVANTIS_PRINT_LAYOUT"]
PICTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "assets",
                       "background.jpg")
DESIGN_DPI = 96
# GTK 3 as a desktop's GTK programs have it, and the probe that asks it what it took.
DEBIAN_PYTHON = "/usr/bin/python3"
GTK_RESOLUTION = os.path.join(os.path.dirname(os.path.abspath(__file__)), "gtk_resolution.py")
GROUND_POINT = (300, 362)  # a point of the picture's green ground strip, in its own pixels
DESIGN_CLIENT = (400, 383)  # the client area at 96 dpi, which the picture all but fills

# What desktops publish, and the resolution that the launcher must draw at: each
# factor as GTK 3 takes it, Xft.dpi (96 without one) x GDK_SCALE x GDK_DPI_SCALE,
# where GTK scales its text by the first and last and its widgets by the second,
# so that the launcher grows with the desktop's GTK programs (GtkAgreementTest).
# (setting, Xft.dpi or None, environment variables, expected dpi)
DESKTOP_SETTINGS = (
    # Plasma's Xft.dpi is already scaled; it exports GDK_SCALE for GTK's widgets and
    # GDK_DPI_SCALE to take the same factor back off GTK's text.
    ("KDE Plasma 200 %", 192, {"GDK_SCALE": "2", "GDK_DPI_SCALE": "0.5"}, 192),
    ("GNOME 200 %", 192, {}, 192),
    ("GDK_SCALE=2 alone", None, {"GDK_SCALE": "2"}, 192),
    ("GDK_DPI_SCALE=1.5 alone", None, {"GDK_DPI_SCALE": "1.5"}, 144),
    ("Xfce 125 %", 120, {}, 120),
    # GTK 3 reads GDK_SCALE with atol: the whole number it begins with.
    ("GDK_SCALE=2.0, which GTK 3 reads as 2", None, {"GDK_SCALE": "2.0"}, 192),
    ("GDK_SCALE not a whole number", None, {"GDK_SCALE": "1.5"}, DESIGN_DPI),
    ("GDK_DPI_SCALE not a number", None, {"GDK_DPI_SCALE": "large"}, DESIGN_DPI),
)


# What an XSETTINGS manager publishes, with no Xft.dpi resource and no variable,
# and the resource and environment that give the same window today: GTK 3 counts
# Xft/DPI as it counts Xft.dpi and Gdk/WindowScalingFactor as GDK_SCALE, and with a
# scale of its own takes Gdk/UnscaledDPI in place of the already scaled Xft/DPI.
# (setting, published, (Xft.dpi, environment) giving the same, expected dpi)
XSETTINGS_SCALES = (
    ("Xft/DPI 144 dpi and a scale of 2",
     {"Xft/DPI": 147456, "Gdk/WindowScalingFactor": 2}, (144, {"GDK_SCALE": "2"}), 288),
    ("GNOME 200 %", {"Xft/DPI": 196608, "Gdk/UnscaledDPI": 98304, "Gdk/WindowScalingFactor": 2},
     (192, {"GDK_SCALE": "2", "GDK_DPI_SCALE": "0.5"}), 192),
    ("Xft/DPI 144 dpi alone", {"Xft/DPI": 147456}, (144, {}), 144),
)
# Where the manager meets the resource and the environment.
# (setting, published, Xft.dpi, environment, expected dpi)
XSETTINGS_PRECEDENCE = (
    ("Xft/DPI before the Xft.dpi resource", {"Xft/DPI": 147456}, 192, {}, 144),
    ("GDK_SCALE before Gdk/WindowScalingFactor",
     {"Xft/DPI": 147456, "Gdk/WindowScalingFactor": 2}, None, {"GDK_SCALE": "1"}, 144),
    ("GNOME 200 % under GDK_SCALE=1: its Xft/DPI as it is",
     {"Xft/DPI": 196608, "Gdk/UnscaledDPI": 98304, "Gdk/WindowScalingFactor": 2}, None,
     {"GDK_SCALE": "1"}, 192),
)
WHITE, BLACK, RED = (255, 255, 255), (0, 0, 0), (255, 0, 0)
# A theme's name through XSETTINGS, and the window's background and warning in it:
# (theme, background, warning's text). GNOME's high-contrast themes draw text in
# their foreground on their background; any other theme leaves the form's colours.
XSETTINGS_THEMES = (
    ("HighContrast", WHITE, BLACK),
    ("HighContrastInverse", BLACK, WHITE),
    ("Adwaita", WHITE, RED),
)


def layouts(*dpis):
    output = subprocess.run([PRINT_LAYOUT, *map(str, dpis)], check=True, capture_output=True,
                            text=True, timeout=30).stdout
    return {entry["dpi"]: entry for entry in map(json.loads, output.splitlines())}


def centre(rect):
    left, top, width, height = rect
    return left + width // 2, top + height // 2


def is_red(pixel):
    red, green, blue = pixel
    return red > 204 and green < 77 and blue < 77


def is_ground_green(pixel):
    return all(abs(a - b) <= 40 for a, b in zip(pixel, (125, 195, 107)))


class Image:
    """The pixels of an image file, read through ImageMagick."""

    def __init__(self, path):
        data = subprocess.run(["convert", str(path), "-depth", "8", "ppm:-"], check=True,
                              capture_output=True, timeout=60).stdout
        header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", data)
        if not header:
            raise AssertionError(f"cannot read {path} as a picture")
        self.path = path
        self.width, self.height = int(header.group(1)), int(header.group(2))
        self.pixels = data[header.end():]

    def pixel(self, x, y):
        at = 3 * (y * self.width + x)
        return tuple(self.pixels[at:at + 3])

    def box_of(self, predicate):
        """(left, top, right, bottom) around the pixels that satisfy `predicate`; None if none."""
        xs, ys = [], []
        for y in range(self.height):
            for x in range(self.width):
                if predicate(self.pixel(x, y)):
                    xs.append(x)
                    ys.append(y)
        return (min(xs), min(ys), max(xs), max(ys)) if xs else None

    def run_in_column(self, x, y, predicate):
        """The first and last row of the run of `predicate` pixels through (x, y)."""
        if not predicate(self.pixel(x, y)):
            return None
        top = bottom = y
        while top > 0 and predicate(self.pixel(x, top - 1)):
            top -= 1
        while bottom < self.height - 1 and predicate(self.pixel(x, bottom + 1)):
            bottom += 1
        return top, bottom

    def unequal_neighbours(self, area, parity):
        """Pixels in `area` that differ from their right-hand neighbour, at even or odd x."""
        left, top, width, height = area
        count = 0
        for y in range(top, top + height):
            for x in range(left + parity, left + width - 1, 2):
                count += self.pixel(x, y) != self.pixel(x + 1, y)
        return count


class ScaledWindowTest(StartWindowTest):
    SCREEN = (1600, 1200)  # room for the window at 192 dpi

    def set_desktop_dpi(self, dpi):
        """Xft.dpi in the server's resources, as desktops publish it; none when `dpi` is None."""
        if dpi is None:
            self.x.run("xrdb", "-nocpp", "-remove")
            return
        result = subprocess.run(["xrdb", "-nocpp", "-merge"], input=f"Xft.dpi: {dpi}\n",
                                env=self.x.env, capture_output=True, text=True, timeout=30)
        self.assertEqual(result.returncode, 0, result.stderr)

    def client_size(self, window):
        shell = self.x.run("xdotool", "getwindowgeometry", "--shell", str(window)).stdout
        values = dict(line.split("=", 1) for line in shell.split())
        return int(values["WIDTH"]), int(values["HEIGHT"])

    def close_launcher(self, window):
        self.x.close_window(window)
        self.assertEqual(self.process.wait(timeout=20), 0, self.process.stderr.read())

    def end_launcher(self):
        """Ends the launcher and its main program if a failed check left them running,
        so that the next launcher on this server is the only window of its title."""
        self.tearDown()

    def painted(self, window, name, timeout=20.0):
        """The window once it has been drawn: mapped, it is black until then."""
        deadline = time.monotonic() + timeout
        while True:
            image = Image(self.shot(window, name))
            # The top right corner is the window's white, beside the picture.
            if image.pixel(image.width - 1, 0) == (255, 255, 255):
                return image
            if time.monotonic() > deadline:
                self.fail(f"the window was not drawn within {timeout} s")
            time.sleep(0.1)

    def read_text(self, shot, area, condition="r>0.8 && g<0.3 && b<0.3"):
        """OCR of the text in `area` of `shot` whose pixels meet the fx `condition` (red
        unless told): black on white, grown to a readable size."""
        left, top, width, height = area
        image = os.path.join(self.folder, "warning.png")
        self.x.run("convert", shot, "-crop",
                   f"{width}x{height}+{left}+{top}", "+repage", "-fx", condition,
                   "-negate", "-bordercolor", "white", "-border", "10", "-resize",
                   f"{max(100, 400 * 25 // height)}%", image)
        return " ".join(self.x.run("tesseract", image, "stdout", "--psm", "7",
                                   timeout=60).stdout.split())

    def check_window_follows_the_layout(self, window, layout, dpi):
        """The idle window: its size and the picture's ground strip at their places."""
        self.assertEqual(self.client_size(window), tuple(layout["client"]), "client area")
        idle = self.painted(window, f"idle-{dpi}dpi")
        # The strip's rows where the picture's own strip lies, scaled with the picture.
        picture = Image(PICTURE)
        left, top, width, height = layout["picture"]
        x0, y0 = GROUND_POINT
        strip = picture.run_in_column(x0, y0, is_ground_green)
        self.assertIsNotNone(strip, "the picture has no ground strip where the test expects it")
        x = left + x0 * width // picture.width
        y = top + y0 * height // picture.height
        want = (top + strip[0] * height / picture.height,
                top + (strip[1] + 1) * height / picture.height - 1)
        seen = idle.run_in_column(x, y, is_ground_green)
        self.assertIsNotNone(seen, f"no ground strip at {x},{y}: {idle.pixel(x, y)}")
        self.assertTrue(all(abs(a - b) <= 2 for a, b in zip(seen, want)),
                        f"the ground strip spans rows {seen} at x {x}, want {want}")
        return idle

    def wait_until_warning_gone(self, window, layout, timeout=20.0):
        left, top, width, height = layout["lblClose"]
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if not self.main_programs():
                image = self.shot(window, "idle-again")
                if self.x.fraction_of_pixels(image, f"{width}x{height}+{left}+{top}",
                                             "r>0.8 && g<0.3 && b<0.3") == 0:
                    return
            time.sleep(0.1)
        self.fail("the warning stayed on screen")


class DisplayScaleTest(ScaledWindowTest):
    def check_warning(self, window, layout, dpi):
        """While the main program runs: the whole red warning, in the label's place."""
        shot = self.shot(window, f"running-{dpi}dpi")
        running = Image(shot)
        left, top, width, height = layout["lblClose"]
        box = running.box_of(is_red)
        self.assertIsNotNone(box, "no red warning")
        # The warning starts in the label and runs on to its end, or past it (the
        # system's sans is wider than the form's), but stops short of the window's
        # edge, so that none of it is cut off.
        self.assertTrue(left <= box[0] and top <= box[1] and box[3] < top + height and
                        box[2] < layout["client"][0] - 1,
                        f"red at {box}; the label is {layout['lblClose']}")
        # At the scaled size the text fills the label; at 96-dpi size it would
        # fill about two thirds of it at 144 dpi and half at 192.
        span = box[2] - box[0] + 1
        self.assertGreater(span, 0.8 * width, f"the warning spans {span} of {width} px")
        with self.subTest(check="OCR of the warning"):
            # Without tesseract the letters go unread: a skip on a developer's
            # machine, a failure under CI, where a skip would pass unseen.
            status = missing_tool_status(("tesseract",))
            if status == SKIP:
                self.skipTest("tesseract is not installed: the warning's letters are not read")
            if status is not None:
                self.fail("tesseract is not installed, and a CI run skips nothing: the warning's "
                          "letters cannot be read (install tesseract-ocr, scripts/packages.txt)")
            # From the label to the window's edge: the whole of what is on screen.
            text = self.read_text(shot, (left, top, layout["client"][0] - left, height))
            self.assertRegex(text, r"^Do not close me ?!$", "OCR of the warning")

    def test_window_takes_the_layout_at_the_desktops_resolution(self):
        self.install_main_program()
        expected = layouts(DESIGN_DPI, 144, 192)
        design_start = centre(expected[DESIGN_DPI]["command1"])
        for dpi in (DESIGN_DPI, 144, 192):
            with self.subTest(dpi=dpi):
                layout = expected[dpi]
                self.set_desktop_dpi(dpi)
                runs = len(self.runs_reported())  # those of the scales before
                window = self.start_launcher(main_program_runs_ms=2500)
                try:
                    idle = self.check_window_follows_the_layout(window, layout, dpi)
                    if dpi == DESIGN_DPI:
                        self.check_picture_unscaled(idle, layout)
                    else:
                        self.check_picture_smooth(idle, layout)
                        self.x.click(window, *design_start)
                        time.sleep(2)  # a run would have been reported by now
                        self.assertEqual(len(self.runs_reported()), runs,
                                         "a click where Start is at 96 dpi started a run")
                    self.x.click(window, *centre(layout["command1"]))
                    self.wait_for_runs(runs + 1)
                    self.check_warning(window, layout, dpi)
                    self.wait_until_warning_gone(window, layout)
                    self.close_launcher(window)
                finally:
                    self.end_launcher()

    def check_picture_unscaled(self, idle, layout):
        """At 96 dpi the picture is drawn as it is, pixel for pixel."""
        picture = Image(PICTURE)
        _, _, width, height = layout["picture"]
        self.assertEqual((width, height), (picture.width, picture.height))
        button_left, button_top, button_width, button_height = layout["command1"]

        def under_start(x, y):
            return (button_left <= x < button_left + button_width and
                    button_top <= y < button_top + button_height)
        differing = sum(idle.pixel(x, y) != picture.pixel(x, y)
                        for y in range(0, min(height, layout["client"][1]), 3)
                        for x in range(0, min(width, layout["client"][0]), 3)
                        if not under_start(x, y))
        self.assertEqual(differing, 0, "pixels of the picture differ from the picture's own")

    def check_picture_smooth(self, idle, layout):
        """Scaled smoothly: not in blocks of repeated pixels, as the nearest pixel gives."""
        left, top, width, height = layout["picture"]
        area = (left, top, min(width, layout["client"][0]), min(height, layout["client"][1]))
        even, odd = idle.unequal_neighbours(area, 0), idle.unequal_neighbours(area, 1)
        # The nearest pixel at twice the size repeats every pixel once to the right:
        # no pixel at an even x differs from its neighbour. Smooth scaling has both.
        self.assertGreater(min(even, odd), 0.3 * max(even, odd),
                           f"{even} changes at even x against {odd} at odd x")

    def test_the_window_takes_the_scale_that_each_desktop_publishes(self):
        """One window a setting, measured by its client area: each start costs seconds."""
        self.install_main_program()
        expected = layouts(*{dpi for _, _, _, dpi in DESKTOP_SETTINGS})
        environment = self.x.env
        self.addCleanup(setattr, self.x, "env", environment)
        for setting, xft_dpi, variables, dpi in DESKTOP_SETTINGS:
            with self.subTest(setting=setting):
                self.set_desktop_dpi(xft_dpi)
                self.x.env = dict(environment, **variables)
                window = self.start_launcher(main_program_runs_ms=0)
                try:
                    self.assertEqual(self.client_size(window), tuple(expected[dpi]["client"]),
                                     f"client area under {setting}: want the layout at {dpi} dpi")
                    self.close_launcher(window)
                finally:
                    self.end_launcher()

    def test_the_error_message_scales_with_the_window(self):
        sizes = {}
        for dpi in (DESIGN_DPI, 192):
            with self.subTest(dpi=dpi):
                self.set_desktop_dpi(dpi)
                layout = layouts(dpi)[dpi]
                window = self.start_launcher()  # no main program: the message
                try:
                    self.x.click(window, *centre(layout["command1"]))
                    message = self.x.wait_for_window(MESSAGE_TITLE)
                    sizes[dpi] = self.client_size(message)
                    self.shot(message, f"message-{dpi}dpi")
                    self.x.key(message, "Return")
                    self.x.wait_until_gone(MESSAGE_TITLE)
                    self.close_launcher(window)
                finally:
                    self.end_launcher()
        # Its text, icon and OK all twice as large: the box, within the text's hinting.
        for small, large in zip(sizes[DESIGN_DPI], sizes[192]):
            self.assertAlmostEqual(large / small, 2, delta=0.1, msg=f"message box {sizes}")


class XSettingsManager(DesktopService):
    """xsettingsd on the test's X server, publishing `settings` (name: number or text)."""

    name = "xsettingsd"
    # It owns the screen's selection once its settings are on its window.
    readiness = "own _XSETTINGS_S0"

    def __init__(self, test, settings, timeout=20.0):
        self.config = os.path.join(test.folder, "xsettingsd.conf")
        self.write_config(settings)
        super().__init__(test.x, test.folder, ["xsettingsd", "-c", self.config], timeout=timeout)

    def write_config(self, settings):
        with open(self.config, "w", encoding="utf-8") as lines:
            for name, value in settings.items():
                lines.write(f'{name} "{value}"\n' if isinstance(value, str) else
                            f"{name} {value}\n")

    def ready(self):
        return self.x.selection_owner("_XSETTINGS_S0")

    def republish(self, settings):
        """Publishes `settings` in place of the ones before, as a desktop's settings
        change: xsettingsd reads its file again on SIGHUP and rewrites its property."""
        self.write_config(settings)
        self.process.send_signal(signal.SIGHUP)


class XSettingsSession(ScaledWindowTest):
    """The window under an XSETTINGS manager (xsettingsd), with no Xft.dpi resource
    and no scale in the environment unless a case says so."""

    def setUp(self):
        super().setUp()
        status = missing_tool_status(("xsettingsd", "tesseract"))
        if status == SKIP:
            self.skipTest("xsettingsd or tesseract is not installed")
        if status is not None:
            self.fail("xsettingsd or tesseract is not installed, and a CI run skips nothing "
                      "(install xsettingsd and tesseract-ocr, scripts/packages.txt)")
        self.install_main_program()
        environment = self.x.env
        self.addCleanup(setattr, self.x, "env", environment)

    def publish(self, settings):
        manager = XSettingsManager(self, settings)
        self.addCleanup(manager.close)
        return manager

    def desktop(self, xft_dpi, variables):
        self.set_desktop_dpi(xft_dpi)
        self.x.env = {name: value for name, value in self.x.env.items()
                      if name not in ("GDK_SCALE", "GDK_DPI_SCALE")}
        self.x.env.update(variables)

    def window_idle_and_running(self, name, layout, setting):
        """Screenshots of the window idle and while the main program runs, once its
        client area is the layout's; the launcher is closed after."""
        window = self.start_launcher(main_program_runs_ms=2500)
        try:
            self.assertEqual(self.client_size(window), tuple(layout["client"]),
                             f"client area under {setting}: want the layout at "
                             f"{layout['dpi']} dpi")
            self.painted(window, f"{name}-painted")
            idle = self.shot(window, f"{name}-idle")
            runs = len(self.runs_reported())
            self.x.click(window, *centre(layout["command1"]))
            self.wait_for_runs(runs + 1)
            time.sleep(0.3)  # drawn by now: the launcher repaints before it starts the program
            running = self.shot(window, f"{name}-running")
            self.wait_until_warning_gone(window, layout)
            self.close_launcher(window)
            return idle, running
        finally:
            self.end_launcher()

    def wait_for_background(self, window, colour, what, within):
        """The window's own background (its top right corner, beside the picture) in
        `colour` within `within` seconds, with the picture drawn (a window not yet
        drawn is black); the shot that shows it."""
        deadline = time.monotonic() + within
        name = re.sub(r"\W+", "-", what)
        while True:
            image = Image(self.shot(window, name))
            # The picture's ground strip, wherever the window's size puts it.
            ground = (GROUND_POINT[0] * image.width // DESIGN_CLIENT[0],
                      GROUND_POINT[1] * image.height // DESIGN_CLIENT[1])
            if (image.pixel(image.width - 1, 0) == colour and
                    is_ground_green(image.pixel(*ground))):
                return image
            if time.monotonic() > deadline:
                self.fail(f"{what}: the background is {image.pixel(image.width - 1, 0)}, not "
                          f"{colour}, {within} s on")
            time.sleep(0.05)

    def check_button(self, image, area, background, text, enabled, what):
        """A button drawn in the theme's colours: its face the background, a line of the
        text around it, its caption legible on the face (4.5:1 at least) and in the
        text's colour only when it can be pressed; nothing but the two colours and
        shades between them (no toolkit grey)."""
        left, top, width, height = area
        inside = [image.pixel(x, y) for x in range(left + 3, left + width - 3)
                  for y in range(top + 3, top + height - 3)]
        face = max(set(inside), key=inside.count)
        self.assertEqual(face, background, f"{what}: the face")
        caption = max(inside, key=lambda pixel: contrast(pixel, face))
        ratio = contrast(caption, face)
        self.assertGreaterEqual(ratio, 4.5, f"{what}: the caption {caption} on {face} is "
                                f"{ratio:.2f}:1")
        if enabled:
            self.assertEqual(caption, text, f"{what}: the caption")
            self.assertEqual(image.pixel(left, top + height // 2), text, f"{what}: its line")
        else:
            self.assertNotEqual(caption, text, f"{what}: a disabled caption as an enabled one")
        others = {pixel for pixel in inside if not between(pixel, background, text)}
        self.assertFalse(others, f"{what}: other colours than the theme's: {sorted(others)[:5]}")


class XSettingsTest(XSettingsSession):
    def test_each_published_scale_draws_the_window_as_its_resource_and_environment_do(self):
        expected = layouts(*{dpi for _, _, _, dpi in XSETTINGS_SCALES})
        for setting, published, (xft_dpi, variables), dpi in XSETTINGS_SCALES:
            with self.subTest(setting=setting):
                layout = expected[dpi]
                self.desktop(xft_dpi, variables)
                idle, running = self.window_idle_and_running(
                    f"{dpi}dpi-resource", layout, f"{setting} through the resource and environment")
                self.desktop(None, {})
                manager = self.publish(published)
                try:
                    published_idle, published_running = self.window_idle_and_running(
                        f"{dpi}dpi-xsettings", layout, setting)
                finally:
                    manager.close()
                # Its text too: Start's caption idle, and the warning while it runs,
                # each the same to the pixel as the resource and environment draw them.
                self.assertEqual(self.x.differing_pixels(published_idle, idle), 0,
                                 "the idle window differs")
                self.assertEqual(self.x.differing_pixels(published_running, running), 0,
                                 "the window differs while the main program runs")

    def test_the_manager_weighs_against_the_resource_and_environment_as_gtk3_does(self):
        expected = layouts(*{dpi for *_, dpi in XSETTINGS_PRECEDENCE})
        for setting, published, xft_dpi, variables, dpi in XSETTINGS_PRECEDENCE:
            with self.subTest(setting=setting):
                self.desktop(xft_dpi, variables)
                manager = self.publish(published)
                window = self.start_launcher(main_program_runs_ms=0)
                try:
                    self.assertEqual(self.client_size(window), tuple(expected[dpi]["client"]),
                                     f"client area under {setting}: want the layout at {dpi} dpi")
                    self.close_launcher(window)
                finally:
                    self.end_launcher()
                    manager.close()

    def test_a_high_contrast_theme_draws_the_background_and_warning_in_its_colours(self):
        layout = layouts(DESIGN_DPI)[DESIGN_DPI]
        client_width, client_height = layout["client"]
        picture_width = layout["picture"][2]
        left, top, width, height = layout["lblClose"]
        for theme, background, text in XSETTINGS_THEMES:
            with self.subTest(theme=theme):
                self.desktop(None, {})
                manager = self.publish({"Net/ThemeName": theme})
                window = self.start_launcher(main_program_runs_ms=2500)
                try:
                    runs = len(self.runs_reported())
                    self.x.click(window, *centre(layout["command1"]))
                    self.wait_for_runs(runs + 1)
                    time.sleep(0.3)
                    running = Image(self.shot(window, f"{theme}-running"))
                    # The window's own background: the columns right of the picture.
                    strip = {running.pixel(x, y) for x in range(picture_width, client_width)
                             for y in range(client_height)}
                    self.assertEqual(strip, {background}, "the background beside the picture")
                    # The warning: its box in the background, its letters in the text's
                    # colour, anti-aliased between the two and nothing else; and the
                    # same on from the box's end to the window's edge, where the
                    # letters run on over the picture.
                    box = [running.pixel(x, y) for x in range(left, left + width)
                           for y in range(top, top + height)]
                    beyond = [running.pixel(x, y) for x in range(left + width, client_width)
                              for y in range(top, top + height)]
                    self.assertGreater(box.count(background) / len(box), 0.5,
                                       "the warning's box is not the background")
                    self.assertGreater(beyond.count(background) / len(beyond), 0.5,
                                       "the background stops at the warning's box")
                    self.assertGreater(box.count(text) / len(box), 0.03,
                                       f"too few of the warning's pixels are {text}")
                    others = {pixel for pixel in box + beyond
                              if not between(pixel, background, text)}
                    self.assertFalse(others, f"the warning holds other colours than "
                                     f"{background} and {text}: {sorted(others)[:5]}")
                    read = self.read_text(
                        running.path, (left, top, client_width - left, height),
                        " && ".join(f"abs({channel}-{value / 255:.2f})<0.3"
                                    for channel, value in zip("rgb", text)))
                    self.assertRegex(read, r"^Do not close me ?!$", "OCR of the warning")
                    self.wait_until_warning_gone(window, layout)
                    self.close_launcher(window)
                finally:
                    self.end_launcher()
                    manager.close()


class HighContrastTest(XSettingsSession):
    """Start and the message boxes under a high-contrast theme, and nothing changed
    under any other."""

    def message_box_in_theme(self, message, name, background, text):
        """The pixels of the message box `message` once drawn, checked to be the
        theme's `background` and `text` and the shades between them, nothing else."""
        time.sleep(0.5)  # drawn by now
        box = Image(self.shot(message, name))
        pixels = [box.pixel(x, y) for x in range(box.width) for y in range(box.height)]
        self.assertEqual(max(set(pixels), key=pixels.count), background,
                         "the message box's background")
        others = {pixel for pixel in pixels if not between(pixel, background, text)}
        self.assertFalse(others, "the message box holds other colours than the "
                         f"theme's: {sorted(others)[:5]}")
        return pixels

    def test_a_high_contrast_theme_draws_start_and_the_message_box_in_its_colours(self):
        layout = layouts(DESIGN_DPI)[DESIGN_DPI]
        left, top, width, height = layout["lblClose"]
        for theme, background, text in XSETTINGS_THEMES[:2]:
            with self.subTest(theme=theme):
                self.desktop(None, {})
                manager = self.publish({"Net/ThemeName": theme})
                try:
                    self.install_main_program()
                    window = self.start_launcher(main_program_runs_ms=2500)
                    idle = self.wait_for_background(window, background, f"{theme} idle", 20)
                    self.check_button(idle, layout["command1"], background, text, True,
                                      "Start idle")
                    runs = len(self.runs_reported())
                    self.x.click(window, *centre(layout["command1"]))
                    self.wait_for_runs(runs + 1)
                    time.sleep(0.3)
                    running = Image(self.shot(window, f"{theme}-running"))
                    self.check_button(running, layout["command1"], background, text, False,
                                      "Start disabled")
                    warning = [running.pixel(x, y) for x in range(left, left + width)
                               for y in range(top, top + height)]
                    self.assertGreaterEqual(
                        max(contrast(pixel, background) for pixel in warning), 4.5,
                        "the warning's text on its box")
                    self.wait_until_warning_gone(window, layout)
                    self.close_launcher(window)
                    # The missing program's message, in the same colours.
                    os.remove(os.path.join(self.folder, "orvantis.run"))
                    window = self.start_launcher()
                    self.x.click(window, *centre(layout["command1"]))
                    message = self.x.wait_for_window(MESSAGE_TITLE)
                    pixels = self.message_box_in_theme(message, f"{theme}-message",
                                                       background, text)
                    self.assertGreater(pixels.count(text) / len(pixels), 0.01,
                                       f"too few of the message box's pixels are {text}")
                    self.x.key(message, "Return")
                    self.x.wait_until_gone(MESSAGE_TITLE)
                    self.close_launcher(window)
                finally:
                    self.end_launcher()
                    manager.close()

    def test_the_start_up_error_takes_the_themes_colours_too(self):
        """The message of a launcher that cannot name its own folder, before any
        window of its own: the theme's two colours, its text legible."""
        folder, _ = launcher_past_path_max(self)
        for theme, background, text in XSETTINGS_THEMES[:2]:
            with self.subTest(theme=theme):
                manager = self.publish({"Net/ThemeName": theme})
                try:
                    process = start_from_folder(self, folder, self.x.env)
                    message = self.x.wait_for_window(MESSAGE_TITLE)
                    pixels = self.message_box_in_theme(message, f"{theme}-start-up-message",
                                                       background, text)
                    self.assertGreaterEqual(max(contrast(pixel, background) for pixel in pixels),
                                            4.5, "the text on the box")
                    self.x.key(message, "Return")
                    self.assertEqual(process.wait(timeout=20), 1)
                finally:
                    manager.close()

    def test_outside_high_contrast_a_theme_changes_no_pixel(self):
        """Under an ordinary theme the window idle, running and its message box are the
        same to the pixel as with no manager at all: the form's own white and red and
        FLTK's own button and box."""
        layout = layouts(DESIGN_DPI)[DESIGN_DPI]
        shots = {}
        for setting in ("no manager", "Adwaita"):
            with self.subTest(setting=setting):
                self.desktop(None, {})
                manager = self.publish({"Net/ThemeName": setting}) if setting != "no manager" \
                    else None
                try:
                    self.install_main_program()
                    idle, running = self.window_idle_and_running(f"{setting}-form", layout,
                                                                 setting)
                    os.remove(os.path.join(self.folder, "orvantis.run"))
                    window = self.start_launcher()
                    self.x.click(window, *centre(layout["command1"]))
                    message = self.x.wait_for_window(MESSAGE_TITLE)
                    time.sleep(0.5)
                    box = self.shot(message, f"{setting}-message")
                    self.x.key(message, "Return")
                    self.x.wait_until_gone(MESSAGE_TITLE)
                    self.close_launcher(window)
                    shots[setting] = (idle, running, box)
                finally:
                    self.end_launcher()
                    if manager:
                        manager.close()
        for name, plain, themed in zip(("idle", "running", "message"), *shots.values()):
            self.assertEqual(self.x.differing_pixels(themed, plain), 0, f"the {name} window differs")



class DesktopChangeTest(XSettingsSession):
    """The desktop's theme and scale changed while the launcher is open."""

    def test_a_theme_changed_while_the_launcher_is_open_is_followed_within_a_second(self):
        self.desktop(None, {})
        manager = self.publish({"Net/ThemeName": "Adwaita"})
        window = self.start_launcher(main_program_runs_ms=0)
        try:
            self.wait_for_background(window, WHITE, "Adwaita at the start", 20)
            manager.republish({"Net/ThemeName": "HighContrastInverse"})
            self.wait_for_background(window, BLACK, "HighContrastInverse published", 1)
            manager.close()
            self.wait_for_background(window, WHITE, "the manager ended", 1)
            manager = self.publish({"Net/ThemeName": "HighContrastInverse"})
            self.wait_for_background(window, BLACK, "a new manager with HighContrastInverse", 1)
            self.close_launcher(window)
        finally:
            self.end_launcher()
            manager.close()

    def test_a_theme_changed_during_a_run_is_followed_within_a_second(self):
        layout = layouts(DESIGN_DPI)[DESIGN_DPI]
        left, top, width, height = layout["lblClose"]
        self.desktop(None, {})
        manager = self.publish({"Net/ThemeName": "Adwaita"})
        window = self.start_launcher(main_program_runs_ms=4000)
        try:
            self.wait_for_background(window, WHITE, "Adwaita at the start", 20)
            runs = len(self.runs_reported())
            self.x.click(window, *centre(layout["command1"]))
            self.wait_for_runs(runs + 1)
            manager.republish({"Net/ThemeName": "HighContrastInverse"})
            running = self.wait_for_background(window, BLACK, "HighContrastInverse during a run",
                                               1)
            self.assertTrue(self.main_programs(), "the run ended before the check")
            warning = [running.pixel(x, y) for x in range(left, left + width)
                       for y in range(top, top + height)]
            self.assertGreater(warning.count(WHITE) / len(warning), 0.03,
                               "the warning is not white on black")
            self.check_button(running, layout["command1"], BLACK, WHITE, False,
                              "Start disabled")
            self.wait_until_warning_gone(window, layout)
            self.close_launcher(window)
        finally:
            self.end_launcher()
            manager.close()

    def test_a_scale_changed_while_the_launcher_is_open_lays_it_out_anew(self):
        expected = layouts(DESIGN_DPI, 144, 192)
        changes = (("Xft/DPI 144 dpi", {"Xft/DPI": 147456}, 144),
                   ("Gdk/WindowScalingFactor 2",
                    {"Xft/DPI": DESIGN_DPI * 1024, "Gdk/WindowScalingFactor": 2}, 192))
        self.desktop(None, {})
        manager = self.publish({"Xft/DPI": DESIGN_DPI * 1024})
        window = self.start_launcher(main_program_runs_ms=0)
        followed = {}
        try:
            self.assertEqual(self.client_size(window), tuple(expected[DESIGN_DPI]["client"]))
            for setting, published, dpi in changes:
                with self.subTest(setting=setting):
                    layout = expected[dpi]
                    manager.republish(published)
                    deadline = time.monotonic() + 5
                    while (self.client_size(window) != tuple(layout["client"]) and
                           time.monotonic() < deadline):
                        time.sleep(0.05)
                    self.assertEqual(self.client_size(window), tuple(layout["client"]),
                                     f"client area 5 s after {setting}: want the layout at "
                                     f"{dpi} dpi")
                    time.sleep(0.5)  # drawn at its new size by now
                    # The picture scaled again.
                    followed[dpi] = self.check_window_follows_the_layout(
                        window, layout, f"{dpi}-followed").path
            # Start takes clicks where the last layout puts it. (A click before a
            # screenshot would leave the keyboard's focus drawn on Start, which a
            # window just started does not show yet.)
            runs = len(self.runs_reported())
            self.x.click(window, *centre(expected[changes[-1][2]]["command1"]))
            self.wait_for_runs(runs + 1)
            self.close_launcher(window)
        finally:
            self.end_launcher()
        # Fonts, Start and the warning's box included: the same to the pixel as a
        # window that starts under the new settings.
        for setting, published, dpi in changes:
            with self.subTest(setting=setting, compared="with a window started under it"):
                if dpi not in followed:
                    continue  # failed above
                manager.republish(published)
                time.sleep(0.5)  # xsettingsd has its new property by now
                window = self.start_launcher(main_program_runs_ms=0)
                try:
                    started = self.painted(window, f"{dpi}-started").path
                    self.assertEqual(self.x.differing_pixels(followed[dpi], started), 0,
                                     f"the window that followed {setting} differs from one "
                                     "started under it")
                    self.close_launcher(window)
                finally:
                    self.end_launcher()


def contrast(one, other):
    """The contrast ratio of two sRGB colours' relative luminances: 1 to 21."""
    def luminance(colour):
        channels = [value / 255 for value in colour]
        red, green, blue = [value / 12.92 if value <= 0.04045 else
                            ((value + 0.055) / 1.055) ** 2.4 for value in channels]
        return 0.2126 * red + 0.7152 * green + 0.0722 * blue
    lighter, darker = sorted((luminance(one), luminance(other)), reverse=True)
    return (lighter + 0.05) / (darker + 0.05)


def between(pixel, one, other):
    """Whether `pixel` is the colour `one` blended with `other` (anti-aliasing), within
    rounding: each channel where they differ the same share of the way, and every
    other channel as in both."""
    shares = []
    for channel, a, b in zip(pixel, one, other):
        if a == b:
            if channel != a:
                return False
        else:
            shares.append((channel - a) / (b - a))
    return not shares or (all(0 <= share <= 1 for share in shares) and
                          max(shares) - min(shares) <= 0.02)


class GtkAgreementTest(ScaledWindowTest):
    """GTK 3 itself, started on each desktop of the tables above: the resolution it
    gives its text (its default, 96, when it says -1) times the scale it gives its
    widgets must be the resolution the launcher is expected to draw at there, which
    the tests above hold the launcher to. What the launcher says it reads as GTK 3
    reads it is checked against GTK 3, not against the launcher's own reading."""

    publish = XSettingsTest.publish
    desktop = XSettingsTest.desktop

    def setUp(self):
        super().setUp()
        status = missing_tool_status(("xsettingsd", DEBIAN_PYTHON))
        if status == SKIP:
            self.skipTest("xsettingsd or Debian's python3 is not installed")
        if status is not None:
            self.fail("xsettingsd or Debian's python3 is not installed, and a CI run skips "
                      "nothing (scripts/packages.txt)")
        environment = self.x.env
        self.addCleanup(setattr, self.x, "env", environment)

    def gtk_dpi(self):
        """GTK 3's resolution for text times its scale, on the desktop as it is now."""
        probe = subprocess.run([DEBIAN_PYTHON, GTK_RESOLUTION], env=self.x.env,
                               capture_output=True, text=True, timeout=60)
        self.assertEqual(probe.returncode, 0, f"GTK 3 did not start: {probe.stderr}")
        taken = json.loads(probe.stdout)
        resolution = taken["resolution"] if taken["resolution"] > 0 else DESIGN_DPI
        return round(resolution * taken["scale"])

    def test_gtk3_takes_what_the_launcher_is_held_to_on_each_desktop(self):
        desktops = [(setting, None, xft_dpi, variables, dpi)
                    for setting, xft_dpi, variables, dpi in DESKTOP_SETTINGS]
        for setting, published, (xft_dpi, variables), dpi in XSETTINGS_SCALES:
            desktops += [(f"{setting}, published", published, None, {}, dpi),
                         (f"{setting}, through the resource and environment", None, xft_dpi,
                          variables, dpi)]
        desktops += list(XSETTINGS_PRECEDENCE)
        for setting, published, xft_dpi, variables, dpi in desktops:
            with self.subTest(setting=setting):
                self.desktop(xft_dpi, variables)
                manager = self.publish(published) if published else None
                try:
                    self.assertEqual(self.gtk_dpi(), dpi, f"GTK 3 under {setting}")
                finally:
                    if manager:
                        manager.close()


class MessageFontTest(ScaledWindowTest):
    # Two folder names of as many letters, and so the same width, in Chinese: drawn
    # with a font that lacks them, each letter is the same empty box.
    FOLDERS = ("演示目录", "示范文件")

    def message_in(self, name):
        """The error message for an unwritable record in a folder named `name`."""
        folder = os.path.join(self.folder, name)
        os.mkdir(folder)
        self.launcher = os.path.join(folder, "OrvantisDemo")
        shutil.copy2(os.path.join(self.folder, "OrvantisDemo"), self.launcher)
        shutil.copy2(os.environ["ORVANTIS_STANDIN"], os.path.join(folder, "orvantis.run"))
        os.mkdir(os.path.join(folder, "orvantis.dat"))  # a directory where the record goes
        window = self.start_launcher()
        try:
            self.x.click(window, *centre(layouts(DESIGN_DPI)[DESIGN_DPI]["command1"]))
            message = self.x.wait_for_window(MESSAGE_TITLE)
            time.sleep(0.5)  # drawn by now
            fonts = self.mapped_fonts()
            image = self.shot(message, f"message-{len(os.listdir(self.folder))}")
            self.x.key(message, "Return")
            self.assertEqual(self.process.wait(timeout=20), 1)
            self.assertIn(name, self.process.stderr.read())
            return image, fonts
        finally:
            self.end_launcher()

    def mapped_fonts(self):
        """The font files that the launcher has open (mapped into its memory)."""
        with open(f"/proc/{self.process.pid}/maps", encoding="utf-8", errors="replace") as maps:
            paths = {line.split(None, 5)[5].strip() for line in maps if len(line.split()) == 6}
        return {path for path in paths if path.startswith("/usr/share/fonts/")}

    def test_a_folder_named_in_chinese_is_drawn_in_letters_not_boxes(self):
        letters = sorted({char for name in self.FOLDERS for char in name})
        covering = self.x.run("fc-list", ":charset=" + " ".join(f"{ord(c):x}" for c in letters),
                              "file").stdout.split()
        covering = {line.rstrip(":") for line in covering}
        self.assertTrue(covering, "no installed font holds the test's letters: install "
                        "fonts-wqy-zenhei (scripts/packages.txt)")
        shots = []
        for name in self.FOLDERS:
            with self.subTest(folder=name):
                image, fonts = self.message_in(name)
                # The font that drew the message holds every letter of it.
                self.assertTrue(fonts & covering,
                                f"the launcher has {sorted(fonts)} open; the fonts that hold "
                                f"{''.join(letters)} are {sorted(covering)}")
                shots.append(image)
        # Boxes would make the two messages the same to the pixel.
        differing = self.x.run("compare", "-metric", "AE", *shots, "null:", check=False).stderr
        self.assertGreater(float(differing.split()[0]), 100,
                           f"the two messages differ in {differing} pixels only")


if __name__ == "__main__":
    unittest.main()
