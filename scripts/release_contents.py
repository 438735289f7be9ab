#!/usr/bin/env python3
"""What a released program holds that is not ours: derived from its link map.

    release_contents.py components MAP --build DIR --source DIR -o COMPONENTS.json
    release_contents.py notices COMPONENTS.json --title TEXT [--crlf] -o NOTICES
    release_contents.py attributions COMPONENTS.json
    release_contents.py sbom COMPONENTS.json --archive FILE --program-path PATH
                        --version V -o SBOM.cdx.json
    release_contents.py crosscheck COMPONENTS.json --sbom FILE --archive FILE
    release_contents.py runtime-libraries PROGRAM

components: every object and archive member that GNU ld's map (-Wl,-Map) says it
loaded, each mapped to the Debian package that installed it (dpkg -S), with that
package's version (dpkg-query) and /usr/share/doc/<package>/copyright. Objects from
the build or source folder are ours and are left out. An input no package owns
stops the release: nothing linked in goes unnamed. Licences come from the copyright
file, more than may apply but never less. A machine-readable (DEP-5) one gives each
pulled-in member the licence of every paragraph whose "Files:" pattern, glob or
not, matches the member's source file: the compile unit's name in its DWARF
debugging information, or for an import library's stub the DLL's .def file. A
member whose source file cannot be told gets every licence that the copyright file
names. The few packages whose copyright file is free text are named in a table
below. A licence that cannot be told (a free-text copyright file not in the table,
an exception that has no SPDX id here) stops the release.

notices: THIRD-PARTY-NOTICES.txt: the attributions the licences ask for, a summary
and, per component, its Debian package and version, SPDX expression, the text of
each licence that SPDX does not list (its LicenseRef-) and the full copyright file.
attributions: those sentences alone, for README.txt.

sbom: a CycloneDX 1.6 JSON SBOM of the archive's program: the components, what
the program loads from the system (ELF DT_NEEDED, PE imports) as not-shipped
required dependencies, and the libraries the Linux program loads at run time if
present (runtime-libraries) as not-shipped optional ones. Deterministic: time from
SOURCE_DATE_EPOCH, serial number derived from the content, sorted throughout.

runtime-libraries: the libraries an ELF program loads by name at run time (dlopen):
every string of its .rodata section, as readelf -p shows them, that is a whole
soname "lib<name>.so.<number>". One a line; nothing if there is none.

crosscheck: the link's components, the SBOM's and the notices' in the archive are
the same set; prints each difference and exits 1 if any.
"""

import argparse
import fnmatch
import hashlib
import json
import os
import re
import subprocess
import sys
import tarfile
import tempfile
import time
import urllib.parse
import uuid
import zipfile
from pathlib import Path

# Packages that hold more than one upstream project: an archive of theirs that
# matches is a component of its own, with the copyright paragraph of its files.
SUBPROJECT_ARCHIVES = [
    # (package, archive file name, component name)
    (r"mingw-w64-.*-dev", r"lib(win)?pthread\.a", "winpthreads"),
    # Same project and licence, but a library of its own that a shipper may ask about.
    (r"libfltk1\.3-dev", r"libfltk_images\.a", "FLTK image library"),
]

# Names by Debian source package, where the upstream name is a packaging name.
NAMES = {
    "fltk1.3": "FLTK",
    "mingw-w64": "MinGW-w64 runtime",
    "gcc-mingw-w64": "GCC runtime libraries",
    "gcc-12": "GCC runtime libraries",
    "glibc": "GNU C Library",
}

# Copyright files that are not machine-readable: their licence, by source package.
# A package that is not here stops the release until someone has read its file.
FREE_TEXT_LICENCES = {
    "gcc-mingw-w64": "GPL-3.0-or-later WITH GCC-exception-3.1",
    "gcc-12": "GPL-3.0-or-later WITH GCC-exception-3.1",
    "glibc": "LGPL-2.1-or-later",
}

