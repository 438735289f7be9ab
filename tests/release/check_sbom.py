#!/usr/bin/env python3
"""Checks the SBOMs and notices that scripts/release.sh wrote into dist/ against a
reviewed expectation, not against the tool that wrote them.

    check_sbom.py DIST --schemas FOLDER --version V --epoch SECONDS
                  [--link ARCHIVE_SUFFIX=MAP ...] [--source FOLDER] [--expected FOLDER]

The expectation, tests/release/expected/<archive suffix>.txt (windows-x86.zip,
linux-x86_64.tar.gz), is a table that a reviewer writes and keeps by hand (its
form is at the top of each file): for each component that the archive's program
holds and that is not ours, the Debian package it comes from, the files it is
linked from and its licences, one a line, each surprising one with the reason;
and the libraries the program loads at run time if present. Versions are not in
it: each package's is read from dpkg-query here.
For each archive, <archive>.cdx.json beside it:
  - validates against CycloneDX's bom-1.6 JSON schema (FOLDER holds the schema files
    of @cyclonedx/cyclonedx-library's res/schema/; the schema's references to the
    SPDX and JSF schemas resolve from there, never from the network);
  - names the program in the archive, at the project version, with its SHA-256;
  - the time is SOURCE_DATE_EPOCH's, the serial number a UUID;
  - its statically linked components and those of THIRD-PARTY-NOTICES.txt in the
    archive are the expectation's (the same packages, files and licences, in any
    order), each at the version Debian has installed of the expected package, and
    the notices give the text of every LicenseRef-;
  - the required not-shipped dependencies are exactly the program's DT_NEEDED
    libraries (Linux) or imported DLLs (Windows), and the optional ones exactly the
    sonames in its read-only data and the expectation's, all read from the file
    here (program_reading.py), not with the tool's readelf or pefile.
With --link, the system's archives and objects that the link map names (read here)
are exactly the files the SBOM's components are linked from.
On a difference it names each one, component by component, for review against the
package's copyright file and the link map: the expectation changes only by hand.
Prints each fault and exits 1 if there is any.
"""

import argparse
import hashlib
import json
import re
import subprocess
import sys
import tarfile
import time
import zipfile
from pathlib import Path

import jsonschema

from check_artifacts import expect, faults
from program_reading import needed_libraries, runtime_libraries

ROOT = Path(__file__).resolve().parents[2]
EXPECTED = Path(__file__).resolve().parent / "expected"
SUFFIXES = ("windows-x86.zip", "linux-x86_64.tar.gz")


def archive_files(archive):
    """{name: bytes} of the regular files in a zip or tar.gz."""
    files = {}
    if archive.name.endswith(".zip"):
        with zipfile.ZipFile(archive) as opened:
            for entry in opened.infolist():
                if not entry.is_dir():
                    files[entry.filename] = opened.read(entry)
    else:
        with tarfile.open(archive) as opened:
            for member in opened.getmembers():
                if member.isfile():
                    files[member.name] = opened.extractfile(member).read()
    return files


def licence_terms(expression):
    """The terms that an SPDX expression joins by AND at its top level, as a set:
    "A AND (B OR C) AND D WITH E" gives {"A", "(B OR C)", "D WITH E"}."""
    terms, depth, start = set(), 0, 0
    for index, character in enumerate(expression):
        depth += {"(": 1, ")": -1}.get(character, 0)
        if depth == 0 and expression.startswith(" AND ", index):
            terms.add(expression[start:index].strip())
            start = index + len(" AND ")
    terms.add(expression[start:].strip())
    return frozenset(term for term in terms if term)


class Component(tuple):
    """(name, package, licences, linked from): the two last are sets."""

    def __new__(cls, name, package, licences, linked):
        return super().__new__(cls, (name, package, frozenset(licences), frozenset(linked)))

    name = property(lambda self: self[0])
    package = property(lambda self: self[1])
    licences = property(lambda self: self[2])
    linked = property(lambda self: self[3])


