#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""Seeded mutation fuzzing of the report reader of fmana plot (fmana.plot.main).

Usage: fuzz_plot_report.py PYTHON_PACKAGE_DIR [REPORT.json ...]
           [--seed N] [--runs N] [--seconds S] [--fmana FMANA_CLI]

Starts from valid reports (a small hand-made one that has every section, a
sensitivity report, the REPORT files given, and with --fmana a report of a
generated recording), mutates them (drops keys, changes types, empties,
truncates, nests deeply, grows arrays within a bound, writes NaN, Infinity and
huge numbers, cuts or flips the text) and runs fmana.plot.main on each. Every
run must end in pictures written (exit 0) or in exit 1 with one clear message
naming the report on the last line of stderr; an exception, a traceback, an
"unexpected" error (one the reader's checks missed) or a picture left behind
on failure is a finding: the report is kept in the working directory and the
exit status is 1. Runs stop after --runs, or after --seconds (also from the
FUZZ_SECONDS environment variable) when given; the seed makes a run repeatable.
"""
import argparse
import contextlib
import copy
import io
import json
import math
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

MAX_GROWN_POINTS = 200000  # arrays grow up to this: long enough to need the decimation, quick to parse
MAX_DEPTH = 5000  # past the JSON parser's recursion limit


def small_report():
    """A report with every section fmana.plot draws, a few points each."""
    f_rf = [-150000.0 + 1000.0 * k for k in range(301)]
    f_mpx = [250.0 * k for k in range(300)]
    f_audio = [50.0 * k for k in range(400)]
    peak = lambda f, at, width: -80.0 + 70.0 * math.exp(-((f - at) / width) ** 2)  # noqa: E731
    return {
        "rate_hz": 639375.0,
        "rf": {"occupied_low_hz": -90000.0, "occupied_high_hz": 90000.0, "occupied_bandwidth_hz": 180000.0},
        "stereo": {"channels": [{"channel": "left", "figures": {"fundamental_hz": 1000.0},
                                 "tones": [{"frequency_hz": 1000.0, "level_db": -10.0}],
                                 "harmonics": [{"number": 2, "frequency_hz": 2000.0, "level_db": -70.0},
                                               {"number": 3, "frequency_hz": 3000.0, "level_db": None}]}]},
        "spectra": {
            "rf": {"spectrum": {"rbw_hz": 1000.0, "frequency_hz": f_rf, "level_db": [peak(f, 0, 60000) for f in f_rf]},
                   "mask": {"frequency_hz": [-200000.0, -100000.0, 100000.0, 200000.0],
                            "level_db": [-80.0, 0.0, 0.0, -80.0]}},
            "multiplex": {"spectrum": {"rbw_hz": 250.0, "frequency_hz": f_mpx,
                                       "level_db": [peak(f, 19000, 300) if k % 7 else None
                                                    for k, f in enumerate(f_mpx)]}},
            "audio": [{"channel": "left", "spectrum": {"frequency_hz": f_audio,
                                                       "level_db": [peak(f, 1000, 100) for f in f_audio]}},
                      {"channel": "right", "spectrum": {"frequency_hz": f_audio, "level_db": [-90.0] * 400}}],
        },
        "recording": {
            "deviation_histogram": {"bin_hz": 1000.0, "bins": [{"from_hz": 1000.0 * k, "count": 10 + k}
                                                               for k in range(80)]},
            "mpx_power": [{"start_s": 0.0, "duration_s": 60.0, "power_dbr": -1.5},
                          {"start_s": 60.0, "duration_s": 10.0, "power_dbr": None}],
            "blocks": [{"start_s": 0.1 * k, "true_peak_hz": 70000.0 + k, "peak_positive_hz": 69000.0,
                        "peak_negative_hz": -68000.0, "rms_deviation_hz": 30000.0, "pilot_deviation_hz": 6750.0,
                        "rds_deviation_hz": 2000.0, "rds_block_error_rate": None if k < 3 else 0.01 * k,
                        "stereo": True} for k in range(40)],
        },
    }


def sensitivity_report():
    return {"kind": "rds_sensitivity", "noise_bandwidth_hz": 200000.0, "seeds": 2, "duration_s": 2.0,
            "rds_deviation_hz": 2000.0,
            "curves": [{"name": "carrier from the pilot", "cn90_db": 12.0, "cn50_db": 8.0,
                        "points": [{"cn_db": float(c), "block_rate": min(1.0, c / 20.0)} for c in range(0, 31, 5)]}],
            "reference": [{"decoder": "reference", "cn90_db": 13.0, "cn50_db": 9.0}]}


# Values a mutation puts where another was.
def odd_values(rng):
    return [None, True, False, 0, -1, 1e308, 10 ** 30, -(10 ** 400), "", "text", "$\\frac{", "\x00\x01",
            "x" * rng.randint(100, 5000), [], {}, [None], [1, "a"], {"k": 1}, math.nan, math.inf, -math.inf,
            rng.uniform(-1e6, 1e6)]


def places(value, path=()):
    """Every (path, value) inside value, the root included."""
    yield path, value
    if isinstance(value, dict):
        for key, member in value.items():
            yield from places(member, path + (key,))
    elif isinstance(value, list):
        for n, member in enumerate(value[:50]):  # the first elements stand for the rest
            yield from places(member, path + (n,))


def set_at(root, path, value):
    if not path:
        return value
    parent = root
    for key in path[:-1]:
        parent = parent[key]
    parent[path[-1]] = value
    return root


def mutate(report, rng):
    """One to three mutations of a copy of report: (object, note). The object may
    hold the marker string DEEP, replaced by deeply nested text when written."""
    report = copy.deepcopy(report)
    notes = []
    for _ in range(rng.randint(1, 3)):
        where = list(places(report))
        path, value = rng.choice(where)
        kind = rng.choice(["drop", "retype", "empty", "truncate", "grow", "deep", "zero", "scale", "nan"])
        if kind == "drop" and path:
            parent = report
            for key in path[:-1]:
                parent = parent[key]
            del parent[path[-1]]
        elif kind == "retype":
            report = set_at(report, path, rng.choice(odd_values(rng)))
        elif kind == "empty" and isinstance(value, (list, dict)):
            value.clear()
        elif kind == "truncate" and isinstance(value, list) and value:
            del value[rng.randrange(len(value)):]
        elif kind == "grow" and isinstance(value, list) and value:
            n = rng.randint(len(value) + 1, MAX_GROWN_POINTS)
            if all(isinstance(v, (int, float)) and not isinstance(v, bool) for v in value):
                report = set_at(report, path, [rng.gauss(0.0, 1000.0) for _ in range(n)])
            else:
                report = set_at(report, path, (value * (n // len(value) + 1))[: min(n, 20000)])
        elif kind == "deep":
            report = set_at(report, path, "DEEP")
        elif kind == "zero" and isinstance(value, (int, float)) and not isinstance(value, bool):
            report = set_at(report, path, 0)
        elif kind == "scale" and isinstance(value, (int, float)) and not isinstance(value, bool):
            report = set_at(report, path, value * rng.choice([-1.0, 1e20, 1e-20]))
        elif kind == "nan":
            report = set_at(report, path, rng.choice([math.nan, math.inf, -math.inf]))
        else:
            continue
        notes.append(f"{kind} at {'.'.join(map(str, path)) or 'the root'}")
    return report, "; ".join(notes) or "unchanged"


def report_text(report, rng):
    text = json.dumps(report, allow_nan=True)
    depth = rng.randint(100, MAX_DEPTH)
    text = text.replace('"DEEP"', "[" * depth + "1" + "]" * depth)
    cut = rng.random()
    if cut < 0.05:
        text = text[: rng.randrange(len(text) + 1)]
    elif cut < 0.1:
        data = bytearray(text.encode())
        for _ in range(rng.randint(1, 5)):
            data[rng.randrange(len(data))] = rng.randrange(256)
        return bytes(data)
    return text.encode()


def check_one(plot, path, out_dir):
    """Runs fmana.plot.main on the report at path: None when it ended as it must, else the fault."""
    err, out = io.StringIO(), io.StringIO()
    try:
        with contextlib.redirect_stderr(err), contextlib.redirect_stdout(out):
            status = plot.main([path, "-o", out_dir, "--dpi", "20"])
    except BaseException as e:  # noqa: BLE001 - any exception is the finding
        import traceback
        return f"raised {type(e).__name__}: {e}\n{traceback.format_exc()}"
    finally:
        plot.plt.close("all")
    lines = [line for line in err.getvalue().splitlines() if line.strip()]
    pictures = sorted(os.listdir(out_dir)) if os.path.isdir(out_dir) else []
    if "Traceback" in err.getvalue():
        return f"a traceback on stderr:\n{err.getvalue()}"
    if status == 0:
        if not pictures or any(name.endswith(".tmp") for name in pictures):
            return f"exit 0 but the pictures are {pictures}"
        return None
    if status != 1:
        return f"exit status {status}"
    if not lines or not lines[-1].startswith(f"fmana plot: {path}: ") or "unexpected" in lines[-1]:
        return f"exit 1 without the one clear message naming the report:\n{err.getvalue()}"
    if pictures:
        return f"exit 1 but pictures were written: {pictures}"
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("package_dir")
    parser.add_argument("reports", nargs="*")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--runs", type=int, default=40)
    parser.add_argument("--seconds", type=float, default=float(os.environ.get("FUZZ_SECONDS", 0) or 0))
    parser.add_argument("--fmana", help="the fmana tool: adds the report of a generated recording to the seeds")
    args = parser.parse_args()
    sys.path.insert(0, args.package_dir)
    import fmana.plot as plot

    seeds = [small_report(), sensitivity_report()]
    for name in args.reports:
        with open(name, encoding="utf-8") as f:
            seeds.append(json.load(f))
    work = tempfile.mkdtemp(prefix="fuzz_plot_")
    if args.fmana:
        rec = os.path.join(work, "rec.sigmf-meta")
        subprocess.run([args.fmana, "generate", "-o", rec, "--duration", "1"], check=True, capture_output=True)
        seeds.append(json.loads(subprocess.run([args.fmana, "analyze", rec, "--json", "--json-spectra"], check=True,
                                               capture_output=True, text=True).stdout))
    rng = random.Random(args.seed)
    findings = 0
    runs = 0
    started = time.monotonic()
    try:
        # The seeds themselves must draw.
        for n, seed in enumerate(seeds):
            path = os.path.join(work, f"seed{n}.json")
            with open(path, "w", encoding="utf-8") as f:
                json.dump(seed, f)
            fault = check_one(plot, path, os.path.join(work, f"seed{n}"))
            if fault:
                print(f"seed report {n} does not draw: {fault}", file=sys.stderr)
                findings += 1
        while (time.monotonic() - started < args.seconds) if args.seconds > 0 else runs < args.runs:
            seed = rng.choice(seeds)
            report, note = mutate(seed, rng)
            path = os.path.join(work, "report.json")
            with open(path, "wb") as f:
                f.write(report_text(report, rng))
            out_dir = os.path.join(work, "out")
            fault = check_one(plot, path, out_dir)
            runs += 1
            if fault:
                findings += 1
                kept = os.path.join(os.getcwd(), f"fuzz_plot_finding_{args.seed}_{runs}.json")
                shutil.copyfile(path, kept)
                print(f"run {runs} ({note}): {fault}\n  report kept as {kept}", file=sys.stderr)
            shutil.rmtree(out_dir, ignore_errors=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"fuzz_plot_report: seed {args.seed}, {runs} runs, {findings} findings, "
          f"{time.monotonic() - started:.1f} s")
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