# DEP-5 short names that are not SPDX ids (compared in lower case). The rest of
# the GNU family is spelled out by rule below; anything unknown becomes a
# LicenseRef-, which is valid SPDX and shows that no one has mapped it, and the
# notices give its text.
DEP5_TO_SPDX = {
    "expat": "MIT",
    "mit": "MIT",
    "zlib": "Zlib",
    "bsd-by-lc-ne": "IJG",  # libjpeg-turbo's name for the IJG licence
    "jpeg": "IJG",
    "ijg": "IJG",
    "bsd-2-clause": "BSD-2-Clause",
    "bsd-3-clause": "BSD-3-Clause",
    "bsd-2-clause-netbsd": "BSD-2-Clause",
    "isc": "ISC",
    "ntp": "NTP",
    "zpl-2.1": "ZPL-2.1",
    "apache-2.0": "Apache-2.0",
    "libpng": "Libpng",
    "png": "Libpng",
    "public-domain": "LicenseRef-public-domain",
}
# Exceptions by their DEP-5 words; one not here stops the release, since an
# exception has no LicenseRef- form and a made-up id would look like SPDX's.
DEP5_EXCEPTIONS = {
    "static linking exception": "FLTK-exception",  # FLTK's, the one package that says so
    "gcc runtime library exception": "GCC-exception-3.1",
}

# Where an import library's stubs come from, by package: dlltool writes them from
# the DLL's .def file, which may lie in any of these places of the source tree.
IMPORT_LIBRARY_SOURCES = [
    (r"mingw-w64-.*-dev", ["mingw-w64-crt/lib32/{dll}.def", "mingw-w64-crt/lib64/{dll}.def",
                           "mingw-w64-crt/lib-common/{dll}.def",
                           "mingw-w64-crt/lib-common/{dll}.def.in"]),
]

# Where a member of a library that Debian ships without debugging information was
# compiled from, by the names its build gives objects: (package, archive, member
# pattern, the source paths it may come from, from the top of the source tree).
# The member gets the licence of every copyright paragraph that one of the paths
# matches: more than may apply, never less. A member that the pattern does not fit
# gets every licence of the file.
MEMBER_SOURCES = [
    # FLTK 1.3's makefiles build src/Fl_PNG_Image.cxx into Fl_PNG_Image.o, and the C
    # files of src/ and src/xutf8/ (keysym2Ucs.c) likewise. Its bundled jpeg/, png/
    # and zlib/ are not built by Debian, its GL and GLUT files go into libfltk_gl.a.
    (r"libfltk1\.3-dev", r"libfltk(_images)?\.a", r"(?P<stem>[^/]+)\.o",
     ["src/{stem}.cxx", "src/{stem}.c", "src/xutf8/{stem}.c"]),
    # libjpeg-turbo's CMake names jcapimin.c's object jcapimin.c.o; the x86-64 SIMD
    # code (jsimd.c and the .asm files) lies in simd/x86_64/.
    (r"libjpeg62-turbo-dev", r"libjpeg\.a", r"(?P<source>[^/]+\.(c|asm))\.o",
     ["{source}", "simd/x86_64/{source}"]),
]

# What a licence asks the documentation of a binary to say (the words are the
# licences' own), by SPDX id.
ATTRIBUTIONS = {
    "FLTK-exception": "OrvantisDemo is based in part on the work of the FLTK project "
                      "(http://www.fltk.org).",
    "IJG": "This software is based in part on the work of the Independent JPEG Group.",
}

WIDTH = 78


def fail(message):
    print(f"release_contents: {message}", file=sys.stderr)
    sys.exit(1)


# --- The link map.

def linked_inputs(map_text):
    """(file, member or None) for each object the linker loaded: archive members
    it pulled in and the objects it was given; shared libraries and linker
    scripts are left to the dynamic dependencies."""
    inputs = set()
    section = None
    for line in map_text.splitlines():
        if line.startswith("Archive member included"):
            section = "archive"
            continue
        if line.startswith(("Discarded input sections", "Memory Configuration",
                            "Allocating common symbols")):
            section = None
        if line.startswith("Linker script and memory map"):
            section = "load"
            continue
        if section == "archive" and line and not line[0].isspace():
            match = re.match(r"(.+?\.a)\(([^()]+)\)", line)
            if match:
                inputs.add((match.group(1), match.group(2)))
        elif section == "load" and line.startswith("LOAD "):
            path = line[5:].strip()
            if re.search(r"\.(o|obj)$", path):
                inputs.add((path, None))
    return inputs


def is_ours(path, folders):
    return any(path == folder or path.startswith(folder + os.sep) for folder in folders)