def read_expected(path):
    """(components, optional) from a reviewer's table: the statically linked parts
    and the sonames loaded at run time if present."""
    components, optional = set(), set()
    block, last = {}, None

    def close(number):
        if not block:
            return
        missing = [key for key in ("component", "package", "linked from", "licence")
                   if not block.get(key)]
        if missing:
            raise SystemExit(f"check_sbom: {path}:{number}: the block of "
                             f"{block.get('component', ['?'])[0]!r} has no {', '.join(missing)}")
        components.add(Component(block["component"][0], block["package"][0], block["licence"],
                                 [item.strip() for line in block["linked from"]
                                  for item in line.split(",") if item.strip()]))
        block.clear()

    lines = path.read_text().splitlines()
    for number, line in enumerate(lines, 1):
        if line.startswith("#"):
            continue
        if not line.strip():
            close(number)
            last = None
            continue
        if line[0].isspace():
            # A reason under the line above it ("why: ..." and its continuation), or
            # the continuation of a long "linked from:".
            if line.strip().startswith("why:") and last is not None:
                last = "why"
            elif last == "linked from":
                block[last][-1] += ", " + line.strip()
            elif last != "why":
                raise SystemExit(f"check_sbom: {path}:{number}: an indented line that is "
                                 f"neither a why: nor a continued linked from: {line!r}")
            continue
        key, separator, value = line.partition(":")
        value = value.strip()
        if not separator or not value or key not in (
                "component", "package", "linked from", "licence", "loaded at run time"):
            raise SystemExit(f"check_sbom: {path}:{number}: not a line of the table: {line!r}")
        if key == "loaded at run time":
            optional.add(value)
        elif key in ("component", "package") and key in block:
            raise SystemExit(f"check_sbom: {path}:{number}: a second {key}: line in one block; "
                             "a blank line goes between two components")
        else:
            block.setdefault(key, []).append(value)
        last = key
    close(len(lines))
    return components, optional


def sbom_components(document):
    found = set()
    for entry in document.get("components", []):
        if "purl" not in entry:
            continue
        package = re.match(r"pkg:deb/debian/([^@?#]+)@", entry["purl"])
        licences = set()
        for item in entry.get("licenses", []):
            licences |= licence_terms(item.get("expression", ""))
        linked = [item["value"] for item in entry.get("properties", [])
                  if item["name"] == "orvantis:linked-from"]
        found.add(Component(entry.get("name", ""), package.group(1) if package else entry["purl"],
                            licences, linked))
    return found


def notice_sections(text):
    """{component: section text} of a THIRD-PARTY-NOTICES.txt."""
    parts = re.split(r"^Component: ", text, flags=re.MULTILINE)[1:]
    return {part.split("\n", 1)[0]: part for part in parts}


def notice_components(sections):
    found = set()
    for name, section in sections.items():
        package = re.search(r"^Debian package: (\S+) ", section, re.MULTILINE)
        licence = re.search(r"^Licence \(SPDX\): (.+)$", section, re.MULTILINE)
        linked = re.search(r"^Linked from: (.+)$", section, re.MULTILINE)
        files = [re.sub(r" \(\d+ members?\)$", "", item)
                 for item in linked.group(1).split(", ")] if linked else []
        found.add(Component(name, package.group(1) if package else "",
                            licence_terms(licence.group(1)) if licence else set(), files))
    return found


def installed_version(package):
    return subprocess.run(["dpkg-query", "-W", "-f", "${Version}", package],
                          capture_output=True, text=True).stdout


def differences(expected, found, what):
    """What FOUND (the SBOM's or the notices' components) says otherwise than the
    expectation, component by component, in the table's words."""
    lines = []
    by_name = {component.name: component for component in found}
    wanted = {component.name: component for component in expected}
    for name in sorted(set(wanted) | set(by_name)):
        old, new = wanted.get(name), by_name.get(name)
        if new is None:
            lines.append(f"component {name} ({old.package}): in the expectation, not in {what}")
            continue
        if old is None:
            lines.append(f"component {name} ({new.package}): in {what}, not in the expectation; "
                         f"licence {' AND '.join(sorted(new.licences))}, linked from "
                         f"{', '.join(sorted(new.linked))}")
            continue
        if old.package != new.package:
            lines.append(f"component {name}: package {new.package} in {what}, {old.package} in "
                         "the expectation")
        for key, label in ((2, "licence"), (3, "linked from")):
            for item in sorted(new[key] - old[key]):
                lines.append(f"component {name}: {label} {item}: in {what}, not in the expectation")
            for item in sorted(old[key] - new[key]):
                lines.append(f"component {name}: {label} {item}: in the expectation, not in {what}")
    return lines


def compare(where, what, expected, found, expected_path):
    """A fault naming each difference between the expectation and what DIST holds."""
    lines = differences(expected, found, what)
    if not lines:
        return True
    faults.append(f"{where}: {what} differs from the reviewed expectation {expected_path}:\n  " +
                  "\n  ".join(lines) + "\n  Review each difference against the package's "
                  "/usr/share/doc/<package>/copyright and the link map "
                  "(build/release-contents/): a licence or a file that no one has read about is "
                  "a fault of the release, not of the table. Only a difference that is right goes "
                  "into the table, by hand, with a why: line under a licence that would surprise "
                  "a reader.")
    return False


