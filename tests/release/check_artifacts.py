#!/usr/bin/env python3
"""Checks what scripts/release.sh wrote into dist/.

    check_artifacts.py DIST --version V --epoch SECONDS --key KEY [--demo-key]
                       [--signed] [--forbid TEXT ...]
    check_artifacts.py --symbols-of PROGRAM

The archives: their names, exactly the expected entries in sorted order, the
commit's time, root as owner and fixed modes. README.txt: the record key's
fingerprint (never the key), the program's SHA-256, where it goes, the notices file
by name. THIRD-PARTY-NOTICES.txt: in the tarball the attributions FLTK's and the
IJG's licences ask for, at its top and in README.txt; in the zip, neither (the exe
links no FLTK and no libjpeg) but the MinGW-w64 runtime, winpthreads and GCC's. The Windows
exe: a PE32 GUI image stamped with the commit's time whose version resource is
the project version, hardened as windows_hardening.py checks it (which also owns
the list of DLLs it may import). The Linux program: a stripped x86-64 ELF that
needs only libraries every X11 desktop has, no symbol of glibc newer than 2.34 nor
of libstdc++ newer than GCC 11's (what its README.txt promises), and passes
Debian's hardening-check; its README.txt lists exactly the libraries it loads at
run time if present (the sonames in its read-only data, program_reading.py). No
binary holds any of the --forbid texts (build folders). --symbols-of checks one
Linux program's symbol versions alone, as for the release.
Prints each fault and exits 1 if there is any.
"""

import argparse
import hashlib
import io
import re
import stat
import subprocess
import sys
import tarfile
import tempfile
import time
import zipfile
from pathlib import Path

import pefile

from program_reading import needed_libraries, runtime_libraries
from windows_hardening import hardening_faults

# What every X11 desktop has; FLTK and libjpeg are linked into the program.
LINUX_DESKTOP_LIBRARIES = {
    "libX11.so.6", "libXext.so.6", "libXft.so.2", "libfontconfig.so.1", "libXrender.so.1",
    "libXinerama.so.1", "libXcursor.so.1", "libXfixes.so.3", "libpng16.so.16",
    "libstdc++.so.6", "libgcc_s.so.1", "libm.so.6", "libc.so.6", "ld-linux-x86-64.so.2"}
# The newest symbol versions the program may need: what README.txt promises, glibc
# 2.34 and the C++ runtime of GCC 11 (GLIBCXX_3.4.29), as Fedora 35 has them. A
# symbol of a newer version would make the program fail to start there.
LINUX_NEWEST_VERSIONS = {"GLIBC": (2, 34), "GLIBCXX": (3, 4, 29)}
LINUX_PROMISE = "the README's promise: glibc 2.34, GCC 11's C++ runtime"
LINUX_README_NEEDS = ["glibc 2.34 or newer", "C++ runtime of GCC 11 or newer",
                      "an X11 display, or XWayland", "X11 client libraries"]
FLTK_ATTRIBUTION = ("OrvantisDemo is based in part on the work of the FLTK project "
                    "(http://www.fltk.org).")
IJG_ATTRIBUTION = "This software is based in part on the work of the Independent JPEG Group."
HARDENING_ITEMS = ["Position Independent Executable", "Stack protected",
                   "Fortify Source functions", "Read-only relocations", "Immediate binding"]

faults = []


def expect(condition, message):
    if not condition:
        faults.append(message)
    return condition


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def check_readme(where, text, program, program_bytes, arguments):
    fingerprint = sha256(arguments.key.encode())[:8]
    expect(f"Record key fingerprint: {fingerprint} " in text,
           f"{where}: no fingerprint {fingerprint} of the record key")
    expect(arguments.key not in text, f"{where}: holds the record key itself")
    expect(f"SHA-256 of {program}: {sha256(program_bytes)}\n" in text,
           f"{where}: does not give the SHA-256 of the {program} beside it")
    expect(re.search(r"beside the main program\s+orvantis\.run", text) is not None,
           f"{where}: does not say that {program} goes beside orvantis.run")
    expect(("demo build" in text) == arguments.demo_key,
           f"{where}: the demo build warning is {'missing' if arguments.demo_key else 'wrong'}")
    expect(("Authenticode-signed" in text) == arguments.signed,
           f"{where}: says the wrong thing about the signature")
    expect("THIRD-PARTY-NOTICES.txt" in text, f"{where}: does not name THIRD-PARTY-NOTICES.txt")


