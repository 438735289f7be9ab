"""One end-to-end case of OrvantisDemo.exe under Wine: the launcher copied into a
folder of its own, the stand-in main program and its log, and the running
launcher. Shared by the 64-bit Wine tests (launcher_under_wine.py) and the 32-bit
guest (tests/guest32/guest_e2e.py, which gets this file copied beside it)."""

import shutil
import subprocess
from pathlib import Path

WINDOW_TITLE = "Orvantis Demo"
MESSAGE_TITLE = "OrvantisDemo"


def windows_path(path):
    """The path as a Windows program under Wine sees it: the root is drive Z:."""
    return "Z:" + str(path).replace("/", "\\")


class Case:
    """FOLDER is the launcher's folder below the case's work folder; its first
    blank is where an unquoted command line would cut the main program's path.
    Every wait lasts at most TIMEOUT seconds."""

    def __init__(self, name, bin_folder, work, wine, x, folder, timeout):
        self.x = x
        self.wine = wine
        self.timeout = timeout
        self.work = work / name
        shutil.rmtree(self.work, ignore_errors=True)
        self.folder = self.work / folder
        self.folder.mkdir(parents=True)
        self.elsewhere = self.work / "current folder"
        self.elsewhere.mkdir()
        self.launcher = self.folder / "OrvantisDemo.exe"
        shutil.copy(bin_folder / "OrvantisDemo.exe", self.launcher)
        self.standin = bin_folder / "orvantis.run"
        self.log = self.work / "standin.log"
        self.record = self.folder / "orvantis.dat"
        self.process = None
        self.cut_at_blank = str(Path(folder)).split(" ", 1)[0]

    def put_main_program(self):
        shutil.copy(self.standin, self.folder / "orvantis.run")

    def put_decoys(self):
        # What an unquoted command line would start first: the path up to its first
        # blank, bare and with ".exe".
        for name in (self.cut_at_blank, self.cut_at_blank + ".exe"):
            shutil.copy(self.standin, self.work / name)

    def start(self, exit_after_ms):
        """Starts the launcher and returns its window once it is mapped."""
        env = dict(self.x.env, ORVANTIS_STANDIN_LOG=windows_path(self.log),
                   ORVANTIS_STANDIN_EXIT_AFTER_MS=str(exit_after_ms))
        self.process = subprocess.Popen([self.wine, windows_path(self.launcher)],
                                        cwd=self.elsewhere, env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return self.x.wait_for_window(WINDOW_TITLE, self.timeout)

    def wait_for_exit(self, timeout=None):
        return self.process.wait(timeout=self.timeout if timeout is None else timeout)

    def reports(self):
        """The stand-in's reports, one per program started."""
        if not self.log.exists():
            return []
        text = self.log.read_text(encoding="utf-8")
        return [block for block in text.split("\n\n") if block.strip()]

    def dismiss_message(self):
        box = self.x.wait_for_window(MESSAGE_TITLE, self.timeout)
        self.x.key(box, "Return")
        self.x.wait_until_gone(MESSAGE_TITLE, self.timeout)

    def close(self, window):
        self.x.key(window, "alt+F4")
        return self.wait_for_exit()

    def kill(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
