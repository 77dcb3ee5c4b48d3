# SPDX-License-Identifier: Apache-2.0
"""FM stereo + RDS I/Q test-signal generator, independent of fmana's own synth.

Built from the broadcast physics alone, so that a measurement of fmana's RDS
decoder does not share the decoder's assumptions:

  multiplex m(t) = audio part  ((L+R)/2 + (L-R)/2 * sin 2theta)
                 + pilot       sin theta                   (theta = 2 pi 19 kHz t + phase)
                 + RDS         d(t) * sin(3 theta + rds_phase)
  I/Q            = exp(j 2 pi integral(deviation(t)) dt) + white complex noise

The RDS data signal d(t): groups of four 26-bit blocks (16 information bits
and a 10-bit checkword plus offset word), differentially encoded, each bit a
biphase pair of impulses (+ at the start, - half a bit later, sign from the
encoded bit) shaped by cos(pi f T / 4) for f < 2/T. Every level is a peak
frequency deviation in Hz; the total stays within 75 kHz.

Output is raw interleaved float32 I/Q (cf32) at 639375 Hz. Also usable as a
module (see `generate`) by the measurement runner.
"""

import argparse
import json
import math
import pathlib
import sys

import numpy as np
from scipy import signal as sps

RATE_HZ = 639375.0
PILOT_HZ = 19000.0
BIT_RATE = 1187.5
BLOCK_BITS = 26
GROUP_BITS = 104
MAX_DEVIATION_HZ = 75000.0

# Offset words added to the checkword of each block position.
OFFSETS = {"A": 0x0FC, "B": 0x198, "C": 0x168, "Cp": 0x350, "D": 0x1B4}
# Generator polynomial of the shortened cyclic block code:
# x^10 + x^8 + x^7 + x^5 + x^4 + x^3 + 1.
POLY = 0b10110111001


# ---------------------------------------------------------------- block code

def checkword(info: int) -> int:
    """10-bit remainder of info(x) * x^10 divided by the generator polynomial."""
    reg = (info & 0xFFFF) << 10
    for bit in range(25, 9, -1):
        if reg & (1 << bit):
            reg ^= POLY << (bit - 10)
    return reg & 0x3FF


def encode_block(info: int, offset: str) -> int:
    """26-bit block: 16 information bits, then checkword XOR offset word."""
    return ((info & 0xFFFF) << 10) | (checkword(info) ^ OFFSETS[offset])


def syndrome(block26: int) -> int:
    """Remainder of the whole 26-bit block divided by the generator: for a
    valid block this is its offset word (every codeword divides evenly)."""
    reg = block26 & 0x3FFFFFF
    for bit in range(25, 9, -1):
        if reg & (1 << bit):
            reg ^= POLY << (bit - 10)
    return reg & 0x3FF


def encode_group(group, rng=None):
    """Four blocks (ints or None for a deliberately lost block) -> 104 bits.

    Block C carries offset C' in a version-B group (bit 11 of block B). A lost
    block is sent with random information and a checkword far from any
    codeword of that position (the syndrome is scrambled), so that a receiver
    has to report it lost."""
    rng = rng or np.random.default_rng(0)
    version_b = group[1] is not None and (group[1] >> 11) & 1
    names = ("A", "B", "Cp" if version_b else "C", "D")
    bits = []
    for word, name in zip(group, names):
        if word is None:
            info = int(rng.integers(0, 1 << 16))
            # Flip 3 information bits and 4 check bits: beyond what a
            # burst corrector may fix at this position.
            block = encode_block(info, name) ^ (0b1010100000 << 16) ^ 0b1100110000
        else:
            block = encode_block(word, name)
        bits.extend((block >> (25 - i)) & 1 for i in range(26))
    return bits


# ---------------------------------------------------------------- group sources

def read_spy(path):
    """Groups of a hex log: lists of four ints, None for a '----' block."""
    groups = []
    for line in pathlib.Path(path).read_text(errors="replace").splitlines():
        fields = line.split()
        if len(fields) < 4 or line.startswith(("<", "#")):
            continue
        try:
            groups.append([None if f == "----" else int(f, 16) for f in fields[:4]])
        except ValueError:
            continue
    if not groups:
        raise ValueError(f"{path}: no group")
    return groups


