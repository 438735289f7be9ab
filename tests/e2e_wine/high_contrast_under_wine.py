#!/usr/bin/env python3
"""The Windows start window in high contrast, under Wine on an Xvfb of its own.

Wine 8 cannot turn high contrast on (SPI_SETHIGHCONTRAST fails with error 1439),
so the window is the launcher's own Form1 in a test program that says through a
file whether high contrast is on (high_contrast_window_win32.cpp); the colours are
the system's, from a Wine prefix of its own whose registry holds Windows' High
Contrast Black scheme (HKCU\\Control Panel\\Colors). Seen on the screen:

- high contrast on: the background beside the picture is the scheme's window
  colour, black, and the warning is its window text, white, on black;
- turned off, and Windows' WM_SETTINGCHANGE (SPI_SETHIGHCONTRAST) sent to every
  window: the form's white and its red warning on white, whatever the scheme;
- turned on again, and WM_SYSCOLORCHANGE sent: black and white again.

Screenshots stay in the work folder.

    high_contrast_under_wine.py --window EXE --prefix DIR --work DIR --wine RUNNER
"""

import argparse
import os
import shutil
import subprocess
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
from display_scale_under_wine import font_environment, wineserver  # noqa: E402
from launcher_under_wine import XSession, check, missing_tool_status, wait_for  # noqa: E402
from launcher_case import WINDOW_TITLE, windows_path  # noqa: E402

# Windows' High Contrast Black, as Windows 10 sets it.
HIGH_CONTRAST_BLACK = {
    "Window": "0 0 0", "WindowText": "255 255 255", "Background": "0 0 0",
    "ButtonFace": "0 0 0", "ButtonText": "255 255 255", "GrayText": "63 242 63",
    "Hilight": "26 235 255", "HilightText": "0 0 0", "HotTrackingColor": "255 255 0",
    "Menu": "0 0 0", "MenuText": "255 255 255", "InfoWindow": "0 0 0",
    "InfoText": "255 255 255", "WindowFrame": "255 255 255",
}
COLOURS_KEY = r"HKCU\Control Panel\Colors"
BLACK, WHITE, RED = (0, 0, 0), (255, 255, 255), (255, 0, 0)
# The window at 96 dpi, in its own pixels.
CLIENT = (400, 383)
PICTURE_WIDTH = 398  # the picture's; the window's own background lies right of it
LBL_CLOSE = (232, 28, 145, 25)


