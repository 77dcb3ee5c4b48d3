# SPDX-License-Identifier: Apache-2.0
"""How far `fmana rds --jsonl` can be trusted over the whole recording:
runs the CLI over a grid of signals from fm_multiplex.py and scores each
run against the groups sent.

  /usr/bin/python3 tools/measure/rds_trust.py --fmana build/rel/tools/cli/fmana [--grid quick|full]

Per run: groups and blocks decoded, blocks sent, wrong blocks, and the time
of the first group. A printed table, then a JSON summary (--json FILE).
"""

import argparse
import concurrent.futures as cf
import json
import math
import os
import pathlib
import shlex
import shutil
import subprocess
import sys
import time

import numpy as np

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import fm_multiplex as fm  # noqa: E402

LOGS = HERE.parents[1].parent / "shared" / "data" / "rds-logs"
GROUP_S = fm.GROUP_BITS / fm.BIT_RATE


# ---------------------------------------------------------------- grid

def quick_grid(spy):
    """About 60 runs: the user's failing band and one change at a time.

    Cutting 0.1 s moves the start by 118.75 bits, so the cuts 0, 0.1, 0.2
    and 0.3 s start the recording at four different points within a bit
    (0, 3/4, 1/2, 1/4); the base file is also cut at eighths of a bit."""
    a, b = spy
    base = ["--spy", a, "--cn", "13", "--programme", "tones", "--rds-phase", "0", "--seed", "1"]
    off_all = [round(0.1 * k, 1) for k in range(11)]
    off_bit = [round(k / 8 / fm.BIT_RATE, 6) for k in range(1, 8)]
    off2 = [0.0, 0.1, 0.2, 0.3]
    grid = [("base cn13 tones ph0", base, off_all + off_bit)]
    for ph in ("pi/2", "pi", "random"):
        grid.append((f"rds phase {ph}", _set(base, "--rds-phase", ph), off2))
    grid.append(("seed 2", _set(base, "--seed", "2"), off2))
    for cn in ("11", "15.5", "40"):
        grid.append((f"cn {cn}", _set(base, "--cn", cn), off2))
    for prog in ("noise", "silence"):
        grid.append((f"programme {prog}", _set(base, "--programme", prog), off2))
    grid.append(("mono", base + ["--mono"], off2))
    grid.append(("PI change", base + ["--spy", b], off2))
    return grid


def full_grid(spy, offsets):
    """C/N 11..16 x four RDS phases x three programmes x seeds, each file cut
    at every offset, plus mono, a PI change, an adjacent station, a bit-rate
    error and a carrier offset."""
    a, b = spy
    progs = ("tones", "noise", "silence")
    grid = []
    seed = 100
    for cn in ("11", "12", "13", "14", "15.5", "16"):
        for k, ph in enumerate(("0", "pi/2", "pi", "random")):
            seed += 1
            prog = progs[(k + int(float(cn))) % 3]
            args = ["--spy", a, "--cn", cn, "--programme", prog, "--rds-phase", ph, "--seed", str(seed)]
            grid.append((f"cn {cn} ph {ph} {prog}", args, offsets))
    base = ["--spy", a, "--cn", "13", "--programme", "tones", "--seed", "7"]
    grid.append(("mono cn13", base + ["--mono"], offsets))
    grid.append(("PI change cn13", base + ["--spy", b], offsets))
    grid.append(("adjacent +200k 0dB cn13", base + ["--adjacent", "200"], offsets))
    grid.append(("bit rate +100ppm cn13", base + ["--ppm", "100"], offsets))
    grid.append(("carrier +5 kHz cn13", base + ["--freq-offset", "5000"], offsets))
    grid.append(("mono cn40", ["--spy", a, "--cn", "40", "--mono"], offsets[:2]))
    return grid


def _set(args, key, value):
    out = list(args)
    out[out.index(key) + 1] = value
    return out


# ---------------------------------------------------------------- scoring

def parse_raw(text):
    return [-1 if w == "----" else int(w, 16) for w in text.split()]