def builtin_groups(pi=0xC201, ps="MEASURE ", rt="fmana independent RDS measurement signal"):
    """PS (0A) and RadioText (2A) groups in a 4:1 pattern: one cycle of
    PS segments followed by one RT segment, until the RT is out."""
    ps = (ps + " " * 8)[:8]
    rt = (rt + "\r").ljust(4 * math.ceil((len(rt) + 1) / 4))[:64]
    pty = 10
    groups = []
    for seg in range(len(rt) // 4):
        for ps_seg in range(4):
            b = (0 << 12) | (0 << 11) | (pty << 5) | (1 << 3) | ps_seg  # TA=0 MS=1
            groups.append([pi, b, 0xE0CD, (ord(ps[2 * ps_seg]) << 8) | ord(ps[2 * ps_seg + 1])])
        b = (2 << 12) | (pty << 5) | seg
        c = (ord(rt[4 * seg]) << 8) | ord(rt[4 * seg + 1])
        d = (ord(rt[4 * seg + 2]) << 8) | ord(rt[4 * seg + 3])
        groups.append([pi, b, c, d])
    return groups


def group_sequence(sources, count):
    """`count` groups: each source (a list of groups) gets an equal share of
    the time in order (the second station's groups follow the first's);
    each source repeats itself if it is too short."""
    out = []
    share = math.ceil(count / len(sources))
    for src in sources:
        out.extend(src[i % len(src)] for i in range(share))
    return out[:count]


# ---------------------------------------------------------------- waveforms

def shaping_impulse(t, T):
    """Impulse response of H(f) = cos(pi f T/4), |f| < 2/T, unit gain at 0 Hz."""
    a = math.pi * T / 4.0
    F = 2.0 / T
    b = 2.0 * math.pi * np.asarray(t, dtype=float)
    # integral_{-F}^{F} cos(a f) cos(b f) df, with the removable 0/0 points.
    s1 = a + b
    s2 = a - b
    with np.errstate(invalid="ignore", divide="ignore"):
        p1 = np.where(np.abs(s1) < 1e-12, F, np.sin(s1 * F) / np.where(s1 == 0, 1, s1))
        p2 = np.where(np.abs(s2) < 1e-12, F, np.sin(s2 * F) / np.where(s2 == 0, 1, s2))
    return (p1 + p2) / (2.0 * math.sin(a * F) / a)


def rds_baseband(bits, n, rate, ppm=0.0, start_bit_s=0.0):
    """Shaped biphase RDS data signal (peak normalised to 1) at `rate`, n samples.

    Built at an integer 48 samples per bit (the signal is band-limited to
    2.4 kHz, so that is heavily oversampled) and interpolated to the output
    sample times; a bit-rate error of `ppm` stretches the bit clock."""
    T = 1.0 / (BIT_RATE * (1.0 + ppm * 1e-6))
    M = 48
    bits = np.asarray(bits, dtype=np.int8)
    enc = np.bitwise_xor.accumulate(bits)  # differential: e_k = e_{k-1} xor d_k
    sym = 2.0 * enc - 1.0
    imp = np.zeros(len(sym) * M + 1)
    imp[0:len(sym) * M:M] += sym
    imp[M // 2:len(sym) * M:M] -= sym
    span = 6  # bits either side: the response is below 1e-3 beyond
    tk = (np.arange(-span * M, span * M + 1)) * (T / M)
    h = shaping_impulse(tk, T)
    fine = np.convolve(imp, h)[span * M:span * M + len(imp)]
    t_fine = start_bit_s + np.arange(len(fine)) * (T / M)
    t_out = np.arange(n) / rate
    out = np.interp(t_out, t_fine, fine, left=0.0, right=0.0)
    peak = np.max(np.abs(fine)) or 1.0
    return out / peak


def pre_emphasis(x, rate, tau=50e-6):
    """First-order 50 us pre-emphasis (1 + s tau), with a pole far above the
    audio band (at 100 kHz) so that it is realisable; bilinear at `rate`."""
    tau2 = 1.0 / (2 * math.pi * 100e3)
    b, a = sps.bilinear([tau, 1.0], [tau2, 1.0], fs=rate)
    return sps.lfilter(b, a, x)


def programme(kind, n, rate, rng):
    """Left and right audio, each with peak |x| <= 1."""
    t = np.arange(n) / rate
    if kind == "tones":
        return np.sin(2 * math.pi * 1000.0 * t), np.sin(2 * math.pi * 400.0 * t)
    if kind == "silence":
        z = np.zeros(n)
        return z, z
    if kind == "noise":
        lp = sps.firwin(511, 15000.0, fs=rate)
        chans = []
        for _ in range(2):
            x = sps.fftconvolve(rng.standard_normal(n), lp, mode="same")
            x = pre_emphasis(x, rate)
            x = sps.fftconvolve(x, lp, mode="same")
            x = x / (4.0 * np.std(x))  # 4 sigma to full scale; rare peaks clipped
            chans.append(np.clip(x, -1.0, 1.0))
        return chans[0], chans[1]
    raise ValueError(f"unknown programme {kind!r} (tones, noise, silence)")


def multiplex(groups, n, rate, *, prog="tones", pilot_dev=6750.0, rds_dev=3000.0,
              pilot_phase=0.0, rds_phase=0.0, stereo=True, ppm=0.0, seed=0,
              audio_dev=None):
    """Composite baseband in Hz of deviation, and the bits sent."""
    rng = np.random.default_rng(seed)
    t = np.arange(n) / rate
    theta = 2 * math.pi * PILOT_HZ * t + pilot_phase
    if audio_dev is None:
        audio_dev = MAX_DEVIATION_HZ - (pilot_dev if stereo else 0.0) - rds_dev
    left, right = programme(prog, n, rate, rng)
    bits = []
    for g in groups:
        bits.extend(encode_group(g, rng))
    data = rds_baseband(bits, n, rate, ppm=ppm)
    if stereo:
        audio = 0.5 * (left + right) + 0.5 * (left - right) * np.sin(2 * theta)
        m = audio_dev * audio + pilot_dev * np.sin(theta)
    else:
        m = audio_dev * 0.5 * (left + right)
    m += rds_dev * data * np.sin(3 * theta + rds_phase)
    return m, bits


def fm_modulate(m_hz, rate):
    phase = 2 * math.pi * np.cumsum(m_hz) / rate
    return np.exp(1j * phase)


def generate(*, seconds=20.0, rate=RATE_HZ, sources=None, pi=0xC201, cn_db=None,
             prog="tones", pilot_dev=6750.0, rds_dev=3000.0, pilot_phase=0.0,
             rds_phase=0.0, stereo=True, ppm=0.0, freq_offset=0.0, seed=0,
             adjacent_khz=None, adjacent_db=0.0, adjacent_prog="noise"):
    """Complex64 I/Q and the groups sent (group i starts at bit 104 i, t=0).

    `sources`: lists of groups, each given an equal share of the time in
    order (two stations back to back); none: the built-in PS/RT with `pi`.

    C/N is the carrier power over the noise power in 200 kHz."""
    n = int(round(seconds * rate))
    count = math.ceil(seconds * BIT_RATE * (1 + ppm * 1e-6) / GROUP_BITS) + 1
    groups = group_sequence(sources or [builtin_groups(pi)], count)
    m, _ = multiplex(groups, n, rate, prog=prog, pilot_dev=pilot_dev, rds_dev=rds_dev,
                     pilot_phase=pilot_phase, rds_phase=rds_phase, stereo=stereo, ppm=ppm, seed=seed)
    iq = fm_modulate(m, rate)
    del m
    t = np.arange(n) / rate
    if adjacent_khz:
        # Same kind of station, another PI and programme, at +/-200 kHz. Its
        # far sideband (beyond 320 kHz) wraps to the other edge of the band,
        # 300+ kHz away from the wanted station: harmless to it.
        adj_groups = group_sequence([builtin_groups(pi ^ 0x0F0F, ps="NEIGHBOR", rt="adjacent station")], count)
        m2, _ = multiplex(adj_groups, n, rate, prog=adjacent_prog, pilot_dev=pilot_dev,
                          rds_dev=rds_dev, pilot_phase=1.0, rds_phase=0.3, stereo=stereo, seed=seed + 1000)
        iq += 10 ** (adjacent_db / 20) * fm_modulate(m2, rate) * np.exp(2j * math.pi * adjacent_khz * 1e3 * t)
        del m2
    if freq_offset:
        iq *= np.exp(2j * math.pi * freq_offset * t)
    if cn_db is not None:
        nrng = np.random.default_rng(seed + 7919)
        n0 = 1.0 / (10 ** (cn_db / 10) * 200e3)  # carrier power 1
        sigma = math.sqrt(n0 * rate / 2)
        iq += sigma * (nrng.standard_normal(n) + 1j * nrng.standard_normal(n))
    return iq.astype(np.complex64), groups


def parse_phase(text, rng=None):
    if text == "random":
        return float((rng or np.random.default_rng()).uniform(0, 2 * math.pi))
    value = text.replace("pi", str(math.pi))
    return float(eval(value, {"__builtins__": {}}, {}))  # "pi/2", "3*pi/4", "0.7"


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("output", help="raw cf32 file to write (639375 Hz)")
    p.add_argument("--seconds", type=float, default=20.0)
    p.add_argument("--spy", action="append", default=[],
                   help="hex group log; give two for a PI change halfway")
    p.add_argument("--pi", type=lambda s: int(s, 16), default=0xC201,
                   help="PI of the built-in PS/RT groups (hex), without --spy")
    p.add_argument("--cn", type=float, default=None, help="C/N in dB referred to 200 kHz (none: no noise)")
    p.add_argument("--programme", choices=("tones", "noise", "silence"), default="tones")
    p.add_argument("--pilot-dev", type=float, default=6750.0, help="pilot deviation, Hz")
    p.add_argument("--rds-dev", type=float, default=3000.0, help="RDS peak deviation, Hz")
    p.add_argument("--pilot-phase", default="0")
    p.add_argument("--rds-phase", default="0",
                   help="57 kHz phase against the pilot's third harmonic: 0, pi/2, pi, any, 'random'")
    p.add_argument("--mono", action="store_true", help="no pilot, no stereo difference")
    p.add_argument("--ppm", type=float, default=0.0, help="RDS bit-rate error, ppm")
    p.add_argument("--freq-offset", type=float, default=0.0, help="carrier offset, Hz")
    p.add_argument("--adjacent", type=float, default=None, help="adjacent station at this offset, kHz (+/-200)")
    p.add_argument("--adjacent-db", type=float, default=0.0, help="its level relative to the wanted one, dB")
    p.add_argument("--seed", type=int, default=0)
    p.add_argument("--groups-out", help="write the groups sent (JSON) here")
    a = p.parse_args(argv)
    rng = np.random.default_rng(a.seed + 17)
    sources = [read_spy(s) for s in a.spy] or None
    rds_phase = parse_phase(a.rds_phase, rng)
    iq, sent = generate(seconds=a.seconds, sources=sources, pi=a.pi, cn_db=a.cn, prog=a.programme,
                        pilot_dev=a.pilot_dev, rds_dev=a.rds_dev,
                        pilot_phase=parse_phase(a.pilot_phase, rng), rds_phase=rds_phase,
                        stereo=not a.mono, ppm=a.ppm, freq_offset=a.freq_offset, seed=a.seed,
                        adjacent_khz=a.adjacent, adjacent_db=a.adjacent_db)
    iq.tofile(a.output)
    if a.groups_out:
        pathlib.Path(a.groups_out).write_text(json.dumps(
            {"rate_hz": RATE_HZ, "bit_rate": BIT_RATE * (1 + a.ppm * 1e-6), "rds_phase": rds_phase,
             "groups": [[None if w is None else f"{w:04X}" for w in g] for g in sent]}))
    print(f"{a.output}: {len(iq)} samples, {len(sent)} groups, rds phase {rds_phase:.3f} rad", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
