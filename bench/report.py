#!/usr/bin/env python3
"""Turns the raw readings of bench/run.sh into the table: each figure's median, min
and max next to its floor, their ratio and the goal. Prints it and writes it, with
the machine it came from, as Markdown."""

import argparse
import datetime
import json
import os
import platform
import statistics
import subprocess
import sys
from pathlib import Path

# The DLLs a shipped exe may import; anything else means a library not linked in.
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "release"))
from windows_dlls import ALLOWED_IMPORTS  # noqa: E402

RATIO_GOAL = 1.10
# First paint is judged on the median of paired ratios, each run against the
# floor's run beside it, with and without an XSETTINGS manager.
PAINT_RATIO_GOAL = 1.05
WAIT_CPU_GOAL_MS = 10.0
RESIDENT_GROWTH_GOAL_KIB = 64
WIN32_SIZE_GOAL_KIB = 400


class Row:
    def __init__(self, figure, unit, values=None, floor=None, goal="", met=None, note="",
                 has_ratio=True):
        self.figure, self.unit, self.values, self.floor = figure, unit, values, floor
        self.goal, self.met, self.note, self.has_ratio = goal, met, note, has_ratio

    # The median of paired ratios, where the figure is judged on that.
    paired_ratio = None

    def ratio(self):
        if self.paired_ratio is not None:
            return self.paired_ratio
        if not self.has_ratio or not self.values or not self.floor:
            return None
        return statistics.median(self.values) / self.floor

    def cells(self):
        def number(value):
            if value is None:
                return "-"
            return f"{value:.3g}" if abs(value) < 100 else f"{value:.0f}"
        values = self.values or []
        ratio = self.ratio()
        met = "-" if self.met is None else ("yes" if self.met else "**no**")
        return [self.figure, self.unit,
                number(statistics.median(values)) if values else "n/a",
                number(min(values)) if len(values) > 1 else "-",
                number(max(values)) if len(values) > 1 else "-",
                number(self.floor), f"{ratio:.3f}" if ratio is not None else "-",
                self.goal, met, self.note]


HEADER = ["Figure", "Unit", "Median", "Min", "Max", "Floor", "Ratio", "Goal", "Met?", "Note"]


def ratio_row(figure, unit, values, floor_values, note=""):
    floor = statistics.median(floor_values)
    row = Row(figure, unit, values, floor, f"ratio <= {RATIO_GOAL:.2f}", note=note)
    row.met = row.ratio() <= RATIO_GOAL
    return row


def read_paint_runs(path):
    runs = {"launcher": [], "floor": []}
    for line in path.read_text().split("\n"):
        if line.strip():
            name, mapped, painted, peak = line.split()
            runs[name].append((float(mapped), float(painted), int(peak)))
    return runs["launcher"], runs["floor"]


def paired_ratios(launcher, floor, index):
    """The median of each run's ratio to its partner's, the floor run beside it."""
    return statistics.median(a[index] / b[index] for a, b in zip(launcher, floor))


def first_paint_row(figure, launcher, floor, note):
    row = Row(figure, "ms", [r[1] for r in launcher], statistics.median(r[1] for r in floor),
              f"median of paired ratios <= {PAINT_RATIO_GOAL:.2f}", note=note)
    row.paired_ratio = paired_ratios(launcher, floor, 1)
    row.met = row.paired_ratio <= PAINT_RATIO_GOAL
    return row


def paint_rows(path):
    launcher, floor = read_paint_runs(path)
    count = f"{len(launcher)} runs each, taking turns"
    ratio_of_medians = statistics.median(r[1] for r in launcher) / statistics.median(
        r[1] for r in floor)
    return [
        first_paint_row("1. Start-up to first paint", launcher, floor,
                        f"{count}; floor: minimal FLTK window, same picture; no XSETTINGS "
                        f"manager; ratio of the medians {ratio_of_medians:.3f}"),
        Row("1a. Start-up to window mapped", "ms", [r[0] for r in launcher],
            statistics.median([r[0] for r in floor]), "-", note="for reading figure 1"),
        ratio_row("4. Peak resident size", "KiB", [float(r[2]) for r in launcher],
                  [float(r[2]) for r in floor],
                  f"ru_maxrss, ended 200 ms after first paint; floor as in 1; "
                  f"median of paired ratios {paired_ratios(launcher, floor, 2):.3f}"),
    ]