def score(decoded, sent, offset_s):
    """Aligns decoded groups with the groups sent (in order; lost groups
    skipped) and counts correct and wrong blocks.

    decoded: lists of four ints (-1 lost); sent: lists of four (None for a
    block sent corrupted). A pairing scores +2 per agreeing block and -3 per
    disagreeing one (two of three blocks agreeing still pair; one of three
    does not); the best monotonic alignment (dynamic programming) is kept. A decoded block that agrees with nothing it is aligned to is wrong.
    Only groups wholly inside the cut recording count as sent."""
    first = math.ceil(offset_s / GROUP_S - 1e-9)
    s = np.array([[-2 if w is None else w for w in g] for g in sent[first:]], dtype=np.int64)
    s_start = (np.arange(first, len(sent)) * GROUP_S) - offset_s
    d = np.array(decoded, dtype=np.int64).reshape(-1, 4)
    blocks_sent = int(np.sum(s >= 0))
    n, m = len(d), len(s)
    result = {"groups": n, "blocks": int(np.sum(d >= 0)), "blocks_sent": blocks_sent}
    if n == 0:
        result.update(correct=0, wrong=0, first_group_s=None)
        return result
    rec = d >= 0
    agree = (d[:, None, :] == s[None, :, :]) & rec[:, None, :]
    a = agree.sum(-1)
    sc = np.where(a > 0, 2 * a - 3 * (rec.sum(-1)[:, None] - a), -1000).astype(np.int64)
    # D[i, j]: best score of decoded[:i] against sent[:j].
    D = np.zeros((n + 1, m + 1), dtype=np.int64)
    for i in range(1, n + 1):
        diag = np.full(m + 1, -10**9, dtype=np.int64)
        diag[1:] = D[i - 1, :-1] + sc[i - 1]
        D[i] = np.maximum.accumulate(np.maximum(D[i - 1], diag))
    # Backtrack.
    pairs = {}
    i, j = n, m
    while i > 0 and j > 0:
        if D[i, j] == D[i, j - 1]:
            j -= 1
        elif D[i, j] == D[i - 1, j]:
            i -= 1
        else:
            pairs[i - 1] = j - 1
            i -= 1
            j -= 1
    correct = sum(int(a[i, j]) for i, j in pairs.items())
    wrong = int(rec.sum()) - correct
    first_i = min(pairs) if pairs else None
    result.update(correct=correct, wrong=wrong,
                  first_group_s=None if first_i is None else round(float(s_start[pairs[first_i]]), 3))
    return result


# ---------------------------------------------------------------- running

def run_cli(fmana, path, timeout=600):
    cmd = [fmana, "rds", str(path), "--rate", "639375", "--type", "cf32", "--jsonl", "--raw"]
    t0 = time.monotonic()
    p = subprocess.run(cmd, capture_output=True, text=True, timeout=timeout)
    groups = []
    for line in p.stdout.splitlines():
        try:
            raw = json.loads(line).get("raw_data")
        except json.JSONDecodeError:
            continue
        if raw:
            groups.append(parse_raw(raw))
    return p.returncode, groups, p.stderr.strip()[-200:], time.monotonic() - t0


def cut(src, dst, offset_s):
    skip = int(round(offset_s * fm.RATE_HZ)) * 8  # cf32: 8 bytes a sample
    with open(src, "rb") as f, open(dst, "wb") as g:
        f.seek(skip)
        shutil.copyfileobj(f, g, 1 << 22)


