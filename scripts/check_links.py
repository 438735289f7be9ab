#!/usr/bin/env python3
"""Checks that every relative link and #anchor in the project's Markdown resolves.

    scripts/check_links.py                 # every Markdown file git knows of
    scripts/check_links.py FILE...         # these files
    scripts/check_links.py --root DIR ...  # links starting with "/" are under DIR

A link to a file or folder must name one that exists inside the repository; an
anchor must name a heading of the Markdown file it points into (or of the same
file), spelt as GitHub spells its heading anchors. Links with a scheme (https:,
mailto:) are left alone. CI could reach some of them (it fetches from Debian's
archive and the npm registry), but an outside site's answer says nothing about the
commit: the check reads the repository alone, so that the same commit always gets
the same answer. Each broken link is printed as FILE:LINE: what is wrong; the
status is 1 when there is any.
"""

import argparse
import re
import subprocess
import sys
import unicodedata
from pathlib import Path
from urllib.parse import unquote

# [text](target "title") and ![alt](target); the target may sit in <...>.
INLINE_LINK = re.compile(r"!?\[([^\[\]]*)\]"  # [text] or ![alt]
                         r"\(\s*(<[^>]*>|[^)\s]*)"  # (target
                         r"(?:\s+(?:\"[^\"]*\"|'[^']*'))?\s*\)")  # "title")
# [label]: target
REFERENCE_DEFINITION = re.compile(r"^ {0,3}\[[^\]]+\]:\s*(<[^>]*>|\S+)")
ATX_HEADING = re.compile(r"^ {0,3}(#{1,6})(?:[ \t]+(.*?))?(?:[ \t]+#+)?[ \t]*$")
FENCE = re.compile(r"^ {0,3}(`{3,}|~{3,})")
INLINE_CODE = re.compile(r"(`+)(.+?)\1")
HTML_ANCHOR = re.compile(r"<a\s+(?:name|id)=\"([^\"]+)\"", re.IGNORECASE)
SCHEME = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*:")


def text_lines(markdown):
    """(line number, line) for each line outside fenced code blocks."""
    fence = None
    for number, line in enumerate(markdown.splitlines(), start=1):
        opening = FENCE.match(line)
        if fence is None:
            if opening:
                fence = opening.group(1)
                continue
            yield number, line
        elif opening and opening.group(1)[0] == fence[0] and len(opening.group(1)) >= len(fence):
            fence = None


def heading_text(raw):
    """The heading as GitHub renders it to text: a link gives its text alone and an
    HTML tag nothing. (Code marks and emphasis stars are punctuation, which the
    anchor drops anyway.)"""
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", raw)
    return re.sub(r"<[^>]+>", "", text)


def slug(text):
    """GitHub's anchor for a heading: lower case, punctuation gone, blanks as hyphens."""
    kept = []
    for character in text.strip().lower():
        if character in " -_" or unicodedata.category(character)[0] in "LNM":
            kept.append(character)
    return "".join(kept).replace(" ", "-")


def anchors_of(path):
    """Every anchor a Markdown file offers: its headings' slugs (the second of two
    equal headings gets "-1", as on GitHub) and any <a name> or <a id>."""
    anchors = set()
    seen = {}
    for _, line in text_lines(path.read_text(encoding="utf-8")):
        heading = ATX_HEADING.match(line)
        if heading:
            base = slug(heading_text(heading.group(2) or ""))
            count = seen.get(base, 0)
            seen[base] = count + 1
            anchors.add(base if count == 0 else f"{base}-{count}")
        anchors.update(HTML_ANCHOR.findall(line))
    return anchors


def links_of(path):
    """(line number, target) for each link of a Markdown file, images included."""
    for number, line in text_lines(path.read_text(encoding="utf-8")):
        line = INLINE_CODE.sub("code", line)
        definition = REFERENCE_DEFINITION.match(line)
        if definition:
            yield number, definition.group(1).strip("<>")
            continue
        # Innermost first, so that an image inside a link leaves the link to match.
        while True:
            link = INLINE_LINK.search(line)
            if not link:
                break
            yield number, link.group(2).strip("<>")
            line = line[:link.start()] + link.group(1) + line[link.end():]


def problems_of(path, root, anchor_cache):
    """What is wrong with each link of `path`, as printable lines."""
    problems = []
    for number, target in links_of(path):
        where = f"{path.relative_to(root)}:{number}"
        if not target:
            problems.append(f"{where}: empty link")
            continue
        if SCHEME.match(target):
            continue
        location, _, anchor = target.partition("#")
        location = unquote(location)
        if not location:
            pointed = path
        elif location.startswith("/"):
            pointed = (root / location.lstrip("/")).resolve()
        else:
            pointed = (path.parent / location).resolve()
        if root != pointed and root not in pointed.parents:
            problems.append(f"{where}: {target} leads out of the repository")
            continue
        if not pointed.exists():
            problems.append(f"{where}: {target}: {pointed.relative_to(root)} does not exist")
            continue
        if not anchor or pointed.suffix.lower() != ".md":
            continue  # anchors into other files (GitHub's #L12) are not checked
        if pointed not in anchor_cache:
            anchor_cache[pointed] = anchors_of(pointed)
        if unquote(anchor) not in anchor_cache[pointed]:
            problems.append(f"{where}: {target}: no heading in {pointed.relative_to(root)} "
                            f"has the anchor #{anchor}")
    return problems


def markdown_files(root):
    """Every Markdown file that git tracks or would track (ignored ones left out)."""
    listing = subprocess.run(["git", "-C", str(root), "ls-files", "-z", "--cached", "--others",
                              "--exclude-standard", "--", "*.md"],
                             capture_output=True, text=True, check=True, timeout=60)
    return sorted({root / name for name in listing.stdout.split("\0") if name})


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", type=Path, default=Path(__file__).resolve().parent.parent,
                        help="the repository's root (default: the one this script is in)")
    parser.add_argument("files", nargs="*", type=Path,
                        help="Markdown files (default: every one that git knows of)")
    arguments = parser.parse_args()
    root = arguments.root.resolve()
    try:
        files = [file.resolve() for file in arguments.files] or markdown_files(root)
    except (OSError, subprocess.SubprocessError) as error:
        print(f"check_links: cannot ask git for the Markdown files under {root} ({error}); "
              "name the files instead", file=sys.stderr)
        return 1
    if not files:
        print(f"check_links: no Markdown files under {root}", file=sys.stderr)
        return 1
    anchor_cache = {}
    problems = []
    links = 0
    for file in files:
        if root not in file.parents:
            print(f"check_links: {file} is not under {root}", file=sys.stderr)
            return 1
        links += sum(1 for _ in links_of(file))
        problems.extend(problems_of(file, root, anchor_cache))
    for problem in problems:
        print(problem, file=sys.stderr)
    if problems:
        print(f"check_links: {len(problems)} broken of {links} links in {len(files)} files",
              file=sys.stderr)
        return 1
    print(f"check_links: {links} links in {len(files)} files resolve")
    return 0


if __name__ == "__main__":
    sys.exit(main())