def xsettings_paint_rows(path):
    """First paint with an XSETTINGS manager running, from run.sh's second set of pairs."""
    if not path.exists():
        return []
    launcher, floor = read_paint_runs(path)
    ratio_of_medians = statistics.median(r[1] for r in launcher) / statistics.median(
        r[1] for r in floor)
    return [first_paint_row(
        "1b. Start-up to first paint under an XSETTINGS manager", launcher, floor,
        f"{len(launcher)} runs each, taking turns, after those of 1; xsettingsd publishing "
        f"96 dpi and a theme; floor as in 1; ratio of the medians {ratio_of_medians:.3f}")]


def windows_startup_rows(path):
    """The Windows start-up under Wine, from windows_startup.sh's lines."""
    if not path.exists():
        return []
    runs = {"launcher": [], "floor_ole": [], "floor_bitmap": []}
    for line in path.read_text().split("\n"):
        if line.strip():
            name, microseconds = line.split()
            runs[name].append(float(microseconds) / 1000)
    launcher, ole, bitmap = runs["launcher"], runs["floor_ole"], runs["floor_bitmap"]
    if not (launcher and ole and bitmap):
        return []
    paired = statistics.median([a / b for a, b in zip(launcher, ole)])
    decoding = statistics.median(ole) - statistics.median(bitmap)
    return [
        ratio_row("7. Windows start-up: wWinMain to end of first paint", "ms", launcher, ole,
                  f"Wine, 64-bit build, {len(launcher)} runs each, taking turns; QPC inside "
                  f"the process; floor: bare window, same JPEG through the same OLE loader; "
                  f"median of paired ratios {paired:.3f}"),
        Row("7a. Windows start-up floor with no decoding", "ms", bitmap, None, "-",
            has_ratio=False,
            note=f"bare window drawing an uncompressed bitmap; decoding costs "
                 f"{decoding:.3g} ms, {decoding / statistics.median(ole):.0%} of the "
                 f"same-loader floor and {decoding / statistics.median(launcher):.0%} of the "
                 f"launcher's start-up"),
    ]


def wait_rows(path):
    runs = [tuple(map(float, line.split())) for line in path.read_text().split("\n") if line.strip()]
    whole = [r[0] for r in runs]
    waiting = [r[1] for r in runs]
    main = statistics.median(r[2] for r in runs)
    whole_row = Row("3. CPU while the main program runs, click to idle", "ms", whole, None,
                    f"< {WAIT_CPU_GOAL_MS:.0f} ms",
                    note=f"{len(runs)} runs; real launcher clicked with xdotool, "
                    "/proc/<pid>/task/*/schedstat")
    whole_row.met = max(whole) < WAIT_CPU_GOAL_MS
    wait_row = Row("3a. CPU during the main program's run alone", "ms", waiting, None,
                   f"< {WAIT_CPU_GOAL_MS:.0f} ms",
                   note=f"main program seen running for {main:.0f} ms (median)")
    wait_row.met = max(waiting) < WAIT_CPU_GOAL_MS
    return [whole_row, wait_row]


def bus_paint_rows(path):
    """First paint on an accessibility bus, from reader_bus.py's lines."""
    if not path.exists():
        return []
    runs = {}
    for line in path.read_text().split("\n"):
        if line.strip():
            name, _mapped, painted, _peak = line.split()
            runs.setdefault(name, []).append(float(painted))
    launcher, no_bridge, floor = runs["launcher"], runs["no_bridge"], runs["floor"]
    bridge_cost = statistics.median(launcher) - statistics.median(no_bridge)
    compared = "".join(f"; {name} {statistics.median(values):.1f} ms"
                       for name, values in runs.items()
                       if name not in ("launcher", "no_bridge", "floor"))
    return [
        ratio_row("8. Start-up to first paint on an accessibility bus", "ms", launcher, floor,
                  f"{len(launcher)} runs each, taking turns with 8a and the floor; bridge loaded "
                  f"and connected after the first paint; {bridge_cost:+.1f} ms against 8a"
                  f"{compared}"),
        ratio_row("8a. The same with NO_AT_BRIDGE=1", "ms", no_bridge, floor,
                  "nothing of the bridge loaded"),
    ]


