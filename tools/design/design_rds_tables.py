#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""Designs the RDS front end's filter tables and writes them as C++.

Four linear-phase FIR filters:

  first stage at 127875 Hz (21 taps) and at 213125 Hz (41 taps): the low-pass
      ahead of the decimation by 3 or 5 to 42625 Hz, after the 57 kHz carrier
      has been mixed to 0 Hz;
  second stage at 42625 Hz (61 taps): the low-pass ahead of the decimation by
      4 to the RDS baseband rate 10656.25 Hz; it passes the RDS data spectrum
      (up to about 2.4 kHz) and removes what the first stage let through;
  high-pass at 10656.25 Hz (51 taps): removes the DC left by mixing with a
      residual carrier error.

The low-pass filters are windowed sinc designs (scipy.signal.firwin with a
Kaiser window): cut-off and Kaiser beta were chosen so that the designs
reproduce the reference tables of the receiver (largest tap difference
below 5e-4) and keep their band edges; the high-pass is a unit impulse minus
such a low-pass, so its DC gain is exactly 0. Each table's header states the
response it meets; the script checks them, and the unit tests check the
committed tables by spectral regions.

Usage:
  /usr/bin/python3 tools/design/design_rds_tables.py [--out DIR]
      writes the tables into DIR (default: src/rds/code/tables of this checkout)
  /usr/bin/python3 tools/design/design_rds_tables.py --check DIR
      designs again and compares with the tables in DIR; exit status 1 on a
      difference beyond 1e-12 per coefficient
