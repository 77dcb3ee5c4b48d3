#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""Designs the stereo demultiplexer's IIR cascades and writes them as C++.

Two low-pass filters, each with one coefficient set per multiplex rate
(127875 Hz, the set every other rate uses too, and 213125 Hz):

- AudioLowpass15: the 15 kHz audio low-pass of the sum and difference
  signals. An inverse Chebyshev (Chebyshev type II) low-pass of order 29 at
  127875 Hz and 30 at 213125 Hz, 80 dB stopband from 17000 Hz
  (scipy.signal.cheby2). Its passband is maximally flat: within 0.004 dB up
  to 15500 Hz, -0.67 dB (-0.71 dB) at 16000 Hz, -20.5 dB at 16500 Hz.
- PilotLowpass7: the narrow low-pass that isolates the pilot phasor after
  mixing the 19 kHz pilot to 0 Hz. Chebyshev type II of order 14, 80 dB
  stopband from 2000 Hz: flat within 0.001 dB to 1000 Hz, -0.35 dB at 1500 Hz.

Both are cascades of second-order sections (direct form I) with monic
numerators whose zeros lie on the unit circle (first and last coefficient
exactly 1). Sections are paired and ordered by scipy.signal.zpk2sos
('nearest'): the poles farthest from the unit circle come first. The
odd-order 127875 Hz audio set keeps its real pole with the real zero at
z = -1 in a first-order first section (numerator 1 + z^-1).

The cascades are written without gain; each table carries its DC gain, whose
reciprocal scales the output to 0 dB at DC. The pilot tables also give
PilotDelay: the group delay of the pilot low-pass (samples) at 31 offsets
from the pilot frequency, 10 Hz apart at 127875 Hz and 50/3 Hz apart at
213125 Hz, from which the demultiplexer corrects the pilot phase for the
filter's delay.

Usage:
  /usr/bin/python3 tools/design/design_stereo_filters.py [--out DIR]
      writes DIR/iir_<name>.cpp and DIR/pilot_delay_<rate>.cpp (default:
      src/demod/tables of this checkout), laid out by clang-format when it
      is installed
  /usr/bin/python3 tools/design/design_stereo_filters.py --check DIR
      designs again and compares with the tables in DIR; exit status 1 on a
      difference beyond 1e-12 (relative) per value
