#!/usr/bin/env python3
"""What a program asks of the system it runs on, read from the file's own
structures (ELF section headers and dynamic section, the PE import directory)
rather than through readelf, objdump or pefile, which the release tool uses: a
fault in the tool's reading then shows as a difference.

    program_reading.py PROGRAM

prints the libraries PROGRAM needs (DT_NEEDED, or imported DLLs, lower case) and
those it names as whole sonames in its read-only data (loaded at run time).
"""

import re
import struct
import sys

# The same strict form as the release's: a whole NUL-terminated string that is a
# soname, "lib<name>.so.<number>".
SONAME = re.compile(rb"lib[A-Za-z0-9_+-]+(?:\.[A-Za-z0-9_+-]+)*\.so\.[0-9]+")
SONAME_ENDING = re.compile(rb"(?<![A-Za-z0-9_+.-])" + SONAME.pattern + rb"$")

DT_NEEDED = 1
SHT_DYNAMIC = 6


class FormatError(Exception):
    pass


def elf_sections(data):
    """{name: (type, offset, size, link)} of a 64-bit little-endian ELF file."""
    if data[:4] != b"\x7fELF" or data[4] != 2 or data[5] != 1:
        raise FormatError("not a 64-bit little-endian ELF file")
    section_offset, = struct.unpack_from("<Q", data, 0x28)
    entry_size, count, names_index = struct.unpack_from("<HHH", data, 0x3A)
    headers = []
    for index in range(count):
        name, kind, _flags, _address, offset, size, link = struct.unpack_from(
            "<IIQQQQI", data, section_offset + index * entry_size)
        headers.append((name, kind, offset, size, link))
    names_offset = headers[names_index][2]
    sections = {}
    for name, kind, offset, size, link in headers:
        end = data.index(b"\0", names_offset + name)
        sections[data[names_offset + name:end].decode()] = (kind, offset, size, link, headers)
    return sections


def elf_needed(data):
    needed = set()
    for kind, offset, size, link, headers in elf_sections(data).values():
        if kind != SHT_DYNAMIC:
            continue
        strings = headers[link][2]
        for entry in range(offset, offset + size, 16):
            tag, value = struct.unpack_from("<qQ", data, entry)
            if tag == 0:
                break
            if tag == DT_NEEDED:
                end = data.index(b"\0", strings + value)
                needed.add(data[strings + value:end].decode())
    return needed


def elf_runtime_sonames(data):
    """The whole sonames among the NUL-terminated strings of .rodata."""
    rodata = elf_sections(data).get(".rodata")
    if rodata is None:
        return set()
    _kind, offset, size, _link, _headers = rodata
    # A string may follow other constants with no NUL between (a table's last byte):
    # the soname is what ends the string after a byte that cannot be part of it.
    found = (SONAME_ENDING.search(text) for text in data[offset:offset + size].split(b"\0"))
    return {match.group().decode() for match in found if match}


def pe_imports(data):
    """The DLLs a PE32 or PE32+ image imports (its import directory), in lower case."""
    if data[:2] != b"MZ":
        raise FormatError("not a PE image")
    header, = struct.unpack_from("<I", data, 0x3C)
    if data[header:header + 4] != b"PE\0\0":
        raise FormatError("no PE signature")
    sections_count, = struct.unpack_from("<H", data, header + 6)
    optional_size, = struct.unpack_from("<H", data, header + 20)
    optional = header + 24
    magic, = struct.unpack_from("<H", data, optional)
    directories = optional + {0x10B: 96, 0x20B: 112}[magic]
    import_rva, _import_size = struct.unpack_from("<II", data, directories + 8)
    table = optional + optional_size
    sections = [struct.unpack_from("<IIII", data, table + index * 40 + 8)
                for index in range(sections_count)]

    def file_offset(rva):
        for virtual_size, address, raw_size, raw_offset in sections:
            if address <= rva < address + max(virtual_size, raw_size):
                return raw_offset + rva - address
        raise FormatError(f"RVA {rva:#x} lies in no section")

    dlls = set()
    if import_rva == 0:
        return dlls
    descriptor = file_offset(import_rva)
    while True:
        fields = struct.unpack_from("<IIIII", data, descriptor)
        if fields == (0, 0, 0, 0, 0):
            return dlls
        name = file_offset(fields[3])
        dlls.add(data[name:data.index(b"\0", name)].decode().lower())
        descriptor += 20


def needed_libraries(data):
    """What the program loads from the system before it starts."""
    return elf_needed(data) if data[:4] == b"\x7fELF" else pe_imports(data)


def runtime_libraries(data):
    """What the Linux program loads by name once it runs; none for an exe."""
    return elf_runtime_sonames(data) if data[:4] == b"\x7fELF" else set()


def main():
    data = open(sys.argv[1], "rb").read()
    print("needs:", " ".join(sorted(needed_libraries(data))))
    print("loads at run time:", " ".join(sorted(runtime_libraries(data))))
    return 0


if __name__ == "__main__":
    sys.exit(main())