def owning_packages(paths):
    """{path: "package:arch"} through dpkg -S, trying the path as written, its
    real path and the same without /usr (merged /usr)."""
    candidates = {}
    for path in paths:
        forms = [os.path.normpath(path), os.path.realpath(path)]
        forms += [form[4:] for form in forms if form.startswith("/usr/")]
        forms += ["/usr" + form for form in forms if not form.startswith("/usr/")]
        candidates[path] = list(dict.fromkeys(forms))
    owners = {}
    every = sorted({form for forms in candidates.values() for form in forms})
    result = subprocess.run(["dpkg-query", "-S", *every], capture_output=True, text=True)
    found = {}
    for line in result.stdout.splitlines():
        match = re.match(r"([^ ]+): (/.*)$", line)
        if match and not line.startswith("diversion"):
            found[match.group(2)] = match.group(1).split(",")[0].strip()
    for path, forms in candidates.items():
        for form in forms:
            if form in found:
                owners[path] = found[form]
                break
    return owners


def package_facts(package):
    fields = "${Package}\t${Version}\t${Architecture}\t${source:Package}\t${source:Version}"
    output = subprocess.run(["dpkg-query", "-W", "-f", fields, package], check=True,
                            capture_output=True, text=True).stdout
    name, version, arch, source, source_version = output.split("\t")
    return {"package": name, "version": version, "arch": arch, "source": source,
            "source_version": source_version}


# --- Debian copyright files.

def dep5_paragraphs(text):
    """The paragraphs of a machine-readable copyright file, or None if it is not one."""
    paragraphs = []
    for block in re.split(r"\n\s*\n", text.strip("\n")):
        fields, name = {}, None
        for line in block.splitlines():
            if line.startswith("#"):
                continue
            match = re.match(r"([A-Za-z-]+):\s?(.*)$", line)
            if match and not line[0].isspace():
                name = match.group(1).lower()
                fields[name] = match.group(2)
            elif name:
                fields[name] += "\n" + line
        paragraphs.append(fields)
    if not paragraphs or "format" not in paragraphs[0] or \
            "copyright-format" not in paragraphs[0]["format"]:
        return None
    return paragraphs


def spdx_id(short_name):
    name = short_name.strip()
    lower = name.lower()
    if lower in DEP5_TO_SPDX:
        return DEP5_TO_SPDX[lower]
    match = re.fullmatch(r"(l?gpl|agpl|gfdl)-(\d(?:\.\d)?)(\+)?", lower)
    if match:
        family, number, later = match.groups()
        number = number if "." in number else number + ".0"
        return f"{family.upper()}-{number}-{'or-later' if later else 'only'}"
    # Not known to be an SPDX id: a reference of Debian's name, valid SPDX that shows
    # no one has mapped it.
    return "LicenseRef-" + re.sub(r"[^A-Za-z0-9.-]+", "-", name).strip("-")


def spdx_expression(dep5_license):
    """A DEP-5 License: first line ("GPL-2+ or MIT", "LGPL-2+ with X exception")
    as an SPDX expression."""
    first = dep5_license.split("\n")[0].strip()
    terms = []
    for alternative in re.split(r"\s+or\s+", first, flags=re.IGNORECASE):
        parts = [part for part in re.split(r"\s+and\s+|,\s*", alternative, flags=re.IGNORECASE)
                 if part]
        converted = []
        for part in parts:
            match = re.match(r"(.+?)\s+with\s+(.+)$", part, flags=re.IGNORECASE)
            if match:
                exception = DEP5_EXCEPTIONS.get(match.group(2).strip().lower())
                if exception is None:
                    fail(f"the licence {first!r} names the exception {match.group(2)!r}, which "
                         "DEP5_EXCEPTIONS does not know: add its SPDX exception id there")
                converted.append(f"{spdx_id(match.group(1))} WITH {exception}")
            else:
                converted.append(spdx_id(part))
        terms.append(" AND ".join(converted))
    return terms[0] if len(terms) == 1 else " OR ".join(f"({term})" for term in terms)


def licence_short_names(dep5_license):
    """The DEP-5 short names of a License: first line ("GPL-2+ or MIT", "LGPL-2+
    with X exception"), without the exceptions."""
    first = dep5_license.split("\n")[0].strip()
    names = []
    for part in re.split(r"\s+or\s+|\s+and\s+|,\s*", first, flags=re.IGNORECASE):
        part = re.sub(r"\s+with\s+.*$", "", part, flags=re.IGNORECASE).strip()
        if part:
            names.append(part)
    return names