"""
import argparse
import pathlib
import re
import shutil
import subprocess
import sys
import textwrap

import numpy as np
from scipy import signal

RATE_127K_HZ = 127875.0
RATE_213K_HZ = 213125.0


class Cascade:
    def __init__(self, name, cname, order, stop_db, stop_hz, rate_hz, use, regions):
        self.name = name
        self.cname = cname
        self.order = order
        self.stop_db = stop_db
        self.stop_hz = stop_hz
        self.rate_hz = rate_hz
        self.use = use
        # (f_lo_hz, f_hi_hz, min_db, max_db) the response (0 dB at DC) meets
        self.regions = regions


AUDIO_REGIONS_127K = [(0.0, 15500.0, -0.0045, 0.0045), (16000.0, 16000.0, -0.70, -0.64),
                      (16500.0, 16500.0, -21.0, -20.0), (17000.0, RATE_127K_HZ / 2, -400.0, -79.999)]
AUDIO_REGIONS_213K = [(0.0, 15500.0, -0.0045, 0.0045), (16000.0, 16000.0, -0.74, -0.68),
                      (16500.0, 16500.0, -21.0, -20.0), (17000.0, RATE_213K_HZ / 2, -400.0, -79.999)]
PILOT_REGIONS = [(0.0, 1000.0, -0.001, 0.001), (1500.0, 1500.0, -0.37, -0.33), (2000.0, None, -400.0, -79.999)]

CASCADES = [
    Cascade("audio15_127875", "kAudioLowpass15Rate127875", 29, 80.0, 17000.0, RATE_127K_HZ,
            "15 kHz audio low-pass of the sum and difference signals, 127875 Hz (and every rate but 213125 Hz)",
            AUDIO_REGIONS_127K),
    Cascade("audio15_213125", "kAudioLowpass15Rate213125", 30, 80.0, 17000.0, RATE_213K_HZ,
            "15 kHz audio low-pass of the sum and difference signals, 213125 Hz", AUDIO_REGIONS_213K),
    Cascade("pilot7_127875", "kPilotLowpass7Rate127875", 14, 80.0, 2000.0, RATE_127K_HZ,
            "low-pass of the pilot phasor, 127875 Hz (and every rate but 213125 Hz)", PILOT_REGIONS),
    Cascade("pilot7_213125", "kPilotLowpass7Rate213125", 14, 80.0, 2000.0, RATE_213K_HZ,
            "low-pass of the pilot phasor, 213125 Hz", PILOT_REGIONS),
]

# Group-delay grid of PilotDelay: entry j (1..31) at j * step.
DELAY_STEP_HZ = {"pilot7_127875": 10.0, "pilot7_213125": 50.0 / 3.0}
DELAY_POINTS = 31


def design(cascade):
    """Sections as rows (b0, b1, b2, 1, a1, a2), numerators monic."""
    z, p, _ = signal.cheby2(cascade.order, cascade.stop_db, cascade.stop_hz, fs=cascade.rate_hz, output="zpk")
    first = None
    if cascade.order % 2 == 1:
        real_pole = np.argmin(np.abs(p.imag))
        real_zero = np.argmin(np.abs(z + 1.0))
        first = np.array([1.0, 1.0, 0.0, 1.0, -p[real_pole].real, 0.0])
        z = np.delete(z, real_zero)
        p = np.delete(p, real_pole)
    sos = signal.zpk2sos(z, p, 1.0, pairing="nearest")
    # The zeros lie on the unit circle: first and last numerator coefficient exactly 1.
    sos[:, 0] = 1.0
    sos[:, 2] = 1.0
    if first is not None:
        sos = np.vstack([first, sos])
    return sos


def dc_gain(sos):
    return float(np.prod([s[:3].sum() / s[3:].sum() for s in sos]))


def level_db(sos, f_hz, rate_hz):
    _, h = signal.sosfreqz(sos, worN=np.atleast_1d(f_hz), fs=rate_hz)
    return 20.0 * np.log10(np.maximum(np.abs(h), 1e-300) / abs(dc_gain(sos)))


def group_delay(sos, f_hz, rate_hz):
    """Group delay in samples: the sum of the sections' delays."""
    f = np.atleast_1d(np.asarray(f_hz, dtype=float))
    return sum(signal.group_delay((s[:3], s[3:]), w=f, fs=rate_hz)[1] for s in sos)


def verify(cascade, sos):
    problems = []
    if sos.shape[0] != (15 if cascade.name.startswith("audio") else 7):
        problems.append("%d sections" % sos.shape[0])
    for lo, hi, lo_db, hi_db in cascade.regions:
        hi = cascade.rate_hz / 2.0 if hi is None else hi
        f = np.linspace(lo, hi, max(2, int((hi - lo) / 5.0) + 1))
        level = level_db(sos, f, cascade.rate_hz)
        if level.min() < lo_db or level.max() > hi_db:
            problems.append("%g..%g Hz: %.4f..%.4f dB outside %g..%g dB" % (lo, hi, level.min(), level.max(), lo_db,
                                                                          hi_db))
    return problems


SPDX = "// SPDX-License-Identifier: Apache-2.0"
GENERATED = "// Generated by tools/design/design_stereo_filters.py; do not edit. Rerun the script to change it."


def comment(text):
    return textwrap.wrap(text, width=117, initial_indent="// ", subsequent_indent="// ", break_on_hyphens=False)


