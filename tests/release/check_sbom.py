#!/usr/bin/env python3
"""Checks the SBOMs and notices that scripts/release.sh wrote into dist/.

    check_sbom.py DIST --schemas FOLDER --version V --epoch SECONDS
                  [--link ARCHIVE_SUFFIX=MAP:BUILD_FOLDER ...] [--source FOLDER]

For each archive, <archive>.cdx.json beside it:
  - validates against CycloneDX's bom-1.6 JSON schema (FOLDER holds the schema files
    of @cyclonedx/cyclonedx-library's res/schema/; the schema's references to the
    SPDX and JSF schemas resolve from there, never from the network);
  - names the program in the archive, at the project version, with its SHA-256;
  - the time is SOURCE_DATE_EPOCH's, the serial number a UUID;
  - every statically linked component is at the version Debian has installed of
    its package, with a Debian purl and a licence;
  - the not-shipped dependencies are exactly the program's DT_NEEDED libraries
    (Linux) or imported DLLs (Windows).
With --link, the components that the link map names, the SBOM's and the
notices' in the archive are the same set (release_contents.py crosscheck).
Prints each fault and exits 1 if there is any.
"""

import argparse
import json
import re
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import jsonschema
import pefile

from check_artifacts import expect, faults, needed_libraries
from windows_hardening import imported_dlls

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "scripts"))
import release_contents  # noqa: E402


def loaded_from_system(program):
    """What the program loads from the system, read here rather than by the release
    tool that wrote the SBOM, so that a fault in its reading shows."""
    if program[:4] == b"\x7fELF":
        with tempfile.NamedTemporaryFile() as copy:
            copy.write(program)
            copy.flush()
            return sorted(needed_libraries(copy.name))
    return sorted(imported_dlls(pefile.PE(data=program)))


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


def installed_version(package):
    return subprocess.run(["dpkg-query", "-W", "-f", "${Version}", package],
                          capture_output=True, text=True).stdout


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
    program, notices = release_contents.archive_program(archive, program_path)
    root = document.get("metadata", {}).get("component", {})
    expect(root.get("name") == "OrvantisDemo" and root.get("version") == arguments.version,
           f"{where}: metadata.component is {root.get('name')} {root.get('version')}, not "
           f"OrvantisDemo {arguments.version}")
    if expect(program is not None, f"{archive.name}: no {program_path}"):
        digest = release_contents.hashlib.sha256(program).hexdigest()
        expect(root.get("hashes") == [{"alg": "SHA-256", "content": digest}],
               f"{where}: metadata.component's hash is not {program_path}'s SHA-256 {digest}")
    stamp = time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(arguments.epoch))
    expect(document.get("metadata", {}).get("timestamp") == stamp,
           f"{where}: timestamp {document.get('metadata', {}).get('timestamp')}, not {stamp}")
    expect(re.fullmatch(r"urn:uuid:[0-9a-f]{8}-[0-9a-f]{4}-5[0-9a-f]{3}-[89ab][0-9a-f]{3}-"
                        r"[0-9a-f]{12}", document.get("serialNumber", "")) is not None,
           f"{where}: serial number {document.get('serialNumber')!r} is no name-based UUID")

    components = document.get("components", [])
    static = [entry for entry in components if "purl" in entry]
    expect(len(static) > 0, f"{where}: no statically linked component")
    for entry in static:
        package = release_contents.purl_package(entry["purl"])
        wanted = installed_version(package)
        expect(entry.get("version") == wanted and entry["purl"].startswith(
            f"pkg:deb/debian/{package}@"),
               f"{where}: {entry.get('name')}: version {entry.get('version')}, purl "
               f"{entry['purl']}; Debian has {package} {wanted!r}")
        expect(bool(entry.get("licenses")), f"{where}: {entry.get('name')}: no licence")
    if program is not None:
        needed = loaded_from_system(program)
        listed = sorted(entry["name"] for entry in components if "purl" not in entry)
        expect(listed == needed, f"{where}: system dependencies {listed}, but the program "
                                 f"loads {needed}")
        refs = {entry["bom-ref"] for entry in components}
        graph = {item["ref"]: set(item["dependsOn"]) for item in document.get("dependencies", [])}
        expect(graph.get(root.get("bom-ref")) == refs,
               f"{where}: the program's dependsOn is not every component")
    expect(notices is not None, f"{archive.name}: no THIRD-PARTY-NOTICES.txt")
    return program_path


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("dist", type=Path)
    parser.add_argument("--schemas", required=True, type=Path)
    parser.add_argument("--version", required=True)
    parser.add_argument("--epoch", type=int, required=True)
    parser.add_argument("--link", action="append", default=[],
                        help="ARCHIVE_SUFFIX=MAP:BUILD_FOLDER, e.g. windows-x86.zip=...")
    parser.add_argument("--source", default=str(ROOT))
    arguments = parser.parse_args()

    validator = schema_validator(arguments.schemas)
    archives = sorted(path for path in arguments.dist.iterdir()
                      if path.name.endswith((".zip", ".tar.gz")))
    expect(len(archives) == 2, f"{arguments.dist}: archives {[a.name for a in archives]}")
    sums = (arguments.dist / "SHA256SUMS").read_text()
    links = dict(item.split("=", 1) for item in arguments.link)
    for archive in archives:
        sbom = arguments.dist / f"{archive.name}.cdx.json"
        if not expect(sbom.is_file(), f"no {sbom.name} beside {archive.name}"):
            continue
        expect(re.search(rf"^[0-9a-f]{{64}}  {re.escape(sbom.name)}$", sums, re.MULTILINE)
               is not None, f"SHA256SUMS: no line for {sbom.name}")
        program_path = check_sbom(archive, sbom, validator, arguments)
        suffix = next((key for key in links if archive.name.endswith(key)), None)
        if suffix is None:
            continue
        map_path, build = links[suffix].split(":", 1)
        components = release_contents.derive_components(
            map_path, [str(Path(build).resolve()), str(Path(arguments.source).resolve())])
        for fault in release_contents.crosscheck(components, sbom, archive, program_path):
            faults.append(f"crosscheck: {archive.name}: {fault}")
        if not any(fault.startswith(f"crosscheck: {archive.name}") for fault in faults):
            print(f"check_sbom: {archive.name}: link map, SBOM and notices name the same "
                  f"{len(components)} components")
    for fault in faults:
        print(f"check_sbom: {fault}", file=sys.stderr)
    print(f"check_sbom: {arguments.dist}: {'faults found' if faults else 'as expected'}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
