#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""Captures written by `fmana generate` read back with other tools: the JSON
parser, numpy and scipy's WAV reader. Each file must give the sampling rate,
the sample count and the 75 kHz peak deviation of the default capture.

Usage: read_back_with_numpy.py FMANA_BINARY
"""
import json
import subprocess
import sys
import tempfile
from pathlib import Path

import numpy as np
from scipy.io import wavfile

RATE_HZ = 639375
DURATION_S = 0.1
COUNT = round(RATE_HZ * DURATION_S)
PEAK_HZ = 75000.0


def peak_frequency_hz(iq, rate_hz):
    """Largest |instantaneous frequency| from the phase step of neighbouring samples."""
    step = np.angle(iq[1:] * np.conj(iq[:-1]))
    return float(np.max(np.abs(step))) * rate_hz / (2 * np.pi)


def check(name, iq, rate_hz, tolerance_hz):
    assert rate_hz == RATE_HZ, f"{name}: rate {rate_hz}"
    assert len(iq) == COUNT, f"{name}: {len(iq)} samples"
    peak = peak_frequency_hz(iq, rate_hz)
    assert abs(peak - PEAK_HZ) < tolerance_hz, f"{name}: peak deviation {peak} Hz"
    print(f"{name}: {len(iq)} samples at {rate_hz} Hz, peak {peak:.1f} Hz")


def sigmf(directory, datatype, dtype, scale, offset, tolerance_hz):
    meta = json.loads((directory / f"{datatype}.sigmf-meta").read_text())
    glob = meta["global"]
    assert glob["core:datatype"] == datatype, glob
    assert "core:version" in glob, glob
    raw = np.fromfile(directory / f"{datatype}.sigmf-data", dtype=dtype).astype(np.float64)
    raw = (raw - offset) / scale
    check(f"SigMF {datatype}", raw[0::2] + 1j * raw[1::2], glob["core:sample_rate"], tolerance_hz)


def main():
    fmana = sys.argv[1]
    with tempfile.TemporaryDirectory() as name:
        directory = Path(name)

        def generate(output, *options):
            subprocess.run([fmana, "generate", "-o", str(directory / output), "--duration", str(DURATION_S),
                            *options], check=True, stdout=subprocess.DEVNULL)

        generate("cf32_le.sigmf-meta", "--datatype", "cf32")
        generate("ci16_le.sigmf-meta", "--datatype", "ci16")
        generate("cu8.sigmf-meta", "--datatype", "cu8")
        generate("iq.wav", "--wav-type", "float")
        # Quantisation widens the phase steps: 16-bit samples of amplitude
        # 0.5 move the phase by about 1e-4 rad (10 Hz); 8-bit by about 1e-2
        # rad (1 kHz at this rate).
        sigmf(directory, "cf32_le", "<f4", 1.0, 0.0, 1.0)
        sigmf(directory, "ci16_le", "<i2", 32767.0, 0.0, 50.0)
        sigmf(directory, "cu8", "u1", 127.5, 127.5, 3000.0)
        rate_hz, data = wavfile.read(directory / "iq.wav")
        assert data.dtype == np.float32 and data.shape[1] == 2, (data.dtype, data.shape)
        check("WAV float I/Q", data[:, 0].astype(np.float64) + 1j * data[:, 1], rate_hz, 1.0)
    print("4 passed, 0 failed")


if __name__ == "__main__":
    main()