def bus_cpu_rows(path):
    """CPU time of a launcher connected to an accessibility bus, idle and waiting."""
    if not path.exists():
        return []
    spans = {}
    for line in path.read_text().split("\n"):
        if line.strip():
            kind, seconds, ticks, nanoseconds, reader = line.split()
            spans.setdefault(kind, []).append((float(seconds), int(ticks), int(nanoseconds),
                                               reader))
    rows = []
    for kind, figure, what in (
            ("idle_connected", "9. CPU while idle on an accessibility bus, just connected",
             "idle from 0.5 s after the bridge connected"),
            ("idle", "9a. CPU while idle on an accessibility bus", "idle after that"),
            ("wait", "9b. CPU while waiting on an accessibility bus", "main program running")):
        runs = spans.get(kind, [])
        if not runs:
            continue
        row = Row(figure, "ms", [r[2] / 1e6 for r in runs], None, "0 ticks", has_ratio=False,
                  note=f"{len(runs)} runs of {runs[0][0]:g} s, {what}, bridge connected, "
                       f"reader listening: {runs[0][3]}; clock ticks "
                       f"(utime + stime, /proc/<pid>/stat): {', '.join(str(r[1]) for r in runs)}; "
                       "ms from the threads' schedstat")
        row.met = all(r[1] == 0 for r in runs)
        rows.append(row)
    return rows


def launch_rows(path):
    runs = json.loads(path.read_text())["benchmarks"]
    per_repetition = {}
    for run in runs:
        if run.get("run_type") == "iteration":
            per_repetition.setdefault(run["run_name"], []).append(run["real_time"])
        if run["time_unit"] != "us":
            sys.exit("report.py: expected launch times in microseconds")
    sequence = per_repetition["BM_StartSequence/real_time"]
    floor = per_repetition["BM_BareSpawnAndWait/real_time"]
    return [ratio_row("2. Launch overhead: one start sequence", "µs", sequence, floor,
                      f"{len(sequence)} repetitions each, interleaved; "
                      "floor: posix_spawn + waitpid of the same program; "
                      f"floor min {min(floor):.0f}, max {max(floor):.0f}")]


def soak_rows(path):
    soak = {}
    for line in path.read_text().split("\n"):
        if line.strip():
            key, value = line.split()
            soak[key] = float(value)
    runs = int(soak["runs"])
    growth = soak["resident_kib_last"] - soak["resident_kib_first"]
    rows = [
        Row(f"5. Soak, {runs} sequences: open descriptors at the end (floor: after the first)", "count",
            [soak["descriptors_last"]], soak["descriptors_first"], "same",
            soak["descriptors_last"] == soak["descriptors_first"], has_ratio=False),
        Row("5. Soak: resident size at the end (floor: after the first)", "KiB", [soak["resident_kib_last"]],
            soak["resident_kib_first"], f"growth < {RESIDENT_GROWTH_GOAL_KIB} KiB",
            growth < RESIDENT_GROWTH_GOAL_KIB, f"growth {growth:.0f} KiB", has_ratio=False),
        Row("5. Soak: child processes at the end (floor: after the first)", "count",
            [soak["children_last"]], soak["children_first"], "same",
            soak["children_last"] == soak["children_first"], has_ratio=False),
    ]
    time_row = Row("5. Soak: time per sequence", "µs",
                   [soak["sequence_median_us"], soak["sequence_min_us"], soak["sequence_max_us"]],
                   soak["floor_median_us"], f"ratio <= {RATIO_GOAL:.2f}",
                   note=f"{runs} each, taking turns; floor: bare spawn + wait as in 2; "
                   f"means {soak['sequence_mean_us']:.0f} vs {soak['floor_mean_us']:.0f}")
    time_row.met = time_row.ratio() <= RATIO_GOAL
    return rows + [time_row]


def imported_dlls(exe, tool):
    try:
        text = subprocess.run([tool, "-p", exe], capture_output=True, text=True, check=True).stdout
    except (OSError, subprocess.CalledProcessError):
        return None
    return sorted({line.split(":", 1)[1].strip().lower() for line in text.splitlines()
                   if "DLL Name:" in line})


