#!/usr/bin/env python3
"""The hardening of a Windows exe, read from the file alone (python3-pefile).

    windows_hardening.py EXE [--version V]

- DllCharacteristics: ASLR (DYNAMIC_BASE, and HIGH_ENTROPY_VA for PE32+), DEP
  (NX_COMPAT) and TERMINAL_SERVER_AWARE;
- the base relocations are kept, so that ASLR can move the image;
- no section is both writable and executable;
- the static imports are only DLLs that Windows always takes from System32 (the
  KnownDLLs of Windows 7 to 11) and COMCTL32, which the manifest's side-by-side
  dependency resolves;
- the manifest names every supported Windows by its supportedOS id, requests no
  execution level and (with --version) carries the project version;
- the stack protector: functions compare a canary at one relocated address before
  they return (32-bit code), and libssp's handler is linked in.

Prints each fault and exits 1 if there is any.
"""

import argparse
import re
import struct
import sys
import xml.etree.ElementTree as ElementTree

import pefile

from program_reading import pe_imports
from windows_dlls import ALLOWED_IMPORTS

DYNAMIC_BASE = 0x0040
HIGH_ENTROPY_VA = 0x0020
NX_COMPAT = 0x0100
TERMINAL_SERVER_AWARE = 0x8000
RELOCS_STRIPPED = 0x0001
MEM_EXECUTE = 0x20000000
MEM_WRITE = 0x80000000


SUPPORTED_OS = {
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "Windows 7",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "Windows 8",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "Windows 8.1",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "Windows 10 and 11",
}

# libssp's __stack_chk_fail writes this before it ends the program.
SSP_MESSAGE = b"*** stack smashing detected ***"
# Fewer functions than this comparing a canary at one address is no protector.
MIN_CANARY_CHECKS = 10


def manifest_text(image):
    if not hasattr(image, "DIRECTORY_ENTRY_RESOURCE"):
        return None
    for kind in image.DIRECTORY_ENTRY_RESOURCE.entries:
        if kind.id != pefile.RESOURCE_TYPE["RT_MANIFEST"]:
            continue
        for name in kind.directory.entries:
            for language in name.directory.entries:
                data = language.data.struct
                return image.get_data(data.OffsetToData, data.Size).decode("utf-8")
    return None


def local_name(tag):
    return tag.rsplit("}", 1)[-1]


def check_manifest(image, version, faults):
    text = manifest_text(image)
    if text is None:
        faults.append("no manifest resource")
        return
    try:
        root = ElementTree.fromstring(text.encode())
    except ElementTree.ParseError as error:
        faults.append(f"the manifest is no XML: {error}")
        return
    named = {element.get("Id", "").lower() for element in root.iter()
             if local_name(element.tag) == "supportedOS"}
    missing = [name for guid, name in SUPPORTED_OS.items() if guid not in named]
    if missing:
        faults.append(f"the manifest names no supportedOS id for {', '.join(missing)}")
    if any(local_name(element.tag) == "requestedExecutionLevel" for element in root.iter()):
        faults.append("the manifest requests an execution level")
    if version is not None:
        numbers = [int(part) for part in version.split(".")] + [0, 0, 0, 0]
        wanted = ".".join(str(number) for number in numbers[:4])
        own = [element for element in root if local_name(element.tag) == "assemblyIdentity"]
        found = own[0].get("version") if own else None
        if found != wanted:
            faults.append(f"the manifest's assemblyIdentity version is {found!r}, not {wanted!r}")


def relocated_offsets(image):
    """File offsets of the 32-bit addresses that the base relocations fix up."""
    offsets = set()
    for block in getattr(image, "DIRECTORY_ENTRY_BASERELOC", []):
        for entry in block.entries:
            if entry.type == pefile.RELOCATION_TYPE["IMAGE_REL_BASED_HIGHLOW"]:
                offsets.add(image.get_offset_from_rva(entry.rva))
    return offsets