def paragraph_licence(paragraph):
    if not paragraph.get("license", "").strip():
        fail(f"the copyright paragraph for {paragraph.get('files', '?')!r} names no licence")
    return spdx_expression(paragraph["license"])


def matching_paragraphs(files, source):
    """Every paragraph with a pattern that matches SOURCE (a path from the source
    tree's top). A DEP-5 "*" matches "/" too, as fnmatch's does."""
    return [paragraph for paragraph in files
            if any(fnmatch.fnmatchcase(source, pattern) for pattern in paragraph["files"].split())]


def combined_expression(expressions):
    ordered = sorted(set(expressions))
    return ordered[0] if len(ordered) == 1 else " AND ".join(
        f"({item})" if " OR " in item else item for item in ordered)


def member_licences(paragraphs, sources):
    """{member: [SPDX expression, ...]} for the members taken from one component, given the
    source files each member was built from (None: it cannot be told). More than may
    apply, never less: every paragraph that matches a source file counts, and a
    member whose source file is unknown, or matches no paragraph, gets every
    paragraph of the file."""
    files = [paragraph for paragraph in paragraphs if "files" in paragraph]
    if not files:
        fail("a machine-readable copyright file without a Files: paragraph")
    licences = {}
    for member, member_sources in sources.items():
        matched = [paragraph for source in member_sources or []
                   for paragraph in matching_paragraphs(files, source)]
        chosen = matched if member_sources and matched else files
        licences[member] = sorted({paragraph_licence(paragraph) for paragraph in chosen})
    return licences


def licence_texts(paragraphs, expression):
    """{LicenseRef-id: text} for each licence of EXPRESSION that SPDX does not list,
    from the copyright file: a stand-alone License paragraph of that name, else the
    text under a Files paragraph's License field."""
    wanted = {item for item in licence_ids(expression) if item.startswith("LicenseRef-")}
    texts = {}
    for standalone in (True, False):
        for paragraph in paragraphs:
            if "license" not in paragraph or ("files" in paragraph) == standalone:
                continue
            first, _, text = paragraph["license"].partition("\n")
            text = "\n".join(line[1:] if line.startswith(" ") else line
                             for line in text.splitlines())
            text = re.sub(r"^\.$", "", text, flags=re.MULTILINE).strip("\n")
            for name in licence_short_names(first):
                if spdx_id(name) in wanted and text.strip() and spdx_id(name) not in texts:
                    texts[spdx_id(name)] = text
    missing = sorted(wanted - set(texts))
    if missing:
        fail(f"the copyright file gives no text for {', '.join(missing)}")
    return texts


def dwarf_sources(path):
    """{member: [source file, ...]} for each member (or the object itself) of PATH
    that carries DWARF debugging information: the names of its compile units, made
    relative to the top of the source tree ("./mingw-w64-crt/gdtoa/dmisc.c")."""
    listing = subprocess.run(["objdump", "--dwarf=info", "--dwarf-depth=1", path],
                             capture_output=True, text=True).stdout
    sources, member, in_unit = {}, os.path.basename(path), False
    for line in listing.splitlines():
        header = re.match(r"^(\S.*?):\s+file format ", line)
        if header:
            found = re.search(r"\(([^()]+)\)$", header.group(1))
            member = found.group(1) if found else os.path.basename(header.group(1))
            continue
        if "DW_TAG_compile_unit" in line:
            in_unit = True
        elif "DW_TAG_" in line:
            in_unit = False
        name = re.search(r"DW_AT_name\s*:\s*(?:\([^)]*\):\s*)?(.+)$", line)
        if in_unit and name:
            source = name.group(1).strip()
            if source.startswith("/"):
                continue  # a build machine's path: where its tree began is not known
            sources.setdefault(member, []).append(os.path.normpath(source))
            in_unit = False
    return sources


def import_stub_sources(path, members, patterns):
    """The .def files that the import library stubs among MEMBERS were made from
    (dlltool names them <prefix>h.o, <prefix>t.o, <prefix>s<number>.o and gives
    them no debugging information), by the package's PATTERNS, with {dll} for the
    library's name (libkernel32.a: kernel32)."""
    dll = re.sub(r"^lib|\.a$", "", os.path.basename(path))
    return {member: [pattern.format(dll=dll) for pattern in patterns]
            for member in members if re.fullmatch(r".+(h|t|s[0-9]+)\.o", member)}


