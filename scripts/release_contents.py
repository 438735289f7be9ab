#!/usr/bin/env python3
"""What a released program holds that is not ours: derived from its link map.

    release_contents.py components MAP --build DIR --source DIR -o COMPONENTS.json
    release_contents.py notices COMPONENTS.json --title TEXT [--crlf] -o NOTICES
    release_contents.py attributions COMPONENTS.json
    release_contents.py sbom COMPONENTS.json --archive FILE --program-path PATH
                        --version V -o SBOM.cdx.json
    release_contents.py crosscheck COMPONENTS.json --sbom FILE --archive FILE

components: every object and archive member that GNU ld's map (-Wl,-Map) says it
loaded, each mapped to the Debian package that installed it (dpkg -S), with that
package's version (dpkg-query) and /usr/share/doc/<package>/copyright. Objects from
the build or source folder are ours and are left out. An input no package owns
stops the release: nothing linked in goes unnamed. Licences come from the copyright
file: a machine-readable (DEP-5) one gives each pulled-in member the licence of the
paragraph that names its source file, else of the part's paragraph ("Files: *");
the few packages whose copyright file is free text are named in a table below.

notices: THIRD-PARTY-NOTICES.txt: the attributions the licences ask for, a summary
and, per component, its Debian package and version, SPDX expression and the full
copyright file. attributions: those sentences alone, for README.txt.

sbom: a CycloneDX 1.6 JSON SBOM of the archive's program: the components, and what
the program loads from the system (ELF DT_NEEDED, PE imports) as not-shipped
dependencies. Deterministic: time from SOURCE_DATE_EPOCH, serial number derived
from the content, sorted throughout.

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
# matches is its own component, with the copyright paragraph of its files.
PARTS = [
    # (package, archive file name, component name, DEP-5 "Files:" pattern)
    (r"mingw-w64-.*-dev", r"lib(win)?pthread\.a", "winpthreads",
     "mingw-w64-libraries/winpthreads/*"),
    # Same project and licence, but a library of its own that a shipper may ask about.
    (r"libfltk1\.3-dev", r"libfltk_images\.a", "FLTK image library", "*"),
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
FREE_TEXT_LICENCES = {
    "gcc-mingw-w64": "GPL-3.0-or-later WITH GCC-exception-3.1",
    "gcc-12": "GPL-3.0-or-later WITH GCC-exception-3.1",
    "glibc": "LGPL-2.1-or-later",
}

# DEP-5 short names that are not SPDX ids (compared in lower case). The rest of
# the GNU family is spelled out by rule below; anything unknown becomes a
# LicenseRef-, which is valid SPDX and shows that no one has mapped it.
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
DEP5_EXCEPTIONS = {
    "static linking exception": "FLTK-exception",  # FLTK's, the one package that says so
    "gcc runtime library exception": "GCC-exception-3.1",
}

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
                exception = DEP5_EXCEPTIONS.get(match.group(2).lower(),
                                                spdx_id(match.group(2)).replace(
                                                    "LicenseRef-", "") + "-exception")
                converted.append(f"{spdx_id(match.group(1))} WITH {exception}")
            else:
                converted.append(spdx_id(part))
        terms.append(" AND ".join(converted))
    return terms[0] if len(terms) == 1 else " OR ".join(f"({term})" for term in terms)


def member_source_stem(member):
    """The source file name a member was compiled from, without its extension:
    "jccolor.c.o" (CMake) and "lib32_libmingwex_a-getopt.o" (automake) alike."""
    stem = re.sub(r"\.(o|obj)$", "", member)
    stem = re.sub(r"^lib\w*?_(a|la)-", "", stem)
    return re.sub(r"\.(c|cc|cpp|cxx|s|S|asm)$", "", stem)


def licence_of(paragraphs, members, part_pattern):
    """The SPDX expression for the members taken from one component: each member
    under the paragraph that names its source file, the rest under the part's
    paragraph (or "Files: *"). A file that names each source file and has no such
    paragraph gives a member it does not name every licence it holds outside
    debian/: more than may apply, never less."""
    files = [paragraph for paragraph in paragraphs if "files" in paragraph]
    default = [paragraph for paragraph in files if part_pattern in paragraph["files"].split()]
    if not default:
        default = [paragraph for paragraph in files
                   if any(fnmatch.fnmatch(pattern, part_pattern) and
                          not pattern.startswith("debian/")
                          for pattern in paragraph["files"].split())]
    if not default:
        fail(f"no copyright paragraph for {part_pattern!r}")
    by_stem = {}
    for paragraph in files:
        for pattern in paragraph["files"].split():
            base = pattern.rsplit("/", 1)[-1]
            if "*" in base or "?" in base or pattern.startswith("debian/"):
                continue
            if part_pattern != "*" and not fnmatch.fnmatch(pattern, part_pattern):
                continue
            by_stem.setdefault(re.sub(r"\.[^.]+$", "", base), []).append(paragraph)
    expressions = set()
    for member in members:
        chosen = by_stem.get(member_source_stem(member), default)
        expressions.update(spdx_expression(paragraph["license"]) for paragraph in chosen)
    if not expressions:
        expressions.update(spdx_expression(paragraph["license"]) for paragraph in default)
    ordered = sorted(expressions)
    return ordered[0] if len(ordered) == 1 else " AND ".join(
        f"({item})" if " OR " in item else item for item in ordered)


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
        part = next(((name, pattern) for package_re, archive_re, name, pattern in PARTS
                     if re.fullmatch(package_re, package) and re.fullmatch(archive_re, archive)),
                    (None, "*"))
        group = groups.setdefault((package, part), {"inputs": {}, "members": set()})
        group["inputs"][path] = sorted(members)
        group["members"].update(members)

    components = []
    for (package, (part_name, part_pattern)), group in groups.items():
        facts = package_facts(package)
        copyright_path = Path("/usr/share/doc") / package / "copyright"
        if not copyright_path.is_file():
            fail(f"{package}: no {copyright_path}")
        copyright_text = copyright_path.read_text(errors="replace")
        paragraphs = dep5_paragraphs(copyright_text)
        if paragraphs is not None:
            licence = licence_of(paragraphs, group["members"], part_pattern)
            upstream = paragraphs[0].get("upstream-name", "").strip()
        else:
            licence = FREE_TEXT_LICENCES.get(facts["source"], "NOASSERTION")
            upstream = ""
        name = part_name or NAMES.get(facts["source"]) or upstream or facts["source"]
        components.append({
            "name": name,
            **facts,
            "licence": licence,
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
                  "Linked from: " + ", ".join(
                      f"{os.path.basename(item['file'])} ({len(item['members'])} "
                      f"{'member' if len(item['members']) == 1 else 'members'})"
                      if item["file"].endswith(".a") else os.path.basename(item["file"])
                      for item in component["inputs"]),
                  *body]
    return "\n".join(lines) + "\n"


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


def sbom(components, archive, program_path, version):
    program, _ = archive_program(archive, program_path)
    if program is None:
        fail(f"{archive.name}: no {program_path}")
    how, needed = system_dependencies(program)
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
    for library in needed:
        ref = f"system:{library}"
        refs.append(ref)
        entries.append({
            "type": "library",
            "bom-ref": ref,
            "name": library,
            "scope": "required",
            "description": "Loaded from the system the program runs on; not in the archive.",
            "properties": [
                {"name": "orvantis:found-by", "value": how},
                {"name": "orvantis:linkage", "value": "dynamic"},
                {"name": "orvantis:shipped", "value": "no"},
            ],
        })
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
    arguments = parser.parse_args()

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
