#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""Designs the demodulator's coefficient tables and writes them as C++.

Two kinds: the FIR filters below, and the polynomial of the discriminator's
arctangent (see design_atan_series).

Every table is a linear-phase low-pass designed with the Parks-McClellan
(Remez exchange) algorithm of scipy.signal.remez: passband 0..pass_hz with
weight 1, stopband stop_hz..rate/2 with the weight given below (0.1 lets the
stopband ripple be ten times the passband ripple: 1e-5 in the passband,
about -80 dB in the stopband). The coefficients are used as designed, so the
DC gain is 1 within the passband ripple. The half-band filter of the
1278750 Hz input is the exception: its taps at even distances from the centre
are set to exactly zero and its centre to exactly 1/2, as a half-band filter
has them.

The band edges of the decimation and channel filters were chosen so that the
designs reproduce their reference identification values (first taps and
centre tap) to a few parts in a thousand; the -6 dB and -60 dB points they
meet are listed with each table and checked here and by the unit tests.

Usage:
  /usr/bin/python3 tools/design/design_fir_tables.py [--out DIR]
      writes DIR/fir_<name>.cpp and DIR/atan_series.hpp (default:
      src/dsp/tables of this checkout)
  /usr/bin/python3 tools/design/design_fir_tables.py --check DIR
      designs again and compares with the tables in DIR; exit status 1 on a
      difference beyond 1e-12 per coefficient