def named_sources(path, members, package):
    """The source paths that MEMBER_SOURCES gives the members of PATH by their names."""
    archive = os.path.basename(path)
    for package_re, archive_re, member_re, templates in MEMBER_SOURCES:
        if re.fullmatch(package_re, package) and re.fullmatch(archive_re, archive):
            return {member: [template.format(**match.groupdict()) for template in templates]
                    for member in members
                    for match in [re.fullmatch(member_re, member)] if match}
    return {}


# --- components

def derive_components(map_path, folders):
    inputs = linked_inputs(Path(map_path).read_text(errors="replace"))
    if not inputs:
        fail(f"{map_path}: no loaded objects found: is it a GNU ld map?")
    build = folders[0]
    resolved = {}
    for path, member in inputs:
        absolute = path if os.path.isabs(path) else os.path.join(build, path)
        absolute = os.path.normpath(absolute)
        if is_ours(absolute, folders):
            continue
        resolved.setdefault(absolute, set()).add(member or os.path.basename(absolute))
    owners = owning_packages(resolved)
    unowned = sorted(set(resolved) - set(owners))
    if unowned:
        fail("linked in, but neither ours nor from a Debian package: " + ", ".join(unowned))

    groups = {}
    for path, members in resolved.items():
        package = owners[path].split(":")[0]
        archive = os.path.basename(path)
        part_name = next((name for package_re, archive_re, name in SUBPROJECT_ARCHIVES
                          if re.fullmatch(package_re, package) and re.fullmatch(archive_re, archive)),
                         None)
        group = groups.setdefault((package, part_name), {"inputs": {}})
        group["inputs"][path] = sorted(members)

    components = []
    for (package, part_name), group in groups.items():
        facts = package_facts(package)
        copyright_path = Path("/usr/share/doc") / package / "copyright"
        if not copyright_path.is_file():
            fail(f"{package}: no {copyright_path}")
        copyright_text = copyright_path.read_text(errors="replace")
        paragraphs = dep5_paragraphs(copyright_text)
        texts = {}
        if paragraphs is not None:
            stubs = next((patterns for package_re, patterns in IMPORT_LIBRARY_SOURCES
                          if re.fullmatch(package_re, package)), [])
            sources = {}
            for path, members in group["inputs"].items():
                found = {**import_stub_sources(path, members, stubs),
                         **named_sources(path, members, package), **dwarf_sources(path)}
                sources.update({f"{os.path.basename(path)}({member})": found.get(member)
                                for member in members})
            by_member = member_licences(paragraphs, sources)
            licence = combined_expression(item for items in by_member.values() for item in items)
            texts = licence_texts(paragraphs, licence)
            upstream = paragraphs[0].get("upstream-name", "").strip()
        elif facts["source"] in FREE_TEXT_LICENCES:
            licence = FREE_TEXT_LICENCES[facts["source"]]
            sources, by_member = {}, {}
            upstream = ""
        else:
            fail(f"{package}: {copyright_path} is not machine-readable and FREE_TEXT_LICENCES "
                 f"has no licence for its source package {facts['source']}: read the file and "
                 "add its SPDX expression there (NOASSERTION is no answer for what we ship)")
        name = part_name or NAMES.get(facts["source"]) or upstream or facts["source"]
        components.append({
            "name": name,
            **facts,
            "licence": licence,
            "licence_texts": texts,
            # What each member was built from and the licence that gave it, for a
            # reviewer of tests/release/expected/.
            "members": {member: {"sources": sources.get(member),
                                 "licence": combined_expression(licences)}
                        for member, licences in sorted(by_member.items())},
            "machine_readable_copyright": paragraphs is not None,
            "copyright_file": str(copyright_path),
            "copyright": copyright_text,
            "inputs": [{"file": path, "members": members}
                       for path, members in sorted(group["inputs"].items())],
        })
    # Two components of one name (two packages of one source): the archives tell
    # them apart.
    names = [component["name"] for component in components]
    for component in components:
        if names.count(component["name"]) > 1:
            stems = sorted({re.sub(r"\.(a|o)$", "", os.path.basename(item["file"]))
                            for item in component["inputs"]})
            component["name"] += f" ({', '.join(stems)})"
    return sorted(components, key=lambda component: (component["name"], component["package"]))


def component_key(component):
    return (component["name"], component["package"], component["version"])


def purl(component):
    version = urllib.parse.quote(component["version"], safe=".-_~")
    return f"pkg:deb/debian/{component['package']}@{version}?arch={component['arch']}"


# --- notices

