#!/usr/bin/env python3
"""The order of OrvantisDemo.exe's own calls to Windows, from a Wine relay trace.

Three promises that no unit test can see, since they are about the program's run
as a whole:

* the DLL search is narrowed before anything can load a DLL: on the main thread,
  the lookup of SetDefaultDllDirectories and its call with
  LOAD_LIBRARY_SEARCH_SYSTEM32 (0x800) come before CoInitializeEx,
  InitCommonControlsEx, any LoadLibrary and the first CreateWindowExW;
* COM ends after every COM object is released: OLE's picture object is destroyed
  before the program calls CoUninitialize;
* window ghosting is off before the window exists: DisableProcessWindowsGhosting
  comes before the first CreateWindowExW (Wine has no ghosts, so only the call can
  be seen).

The launcher runs in a Wine prefix of its own whose registry limits the relay
trace to those calls (RelayInclude), so that it stays a few thousand lines. The
trace holds every process the Wine server runs meanwhile, and the DLLs' own calls:
the launcher's main thread is the one that starts at the exe's entry point ("Starting
thread proc", at ImageBase + AddressOfEntryPoint of the exe file), which also leaves
out Wine's own start-up before it (DLLs attached, TLS callbacks, a theme loaded);
the program's own calls are those that return into the exe's image. The picture's
end comes from Wine's trace channel of its picture object. The window is closed as
a window manager's close box does, and the launcher must end by itself.

    call_order_under_wine.py --bin DIR --prefix DIR --work DIR --wine RUNNER
"""

import argparse
import os
import re
import struct
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "e2e"))
from launcher_case import WINDOW_TITLE  # noqa: E402  (after the path it needs)
from xsession import XSession, missing_tool_status  # noqa: E402

EXE = "OrvantisDemo.exe"
# Every call the program could make that loads a DLL, or starts what does.
LOADING_CALLS = ("CoInitializeEx", "CoInitialize", "OleInitialize", "InitCommonControlsEx",
                 "InitCommonControls", "LoadLibraryA", "LoadLibraryW", "LoadLibraryExA",
                 "LoadLibraryExW", "CreateWindowExW", "CreateWindowExA")
TRACED_CALLS = ("GetProcAddress", "SetDefaultDllDirectories", "SetDllDirectoryW",
                "CoUninitialize", "DisableProcessWindowsGhosting") + LOADING_CALLS
LOAD_LIBRARY_SEARCH_SYSTEM32 = 0x800
# "0024:Starting thread proc 00000001400014D0 (arg=0000000067FF0000)"
THREAD_START = re.compile(r"^([0-9a-f]+):Starting thread proc ([0-9A-Fa-f]+) ")
# "0024:Call KERNEL32.GetProcAddress(7b600000,14003552a \"SetDefaultDllDirectories\") ret=140009ca1"
CALL = re.compile(r"^([0-9a-f]+):Call ([\w-]+)\.(\w+)\((.*)\) ret=([0-9a-f]+)$")
# "0024:trace:olepicture:OLEPictureImpl_Destroy (00000000003A7C10)"
PICTURE_DESTROYED = re.compile(r"^([0-9a-f]+):trace:olepicture:OLEPictureImpl_Destroy ")
PICTURE_END = "(OLE's picture object destroyed)"


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def wine(runner, env, *arguments, timeout):
    return subprocess.run([runner, *arguments], env=env, capture_output=True, text=True,
                          timeout=timeout, check=False)


def limit_relay_to_the_programs_calls(runner, env):
    """Writes the relay lists into the prefix's registry (made on first use)."""
    # Making the prefix on first use takes most of this time.
    done = wine(runner, env, "reg", "add", r"HKCU\Software\Wine\Debug", "/v", "RelayInclude",
                "/t", "REG_SZ", "/d", ";".join(TRACED_CALLS), "/f", timeout=600)
    check(done.returncode == 0, f"reg add RelayInclude failed ({done.returncode}): {done.stderr}")


def image_of(exe):
    """(ImageBase, SizeOfImage, entry point address) from the exe's PE header."""
    data = exe.read_bytes()
    header = struct.unpack_from("<I", data, 0x3C)[0] + 24  # the optional header
    magic = struct.unpack_from("<H", data, header)[0]
    entry = struct.unpack_from("<I", data, header + 16)[0]
    base = struct.unpack_from("<Q" if magic == 0x20B else "<I", data,
                              header + (24 if magic == 0x20B else 28))[0]
    size = struct.unpack_from("<I", data, header + 56)[0]
    return base, size, base + entry


def run_and_close(runner, env, bin_folder, work, x):
    """Runs the launcher until its window shows, closes it, and returns the trace."""
    trace_path = work / "relay.log"
    with open(trace_path, "w", encoding="utf-8", errors="replace") as trace:
        process = subprocess.Popen(
            [runner, str(bin_folder / EXE)], cwd=work, stdout=subprocess.DEVNULL, stderr=trace,
            env=dict(env, DISPLAY=x.display, WINEDEBUG="+relay,trace+olepicture"))
        try:
            window = x.wait_for_window(WINDOW_TITLE, timeout=60)
            x.close_window(window)
            status = process.wait(timeout=60)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
    check(status == 0, f"the launcher ended with status {status} after its window was closed")
    return trace_path.read_text(encoding="utf-8", errors="replace").splitlines()