def repro_text(fmana, gen_args, offset_s):
    gen = " ".join(shlex.quote(x) for x in gen_args)
    skip = int(round(offset_s * fm.RATE_HZ))
    return (f"/usr/bin/python3 tools/measure/fm_multiplex.py full.cf32 {gen}\n"
            f"dd if=full.cf32 of=cut.cf32 bs=8 skip={skip}   # cut the first {offset_s} s\n"
            f"{fmana} rds cut.cf32 --rate 639375 --type cf32 --jsonl --raw\n")


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--fmana", required=True, help="the fmana CLI to measure")
    p.add_argument("--grid", choices=("quick", "full"), default="quick")
    p.add_argument("--offsets", type=int, default=11,
                   help="full grid: start offsets 0, 0.1, ... s per file (grid size)")
    p.add_argument("--limit", type=int, default=0, help="only the first N conditions (0: all)")
    p.add_argument("--seconds", type=float, default=20.0)
    p.add_argument("--jobs", type=int, default=2, choices=(1, 2), help="CLI processes at once (at most 2)")
    p.add_argument("--work", default="/work/meas-out", help="scratch and kept files")
    p.add_argument("--keep", type=int, default=3,
                   help="failing files to keep under WORK/failing (one a condition)")
    p.add_argument("--fail-below", type=float, default=0.2,
                   help="a run fails below this share of blocks decoded correctly")
    p.add_argument("--json", help="write the JSON summary here (default WORK/summary-GRID.json)")
    p.add_argument("--spy", nargs=2, default=[str(LOGS / "si-9201.spy"), str(LOGS / "ch-4001.spy")],
                   help="two group logs (the second for a PI change)")
    a = p.parse_args(argv)
    fmana = str(pathlib.Path(a.fmana).resolve())
    work = pathlib.Path(a.work)
    (work / "tmp").mkdir(parents=True, exist_ok=True)
    (work / "failing").mkdir(exist_ok=True)
    offsets = [round(0.1 * k, 1) for k in range(a.offsets)]
    grid = quick_grid(a.spy) if a.grid == "quick" else full_grid(a.spy, offsets)
    if a.limit:
        grid = grid[:a.limit]
    gen_common = ["--seconds", str(a.seconds)]
    rows = []
    kept = 0
    kept_names = set()
    print(f"{'condition':28} {'cut s':>7} {'groups':>6} {'blocks':>6} {'sent':>5} {'ok %':>6} "
          f"{'wrong':>5} {'first s':>7} {'rc':>3}", flush=True)
    for name, gen_args, offs in grid:
        full = work / "tmp" / "full.cf32"
        groups_json = work / "tmp" / "sent.json"
        args = gen_common + gen_args
        fm.main([str(full), "--groups-out", str(groups_json)] + args)
        meta = json.loads(groups_json.read_text())
        sent = [[None if w is None else int(w, 16) for w in g] for g in meta["groups"]]
        jobs = []
        with cf.ThreadPoolExecutor(max_workers=a.jobs) as pool:
            for off in offs:
                path = work / "tmp" / f"cut-{off:.6f}.cf32"
                cut(full, path, off)
                jobs.append((off, path, pool.submit(run_cli, fmana, path)))
            for off, path, fut in jobs:
                rc, decoded, err, secs = fut.result()
                r = score(decoded, sent, off)
                ok = r["correct"] / r["blocks_sent"] if r["blocks_sent"] else 0.0
                row = {"condition": name, "generator": args, "cut_s": off, "rc": rc,
                       "rds_phase": meta["rds_phase"], "ok_share": round(ok, 4), "seconds": round(secs, 1),
                       "stderr": err, **r}
                failed = ok < a.fail_below
                row["failed"] = failed
                # One file a condition, so that the kept ones differ.
                if failed and kept < a.keep and name not in kept_names:
                    kept += 1
                    kept_names.add(name)
                    keep = work / "failing" / f"fail{kept}.cf32"
                    shutil.copyfile(path, keep)
                    (work / "failing" / f"fail{kept}.txt").write_text(
                        f"{name}, cut {off} s: {r['groups']} groups, {ok:.1%} of blocks\n"
                        + repro_text(fmana, args, off))
                    row["kept"] = str(keep)
                path.unlink()
                rows.append(row)
                first = "-" if r["first_group_s"] is None else f"{r['first_group_s']:.2f}"
                print(f"{name:28} {off:7.4f} {r['groups']:6d} {r['blocks']:6d} {r['blocks_sent']:5d} "
                      f"{100 * ok:6.1f} {r['wrong']:5d} {first:>7} {rc:3d}" + ("  FAIL" if failed else ""),
                      flush=True)
        full.unlink()
    summary = {"fmana": fmana, "grid": a.grid, "runs": len(rows),
               "failed": sum(r["failed"] for r in rows),
               "zero_groups": sum(r["groups"] == 0 for r in rows), "rows": rows}
    out = pathlib.Path(a.json or work / f"summary-{a.grid}.json")
    out.write_text(json.dumps(summary, indent=1))
    print(f"{summary['runs']} runs, {summary['failed']} failed (< {a.fail_below:.0%} of blocks), "
          f"{summary['zero_groups']} without any group; summary in {out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