def licence_ids(expression):
    return set(re.findall(r"[A-Za-z0-9.+-]+", expression)) - {"AND", "OR", "WITH"}


def attributions(components):
    wanted = set()
    for component in components:
        wanted |= licence_ids(component["licence"])
    return [ATTRIBUTIONS[key] for key in sorted(ATTRIBUTIONS) if key in wanted]


def notices_text(components, title):
    rule = "=" * WIDTH
    lines = [f"Third-party notices: {title}", ""]
    sentences = attributions(components)
    if sentences:
        lines += sentences + [""]
    lines += ["This program holds the following code that is not ours, linked into it",
              "statically. Each part's copyright notices and licence texts follow, as",
              "the copyright file of the Debian package it was built from gives them.", ""]
    for component in components:
        lines.append(f"  {component['name']}: {component['package']} {component['version']}, "
                     f"{component['licence']}")
    printed = {}
    for component in components:
        copyright_file = component["copyright_file"]
        if copyright_file in printed:
            body = [f"Copyright and licences: as for {printed[copyright_file]} above "
                    f"({copyright_file})."]
        else:
            printed[copyright_file] = component["name"]
            body = [f"Copyright and licences ({copyright_file}):", rule, "",
                    component["copyright"].rstrip("\n")]
        lines += ["", rule,
                  f"Component: {component['name']}",
                  f"Debian package: {component['package']} {component['version']} "
                  f"({component['arch']}), source {component['source']} "
                  f"{component['source_version']}",
                  f"Licence (SPDX): {component['licence']}",
                  *licence_text_lines(component),
                  "Linked from: " + ", ".join(
                      f"{os.path.basename(item['file'])} ({len(item['members'])} "
                      f"{'member' if len(item['members']) == 1 else 'members'})"
                      if item["file"].endswith(".a") else os.path.basename(item["file"])
                      for item in component["inputs"]),
                  *body]
    return "\n".join(lines) + "\n"


def licence_text_lines(component):
    """The text of each licence in the component's expression that SPDX does not
    list, so that its LicenseRef- says what it stands for."""
    lines = []
    for reference, text in sorted(component.get("licence_texts", {}).items()):
        lines += [f"{reference}:", *("  " + line if line else "" for line in text.splitlines())]
    return lines


def notice_components(text):
    """(name, package, version) of each component section of a notices file."""
    return set(re.findall(r"^Component: (.+)\nDebian package: (\S+) (\S+) ", text,
                          flags=re.MULTILINE))


# --- The archive and its program.

def archive_program(archive, program_path):
    """The bytes of the program and of the notices in an archive."""
    wanted = {}
    if archive.name.endswith(".zip"):
        with zipfile.ZipFile(archive) as opened:
            for name in opened.namelist():
                wanted[name] = opened.read(name)
    else:
        with tarfile.open(archive) as opened:
            for member in opened.getmembers():
                if member.isfile():
                    wanted[member.name] = opened.extractfile(member).read()
    folder = program_path.split("/")[0]
    return wanted.get(program_path), wanted.get(f"{folder}/THIRD-PARTY-NOTICES.txt")


def system_dependencies(program):
    """What the program loads from the system it runs on."""
    if program[:4] == b"\x7fELF":
        with tempfile.NamedTemporaryFile() as copy:
            copy.write(program)
            copy.flush()
            dynamic = subprocess.run(["readelf", "-W", "--dynamic", copy.name], check=True,
                                     capture_output=True, text=True).stdout
        return "ELF DT_NEEDED", sorted(set(re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]",
                                                      dynamic)))
    import pefile
    image = pefile.PE(data=program, fast_load=True)
    image.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_IMPORT"]])
    return "PE import", sorted({entry.dll.decode().lower()
                                for entry in getattr(image, "DIRECTORY_ENTRY_IMPORT", [])})


# A whole soname, as dlopen() is given it: "libatk-bridge-2.0.so.0".
SONAME = re.compile(r"lib[A-Za-z0-9_+-]+(?:\.[A-Za-z0-9_+-]+)*\.so\.[0-9]+")


