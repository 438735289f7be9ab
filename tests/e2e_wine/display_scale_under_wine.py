#!/usr/bin/env python3
"""The Windows start window at a display scale, under Wine on an Xvfb of its own.

Each scale has a Wine prefix of its own whose two LogPixels values say the
display's resolution. The real window is driven with xdotool and checked on the
screen:

- the client area is 400 x 383 times the scale, within a pixel;
- a click at Start's scaled centre starts the main program; a click where Start
  stood at 96 dpi does not (except at 96 dpi, where the two are the same);
- while the main program runs, the red warning spans the width its whole text
  needs (the span at 96 dpi, scaled) and OCR reads the whole sentence;
- a point of the picture's green ground strip, scaled, is green;
- at 96 dpi the window is, pixel for pixel, the one in baseline-96dpi/.

Screenshots stay in the work folder, one folder per scale.

baseline-96dpi/ holds the client area idle and while the main program runs, as
the `baseline` action took them (import -window of the launcher's X window on a
1280 x 1024 x 24 Xvfb, Wine 8.0, prefix at 96 dpi) from the launcher of commit
93828a7, before the window scaled with the display. Taken with the machine's own
fonts then, they are the same to the pixel with Wine seeing only Liberation Sans,
as the tests have it.

    display_scale_under_wine.py prefixes --prefixes DIR --wine RUNNER DPI...
    display_scale_under_wine.py check DPI --prefixes DIR --bin DIR --work DIR --wine RUNNER
    display_scale_under_wine.py baseline --prefixes DIR --bin DIR --work DIR --wine RUNNER
"""

import argparse
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
from launcher_under_wine import (  # noqa: E402  (after the path it needs)
    FOLDER_NAME, RED, Case, XSession, check, missing_tool_status, wait_for)

BASELINE = HERE / "baseline-96dpi"
# The window's layout in 96-dpi pixels: (left, top, width, height).
CLIENT = (400, 383)
COMMAND1 = (236, 228, 73, 45)
LBL_CLOSE = (232, 28, 145, 25)
GREEN_GROUND = (300, 362)  # a point of the picture's green strip
GREEN = (125, 195, 107)
WARNING = "Do not close me !"
# Room enough for the window at 192 dpi.
SCREEN = (1280, 1024)
# Pixel for pixel needs the same fonts everywhere: Wine sees Liberation Sans
# (fonts-liberation, which Wine recommends; Arial's metrics) and nothing else,
# whatever other fonts a machine has.
FONT_FILES = ("/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
              "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf")
LOG_PIXELS_KEYS = (r"HKCU\Control Panel\Desktop",
                   r"HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts")


def font_environment(prefixes):
    """A fontconfig of its own in `prefixes` that offers FONT_FILES only."""
    folder = prefixes / "fonts"
    folder.mkdir(parents=True, exist_ok=True)
    for font in FONT_FILES:
        link = folder / Path(font).name
        if not link.exists():
            link.symlink_to(font)
    config = prefixes / "fonts.conf"
    config.write_text(f"""<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>{folder}</dir>
  <cachedir>{prefixes / "fontconfig-cache"}</cachedir>
</fontconfig>
""", encoding="utf-8")
    return {"FONTCONFIG_FILE": str(config)}


def wineserver():
    for candidate in ("/usr/lib/wine/wineserver64", "/usr/lib/wine/wineserver"):
        if os.access(candidate, os.X_OK):
            return candidate
    return shutil.which("wineserver") or "wineserver"


def prefix_path(prefixes, dpi):
    return prefixes / f"dpi{dpi}"


def set_log_pixels(wine, env, key, dpi):
    """LogPixels of `key` set to `dpi` with Wine's reg. A reg that started while the
    prefix's first programs were still ending was seen to fail here (status 1) with
    two prefixes being made at once on a busy machine: once the prefix's server has
    ended, it is tried once more, and a second failure says what reg said."""
    command = [wine, "reg", "add", key, "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(dpi),
               "/f"]
    for attempt in ("first", "second"):
        result = subprocess.run(command, env=env, timeout=300, capture_output=True, text=True,
                                errors="replace")
        if result.returncode == 0:
            return
        if attempt == "second":
            raise RuntimeError(f"{' '.join(command[1:])} in {env['WINEPREFIX']} failed twice, "
                               f"status {result.returncode}: {result.stderr.strip()[-2000:]}")
        print(f"{env['WINEPREFIX']}: reg add of {key} failed (status {result.returncode}); "
              "trying again once the prefix's server has ended", file=sys.stderr)
        subprocess.run([wineserver(), "-w"], env=env, check=True, timeout=300)