def check_notices(where, text, readme, attributions, wanted, unwanted):
    """The notices name what the program links (by component heading) and the
    attributions stand before the first component and in README.txt."""
    flat_readme = " ".join(readme.split())
    head = " ".join(text.split("\n====", 1)[0].split())
    for attribution in (FLTK_ATTRIBUTION, IJG_ATTRIBUTION):
        shown = attribution in head
        expect(shown == (attribution in attributions),
               f"{where}: the attribution {attribution!r} is {'missing' if not shown else 'wrong'}"
               " at the top")
        expect((attribution in flat_readme) == shown,
               f"{where}: README.txt and the notices disagree on {attribution!r}")
    names = re.findall(r"^Component: (.+)$", text, re.MULTILINE)
    for name in wanted:
        expect(any(found.startswith(name) for found in names),
               f"{where}: no component {name!r} in {names}")
    for name in unwanted:
        expect(not any(name.lower() in found.lower() for found in names),
               f"{where}: names {name!r}, which the program does not link")


def check_no_build_paths(where, data, arguments):
    for text in arguments.forbid:
        expect(text.encode() not in data, f"{where}: holds the build path {text!r}")


def version_numbers(version):
    parts = [int(part) for part in version.split(".")] + [0, 0, 0]
    return (parts[0] << 16 | parts[1], parts[2] << 16 | parts[3])


def check_windows_exe(where, data, arguments):
    image = pefile.PE(data=data)
    expect(image.OPTIONAL_HEADER.Magic == 0x10B, f"{where}: not a PE32 image")
    expect(image.OPTIONAL_HEADER.Subsystem == 2, f"{where}: not a Windows GUI program")
    expect(image.FILE_HEADER.TimeDateStamp == arguments.epoch,
           f"{where}: PE time stamp {image.FILE_HEADER.TimeDateStamp}, not the commit's "
           f"time {arguments.epoch}")
    for fault in hardening_faults(data, arguments.version):
        expect(False, f"{where}: {fault}")

    fixed = image.VS_FIXEDFILEINFO[0]
    wanted = version_numbers(arguments.version)
    for name in ("File", "Product"):
        found = (getattr(fixed, f"{name}VersionMS"), getattr(fixed, f"{name}VersionLS"))
        expect(found == wanted, f"{where}: {name.upper()}VERSION {found}, not {wanted} "
                                f"of version {arguments.version}")
    strings = {}
    for info in image.FileInfo[0]:
        if info.Key == b"StringFileInfo":
            for table in info.StringTable:
                strings.update({key.decode(): value.decode() for key, value in table.entries.items()})
    for name in ("FileVersion", "ProductVersion"):
        expect(strings.get(name) == arguments.version,
               f"{where}: {name} string {strings.get(name)!r}, not {arguments.version!r}")


def check_linux_program(where, data):
    expect(data[:4] == b"\x7fELF" and data[18:20] == b"\x3e\x00", f"{where}: not an x86-64 ELF")
    expect(b".symtab" not in data, f"{where}: not stripped")
    with tempfile.TemporaryDirectory() as folder:
        program = Path(folder) / "OrvantisDemo"
        program.write_bytes(data)
        check_linux_needs(where, program)
        check_linux_hardening(where, program)


def readelf(*arguments):
    return subprocess.run(["readelf", "-W", *arguments], check=True, capture_output=True,
                          text=True).stdout


def check_linux_needs(where, program):
    """The program starts wherever an X11 desktop with glibc 2.34 or newer is."""
    needed = needed_libraries(Path(program).read_bytes())
    expect(needed <= LINUX_DESKTOP_LIBRARIES,
           f"{where}: needs libraries a desktop may lack: {sorted(needed - LINUX_DESKTOP_LIBRARIES)}")
    versions = readelf("--version-info", str(program))
    symbols = versioned_symbols(program)
    for family, newest in LINUX_NEWEST_VERSIONS.items():
        found = {tuple(int(part) for part in number.split("."))
                 for number in re.findall(rf"Name: {family}_([0-9.]+)\b", versions)}
        expect(bool(found), f"{where}: no {family} symbol versions found (is it linked shared?)")
        for version in sorted(number for number in found if number > newest):
            name = f"{family}_{'.'.join(map(str, version))}"
            expect(False, f"{where}: needs {name}, newer than {family}_"
                          f"{'.'.join(map(str, newest))} ({LINUX_PROMISE}), for: "
                          f"{', '.join(symbols.get(name, ['(no symbol named)']))}")


