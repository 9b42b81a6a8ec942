#!/usr/bin/env python3
"""Runs the benchmarks in rotating rounds and prints one table of ratios against their anchors.

Every round runs each benchmark program once, starting one program later than the round
before, so that the machine's drift over a run does not fall on the same program each time.
A comparison is either a side-by-side benchmark, which times ours and the anchor alternately
and reports their "ratio" counter, or a pair of benchmarks of one program whose times are
divided round by round. The table gives, per comparison, the median ratio over the rounds,
the range, the target and whether the median holds it.

Usage: bench.py [--bin DIR] [--rounds N] [--min-time SECONDS] [--only REGEX]
"""
import argparse
import datetime
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile

# (program, benchmark or pattern, anchor benchmark or None for the "ratio" counter,
#  work, anchor, target ratio). A pattern matches every size of a parameterised benchmark.
COMPARISONS = [
    ("bench_scene_render", r"BM_SceneGraphOverRaw.*", None,
     "Scene-graph frame", "raw display-list loop, same boxes", 1.05),
    ("bench_demo_frame", r"BM_DemoOverRaw.*", None,
     "Demo frame, off screen", "hand-written GL frame, same passes", 1.0),
    ("bench_octree", r"BM_OctreeOverImport.*", None,
     "Octree build on the 1M-triangle file", "its import", 0.5),
    ("bench_load_3ds", "BM_LibraryImport", "BM_ReadBytes",
     "3DS import of 1M triangles", "reading the file's bytes", 6.0),
    ("bench_load_3ds", "BM_MeshInfoTool", "BM_FreshImport",
     "mesh-info process", "the import in a new process", 1.10),
    ("bench_load_obj", r"BM_OursVsAssimp.*", None,
     "OBJ import of 1M triangles", "assimp import with triangulation", 0.5),
    ("bench_proxies", r"BM_ProxiesOverListCalls.*", None,
     "1,000 proxies of the skeleton", "its display list called 1,000 times", 1.1),
    ("bench_skinning", "BM_SkinVertices", "BM_ScalarLoop",
     "CPU skinning, 100k vertices of 4 of 64 bones", "plain scalar loop", 1.0),
] + [
    ("bench_vector_math", f"BM_{op}_Ours", f"BM_{op}_Glm", f"Vector math: {op}", "glm, default configuration", 0.8)
    for op in ("MatMul", "V4Transform", "V3TransformArray", "V3Normalize", "NormalizeArray3", "MatInverse",
               "QuatSlerp")
]


def run_program(path, min_time):
    """The program's benchmarks as name -> (real time, counters); None when it failed."""
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        command = [path, f"--benchmark_out={out.name}", "--benchmark_out_format=json",
                   f"--benchmark_min_time={min_time}"]
        env = dict(os.environ)
        env.setdefault("SDL_VIDEODRIVER", "offscreen")
        done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, env=env)
        if done.returncode != 0:
            print(f"bench: {os.path.basename(path)} failed (exit code {done.returncode}): "
                  f"{done.stderr.strip()[-400:]}", file=sys.stderr)
            return None
        report = json.load(open(out.name))
    results = {}
    for entry in report.get("benchmarks", []):
        if entry.get("run_type", "iteration") != "iteration" or entry.get("error_occurred"):
            continue
        counters = {k: v for k, v in entry.items() if isinstance(v, (int, float))}
        # Benchmarks timed by the wall clock carry "/real_time" in their names, those that time
        # themselves "/manual_time" (their real_time is that time); the table has neither.
        name = entry["name"].replace("/real_time", "").replace("/manual_time", "")
        results[name] = (float(entry["real_time"]), counters)
    return results


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser.add_argument("--bin", default=os.path.join(root, "build", "bin"))
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--min-time", default="0.5")
    parser.add_argument("--only", default=".*", help="programs whose name matches")
    args = parser.parse_args()

    wanted = sorted({c[0] for c in COMPARISONS})
    programs = [p for p in wanted if re.search(args.only, p) and os.path.exists(os.path.join(args.bin, p))]
    missing = [p for p in wanted if re.search(args.only, p) and p not in programs]
    for p in missing:
        print(f"bench: {p} is not built in {args.bin}", file=sys.stderr)
    if not programs:
        return 1

    rounds = []
    for r in range(args.rounds):
        order = programs[r % len(programs):] + programs[:r % len(programs)]
        results = {}
        for program in order:
            print(f"bench: round {r + 1} of {args.rounds}: {program}", file=sys.stderr)
            results[program] = run_program(os.path.join(args.bin, program), args.min_time)
        rounds.append(results)

    rows = []
    failed = False
    for program, pattern, anchor, work, anchor_text, target in COMPARISONS:
        if program not in programs:
            continue
        series = {}
        for results in rounds:
            found = results.get(program)
            if found is None:
                continue
            for name, (time, counters) in found.items():
                if not re.fullmatch(pattern, name):
                    continue
                if anchor is None:
                    if "ratio" in counters:
                        series.setdefault(name, []).append(counters["ratio"])
                elif anchor in found and found[anchor][0] > 0:
                    series.setdefault(name, []).append(time / found[anchor][0])
        if not series:
            rows.append((work, anchor_text, "–", "–", f"≤ {target:g}", "not measured"))
            failed = True
            continue
        for name, values in sorted(series.items()):
            median = statistics.median(values)
            label = work if len(series) == 1 else f"{work} ({name.split('/', 1)[1] if '/' in name else name})"
            holds = median <= target
            failed |= not holds
            rows.append((label, anchor_text, f"{median:.3f}", f"{min(values):.3f}–{max(values):.3f}",
                         f"≤ {target:g}", "yes" if holds else "no"))

    print(f"Measured {datetime.date.today().isoformat()} on {os.cpu_count()} cores with "
          f"`scripts/bench.sh --rounds {args.rounds} --min-time {args.min_time}"
          + (f" --only '{args.only}'" if args.only != ".*" else "") + "`:\n")
    print("| Work | Anchor | Median ratio | Range | Target | Holds |")
    print("|---|---|---|---|---|---|")
    for row in rows:
        print("| " + " | ".join(row) + " |")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