def render_cascade(cascade, sos):
    gain = dc_gain(sos)
    regions = "; ".join("%s: %s" % ("%g Hz" % lo if lo == hi else "%g..%g Hz" % (lo, cascade.rate_hz / 2.0
                                                                                 if hi is None else hi),
                                    "%g..%g dB" % (lo_db, hi_db) if lo_db > -400.0 else "at most %g dB" % hi_db)
                        for lo, hi, lo_db, hi_db in cascade.regions)
    first_order = " The first section is first order (real pole, zero at z = -1)." if cascade.order % 2 else ""
    lines = [SPDX, GENERATED, "//"]
    lines += comment("%s: %d second-order sections at %.0f Hz, %s." % (cascade.name, sos.shape[0], cascade.rate_hz,
                                                                     cascade.use))
    lines += comment("Design: Chebyshev type II low-pass of order %d (scipy.signal.cheby2), %g dB stopband from %g "
                     "Hz; sections paired by scipy.signal.zpk2sos ('nearest'), numerators monic with their zeros on "
                     "the unit circle.%s" % (cascade.order, cascade.stop_db, cascade.stop_hz, first_order))
    lines += comment("Response met, 0 dB at DC after dividing by the DC gain: %s." % regions)
    lines += comment("Group delay at DC: %.6f samples." % group_delay(sos, [1e-6], cascade.rate_hz)[0])
    lines += [
        "",
        '#include "demod/stereo_tables.hpp"',
        "",
        "namespace fmana {",
        "",
        "const BiquadCascadeTable<%d> %s = {" % (sos.shape[0], cascade.cname),
        "    {{",
    ]
    for s in sos:
        lines.append("        {{%s, %s, %s}, {%s, %s, %s}}," % tuple(repr(float(v)) for v in s))
    lines += [
        "    }},",
        "    %s,  // DC gain" % repr(gain),
        "};",
        "",
        "}  // namespace fmana",
        "",
    ]
    return "\n".join(lines)


def render_delay(cascade, delays, step_hz):
    rate = cascade.name.split("_")[1]
    lines = [SPDX, GENERATED, "//"]
    lines += comment("PilotDelay at %.0f Hz: group delay (samples) of %s (%s) at j * %.6g Hz, j = 1..%d, computed "
                     "from the designed sections (sum of the sections' group delays)."
                     % (cascade.rate_hz, cascade.name, cascade.cname, step_hz, DELAY_POINTS))
    lines += [
        "",
        '#include "demod/stereo_tables.hpp"',
        "",
        "namespace fmana {",
        "",
        "const PilotDelayTable kPilotDelayRate%s = {" % rate,
        "    %s,  // step, Hz" % repr(step_hz),
        "    {",
    ]
    for i in range(0, DELAY_POINTS, 4):
        lines.append("        " + " ".join("%s," % repr(float(v)) for v in delays[i:i + 4]))
    lines += ["    },", "};", "", "}  // namespace fmana", ""]
    return "\n".join(lines)


def read_numbers(path):
    text = path.read_text()
    body = text[text.index("= {") + 3:text.rindex("};")]
    body = re.sub(r"//[^\n]*", "", body)
    return np.array([float(v) for v in re.findall(r"[-+]?[0-9][0-9.eE+-]*", body)])


def differs(committed, designed):
    if committed.shape != designed.shape:
        return True
    return bool(np.any(np.abs(committed - designed) > 1e-12 * np.maximum(1.0, np.abs(designed))))


def main():
    here = pathlib.Path(__file__).resolve().parent
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", type=pathlib.Path, default=here.parent.parent / "src" / "demod" / "tables")
    parser.add_argument("--check", type=pathlib.Path)
    args = parser.parse_args()

    failed = False
    written = []
    for cascade in CASCADES:
        sos = design(cascade)
        problems = verify(cascade, sos)
        if problems:
            print("%s: %s" % (cascade.name, "; ".join(problems)), file=sys.stderr)
            failed = True
            continue
        files = {"iir_%s.cpp" % cascade.name: (render_cascade(cascade, sos),
                                               np.append(sos.ravel(), dc_gain(sos)))}
        if cascade.name in DELAY_STEP_HZ:
            step = DELAY_STEP_HZ[cascade.name]
            delays = group_delay(sos, step * np.arange(1, DELAY_POINTS + 1), cascade.rate_hz)
            files["pilot_delay_%s.cpp" % cascade.name.split("_")[1]] = (render_delay(cascade, delays, step),
                                                                        np.append(step, delays))
        for file_name, (text, values) in files.items():
            if args.check:
                if differs(read_numbers(args.check / file_name), values):
                    print("%s: committed table differs from the design" % file_name, file=sys.stderr)
                    failed = True
            else:
                args.out.mkdir(parents=True, exist_ok=True)
                (args.out / file_name).write_text(text)
                written.append(args.out / file_name)
    # The checkout's own layout (.clang-format), when clang-format is installed.
    if written and shutil.which("clang-format"):
        subprocess.run(["clang-format", "-i", "--style=file:%s" % (here.parent.parent / ".clang-format")]
                       + [str(path) for path in written], check=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