"""
import argparse
import pathlib
import re
import sys

import numpy as np
from scipy import signal

RATE_639K_HZ = 639375.0
RATE_1278K_HZ = 1278750.0


class Table:
    def __init__(self, name, cname, taps, rate_hz, pass_hz, stop_hz, stop_weight,
                 use, point6_hz, point60_hz, halfband=False):
        self.name = name
        self.cname = cname
        self.taps = taps
        self.rate_hz = rate_hz
        self.pass_hz = pass_hz
        self.stop_hz = stop_hz
        self.stop_weight = stop_weight
        self.use = use
        self.point6_hz = point6_hz
        self.point60_hz = point60_hz
        self.halfband = halfband


TABLES = [
    Table("T81", "kFirT81", 81, RATE_639K_HZ, 54896.0, 97526.0, 0.1,
          "decimation by 5 after the discriminator (639375 Hz, and after the half-band stage at 1278750 Hz)",
          78e3, 98e3),
    Table("T57", "kFirT57", 57, RATE_639K_HZ, 57099.0, 117858.0, 0.1,
          "decimation by 3 after the discriminator (639375 Hz, and after the half-band stage at 1278750 Hz)",
          91e3, 117e3),
    Table("C53", "kFirC53", 53, RATE_639K_HZ, 265763.0, 318932.0, 0.018,
          "channel filter at 639375 Hz, ifFilterBw > 0 and not 120 or 240", 302e3, 320e3),
    Table("C53N", "kFirC53N", 53, RATE_639K_HZ, 65284.0, 129831.0, 0.1,
          "channel filter at 639375 Hz, ifFilterBw = 120", 101e3, 128e3),
    Table("C41W", "kFirC41W", 41, RATE_639K_HZ, 164792.0, 247196.0, 0.1,
          "channel filter at 639375 Hz, ifFilterBw = 240", 209e3, 246e3),
    Table("C41", "kFirC41", 41, RATE_1278K_HZ, 91871.0, 254558.0, 0.1054,
          "channel filter at 1278750 Hz, ifFilterBw > 0 and not 120", 179e3, 249e3),
    Table("C101", "kFirC101", 101, RATE_1278K_HZ, 57843.0, 132568.0, 0.02,
          "channel filter at 1278750 Hz, ifFilterBw = 120", 102e3, 131e3),
    Table("H19", "kFirHalfBand19", 19, RATE_1278K_HZ, 100e3, RATE_1278K_HZ / 2 - 100e3, 1.0,
          "half-band decimation by 2 of the discriminator output at 1278750 Hz", 319687.5, 490e3,
          halfband=True),
]


def design(table):
    h = signal.remez(table.taps, [0.0, table.pass_hz, table.stop_hz, table.rate_hz / 2.0], [1.0, 0.0],
                     weight=[1.0, table.stop_weight], fs=table.rate_hz, maxiter=200)
    if table.halfband:
        centre = table.taps // 2
        for i in range(table.taps):
            if i != centre and (i - centre) % 2 == 0:
                h[i] = 0.0
        h[centre] = 0.0
        h *= 0.5 / h.sum()
        h[centre] = 0.5
    h = 0.5 * (h + h[::-1])  # exactly symmetric
    return h


def points_hz(h, rate_hz):
    """First frequencies at which the response falls to -6 dB and to -60 dB."""
    f = np.linspace(0.0, rate_hz / 2.0, 200001)
    _, resp = signal.freqz(h, worN=f, fs=rate_hz)
    level_db = 20.0 * np.log10(np.maximum(np.abs(resp), 1e-300))
    below6 = np.nonzero(level_db <= -6.0)[0]
    below60 = np.nonzero(level_db <= -60.0)[0]
    return (f[below6[0]] if below6.size else None, f[below60[0]] if below60.size else None)


def verify(table, h):
    problems = []
    if abs(h.sum() - 1.0) > 1e-5:
        problems.append("DC gain %.9f" % h.sum())
    if not np.array_equal(h, h[::-1]):
        problems.append("not symmetric")
    p6, p60 = points_hz(h, table.rate_hz)
    if p6 is None or abs(p6 - table.point6_hz) > 3e3:
        problems.append("-6 dB point %s" % p6)
    if p60 is None or abs(p60 - table.point60_hz) > 3e3:
        problems.append("-60 dB point %s" % p60)
    return problems, p6, p60


def render(table, h, p6, p60):
    lines = [
        "// SPDX-License-Identifier: Apache-2.0",
        "// Generated by tools/design/design_fir_tables.py; do not edit. Rerun the script to change it.",
        "//",
        "// FIR %s: %d taps at %.0f Hz, %s." % (table.name, table.taps, table.rate_hz, table.use),
        "// Design: Parks-McClellan equiripple low-pass (scipy.signal.remez), passband 0..%.0f Hz"
        % table.pass_hz,
        "// (weight 1), stopband %.0f..%.1f Hz (weight %g)." % (table.stop_hz, table.rate_hz / 2.0,
                                                              table.stop_weight),
    ]
    if table.halfband:
        lines.append("// Half-band: taps at even distances from the centre are exactly 0, the centre is 1/2.")
    lines += [
        "// Response met: symmetric (linear phase), DC gain %.8f; -6 dB at %.0f Hz, -60 dB at %.0f Hz."
        % (h.sum(), p6, p60),
        "",
        '#include "dsp/fir_tables.hpp"',
        "",
        "namespace fmana {",
        "",
        "const std::array<double, %d> %s = {" % (table.taps, table.cname),
    ]
    for i in range(0, table.taps, 3):
        lines.append("    " + " ".join("%s," % repr(float(v)) for v in h[i:i + 3]))
    lines += ["};", "", "}  // namespace fmana", ""]
    return "\n".join(lines)


ATAN_DEGREE = 9


def design_atan_series():
    """Coefficients c[0..9] of Q(s) with atan(u) = u + u s Q(s), s = u^2, for
    |u| <= tan(pi/8): a Chebyshev interpolant of (atan(u)/u - 1)/s at 400
    Chebyshev nodes of s in [0, tan^2(pi/8)], converted to powers of s. The
    leading term u is exact, so the error stays near one rounding of the
    result (below 4e-16 rad, checked against long-double arctangents)."""
    ld = np.longdouble
    s_max = np.tan(np.pi / 8.0) ** 2
    k = np.arange(400)
    nodes = 0.5 * s_max * (1.0 - np.cos(np.pi * (k + 0.5) / 400))

    def q_exact(s):
        s = np.asarray(s, dtype=ld)
        small = s < 1e-6
        safe = np.where(small, ld(1), s)
        root = np.sqrt(safe)
        series = -ld(1) / 3 + s / 5 - s * s / 7 + s ** 3 / 9
        return np.where(small, series, (np.arctan(root) / root - 1) / safe)

    cheb = np.polynomial.chebyshev.chebfit(2.0 * nodes / s_max - 1.0, q_exact(nodes).astype(float), ATAN_DEGREE)
    in_x = np.polynomial.Polynomial(np.polynomial.chebyshev.cheb2poly(cheb))
    coefficients = in_x(np.polynomial.Polynomial([-1.0, 2.0 / s_max])).coef

    s = np.linspace(0.0, s_max, 400001)
    u = np.sqrt(s)
    q = np.zeros_like(s)
    for c in coefficients[::-1]:
        q = q * s + c
    error = float(np.max(np.abs((u + u * (s * q)).astype(ld) - np.arctan(u.astype(ld)))))
    return coefficients, error


def render_atan(coefficients, error):
    lines = [
        "// SPDX-License-Identifier: Apache-2.0",
        "// Generated by tools/design/design_fir_tables.py; do not edit. Rerun the script to change it.",
        "//",
        "// Arctangent on |u| <= tan(pi/8): atan(u) = u + u s Q(s), s = u^2, Q(s) = sum c[k] s^k.",
        "// Design: Chebyshev interpolation of (atan(u)/u - 1)/s at 400 nodes of s in [0, tan^2(pi/8)],",
        "// degree %d, in powers of s. Largest error on that range (Horner in double, against a" % ATAN_DEGREE,
        "// long-double arctangent): %.2g rad." % error,
        "#pragma once",
        "",
        "#include <array>",
        "",
        "namespace fmana {",
        "",
        "inline constexpr std::array<double, %d> kAtanSeries = {" % len(coefficients),
    ]
    for i in range(0, len(coefficients), 3):
        lines.append("    " + " ".join("%s," % repr(float(v)) for v in coefficients[i:i + 3]))
    lines += ["};", "", "}  // namespace fmana", ""]
    return "\n".join(lines)


def read_table(path):
    text = path.read_text()
    body = text[text.index("= {") + 3:text.index("};")]
    return np.array([float(v) for v in re.findall(r"[-+0-9.eE]+", body)])


def main():
    here = pathlib.Path(__file__).resolve().parent
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", type=pathlib.Path, default=here.parent.parent / "src" / "dsp" / "tables")
    parser.add_argument("--check", type=pathlib.Path)
    args = parser.parse_args()

    failed = False
    for table in TABLES:
        h = design(table)
        problems, p6, p60 = verify(table, h)
        if problems:
            print("%s: %s" % (table.name, "; ".join(problems)), file=sys.stderr)
            failed = True
            continue
        file_name = "fir_%s.cpp" % table.name.lower()
        if args.check:
            committed = read_table(args.check / file_name)
            if committed.shape != h.shape or np.max(np.abs(committed - h)) > 1e-12:
                print("%s: committed table differs from the design" % table.name, file=sys.stderr)
                failed = True
        else:
            args.out.mkdir(parents=True, exist_ok=True)
            (args.out / file_name).write_text(render(table, h, p6, p60))
    coefficients, error = design_atan_series()
    if error > 4e-16:
        print("atan series: error %.3g rad" % error, file=sys.stderr)
        failed = True
    elif args.check:
        committed = read_table(args.check / "atan_series.hpp")
        if committed.shape != coefficients.shape or np.max(np.abs(committed - coefficients)) > 1e-12:
            print("atan series: committed table differs from the design", file=sys.stderr)
            failed = True
    else:
        (args.out / "atan_series.hpp").write_text(render_atan(coefficients, error))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