def versioned_symbols(program):
    """{"GLIBC_2.36": ["arc4random", ...]}: the symbols the program takes from each
    version, as objdump -T shows them (demangled)."""
    table = subprocess.run(["objdump", "-T", "-C", str(program)], check=True, capture_output=True,
                           text=True).stdout
    symbols = {}
    for version, name in re.findall(r"\*UND\*\s+\S+\s+\(?([A-Z]+_[0-9.]+)\)?\s+(.+)$", table,
                                    re.MULTILINE):
        symbols.setdefault(version, []).append(name.strip())
    return {version: sorted(names) for version, names in symbols.items()}


def check_linux_hardening(where, program):
    """What dpkg-buildflags' hardening=+all gives, as Debian's hardening-check reads it.
    Control flow protection (CET) is not asked for: Debian 12's start files carry no
    CET notes, so no program linked here has them."""
    report = subprocess.run(["hardening-check", str(program)],
                            capture_output=True, text=True).stdout
    for item in HARDENING_ITEMS:
        line = re.search(rf"^ {re.escape(item)}: (.*)$", report, re.MULTILINE)
        expect(line is not None and line.group(1).startswith("yes"),
               f"{where}: hardening-check: {item}: {line.group(1) if line else 'not reported'}")


def check_zip(path, folder, arguments):
    stamp = time.gmtime(arguments.epoch)[:6]
    stamp = stamp[:5] + (stamp[5] // 2 * 2,)  # zip keeps even seconds
    names = [f"{folder}/OrvantisDemo.exe", f"{folder}/README.txt",
             f"{folder}/THIRD-PARTY-NOTICES.txt"]
    with zipfile.ZipFile(path) as archive:
        entries = archive.infolist()
        expect([entry.filename for entry in entries] == names,
               f"{path.name}: entries {[entry.filename for entry in entries]}, not {names}")
        for entry in entries:
            mode = entry.external_attr >> 16
            wanted_mode = 0o755 if entry.filename.endswith(".exe") else 0o644
            expect(entry.date_time == stamp, f"{path.name}:{entry.filename}: dated {entry.date_time}")
            expect(stat.S_IMODE(mode) == wanted_mode and stat.S_ISREG(mode),
                   f"{path.name}:{entry.filename}: mode {oct(mode)}")
            expect(entry.extra == b"", f"{path.name}:{entry.filename}: extra fields")
        files = {entry.filename: archive.read(entry) for entry in entries}
    exe = files.get(names[0], b"")
    check_windows_exe(f"{path.name}:OrvantisDemo.exe", exe, arguments)
    check_no_build_paths(f"{path.name}:OrvantisDemo.exe", exe, arguments)
    readme = files.get(names[1], b"").decode()
    expect("\n" not in readme.replace("\r\n", ""), f"{path.name}:README.txt: lines not ended by CRLF")
    check_readme(f"{path.name}:README.txt", readme.replace("\r\n", "\n"), "OrvantisDemo.exe", exe,
                 arguments)
    notices = files.get(names[2], b"").decode()
    expect("\n" not in notices.replace("\r\n", ""),
           f"{path.name}:THIRD-PARTY-NOTICES.txt: lines not ended by CRLF")
    check_notices(f"{path.name}:THIRD-PARTY-NOTICES.txt", notices.replace("\r\n", "\n"),
                  readme, [], ["MinGW-w64 runtime", "winpthreads", "GCC runtime libraries"],
                  ["FLTK", "jpeg"])


def check_tar(path, folder, arguments):
    expected = [(folder, 0o755, tarfile.DIRTYPE), (f"{folder}/OrvantisDemo", 0o755, tarfile.REGTYPE),
                (f"{folder}/README.txt", 0o644, tarfile.REGTYPE),
                (f"{folder}/THIRD-PARTY-NOTICES.txt", 0o644, tarfile.REGTYPE)]
    raw = path.read_bytes()
    expect(raw[4:8] == b"\0\0\0\0", f"{path.name}: gzip header carries a time")
    with tarfile.open(fileobj=io.BytesIO(raw), mode="r:gz") as archive:
        members = archive.getmembers()
        found = [(member.name, member.mode, member.type) for member in members]
        expect(found == expected, f"{path.name}: entries {found}, not {expected}")
        for member in members:
            expect(member.mtime == arguments.epoch, f"{path.name}:{member.name}: dated {member.mtime}")
            expect((member.uid, member.gid, member.uname, member.gname) == (0, 0, "", ""),
                   f"{path.name}:{member.name}: owner {member.uid}:{member.gid} "
                   f"{member.uname}:{member.gname}")
        files = {member.name: archive.extractfile(member).read() for member in members
                 if member.isfile()}
    program = files.get(f"{folder}/OrvantisDemo", b"")
    check_linux_program(f"{path.name}:OrvantisDemo", program)
    check_no_build_paths(f"{path.name}:OrvantisDemo", program, arguments)
    readme = files.get(f"{folder}/README.txt", b"").decode()
    check_readme(f"{path.name}:README.txt", readme, "OrvantisDemo", program, arguments)
    flat = " ".join(readme.split())
    for need in LINUX_README_NEEDS:
        expect(need in flat, f"{path.name}:README.txt: does not say what it needs: {need!r}")
    expect("needs nothing else" not in flat, f"{path.name}:README.txt: says it needs nothing else")
    loaded = sorted(runtime_libraries(program))
    listed = re.search(r"Loaded at run time if present; the program runs without them:\n"
                       r"((?:  - .*\n)+)", readme)
    listed = sorted(re.findall(r"^  - (.+)$", listed.group(1), re.MULTILINE)) if listed else []
    expect(listed == loaded, f"{path.name}:README.txt: lists {listed} as loaded at run time, "
                             f"the program loads {loaded}")
    notices = files.get(f"{folder}/THIRD-PARTY-NOTICES.txt", b"").decode()
    check_notices(f"{path.name}:THIRD-PARTY-NOTICES.txt", notices, readme,
                  [FLTK_ATTRIBUTION, IJG_ATTRIBUTION], ["FLTK", "libjpeg-turbo"],
                  ["MinGW", "winpthreads"])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("dist", type=Path, nargs="?")
    parser.add_argument("--version")
    parser.add_argument("--epoch", type=int)
    parser.add_argument("--key")
    parser.add_argument("--demo-key", action="store_true")
    parser.add_argument("--signed", action="store_true")
    parser.add_argument("--forbid", action="append", default=[])
    parser.add_argument("--symbols-of", type=Path)
    arguments = parser.parse_args()
    if arguments.symbols_of is not None:
        check_linux_needs(arguments.symbols_of.name, arguments.symbols_of)
        for fault in faults:
            print(f"check_artifacts: {fault}", file=sys.stderr)
        return 1 if faults else 0
    if None in (arguments.dist, arguments.version, arguments.epoch, arguments.key):
        parser.error("DIST, --version, --epoch and --key are needed to check a release")

    base = f"OrvantisDemo-{arguments.version}{'-demokey' if arguments.demo_key else ''}"
    windows, linux = f"{base}-windows-x86", f"{base}-linux-x86_64"
    names = sorted(path.name for path in arguments.dist.iterdir())
    archives = [f"{windows}.zip", f"{linux}.tar.gz"]
    sboms = [f"{name}.cdx.json" for name in archives]
    wanted = sorted(["SHA256SUMS", *archives, *sboms])
    if expect(names == wanted, f"dist/ holds {names}, not {wanted}"):
        sums = (arguments.dist / "SHA256SUMS").read_text()
        for name in archives + sboms:
            expect(f"{sha256((arguments.dist / name).read_bytes())}  {name}\n" in sums,
                   f"SHA256SUMS: no line for {name}")
        check_zip(arguments.dist / f"{windows}.zip", windows, arguments)
        check_tar(arguments.dist / f"{linux}.tar.gz", linux, arguments)
    for fault in faults:
        print(f"check_artifacts: {fault}", file=sys.stderr)
    print(f"check_artifacts: {arguments.dist}: {'faults found' if faults else 'as expected'}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