def runtime_libraries(program_path):
    """The libraries an ELF program loads by name at run time: the strings of its
    .rodata that are a whole soname. A program that never calls dlopen has none;
    one that does names each library in a string literal, which lands in .rodata."""
    with open(program_path, "rb") as opened:
        if opened.read(4) != b"\x7fELF":
            return []
    # Bytes that are no text (tables in .rodata) are left as they are: they never
    # make a soname.
    dump = subprocess.run(["readelf", "-W", "-p", ".rodata", program_path], capture_output=True)
    errors = dump.stderr.decode(errors="replace")
    if dump.returncode != 0 and "was not dumped because it does not exist" not in errors:
        fail(f"readelf -p .rodata {program_path}: {errors.strip()}")
    strings = re.findall(r"^\s*\[\s*[0-9a-f]+\]  (.*)$", dump.stdout.decode(errors="replace"),
                         flags=re.MULTILINE)
    # A string may follow other constants with no NUL between (a table's last byte,
    # which readelf prints as its first character): the soname is what ends the
    # string after a character that cannot be part of it.
    ending = re.compile(r"(?<![A-Za-z0-9_+.-])" + SONAME.pattern + r"$")
    found = (ending.search(text) for text in strings)
    return sorted({match.group() for match in found if match})


def sbom(components, archive, program_path, version):
    program, _ = archive_program(archive, program_path)
    if program is None:
        fail(f"{archive.name}: no {program_path}")
    how, needed = system_dependencies(program)
    with tempfile.NamedTemporaryFile() as copy:
        copy.write(program)
        copy.flush()
        optional = runtime_libraries(copy.name)
    epoch = int(os.environ["SOURCE_DATE_EPOCH"])
    program_name = program_path.split("/")[-1]
    root_ref = f"OrvantisDemo@{version}"
    entries, refs = [], []
    for component in components:
        ref = purl(component) + "#" + re.sub(r"[^A-Za-z0-9.+-]+", "-", component["name"]).strip("-")
        refs.append(ref)
        entries.append({
            "type": "library",
            "bom-ref": ref,
            "name": component["name"],
            "version": component["version"],
            "scope": "required",
            "licenses": [{"expression": component["licence"]}],
            "purl": purl(component),
            "properties": sorted([
                {"name": "orvantis:linkage", "value": "static"},
                {"name": "orvantis:shipped", "value": "in the program"},
                {"name": "orvantis:debian-source",
                 "value": f"{component['source']} {component['source_version']}"},
            ] + [{"name": "orvantis:linked-from",
                  "value": os.path.basename(item["file"])} for item in component["inputs"]],
                key=lambda item: (item["name"], item["value"])),
        })
    def system_library(ref, library, scope, description, found_by, linkage):
        refs.append(ref)
        entries.append({
            "type": "library",
            "bom-ref": ref,
            "name": library,
            "scope": scope,
            "description": description,
            "properties": [
                {"name": "orvantis:found-by", "value": found_by},
                {"name": "orvantis:linkage", "value": linkage},
                {"name": "orvantis:shipped", "value": "no"},
            ],
        })

    for library in needed:
        system_library(f"system:{library}", library, "required",
                       "Loaded from the system the program runs on; not in the archive.",
                       how, "dynamic")
    for library in optional:
        system_library(f"system-optional:{library}", library, "optional",
                       "Loaded at run time if present (dlopen); the program runs without it. "
                       "Not in the archive.",
                       "soname string in .rodata", "dlopen")
    document = {
        "$schema": "http://cyclonedx.org/schema/bom-1.6.schema.json",
        "bomFormat": "CycloneDX",
        "specVersion": "1.6",
        "serialNumber": "",
        "version": 1,
        "metadata": {
            "timestamp": time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(epoch)),
            "component": {
                "type": "application",
                "bom-ref": root_ref,
                "name": "OrvantisDemo",
                "version": version,
                "hashes": [{"alg": "SHA-256", "content": hashlib.sha256(program).hexdigest()}],
                "properties": [
                    {"name": "orvantis:archive", "value": archive.name},
                    {"name": "orvantis:archive-sha256",
                     "value": hashlib.sha256(archive.read_bytes()).hexdigest()},
                    {"name": "orvantis:path-in-archive", "value": program_path},
                ],
            },
            "properties": [{"name": "orvantis:program", "value": program_name}],
        },
        "components": sorted(entries, key=lambda entry: entry["bom-ref"]),
        "dependencies": [{"ref": root_ref, "dependsOn": sorted(refs)}] +
                        [{"ref": ref, "dependsOn": []} for ref in sorted(refs)],
    }
    content = json.dumps(document, sort_keys=True).encode()
    document["serialNumber"] = "urn:uuid:" + str(uuid.uuid5(
        uuid.NAMESPACE_URL, "orvantis-sbom:" + hashlib.sha256(content).hexdigest()))
    return json.dumps(document, indent=2, sort_keys=True, ensure_ascii=False) + "\n"