def program_events(lines, exe):
    """(name, arguments) of each call the program made on its main thread, and of
    the picture's end on that thread, in order, from the program's entry on."""
    base, size, entry = image_of(exe)
    main_thread = next((start.group(1) for line in lines
                        if (start := THREAD_START.match(line)) and
                        int(start.group(2), 16) == entry), None)
    check(main_thread is not None, f"no thread started at the exe's entry point {entry:#x}")
    found = []
    started = False
    for line in lines:
        if not line.startswith(main_thread + ":"):
            continue
        started = started or THREAD_START.match(line) is not None
        if not started:
            continue  # Wine's start-up in the program's process
        if (call := CALL.match(line)) and base <= int(call.group(5), 16) < base + size:
            found.append((call.group(3), call.group(4)))
        elif PICTURE_DESTROYED.match(line):
            found.append((PICTURE_END, None))
    return found


def check_narrowing_first(main_thread):
    """The narrowing precedes the first call that can load a DLL."""
    names = [name for name, _ in main_thread]
    missing = [name for name in ("CoInitializeEx", "InitCommonControlsEx", "CreateWindowExW")
               if name not in names]
    check(not missing, f"the trace lacks {missing}: it does not show the program's run")
    lookup = next((i for i, (name, arguments) in enumerate(main_thread)
                   if name == "GetProcAddress" and '"SetDefaultDllDirectories"' in arguments),
                  None)
    narrowing = next((i for i, (name, arguments) in enumerate(main_thread)
                      if name == "SetDefaultDllDirectories" and
                      re.fullmatch(r"[0-9a-f]+", arguments) and
                      int(arguments, 16) == LOAD_LIBRARY_SEARCH_SYSTEM32), None)
    first_load = next(i for i, (name, _) in enumerate(main_thread) if name in LOADING_CALLS)
    check(lookup is not None, "SetDefaultDllDirectories was never looked up")
    check(narrowing is not None, "SetDefaultDllDirectories(00000800) was never called")
    loading_name, loading_arguments = main_thread[first_load]
    check(lookup < narrowing < first_load,
          f"the DLL search is narrowed too late: {loading_name}({loading_arguments}) "
          f"is call {first_load}, the lookup call {lookup}, the narrowing call {narrowing}")


def check_picture_released_before_com_ends(main_thread):
    """OLE's picture object is destroyed before CoUninitialize, which comes once."""
    names = [name for name, _ in main_thread]
    check(names.count("CoUninitialize") == 1,
          f"CoUninitialize was called {names.count('CoUninitialize')} times, not once")
    check(PICTURE_END in names, "OLE's picture object was never destroyed")
    com_end = names.index("CoUninitialize")
    late = [i for i, name in enumerate(names) if name == PICTURE_END and i > com_end]
    check(not late, "OLE's picture object was destroyed after CoUninitialize: "
          f"calls {late}, COM ended at call {com_end}")


def check_no_ghost_before_the_window(main_thread):
    """Ghosting is turned off once, before the first window is made."""
    names = [name for name, _ in main_thread]
    check(names.count("DisableProcessWindowsGhosting") == 1,
          "DisableProcessWindowsGhosting was called "
          f"{names.count('DisableProcessWindowsGhosting')} times, not once")
    check(names.index("DisableProcessWindowsGhosting") < names.index("CreateWindowExW"),
          "ghosting is turned off only after the window was made")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", type=Path, required=True)
    parser.add_argument("--prefix", type=Path, required=True)
    parser.add_argument("--work", type=Path, required=True)
    parser.add_argument("--wine", required=True)
    arguments = parser.parse_args()
    status = missing_tool_status(("Xvfb", "xdotool"))
    if status is not None:
        return status
    work = arguments.work.resolve()
    work.mkdir(parents=True, exist_ok=True)
    env = dict(os.environ, WINEPREFIX=str(arguments.prefix.resolve()), WINEDEBUG="-all")
    # The launcher runs in the work folder: a runner given by a relative path is
    # taken from here.
    runner = str(Path(arguments.wine).resolve()) if "/" in arguments.wine else arguments.wine
    limit_relay_to_the_programs_calls(runner, env)
    x = XSession(1280, 1024)
    try:
        lines = run_and_close(runner, env, arguments.bin.resolve(), work, x)
    finally:
        x.close()
    main_thread = program_events(lines, arguments.bin.resolve() / EXE)
    print("The program's own calls on its main thread, from its entry on:")
    for i, (name, args) in enumerate(main_thread):
        print(f"{i:3} {name}" if args is None else f"{i:3} {name}({args})")
    check_narrowing_first(main_thread)
    check_picture_released_before_com_ends(main_thread)
    check_no_ghost_before_the_window(main_thread)
    print("call order: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