def make_prefix(prefix, wine, fonts):
    """A Wine prefix whose system colours are High Contrast Black; kept once made."""
    done = prefix / ".high-contrast-black"
    if done.exists():
        return
    shutil.rmtree(prefix, ignore_errors=True)
    env = dict(os.environ, WINEPREFIX=str(prefix), WINEDEBUG="-all", **fonts)
    env.pop("DISPLAY", None)
    subprocess.run([wine, "cmd", "/c", "exit 0"], env=env, check=True, timeout=600,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for name, value in HIGH_CONTRAST_BLACK.items():
        subprocess.run([wine, "reg", "add", COLOURS_KEY, "/v", name, "/t", "REG_SZ", "/d", value,
                        "/f"], env=env, check=True, timeout=300,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # The registry is on disk only when the prefix's server has ended.
    subprocess.run([wineserver(), "-w"], env=env, check=True, timeout=300)
    user = (prefix / "user.reg").read_text(encoding="utf-8", errors="replace")
    check('"WindowText"="255 255 255"' in user, f"{prefix}/user.reg has not the scheme's colours")
    done.touch()


class Pixels:
    """A screenshot's pixels, read through ImageMagick."""

    def __init__(self, x, path):
        self.path = path
        data = x.run_binary("convert", str(path), "-depth", "8", "rgb:-")
        self.width = int(x.run("identify", "-format", "%w", str(path)).stdout)
        self.data = data

    def pixel(self, left, top):
        at = 3 * (top * self.width + left)
        return tuple(self.data[at:at + 3])

    def area(self, left, top, width, height):
        return [self.pixel(x, y) for y in range(top, top + height) for x in range(left, left + width)]


class ContrastSession(XSession):
    def run_binary(self, *args):
        return subprocess.run(list(args), env=self.env, check=True, capture_output=True,
                              timeout=60).stdout


def colours_seen(x, window, path):
    """The window's own background (right of the picture) and the warning's pixels."""
    shot = Pixels(x, x.screenshot(window, path))
    background = set(shot.area(PICTURE_WIDTH, 0, CLIENT[0] - PICTURE_WIDTH, CLIENT[1]))
    return background, shot.area(*LBL_CLOSE)


def share(pixels, condition):
    return sum(map(condition, pixels)) / len(pixels)


def is_light(pixel):
    return min(pixel) > 200


def is_red(pixel):
    red, green, blue = pixel
    return red > 204 and green < 64 and blue < 64


def dark_with_a_light_warning(x, window, path):
    background, warning = colours_seen(x, window, path)
    return (background == {BLACK} and share(warning, lambda p: p == BLACK) > 0.5 and
            share(warning, is_light) > 0.03 and share(warning, is_red) == 0)


def white_with_a_red_warning(x, window, path):
    background, warning = colours_seen(x, window, path)
    return (background == {WHITE} and share(warning, lambda p: p == WHITE) > 0.5 and
            share(warning, lambda p: p == RED) > 0.03 and share(warning, is_light) +
            share(warning, is_red) > 0.9)


def describe(x, window, path):
    background, warning = colours_seen(x, window, path)
    return (f"background beside the picture {sorted(background)[:4]}; warning: "
            f"{share(warning, lambda p: p == BLACK):.2f} black, {share(warning, is_light):.2f} "
            f"light, {share(warning, is_red):.2f} red")


def announce(arguments, env, change):
    """Tells every window of the prefix that high contrast or the colours changed."""
    result = subprocess.run([arguments.wine, str(arguments.window), change], env=env,
                            capture_output=True, text=True, timeout=60)
    check(result.returncode == 0, f"{change} failed: {result.stderr}")


def run(arguments):
    status = missing_tool_status(("Xvfb", "xdotool", "import", "convert", "identify"))
    if status is not None:
        return status
    prefix = arguments.prefix.resolve()
    fonts = font_environment(prefix.parent / "wine-contrast-fonts")
    make_prefix(prefix, arguments.wine, fonts)
    work = arguments.work.resolve()
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    flag = work / "high-contrast-on"
    flag.touch()
    x = ContrastSession()
    x.env.update(WINEPREFIX=str(prefix), WINEDEBUG="-all", **fonts)
    log = open(work / "window.log", "w", encoding="utf-8")
    window_program = subprocess.Popen([arguments.wine, str(arguments.window), windows_path(flag)],
                                      env=x.env, stdout=log, stderr=subprocess.STDOUT)
    try:
        window = x.wait_for_window(WINDOW_TITLE)
        steps = (
            ("on", None, dark_with_a_light_warning,
             "a black background and a white warning under High Contrast Black"),
            ("off", "--announce-high-contrast", white_with_a_red_warning,
             "the form's white and red once high contrast is off"),
            ("on-again", "--announce-colours", dark_with_a_light_warning,
             "black and white again after the colours changed"),
        )
        for name, change, seen, what in steps:
            if name == "off":
                flag.unlink()
            elif name == "on-again":
                flag.touch()
            if change:
                announce(arguments, x.env, change)
            path = work / f"{name}.png"
            try:
                wait_for(lambda: seen(x, window, path), what, timeout=20)
            except AssertionError as failure:
                raise AssertionError(f"{failure}: {describe(x, window, path)}") from None
            print(f"{name}: {describe(x, window, path)}")
        x.key(window, "alt+F4")
        check(window_program.wait(timeout=30) == 0, "closing the window did not end it with 0")
    finally:
        if window_program.poll() is None:
            window_program.kill()
            window_program.wait()
        # Ends this prefix's own server and the programs it still serves.
        subprocess.run([wineserver(), "-k"], env=x.env, check=False, timeout=60)
        x.close()
        log.close()
    print(f"screenshots in {work}")
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--window", type=Path, required=True)
    parser.add_argument("--prefix", type=Path, required=True)
    parser.add_argument("--work", type=Path, required=True)
    parser.add_argument("--wine", required=True)
    return run(parser.parse_args())


if __name__ == "__main__":
    sys.exit(main())
