#!/usr/bin/env python3
"""Runs one command with DISPLAY set to an Xvfb of its own, and returns its status.

    with_private_x_server.py COMMAND [ARGUMENT...]
"""

import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "e2e"))
from xsession import XSession  # noqa: E402  (after the path it needs)


def main():
    x = XSession()
    try:
        return subprocess.run(sys.argv[1:], env=x.env, timeout=150, check=False).returncode
    finally:
        x.close()


if __name__ == "__main__":
    sys.exit(main())
