#!/usr/bin/env python3
"""Starts a Windows launcher under Wine on an Xvfb of its own and checks that its
window appears and shows its picture; then closes it.

    start_under_wine.py EXE --wine RUNNER --screenshot PNG
"""

import argparse
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "e2e"))
from xsession import XSession  # noqa: E402  (after the path it needs)

WINDOW_TITLE = "Orvantis Demo"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("exe", type=Path)
    parser.add_argument("--wine", required=True)
    parser.add_argument("--screenshot", type=Path, required=True)
    arguments = parser.parse_args()

    folder = Path(tempfile.mkdtemp(prefix="orvantis-signed-"))
    launcher = folder / "OrvantisDemo.exe"
    shutil.copy(arguments.exe, launcher)
    x = XSession()
    process = None
    try:
        process = subprocess.Popen([arguments.wine, "Z:" + str(launcher).replace("/", "\\")],
                                   env=x.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        window = x.wait_for_window(WINDOW_TITLE, timeout=60.0)
        # The picture has many colours; an empty or black window has few.
        x.screenshot(arguments.screenshot, window)
        colours = int(x.run("identify", "-format", "%k", str(arguments.screenshot)).stdout)
        if colours < 100:
            raise AssertionError(f"the window shows {colours} colours, not its picture")
        x.key(window, "alt+F4")
        status = process.wait(timeout=60)
        if status != 0:
            raise AssertionError(f"the launcher ended with status {status} when closed")
        print(f"start_under_wine: {arguments.exe.name}: window shown ({colours} colours), "
              f"closed with status 0")
    finally:
        if process and process.poll() is None:
            process.kill()
            process.wait()
        x.close()
        shutil.rmtree(folder, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