def sbom_components(document):
    return {(entry["name"], purl_package(entry["purl"]), entry["version"])
            for entry in document.get("components", []) if "purl" in entry}


def purl_package(value):
    match = re.match(r"pkg:deb/debian/([^@]+)@", value)
    return match.group(1) if match else value


# --- crosscheck

def crosscheck(components, sbom_path, archive, program_path):
    faults = []
    link = {component_key(component) for component in components}
    document = json.loads(Path(sbom_path).read_text())
    in_sbom = sbom_components(document)
    program, notices = archive_program(archive, program_path)
    if notices is None:
        faults.append(f"{archive.name}: no THIRD-PARTY-NOTICES.txt")
        in_notices = set()
    else:
        in_notices = notice_components(notices.decode(errors="replace").replace("\r\n", "\n"))
    for name, found in (("the SBOM", in_sbom), ("the notices", in_notices)):
        for item in sorted(link - found):
            faults.append(f"linked, but not in {name}: {item[0]} ({item[1]} {item[2]})")
        for item in sorted(found - link):
            faults.append(f"in {name}, but not linked: {item[0]} ({item[1]} {item[2]})")
    if program is not None:
        wanted = hashlib.sha256(program).hexdigest()
        found = [item["content"] for item in document["metadata"]["component"].get("hashes", [])]
        if found != [wanted]:
            faults.append(f"the SBOM's program SHA-256 {found} is not {program_path}'s {wanted}")
    else:
        faults.append(f"{archive.name}: no {program_path}")
    return faults


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    derive = commands.add_parser("components")
    derive.add_argument("map")
    derive.add_argument("--build", required=True)
    derive.add_argument("--source", required=True)
    derive.add_argument("-o", "--output", required=True)
    notices = commands.add_parser("notices")
    notices.add_argument("components")
    notices.add_argument("--title", required=True)
    notices.add_argument("--crlf", action="store_true")
    notices.add_argument("-o", "--output", required=True)
    attribution = commands.add_parser("attributions")
    attribution.add_argument("components")
    bill = commands.add_parser("sbom")
    bill.add_argument("components")
    bill.add_argument("--archive", required=True, type=Path)
    bill.add_argument("--program-path", required=True)
    bill.add_argument("--version", required=True)
    bill.add_argument("-o", "--output", required=True)
    check = commands.add_parser("crosscheck")
    check.add_argument("components")
    check.add_argument("--sbom", required=True)
    check.add_argument("--archive", required=True, type=Path)
    check.add_argument("--program-path", required=True)
    loaded = commands.add_parser("runtime-libraries")
    loaded.add_argument("program")
    arguments = parser.parse_args()

    if arguments.command == "runtime-libraries":
        for library in runtime_libraries(arguments.program):
            print(library)
        return 0
    if arguments.command == "components":
        folders = [os.path.realpath(arguments.build), os.path.realpath(arguments.source)]
        components = derive_components(arguments.map, folders)
        Path(arguments.output).write_text(json.dumps(components, indent=1, sort_keys=True) + "\n")
        for component in components:
            print(f"release_contents: {component['name']}: {component['package']} "
                  f"{component['version']}, {component['licence']}")
        return 0
    components = json.loads(Path(arguments.components).read_text())
    if arguments.command == "notices":
        text = notices_text(components, arguments.title)
        newline = "\r\n" if arguments.crlf else "\n"
        Path(arguments.output).write_bytes(text.replace("\n", newline).encode())
    elif arguments.command == "attributions":
        for sentence in attributions(components):
            print(sentence)
    elif arguments.command == "sbom":
        Path(arguments.output).write_text(
            sbom(components, arguments.archive, arguments.program_path, arguments.version))
    elif arguments.command == "crosscheck":
        faults = crosscheck(components, arguments.sbom, arguments.archive, arguments.program_path)
        for fault in faults:
            print(f"crosscheck: {arguments.archive.name}: {fault}", file=sys.stderr)
        if faults:
            return 1
        print(f"crosscheck: {arguments.archive.name}: the link, the SBOM and the notices name "
              f"the same {len(components)} components")
    return 0


if __name__ == "__main__":
    sys.exit(main())