def size_rows(path, picture):
    picture_bytes = Path(picture).read_bytes()
    rows = []
    names = {"linux": ("6. Size: Linux executable", None),
             "win32": ("6. Size: 32-bit Windows exe as shipped (release build, signed)",
                       "i686-w64-mingw32-objdump"),
             "win64": ("6. Size: 64-bit Windows exe", "x86_64-w64-mingw32-objdump")}
    for line in path.read_text().split("\n"):
        if not line.strip():
            continue
        key, *fields = line.split(maxsplit=3)
        figure, objdump = names[key]
        goal = f"<= {WIN32_SIZE_GOAL_KIB} KiB, picture inside" if key == "win32" else "-"
        if fields == ["n/a"]:
            rows.append(Row(figure, "KiB", None, None, goal, False if key == "win32" else None,
                            "n/a (not built)"))
            continue
        size, stripped, exe = int(fields[0]), fields[1], fields[2]
        notes = []
        if stripped != "-":
            notes.append(f"stripped {int(stripped) / 1024:.0f} KiB")
        inside = picture_bytes in Path(exe).read_bytes()
        notes.append("picture bytes inside" if inside else "picture bytes NOT found inside")
        if objdump:
            dlls = imported_dlls(exe, objdump)
            if dlls is not None:
                foreign = [dll for dll in dlls if dll not in ALLOWED_IMPORTS]
                notes.append("static (system DLLs only)" if not foreign
                             else "imports " + ", ".join(foreign))
        met = None
        if key == "win32":
            met = size / 1024 <= WIN32_SIZE_GOAL_KIB and inside
        rows.append(Row(figure, "KiB", [size / 1024], None, goal, met, "; ".join(notes)))
    return rows


def machine(results):
    model = "unknown"
    try:
        for line in Path("/proc/cpuinfo").read_text().splitlines():
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    except OSError:
        pass
    return [("Date", datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")),
            ("CPU", f"{model}, {os.cpu_count()} logical CPUs (nproc)"),
            ("Kernel", f"{platform.system()} {platform.release()}"),
            *((f"Load average {when} (1, 5, 15 min)", " ".join(line.split()[:3]))
              for when, line in zip(("at the start", "after the first paint's runs"),
                                    (results / "loadavg.txt").read_text().splitlines())),
            ("Commit", subprocess.run(["git", "rev-parse", "--short", "HEAD"], capture_output=True,
                                      text=True).stdout.strip() or "unknown")]


def text_table(rows):
    cells = [HEADER] + [row.cells() for row in rows]
    widths = [max(len(line[i]) for line in cells) for i in range(len(HEADER))]
    lines = ["  ".join(cell.ljust(width) for cell, width in zip(line, widths)).rstrip()
             for line in cells]
    lines.insert(1, "  ".join("-" * width for width in widths))
    return "\n".join(lines)


def markdown_table(rows):
    lines = ["| " + " | ".join(HEADER) + " |", "|" + "---|" * len(HEADER)]
    lines += ["| " + " | ".join(row.cells()) + " |" for row in rows]
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("results", type=Path)
    parser.add_argument("--picture", required=True)
    parser.add_argument("--markdown", type=Path)
    parser.add_argument("--section", help="the first paint's figures alone, written as the "
                        "section of this title in the Markdown file, in place of the one "
                        "there; the rest of the file stays")
    arguments = parser.parse_args()
    results = arguments.results
    rows = paint_rows(results / "paint.txt") + xsettings_paint_rows(
        results / "paint_xsettings.txt")
    if not arguments.section:
        rows += (launch_rows(results / "launch.json")
                 + wait_rows(results / "wait.txt") + soak_rows(results / "soak.txt")
                 + size_rows(results / "sizes.txt", arguments.picture)
                 + windows_startup_rows(results / "windows_startup.txt")
                 + bus_paint_rows(results / "bus_paint.txt")
                 + bus_cpu_rows(results / "bus_cpu.txt"))
    rows.sort(key=lambda row: int(row.figure.split(".")[0].rstrip("abcdefgh")))
    print(text_table(rows))
    if not arguments.markdown:
        return
    about = "\n".join(f"- {key}: {value}" for key, value in machine(results))
    if not arguments.section:
        arguments.markdown.write_text(
            "# Benchmark results\n\n"
            "Written by `bench/run.sh` from its latest run; see `bench/README.md` for how each "
            "figure is taken.\n\n"
            f"{about}\n\n{markdown_table(rows)}\n")
        return
    heading = f"## {arguments.section}\n"
    text = arguments.markdown.read_text() if arguments.markdown.exists() else ""
    if heading in text:
        start = text.index(heading)
        end = text.find("\n## ", start + len(heading))
        text = text[:start].rstrip("\n") + ("\n" + text[end:] if end >= 0 else "")
    arguments.markdown.write_text(
        f"{text.rstrip()}\n\n{heading}\n"
        "Written by `bench/run.sh --paint-only` from its latest run.\n\n"
        f"{about}\n\n{markdown_table(rows)}\n")


if __name__ == "__main__":
    main()
