# SPDX-License-Identifier: Apache-2.0
"""Checks fm_multiplex.py's output in numpy alone (no fmana): FM discriminator,
pilot deviation and phase, peak deviation, and a coherent RDS demodulator
that must give back every bit sent at a high C/N.

  /usr/bin/python3 tools/measure/check_multiplex.py [--cn 40] [--rds-phase pi/2] [--ppm 0]
"""

import argparse
import math
import sys

import numpy as np
from scipy import signal as sps

import fm_multiplex as fm


def discriminate(iq, rate):
    """Instantaneous frequency, Hz (sample i: between i-1 and i)."""
    d = np.angle(iq[1:] * np.conj(iq[:-1]))
    return np.concatenate([[0.0], d]) * rate / (2 * math.pi)


def tone_amplitude(x, rate, freq):
    """Amplitude and phase (of the sine) of the component at `freq`."""
    t = np.arange(len(x)) / rate
    z = 2 * np.mean(x * np.exp(-2j * math.pi * freq * t))
    # x = A sin(wt + p) = A cos(wt + p - pi/2): z = A exp(j(p - pi/2)).
    return abs(z), (np.angle(z) + math.pi / 2) % (2 * math.pi)


def rds_bits(mpx, rate, carrier_phase, n_bits, ppm=0.0):
    """Coherent demodulation at known phase and bit clock -> data bits."""
    t = np.arange(len(mpx)) / rate
    base = mpx * np.sin(2 * math.pi * 3 * fm.PILOT_HZ * t + carrier_phase) * 2
    lp = sps.firwin(801, 2400.0, fs=rate)
    base = sps.fftconvolve(base, lp, mode="same")
    T = 1.0 / (fm.BIT_RATE * (1 + ppm * 1e-6))
    # The biphase pair's two halves peak a quarter bit into each half.
    k = np.arange(n_bits)
    first = np.interp(k * T + 0.0 * T, t, base)
    second = np.interp(k * T + 0.5 * T, t, base)
    sym = (first - second) > 0  # encoded bit
    enc = sym.astype(np.int8)
    data = np.bitwise_xor(enc, np.concatenate([[0], enc[:-1]]))
    margin = np.abs(first - second)
    return data, margin


def main(argv=None):
    p = argparse.ArgumentParser()
    p.add_argument("--cn", type=float, default=40.0)
    p.add_argument("--rds-phase", default="0")
    p.add_argument("--pilot-phase", default="0.4")
    p.add_argument("--ppm", type=float, default=0.0)
    p.add_argument("--seconds", type=float, default=2.0)
    p.add_argument("--programme", default="tones")
    a = p.parse_args(argv)
    rate = fm.RATE_HZ
    rds_phase = fm.parse_phase(a.rds_phase)
    pilot_phase = fm.parse_phase(a.pilot_phase)
    iq, groups = fm.generate(seconds=a.seconds, cn_db=a.cn, rds_phase=rds_phase, pilot_phase=pilot_phase,
                             ppm=a.ppm, prog=a.programme)
    # The generator integrates the deviation sample by sample, so the phase
    # step from i-1 to i is exactly sample i's deviation: no half-sample delay.
    mpx = discriminate(iq.astype(np.complex128), rate)
    failures = []

    amp, ph = tone_amplitude(mpx, rate, fm.PILOT_HZ)
    print(f"pilot: {amp:.0f} Hz deviation (sent 6750), phase {ph:.3f} rad (sent {pilot_phase:.3f})")
    if abs(amp - 6750) > 100 or abs((ph - pilot_phase + math.pi) % (2 * math.pi) - math.pi) > 0.05:
        failures.append("pilot")
    lp = sps.firwin(801, 60000.0, fs=rate)
    peak = np.max(np.abs(sps.fftconvolve(mpx, lp, mode="same")[2000:-2000]))
    print(f"peak deviation (60 kHz band): {peak:.0f} Hz (limit 75000 plus noise)")
    if a.cn >= 40 and not 70000 < peak < 79000:
        failures.append("peak deviation")
    # The 57 kHz carrier's phase as sent: 3 x pilot phase + the RDS phase.
    sent = []
    for g in groups:
        sent.extend(fm.encode_group(g))
    n_bits = int(a.seconds * fm.BIT_RATE) - 8
    carrier = 3 * pilot_phase + rds_phase
    data, margin = rds_bits(mpx, rate, carrier, n_bits, a.ppm)
    errors = int(np.sum(data[1:] != np.asarray(sent[1:n_bits])))
    print(f"RDS: {errors} bit errors in {n_bits - 1} bits; smallest decision margin {margin.min():.0f} "
          f"(median {np.median(margin):.0f})")
    # The same demodulator in quadrature must see (almost) nothing.
    _, quad = rds_bits(mpx, rate, carrier + math.pi / 2, n_bits, a.ppm)
    print(f"RDS in quadrature: median margin {np.median(quad):.0f}")
    if errors and a.cn >= 30:
        failures.append("RDS bits")
    if a.cn >= 30 and np.median(quad) > 0.1 * np.median(margin):
        failures.append("RDS carrier phase")
    # Block code: every block's remainder is its offset word.
    for g in groups[:50]:
        bits = fm.encode_group(g)
        version_b = (g[1] >> 11) & 1
        for b, name in enumerate(("A", "B", "Cp" if version_b else "C", "D")):
            word = int("".join(map(str, bits[26 * b:26 * b + 26])), 2)
            if fm.syndrome(word) != fm.OFFSETS[name]:
                failures.append(f"block {name}")
    print("FAIL: " + ", ".join(failures) if failures else "ok")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
