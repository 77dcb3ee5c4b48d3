# SPDX-License-Identifier: Apache-2.0
"""Sensitivity sweep of `fmana rds --jsonl`: blocks decoded against C/N
over signals that vary everything a test holds fixed.

  /usr/bin/python3 tools/measure/rds_sweep.py --fmana build/rel/tools/cli/fmana \
      [--cn 11 12 12.6 13] [--files 6] [--cuts 5]

For every C/N, --files signals from fm_multiplex.py, each with its own
noise seed, RDS-pilot phase (0, pi/2, pi, random in turn), programme
(tones, noise, silence), and every third one a PI change halfway; every
fourth is mono (no pilot: the carrier from the decoder's own loop) and
with --ppm every fifth has the bit clock that far off (alternating sign).
Each file is cut at --cuts start offsets spread over 0..1 s at
non-multiples of a bit (so each run starts at another point within a bit
and a group). Scoring as rds_trust.py.

Per C/N: the share of the blocks sent that were decoded correctly (pooled
over the runs), the worst run, wrong blocks, runs without a group, and runs
below half of the best run at that C/N. JSON rows to --json.
"""

import argparse
import concurrent.futures as cf
import json
import pathlib
import subprocess
import sys
import zlib

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import fm_multiplex as fm  # noqa: E402
import rds_trust as rt  # noqa: E402

PHASES = ("0", "pi/2", "pi", "random")
PROGRAMMES = ("tones", "noise", "silence")


def conditions(cns, files, ppm, seed0):
    a, b = rt.LOGS / "si-9201.spy", rt.LOGS / "ch-4001.spy"
    out = []
    for cn in cns:
        for k in range(files):
            seed = seed0 + 1000 * k + int(round(10 * float(cn)))
            args = ["--spy", str(a), "--cn", str(cn), "--seed", str(seed),
                    "--rds-phase", PHASES[k % len(PHASES)], "--programme", PROGRAMMES[k % len(PROGRAMMES)]]
            tags = [PHASES[k % 4], PROGRAMMES[k % 3]]
            if k % 3 == 2:
                args += ["--spy", str(b)]
                tags.append("PI change")
            if k % 4 == 3:
                args.append("--mono")
                tags.append("mono")
            if ppm and k % 5 == 4:
                sign = 1 if (k // 5) % 2 == 0 else -1
                args += ["--ppm", str(sign * ppm)]
                tags.append(f"{sign * ppm:+g} ppm")
            out.append((float(cn), k, " ".join(tags), args))
    return out


def cut_offsets(count, k):
    # Spread over 0..1 s; the file index shifts them so that the files of
    # one C/N start at different points within a bit and a group.
    step = 1.0 / count
    return [round((i * step + 0.037 * k + 0.0113) % 1.0, 4) for i in range(count)]


def run_condition(fmana, work, seconds, cond, cuts, keep):
    cn, k, tags, args = cond
    tag = f"cn{cn}-f{k}-{zlib.crc32(' '.join(args + [str(seconds)]).encode()):08x}"
    full = work / f"{tag}.cf32"
    sent_json = work / f"{tag}.json"
    if not (keep and full.exists() and sent_json.exists()):
        subprocess.run([sys.executable, str(HERE / "fm_multiplex.py"), str(full), "--seconds", str(seconds),
                        "--groups-out", str(sent_json)] + args, check=True, capture_output=True)
    meta = json.loads(sent_json.read_text())
    sent = [[None if w is None else int(w, 16) for w in g] for g in meta["groups"]]
    rows = []
    for off in cut_offsets(cuts, k):
        path = work / f"{tag}-{off:.4f}.cf32"
        rt.cut(full, path, off)
        rc, decoded, err, _ = rt.run_cli(fmana, path)
        path.unlink()
        r = rt.score(decoded, sent, off)
        ok = r["correct"] / r["blocks_sent"] if r["blocks_sent"] else 0.0
        rows.append({"cn": cn, "file": k, "tags": tags, "cut_s": off, "rc": rc, "ok_share": round(ok, 4),
                     "generator": args, **r})
    if not keep:
        full.unlink()
        sent_json.unlink()
    return rows


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--fmana", required=True)
    p.add_argument("--cn", nargs="+", default=["11", "12", "12.6", "13"])
    p.add_argument("--files", type=int, default=6, help="signals per C/N")
    p.add_argument("--cuts", type=int, default=5, help="start offsets per signal")
    p.add_argument("--seconds", type=float, default=20.0)
    p.add_argument("--ppm", type=float, default=0.0, help="bit-clock error of every fifth signal")
    p.add_argument("--seed", type=int, default=500, help="first noise seed")
    p.add_argument("--jobs", type=int, default=2, choices=(1, 2))
    p.add_argument("--work", default="/work/meas-out/sweep")
    p.add_argument("--json", help="rows as JSON")
    p.add_argument("--keep", action="store_true",
                   help="keep the generated signals in --work and reuse them (about 100 MB each)")
    p.add_argument("--verbose", action="store_true", help="print every run")
    a = p.parse_args(argv)
    fmana = str(pathlib.Path(a.fmana).resolve())
    work = pathlib.Path(a.work)
    work.mkdir(parents=True, exist_ok=True)
    conds = conditions(a.cn, a.files, a.ppm, a.seed)
    rows = []
    with cf.ThreadPoolExecutor(max_workers=a.jobs) as pool:
        for fut in [pool.submit(run_condition, fmana, work, a.seconds, c, a.cuts, a.keep) for c in conds]:
            for r in fut.result():
                rows.append(r)
                if a.verbose:
                    first = "-" if r["first_group_s"] is None else f"{r['first_group_s']:.2f}"
                    print(f"cn {r['cn']:5} f{r['file']} {r['tags']:28} cut {r['cut_s']:.4f} "
                          f"{100 * r['ok_share']:5.1f} % wrong {r['wrong']} first {first}", flush=True)
    print(f"{'C/N dB':>6} {'runs':>4} {'blocks %':>8} {'worst %':>7} {'wrong':>5} {'wrong %':>7} "
          f"{'0 groups':>8} {'<half best':>10} {'first s max':>11}")
    for cn in sorted({r["cn"] for r in rows}):
        rs = [r for r in rows if r["cn"] == cn]
        sent = sum(r["blocks_sent"] for r in rs)
        correct = sum(r["correct"] for r in rs)
        wrong = sum(r["wrong"] for r in rs)
        decoded = sum(r["blocks"] for r in rs)
        best = max(r["ok_share"] for r in rs)
        firsts = [r["first_group_s"] for r in rs if r["first_group_s"] is not None]
        print(f"{cn:6.1f} {len(rs):4d} {100 * correct / sent:8.1f} {100 * min(r['ok_share'] for r in rs):7.1f} "
              f"{wrong:5d} {100 * wrong / max(decoded, 1):7.3f} {sum(r['groups'] == 0 for r in rs):8d} "
              f"{sum(r['ok_share'] < best / 2 for r in rs):10d} {max(firsts) if firsts else float('nan'):11.2f}")
    if a.json:
        pathlib.Path(a.json).write_text(json.dumps(rows, indent=1))
    return 0


if __name__ == "__main__":
    sys.exit(main())