def linked_system_files(map_path, source):
    """The basenames of the archives and objects outside SOURCE that a GNU ld map
    says were loaded: what the SBOM's components must be linked from."""
    files = set()
    for line in Path(map_path).read_text(errors="replace").splitlines():
        member = re.match(r"^(/\S+?\.a)\([^()\s]+\)(?:\s|$)", line)
        loaded = re.match(r"^LOAD (/\S+\.o(?:bj)?)$", line)
        path = (member or loaded).group(1) if member or loaded else None
        if path and not Path(path).resolve().is_relative_to(source):
            files.add(Path(path).name)
    return files


def schema_validator(folder):
    """bom-1.6's validator with every schema of FOLDER in its store, under both
    its $id and the URL that a relative $ref in bom-1.6 resolves to."""
    store = {}
    main = None
    for path in sorted(folder.glob("*.schema.json")):
        schema = json.loads(path.read_text())
        if "$id" in schema:
            store[schema["$id"]] = schema
            store[schema["$id"].rsplit("/", 1)[0] + "/" + path.name] = schema
        if path.name.startswith("bom-1.6") and "strict" not in path.name:
            main = schema
    if main is None:
        raise SystemExit(f"check_sbom: no bom-1.6 schema in {folder}")

    def offline(url):
        raise jsonschema.RefResolutionError(f"not in the local schema store: {url}")

    resolver = jsonschema.RefResolver.from_schema(
        main, store=store, handlers={"http": offline, "https": offline})
    validator_class = jsonschema.validators.validator_for(main)
    validator_class.check_schema(main)
    return validator_class(main, resolver=resolver,
                           format_checker=validator_class.FORMAT_CHECKER)