def canary_checks(image, data):
    """The most functions that compare a canary at one writable address, and that
    address: "sub reg, [address]" followed by "jne", where the address is
    relocated (so it is one, not chance bytes) and lies in a writable section.
    32-bit code only; the epilogue GCC emits for -fstack-protector."""
    writable = [(section.VirtualAddress, section.VirtualAddress + section.Misc_VirtualSize)
                for section in image.sections if section.Characteristics & MEM_WRITE]
    base = image.OPTIONAL_HEADER.ImageBase
    relocated = relocated_offsets(image)
    counts = {}
    for match in re.finditer(rb"\x2b[\x05\x0d\x15\x1d\x25\x2d\x35\x3d](.{4})(?:\x75|\x0f\x85)",
                             data, re.DOTALL):
        if match.start(1) not in relocated:
            continue
        rva = struct.unpack("<I", match.group(1))[0] - base
        if any(start <= rva < end for start, end in writable):
            counts[rva] = counts.get(rva, 0) + 1
    if not counts:
        return 0, None
    rva = max(counts, key=counts.get)
    return counts[rva], rva


def check_stack_protector(image, data, faults):
    if SSP_MESSAGE not in data:
        faults.append("libssp's __stack_chk_fail is not linked in (no \"stack smashing detected\")")
    if image.OPTIONAL_HEADER.Magic != 0x10B:
        return  # the canary pattern below is 32-bit code's
    if not relocated_offsets(image):
        faults.append("without base relocations the stack canary's checks cannot be told apart")
        return
    count, rva = canary_checks(image, data)
    if count < MIN_CANARY_CHECKS:
        faults.append(f"only {count} functions compare a stack canary before they return: "
                      "not built with -fstack-protector-strong")


def hardening_faults(data, version=None):
    """The hardening faults of the exe whose bytes are DATA, as sentences."""
    faults = []
    image = pefile.PE(data=data)
    wide = image.OPTIONAL_HEADER.Magic == 0x20B
    flags = image.OPTIONAL_HEADER.DllCharacteristics
    wanted = {"DYNAMIC_BASE (--dynamicbase)": DYNAMIC_BASE, "NX_COMPAT (--nxcompat)": NX_COMPAT,
              "TERMINAL_SERVER_AWARE (--tsaware)": TERMINAL_SERVER_AWARE}
    if wide:
        wanted["HIGH_ENTROPY_VA (--high-entropy-va)"] = HIGH_ENTROPY_VA
    for name, bit in wanted.items():
        if not flags & bit:
            faults.append(f"DllCharacteristics 0x{flags:04x} lacks {name}")

    relocations = image.OPTIONAL_HEADER.DATA_DIRECTORY[
        pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_BASERELOC"]]
    if image.FILE_HEADER.Characteristics & RELOCS_STRIPPED or relocations.Size == 0:
        faults.append("the base relocations are stripped: ASLR cannot move the image")

    for section in image.sections:
        if section.Characteristics & MEM_WRITE and section.Characteristics & MEM_EXECUTE:
            name = section.Name.rstrip(b"\0").decode(errors="replace")
            faults.append(f"section {name} is both writable and executable")

    dlls = pe_imports(data)
    if dlls - ALLOWED_IMPORTS:
        faults.append(f"imports DLLs that are neither KnownDLLs nor COMCTL32: "
                      f"{sorted(dlls - ALLOWED_IMPORTS)}")

    check_manifest(image, version, faults)
    check_stack_protector(image, data, faults)
    return faults


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("exe", nargs="+")
    parser.add_argument("--version")
    arguments = parser.parse_args()
    failed = False
    for path in arguments.exe:
        with open(path, "rb") as exe:
            data = exe.read()
        faults = hardening_faults(data, arguments.version)
        for fault in faults:
            print(f"windows_hardening: {path}: {fault}", file=sys.stderr)
        print(f"windows_hardening: {path}: {'faults found' if faults else 'hardened'}")
        failed = failed or bool(faults)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