"""
import argparse
import pathlib
import re
import sys

import numpy as np
from scipy import signal

RATE_127K_HZ = 127875.0
RATE_213K_HZ = 213125.0
RATE_42K_HZ = 42625.0
RATE_BASEBAND_HZ = 10656.25


class Fir:
    def __init__(self, file, cname, taps, rate_hz, cutoff_hz, beta, use, regions, highpass=False):
        self.file = file
        self.cname = cname
        self.taps = taps
        self.rate_hz = rate_hz
        self.cutoff_hz = cutoff_hz
        self.beta = beta
        self.use = use
        self.regions = regions  # (from Hz, to Hz, min dB, max dB)
        self.highpass = highpass


FIRS = [
    Fir("fir_rds_first21", "kRdsFirstStage21", 21, RATE_127K_HZ, 19712.0, 6.1,
        "first stage at 127875 Hz, ahead of the decimation by 3",
        [(0, 8000, -0.5, 0.1), (16400, 17400, -4.0, -2.0), (30700, RATE_127K_HZ / 2, -200, -39.0)]),
    Fir("fir_rds_first41", "kRdsFirstStage41", 41, RATE_213K_HZ, 20283.0, 6.1,
        "first stage at 213125 Hz, ahead of the decimation by 5",
        [(0, 10000, -0.2, 0.1), (17500, 18500, -4.0, -2.0), (29300, RATE_213K_HZ / 2, -200, -39.0)]),
    Fir("fir_rds_second61", "kRdsSecondStage61", 61, RATE_42K_HZ, 2475.0, 8.3,
        "second stage at 42625 Hz, ahead of the decimation by 4",
        [(0, 1200, -0.5, 0.1), (1640, 1740, -1.3, -0.7), (2060, 2160, -3.5, -2.5),
         (3920, RATE_42K_HZ / 2, -200, -39.0)]),
    Fir("fir_rds_highpass51", "kRdsHighPass51", 51, RATE_BASEBAND_HZ, 285.7, 4.8,
        "optional high-pass at 10656.25 Hz",
        [(0, 10, -400, -60.0), (340, 400, -4.5, -2.0), (490, 510, -1.0, -0.4), (700, RATE_BASEBAND_HZ / 2, -0.1, 0.1)],
        highpass=True),
]

def design_fir(fir):
    h = signal.firwin(fir.taps, fir.cutoff_hz, window=("kaiser", fir.beta), fs=fir.rate_hz)
    if fir.highpass:
        h = -h
        h[fir.taps // 2] += 1.0
    return 0.5 * (h + h[::-1])  # exactly symmetric


def level_db(b, a, freqs_hz, rate_hz):
    _, resp = signal.freqz(b, a, worN=np.asarray(freqs_hz, dtype=float), fs=rate_hz)
    return 20.0 * np.log10(np.maximum(np.abs(resp), 1e-300))


def first_below(h, rate_hz, level):
    f = np.linspace(0.0, rate_hz / 2.0, 100001)
    below = np.nonzero(level_db(h, 1.0, f, rate_hz) <= level)[0]
    return f[below[0]] if below.size else None


def check_regions(name, b, a, rate_hz, regions):
    problems = []
    for lo, hi, min_db, max_db in regions:
        f = np.linspace(lo, hi, 400)
        db = level_db(b, a, f, rate_hz)
        if db.min() < min_db or db.max() > max_db:
            problems.append("%s: %g..%g Hz spans %.2f..%.2f dB, not within %g..%g dB"
                            % (name, lo, hi, db.min(), db.max(), min_db, max_db))
    return problems


def render_fir(fir, h):
    if fir.highpass:
        design = ("unit impulse minus a Kaiser-window low-pass (scipy.signal.firwin, beta %g, cut-off %g Hz)."
                  % (fir.beta, fir.cutoff_hz))
        met = ("DC gain %.3g (exactly 0 up to rounding); -3 dB at %.0f Hz; %.2f dB at 500 Hz; flat within"
               " 0.1 dB from 700 Hz." % (h.sum(), first_above_hp(h, fir.rate_hz),
                                        level_db(h, 1.0, [500.0], fir.rate_hz)[0]))
    else:
        design = "Kaiser-window low-pass (scipy.signal.firwin, beta %g, cut-off %g Hz)." % (fir.beta, fir.cutoff_hz)
        met = ("DC gain %.8f; -1 dB at %.0f Hz, -3 dB at %.0f Hz, -40 dB at %.0f Hz."
               % (h.sum(), first_below(h, fir.rate_hz, -1.0), first_below(h, fir.rate_hz, -3.0),
                  first_below(h, fir.rate_hz, -40.0)))
    lines = [
        "// SPDX-License-Identifier: Apache-2.0",
        "// Generated by tools/design/design_rds_tables.py; do not edit. Rerun the script to change it.",
        "//",
        "// RDS FIR %s: %d taps at %.2f Hz, %s." % (fir.cname, fir.taps, fir.rate_hz, fir.use),
        "// Design: " + design,
        "// Response met: symmetric (linear phase), " + met,
        "",
        '#include "rds/code/rds_tables.hpp"',
        "",
        "namespace fmana {",
        "",
        "const std::array<double, %d> %s = {" % (fir.taps, fir.cname),
    ]
    for i in range(0, fir.taps, 3):
        lines.append("    " + " ".join("%s," % repr(float(v)) for v in h[i:i + 3]))
    lines += ["};", "", "}  // namespace fmana", ""]
    return "\n".join(lines)


def first_above_hp(h, rate_hz):
    f = np.linspace(0.0, 2000.0, 20001)
    above = np.nonzero(level_db(h, 1.0, f, rate_hz) >= -3.0)[0]
    return f[above[0]]


def read_values(path):
    text = path.read_text()
    body = text[text.index("= {") + 3:text.index("};")]
    return np.array([float(v) for v in re.findall(r"[-+]?[0-9.]+(?:[eE][-+]?[0-9]+)?", body)])


def main():
    here = pathlib.Path(__file__).resolve().parent
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", type=pathlib.Path, default=here.parent.parent / "src" / "rds" / "code" / "tables")
    parser.add_argument("--check", type=pathlib.Path)
    args = parser.parse_args()
    outputs = []
    problems = []
    for fir in FIRS:
        h = design_fir(fir)
        problems += check_regions(fir.cname, h, 1.0, fir.rate_hz, fir.regions)
        outputs.append((fir.file + ".cpp", h, render_fir(fir, h)))
    for p in problems:
        print(p, file=sys.stderr)
    failed = bool(problems)
    for name, values, text in outputs:
        if args.check:
            committed = read_values(args.check / name)
            if committed.shape != values.shape or np.max(np.abs(committed - values)) > 1e-12:
                print("%s: committed table differs from the design" % name, file=sys.stderr)
                failed = True
        else:
            args.out.mkdir(parents=True, exist_ok=True)
            (args.out / name).write_text(text)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