def make_prefix(prefixes, dpi, wine, fonts):
    """A Wine prefix whose display has `dpi` pixels to the inch; kept once made."""
    prefix = prefix_path(prefixes, dpi)
    done = prefix / f".logpixels-{dpi}"  # made, and at this resolution
    if done.exists():
        return f"{prefix}: kept"
    shutil.rmtree(prefix, ignore_errors=True)
    env = dict(os.environ, WINEPREFIX=str(prefix), WINEDEBUG="-all", **fonts)
    env.pop("DISPLAY", None)
    started = time.monotonic()
    subprocess.run([wine, "cmd", "/c", "exit 0"], env=env, check=True, timeout=600,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for key in LOG_PIXELS_KEYS:
        set_log_pixels(wine, env, key, dpi)
    # The registry is on disk only when the prefix's server has ended.
    subprocess.run([wineserver(), "-w"], env=env, check=True, timeout=300)
    for name in ("user.reg", "system.reg"):
        text = (prefix / name).read_text(encoding="utf-8", errors="replace")
        check(f'"LogPixels"=dword:{dpi:08x}' in text, f"{prefix}/{name} has no LogPixels {dpi}")
    done.touch()
    return f"{prefix}: made in {time.monotonic() - started:.0f} s"


def make_prefixes(prefixes, dpis, wine):
    prefixes.mkdir(parents=True, exist_ok=True)
    fonts = font_environment(prefixes)
    # Two at a time: making a prefix keeps a core busy.
    with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
        for line in pool.map(lambda dpi: make_prefix(prefixes, dpi, wine, fonts), dpis):
            print(line)
    return 0


def scaled(value, dpi):
    """MulDiv(value, dpi, 96) for the positive figures here."""
    return (value * dpi + 48) // 96


def scaled_rect(rect, dpi):
    """(left, top, width, height), every figure scaled on its own as the window does."""
    return tuple(scaled(value, dpi) for value in rect)


def geometry(rect, dpi):
    left, top, width, height = scaled_rect(rect, dpi)
    return f"{width}x{height}+{left}+{top}"


def scaled_centre(rect, dpi):
    left, top, width, height = scaled_rect(rect, dpi)
    return (left + width // 2, top + height // 2)


def old_centre():
    left, top, width, height = COMMAND1
    return (left + width // 2, top + height // 2)


class ScaleSession(XSession):
    def window_size(self, window):
        shell = self.run("xdotool", "getwindowgeometry", "--shell", str(window)).stdout
        values = dict(line.split("=", 1) for line in shell.split())
        return int(values["WIDTH"]), int(values["HEIGHT"])

    def pixel(self, image, x, y):
        text = self.run("convert", str(image), "-format", f"%[fx:int(255*p{{{x},{y}}}.r)],"
                        f"%[fx:int(255*p{{{x},{y}}}.g)],%[fx:int(255*p{{{x},{y}}}.b)]",
                        "info:").stdout
        return tuple(int(part) for part in text.split(","))

    def red_span(self, image, area):
        """Width of the box around the red pixels in `area` (WxH+X+Y); 0 if none."""
        box = self.run("convert", str(image), "-crop", area, "+repage", "-fx", RED,
                       "-format", "%@", "info:").stdout
        match = re.match(r"(\d+)x(\d+)\+", box)
        if not match or self.fraction_of_pixels(image, area, RED) == 0:
            return 0
        return int(match.group(1))

    def differing_pixels(self, image, reference):
        result = self.run("compare", "-metric", "AE", str(image), str(reference), "null:",
                          check=False)
        try:
            return int(float(result.stderr.split()[0]))
        except (IndexError, ValueError):
            raise AssertionError(f"cannot compare {image} with {reference}: {result.stderr}")

    def read_text(self, image, area, work):
        """OCR of the red text in `area`: black on white, grown to a readable size."""
        mask = work / "warning-ocr.png"
        height = int(area.split("x")[1].split("+")[0])
        self.run("convert", str(image), "-crop", area, "+repage", "-fx", RED, "-negate",
                 "-bordercolor", "white", "-border", "10", "-filter", "Lanczos", "-resize",
                 f"{max(100, 400 * 25 // height)}%", str(mask))
        return self.run("tesseract", str(mask), "stdout", "--psm", "7", timeout=60).stdout


def screenshot_matching(x, window, path, reference, timeout=10.0):
    """Screenshots until one matches `reference`; the differing pixel count otherwise."""
    deadline = time.monotonic() + timeout
    while True:
        x.screenshot(window, path)
        differing = x.differing_pixels(path, reference)
        if differing == 0 or time.monotonic() > deadline:
            return differing
        time.sleep(0.3)


class Faults(list):
    """What is wrong so far; the checks that follow still run."""

    def expect(self, condition, message):
        if not condition:
            self.append(message)

    def check(self):
        check(not self, "\n".join(self))


def take_baseline(dpi, case, x):
    """Records the window idle and while the main program runs, as it is now."""
    case.put_main_program()
    window = case.start(exit_after_ms=8000)
    time.sleep(2)
    x.screenshot(window, BASELINE / "idle.png")
    x.click(window, *scaled_centre(COMMAND1, dpi))
    wait_for(lambda: case.reports(), "the main program's start")
    wait_for(lambda: x.fraction_of_pixels(x.screenshot(window, BASELINE / "running.png"),
                                          geometry(LBL_CLOSE, dpi), RED) > 0.05, "the warning")


def run_at_scale(dpi, case, x):
    faults = Faults()
    case.put_main_program()
    window = case.start(exit_after_ms=8000)
    label = geometry(LBL_CLOSE, dpi)
    width, height = x.window_size(window)
    want = (CLIENT[0] * dpi / 96, CLIENT[1] * dpi / 96)
    faults.expect(abs(width - want[0]) <= 1 and abs(height - want[1]) <= 1,
                  f"client area {width} x {height}, want {want[0]:.0f} x {want[1]:.0f}")

    idle = case.work / "idle.png"
    if dpi == 96:
        differing = screenshot_matching(x, window, idle, BASELINE / "idle.png")
        faults.expect(differing == 0, f"the idle window differs from the baseline in "
                      f"{differing} pixels")
    else:
        time.sleep(1)
        x.screenshot(window, idle)
    ground = x.pixel(idle, *(scaled(value, dpi) for value in GREEN_GROUND))
    faults.expect(all(abs(a - b) <= 40 for a, b in zip(ground, GREEN)),
                  f"the picture's ground strip is {ground} where it should be green")
    faults.expect(x.fraction_of_pixels(idle, label, RED) < 0.01,
                  "the warning shows before Start was pressed")

    if dpi != 96:
        x.click(window, *old_centre())
        time.sleep(3)
        if case.reports():
            faults.append("a click where Start stood at 96 dpi started the main program")
            faults.check()

    x.click(window, *scaled_centre(COMMAND1, dpi))
    wait_for(lambda: case.reports(), "the main program's start")
    time.sleep(0.5)
    running = case.work / "running.png"
    if dpi == 96:
        differing = screenshot_matching(x, window, running, BASELINE / "running.png")
        faults.expect(differing == 0, f"the running window differs from the baseline in "
                      f"{differing} pixels")
    else:
        x.screenshot(window, running)

    # The width the whole warning needs: its span at 96 dpi, scaled, less a tenth
    # for the font's hinting (a word cut off is far more).
    needed = x.red_span(BASELINE / "running.png", geometry(LBL_CLOSE, 96)) * dpi / 96 * 0.9
    span = x.red_span(running, label)
    faults.expect(span >= needed, f"the red warning spans {span} px, needs {needed:.0f}")
    text = " ".join(x.read_text(running, label, case.work).split())
    faults.expect(re.fullmatch(r"Do not close me ?!", text) is not None,
                  f"OCR of the warning reads {text!r}, not {WARNING!r}")

    wait_for(lambda: x.fraction_of_pixels(x.screenshot(window, case.work / "after.png"), label,
                                          RED) < 0.01, "the return to idle", timeout=60)
    faults.expect(len(case.reports()) == 1, "more than one program started")
    faults.expect(case.close(window) == 0,
                  "closing the window did not end the launcher with status 0")
    faults.check()
    print(f"{dpi} dpi: client area {width} x {height}, Start at {scaled_centre(COMMAND1, dpi)}, "
          f"warning {span} px (needs {needed:.0f}) reads {text!r}, ground {ground}")


def run_case(arguments, dpi, baseline_out=None):
    tools = ("Xvfb", "xdotool", "import", "convert", "compare") + (() if baseline_out else
                                                                    ("tesseract",))
    status = missing_tool_status(tools)
    if status is not None:
        return status
    prefix = prefix_path(arguments.prefixes.resolve(), dpi)
    check((prefix / f".logpixels-{dpi}").exists(), f"no Wine prefix at {dpi} dpi in {prefix}")
    x = ScaleSession(*SCREEN)
    x.env.update(WINEPREFIX=str(prefix), **font_environment(prefix.parent))
    case = Case(f"dpi-{dpi}", arguments.bin, arguments.work.resolve(), arguments.wine, x,
                folder=FOLDER_NAME, timeout=30.0)
    try:
        if baseline_out:
            take_baseline(dpi, case, x)
        else:
            run_at_scale(dpi, case, x)
    finally:
        case.kill()
        # Ends this prefix's own server and the programs it still serves.
        subprocess.run([wineserver(), "-k"], env=x.env, check=False,
                       timeout=60)
        x.close()
    print(f"screenshots in {case.work}")
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("action", choices=("prefixes", "check", "baseline"))
    parser.add_argument("dpi", type=int, nargs="*")
    parser.add_argument("--prefixes", type=Path, required=True)
    parser.add_argument("--wine", required=True)
    parser.add_argument("--bin", type=Path)
    parser.add_argument("--work", type=Path)
    arguments = parser.parse_args()
    if arguments.action == "prefixes":
        return make_prefixes(arguments.prefixes.resolve(), arguments.dpi, arguments.wine)
    if arguments.action == "baseline":
        BASELINE.mkdir(exist_ok=True)
        return run_case(arguments, 96, BASELINE)
    (dpi,) = arguments.dpi
    return run_case(arguments, dpi)


if __name__ == "__main__":
    sys.exit(main())