def check_sbom(archive, sbom_path, validator, arguments):
    where = sbom_path.name
    document = json.loads(sbom_path.read_text())
    errors = sorted(validator.iter_errors(document), key=lambda error: list(error.path))
    for error in errors[:10]:
        faults.append(f"{where}: schema: {'/'.join(map(str, error.path))}: {error.message}")
    expect(not errors, f"{where}: {len(errors)} schema errors")

    folder = archive.name.removesuffix(".zip").removesuffix(".tar.gz")
    program_path = f"{folder}/OrvantisDemo.exe" if archive.name.endswith(".zip") \
        else f"{folder}/OrvantisDemo"
    files = archive_files(archive)
    program = files.get(program_path)
    notices = files.get(f"{folder}/THIRD-PARTY-NOTICES.txt")
    root = document.get("metadata", {}).get("component", {})
    expect(root.get("name") == "OrvantisDemo" and root.get("version") == arguments.version,
           f"{where}: metadata.component is {root.get('name')} {root.get('version')}, not "
           f"OrvantisDemo {arguments.version}")
    if expect(program is not None, f"{archive.name}: no {program_path}"):
        digest = hashlib.sha256(program).hexdigest()
        expect(root.get("hashes") == [{"alg": "SHA-256", "content": digest}],
               f"{where}: metadata.component's hash is not {program_path}'s SHA-256 {digest}")
    stamp = time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(arguments.epoch))
    expect(document.get("metadata", {}).get("timestamp") == stamp,
           f"{where}: timestamp {document.get('metadata', {}).get('timestamp')}, not {stamp}")
    expect(re.fullmatch(r"urn:uuid:[0-9a-f]{8}-[0-9a-f]{4}-5[0-9a-f]{3}-[89ab][0-9a-f]{3}-"
                        r"[0-9a-f]{12}", document.get("serialNumber", "")) is not None,
           f"{where}: serial number {document.get('serialNumber')!r} is no name-based UUID")

    # What is linked in: the SBOM and the notices say what the expectation says.
    suffix = next(suffix for suffix in SUFFIXES if archive.name.endswith(suffix))
    expected_path = arguments.expected / f"{suffix}.txt"
    if not expect(expected_path.is_file(), f"{where}: no expectation {expected_path}"):
        return
    expected, expected_optional = read_expected(expected_path)
    compare(where, "the SBOM", expected, sbom_components(document), expected_path)
    sections = {}
    if expect(notices is not None, f"{archive.name}: no THIRD-PARTY-NOTICES.txt"):
        sections = notice_sections(notices.decode(errors="replace").replace("\r\n", "\n"))
        compare(f"{archive.name}", "THIRD-PARTY-NOTICES.txt", expected,
                notice_components(sections), expected_path)
    components = {entry.get("name"): entry for entry in document.get("components", [])
                  if "purl" in entry}
    for name, package, licences, _linked in sorted(expected):
        wanted = installed_version(package)
        expect(bool(wanted), f"{expected_path.name}: {name}: Debian has no package {package}")
        entry = components.get(name, {})
        if entry:
            expect(entry.get("version") == wanted and re.match(
                rf"pkg:deb/debian/{re.escape(package)}@", entry["purl"]) is not None,
                   f"{where}: {name}: version {entry.get('version')}, purl {entry['purl']}; "
                   f"Debian has {package} {wanted!r}")
        section = sections.get(name, "")
        if section:
            expect(re.search(rf"^Debian package: {re.escape(package)} {re.escape(wanted)} ",
                             section, re.MULTILINE) is not None,
                   f"{archive.name}: THIRD-PARTY-NOTICES.txt: {name} is not at {package} {wanted}")
            for reference in sorted(set(re.findall(r"LicenseRef-[A-Za-z0-9.-]+",
                                                   " ".join(licences)))):
                expect(re.search(rf"^{re.escape(reference)}:\n  \S", section, re.MULTILINE)
                       is not None, f"{archive.name}: THIRD-PARTY-NOTICES.txt: {name}: no text "
                                    f"for {reference}")

    # What the program loads from the system, read from the program here.
    if program is not None:
        system = [entry for entry in document.get("components", []) if "purl" not in entry]
        needed = sorted(needed_libraries(program))
        listed = sorted(entry["name"] for entry in system if entry.get("scope") == "required")
        expect(listed == needed, f"{where}: required system dependencies {listed}, but the "
                                 f"program needs {needed}")
        loaded = sorted(runtime_libraries(program))
        optional = sorted(entry["name"] for entry in system if entry.get("scope") == "optional")
        expect(optional == loaded, f"{where}: optional system dependencies {optional}, but the "
                                   f"program loads {loaded} at run time")
        expect(loaded == sorted(expected_optional),
               f"{where}: the program loads {loaded} at run time, the expectation "
               f"{expected_path.name} lists {sorted(expected_optional)}; review why it loads "
               "them, and add a line to the table by hand only if it should")
        expect(len(system) == len(listed) + len(optional),
               f"{where}: system dependencies of another scope: "
               f"{[entry['name'] for entry in system if entry.get('scope') not in ('required', 'optional')]}")
        refs = {entry["bom-ref"] for entry in document.get("components", [])}
        graph = {item["ref"]: set(item["dependsOn"]) for item in document.get("dependencies", [])}
        expect(graph.get(root.get("bom-ref")) == refs,
               f"{where}: the program's dependsOn is not every component")

    link = arguments.links.get(suffix)
    if link is not None:
        in_map = linked_system_files(link, arguments.source.resolve())
        in_sbom = {file for component in sbom_components(document) for file in component.linked}
        if expect(in_map == in_sbom, f"{where}: linked from {sorted(in_sbom)}, but the link map "
                                     f"loads {sorted(in_map)} from the system"):
            print(f"check_sbom: {archive.name}: the link map loads the {len(in_map)} files "
                  "the SBOM's components are linked from")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("dist", type=Path)
    parser.add_argument("--schemas", type=Path)
    parser.add_argument("--version")
    parser.add_argument("--epoch", type=int)
    parser.add_argument("--link", action="append", default=[],
                        help="ARCHIVE_SUFFIX=MAP, e.g. windows-x86.zip=build/release-contents/...")
    parser.add_argument("--source", default=str(ROOT), type=Path)
    parser.add_argument("--expected", default=EXPECTED, type=Path)
    arguments = parser.parse_args()
    if None in (arguments.schemas, arguments.version, arguments.epoch):
        parser.error("--schemas, --version and --epoch are needed to check")
    arguments.links = dict(item.split("=", 1) for item in arguments.link)

    validator = schema_validator(arguments.schemas)
    archives = sorted(path for path in arguments.dist.iterdir()
                      if path.name.endswith((".zip", ".tar.gz")))
    expect(len(archives) == 2, f"{arguments.dist}: archives {[a.name for a in archives]}")
    sums = (arguments.dist / "SHA256SUMS").read_text()
    for archive in archives:
        sbom = arguments.dist / f"{archive.name}.cdx.json"
        if not expect(sbom.is_file(), f"no {sbom.name} beside {archive.name}"):
            continue
        expect(re.search(rf"^[0-9a-f]{{64}}  {re.escape(sbom.name)}$", sums, re.MULTILINE)
               is not None, f"SHA256SUMS: no line for {sbom.name}")
        check_sbom(archive, sbom, validator, arguments)
    for fault in faults:
        print(f"check_sbom: {fault}", file=sys.stderr)
    print(f"check_sbom: {arguments.dist}: {'faults found' if faults else 'as expected'}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
