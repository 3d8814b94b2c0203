#!/usr/bin/env python3
"""Writes docs/PERFORMANCE.md (on stdout) from one scripts/bench.sh run.

Reads the run list (runs.tsv: name, exit status, command), each run's
NAME.txt and NAME.json in the results folder, and the prose in bench/docs/.
See scripts/bench.sh for the conventions.
"""
import argparse
import json
import os
import re
import sys

UNITS = {"ns": 1e-6, "us": 1e-3, "µs": 1e-3, "ms": 1.0, "s": 1e3}
AIM_LINE = re.compile(r"^aim:\s*(.*)$")
DOC_AIM = re.compile(r"<!--\s*aim:\s*(.*?)\s*\|\s*(.*?)\s*\|\s*(<=|<)\s*([0-9.]+)\s*(ns|us|µs|ms|s)\s*-->")


def read(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except OSError:
        return None


def doc_for(name, docs):
    """The bench/docs file of a run: its own, else the longest prefix's."""
    parts = name.split("_")
    for n in range(len(parts), 0, -1):
        stem = "_".join(parts[:n])
        if os.path.isfile(os.path.join(docs, stem + ".md")):
            return stem
    return None


def split_doc(text):
    """Title (the first '# ' line) and the rest."""
    lines = text.strip("\n").split("\n")
    if lines and lines[0].startswith("# "):
        return lines[0][2:].strip(), "\n".join(lines[1:]).strip("\n")
    return None, "\n".join(lines)


def ms_text(ms):
    if ms >= 100:
        return f"{ms:,.0f} ms"
    if ms >= 1:
        return f"{ms:.2f} ms"
    if ms >= 0.001:
        return f"{ms * 1000:.1f} µs"
    return f"{ms * 1e6:.0f} ns"


def to_ms(value, unit):
    return value * UNITS.get(unit, 1e-6)


def number_text(v, name):
    """A counter: whole numbers with separators, rates and large values in SI steps."""
    rate = name.endswith("_per_second")
    if rate or abs(v) >= 1e7:
        for step, prefix in ((1e9, "G"), (1e6, "M"), (1e3, "k")):
            if abs(v) >= step:
                return f"{v / step:.3g} {prefix}" + ("/s" if rate else "")
        return f"{v:.3g}" + ("/s" if rate else "")
    if float(v).is_integer():
        return f"{int(v):,}"
    return f"{v:.3g}"


def gbench_table(data):
    rows = [b for b in data.get("benchmarks", []) if b.get("run_type") != "aggregate"
            or b.get("aggregate_name") in ("median", "mean")]
    if not rows:
        return "(no benchmarks in the output)"
    counters = []
    skip = {"name", "run_name", "run_type", "repetitions", "repetition_index", "threads",
            "iterations", "real_time", "cpu_time", "time_unit", "family_index",
            "per_family_instance_index", "aggregate_name", "aggregate_unit", "error_occurred",
            "error_message", "label"}
    for b in rows:
        for k, v in b.items():
            if k not in skip and isinstance(v, (int, float)) and k not in counters:
                counters.append(k)
    head = ["benchmark", "real time", "CPU time", "iterations"] + counters
    out = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    for b in rows:
        if b.get("error_occurred"):
            out.append(f"| `{b['name']}` | failed: {b.get('error_message', '')} |")
            continue
        unit = b.get("time_unit", "ns")
        cells = [f"`{b['name']}`", ms_text(to_ms(b["real_time"], unit)),
                 ms_text(to_ms(b["cpu_time"], unit)), f"{b.get('iterations', 0):,}"]
        for k in counters:
            v = b.get(k)
            cells.append("" if v is None else number_text(v, k))
        if b.get("label"):
            cells[0] += f" ({b['label']})"
        out.append("| " + " | ".join(cells) + " |")
    return "\n".join(out)


def text_results(text):
    """A whole-run benchmark's output: markdown as it is, anything else in a block."""
    body = "\n".join(l for l in text.rstrip("\n").split("\n") if not AIM_LINE.match(l)).strip("\n")
    if not body:
        return "(no output)"
    if any(l.startswith("|") for l in body.split("\n")):
        return body
    return "```\n" + body + "\n```"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--results", required=True)
    ap.add_argument("--docs", required=True)
    ap.add_argument("--bin", required=True)
    a = ap.parse_args()

    machine = {}
    for line in (read(os.path.join(a.results, "machine.txt")) or "").split("\n"):
        if ":" in line:
            k, v = line.split(":", 1)
            machine[k.strip()] = v.strip()
    runs = []
    for line in (read(os.path.join(a.results, "runs.tsv")) or "").split("\n"):
        if line.strip():
            name, status, command = (line.split("\t") + ["", ""])[:3]
            runs.append((name, int(status or 0), command))

    aims = []  # (benchmark, what, aim, measured, verdict)
    sections = []  # (doc stem or None, [run...])
    for run in runs:
        stem = doc_for(run[0], a.docs)
        if sections and stem is not None and sections[-1][0] == stem:
            sections[-1][1].append(run)
        else:
            sections.append((stem, [run]))

    body = []
    for stem, members in sections:
        title, prose = (None, "")
        if stem:
            title, prose = split_doc(read(os.path.join(a.docs, stem + ".md")) or "")
        heading = title or (stem or members[0][0])
        body.append(f"## {heading}\n")
        prose = re.sub(r"\n*<!--\s*aim:.*?-->", "", prose).strip("\n")
        if prose:
            body.append(prose + "\n")
        doc_aims = DOC_AIM.findall(read(os.path.join(a.docs, stem + ".md")) or "") if stem else []
        for name, status, command in members:
            text = read(os.path.join(a.results, name + ".txt")) or ""
            data = None
            raw = read(os.path.join(a.results, name + ".json"))
            if raw:
                try:
                    data = json.loads(raw)
                except json.JSONDecodeError:
                    data = None
            cmd = command.replace(os.path.join(os.getcwd(), ""), "")
            if len(members) > 1:
                body.append(f"### {name}\n")
            body.append(f"`{cmd}`\n")
            if status != 0:
                body.append(f"**The run failed (exit status {status}); "
                            f"build/bench/results/{name}.log has its errors.**\n")
            body.append((gbench_table(data) if data else text_results(text)) + "\n")
            for line in text.split("\n"):
                m = AIM_LINE.match(line)
                if m:
                    cells = [c.strip() for c in m.group(1).split("|")] + ["", "", ""]
                    aims.append((name, *cells[:4]))
            for pattern, what, op, limit, unit in doc_aims:
                if not data:
                    continue
                hits = [b for b in data.get("benchmarks", [])
                        if b.get("run_type") != "aggregate" and re.fullmatch(pattern, b["name"])]
                for b in hits:
                    got = to_ms(b["real_time"], b.get("time_unit", "ns"))
                    lim = float(limit) * UNITS[unit]
                    ok = got <= lim if op == "<=" else got < lim
                    label = what
                    if len(hits) > 1:  # say which of them
                        label += f": {b.get('label') or b['name']}"
                    aims.append((name, label, f"{op} {limit} {unit}", ms_text(got),
                                 "met" if ok else "missed"))

    out = ["# Performance", "",
           "Written by `scripts/bench.sh` from one run of every benchmark; do not edit it by",
           "hand. The prose of each section lives in `bench/docs/NAME.md`, the results",
           "under it are that run's (`build/bench/results/NAME.txt`, and `NAME.json` for",
           "the Google Benchmark executables).", ""]
    intro = read(os.path.join(a.docs, "index.md"))
    out += ["## Machine and run", "", "| | |", "|---|---|"]
    for key in ("date", "commit", "cpu", "cores", "memory", "system", "compiler", "build",
                "mode", "load average at start", "load average at end"):
        if key in machine:
            out.append(f"| {key} | {machine[key]} |")
    out.append("")
    def first(key):
        try:
            return float(machine.get(key, "").split()[0])
        except (ValueError, IndexError):
            return None
    start, end = first("load average at start"), first("load average at end")
    busy = any(v is not None and v >= 1.0 for v in (start, end))
    if busy:
        when = f"{start:.2f} at the start" if start is not None else ""
        if end is not None:
            when += (" and " if when else "") + f"{end:.2f} at the end"
        out += [f"The machine was shared while this ran (load average {when} on",
                f"{machine.get('cores', '?')} cores), so the figures are rough: "
                "p99 and max move the most.", ""]
    else:
        out += ["Times are wall-clock on one thread; p99 and max move the most between runs.", ""]
    if intro:
        out += [split_doc(intro)[1], ""]
    if aims:
        out += ["## Against the aims", "", "| benchmark | what | aim | measured | |",
                "|---|---|---|---|---|"]
        for row in aims:
            out.append("| " + " | ".join([f"`{row[0]}`"] + list(row[1:5])) + " |")
        out.append("")
    ran = {r[0] for r in runs}
    try:
        exes = sorted(f for f in os.listdir(a.bin)
                      if f.startswith("bench_") and os.access(os.path.join(a.bin, f), os.X_OK)
                      and not f.endswith((".so", ".a")))
    except OSError:
        exes = []
    used = " ".join(r[2] for r in runs)
    missing = [e for e in exes if e not in ran and f"/{e} " not in used + " "]
    if missing:
        out += ["Built but not run by `scripts/bench.sh` (no `run` line): " +
                ", ".join(f"`{m}`" for m in missing) + ".", ""]
    sys.stdout.write("\n".join(out) + "\n" + "\n".join(body))


if __name__ == "__main__":
    main()
