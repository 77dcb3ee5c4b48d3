#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""Calling overhead of the fmana Python API over the direct call of the engine.

Usage: PYTHONPATH=BUILD/python /usr/bin/python3 bench_overhead.py BUILD/src/libfmana.so [REPEATS]

For each analysis, on one full block (65536 I/Q samples at 639375 Hz of a
generated stereo capture), times the Python method (conversion of the
arrays, parameters by name, the figures as dicts and numpy arrays) and the C
export called through ctypes on a record allocated once (the C export is a
thin layer over the same fmana::Engine method). Reports the medians and the
overhead in percent; the goal is at most 5 %. The "I,Q" rows give the
samples as I and Q arrays, as the C call takes them; the others give one
complex array, which the extension first splits into I and Q (a pass over
1 MB of samples the engine's working storage has pushed out of the caches:
about 0.09 ms). Use a Release build: a sanitizer build's timings mean
nothing. The machine's load is printed first: other processes change the
figures by a few percent.
"""
import ctypes
import os
import statistics
import sys
import time

import numpy as np

import fmana

BLOCK = 65536
RATE_HZ = 639375.0
RES_BYTES = 4328496
PARAM_BYTES = 4200
USER_BYTES = 968


class Input(ctypes.Structure):
    _fields_ = [("sampleCount", ctypes.c_double), ("samplingRate", ctypes.c_double),
                ("arrayMode", ctypes.c_double), ("firstArray", ctypes.POINTER(ctypes.c_double)),
                ("secondArray", ctypes.POINTER(ctypes.c_double))]


def median_seconds(calls, repeats):
    """Median time of each call; the calls alternate, so a change of the
    machine's load (other processes) affects them alike."""
    for call in calls:
        call()  # warm up: first touch of the buffers
    times = [[] for _ in calls]
    for _ in range(repeats):
        for call, spent in zip(calls, times):
            start = time.perf_counter()
            call()
            spent.append(time.perf_counter() - start)
    return [statistics.median(spent) for spent in times]


def main():
    library = ctypes.CDLL(sys.argv[1] if len(sys.argv) > 1 else "libfmana.so")
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    iq = fmana.generate(0.11, cn_db=40.0, seed=1)[0][:BLOCK]
    i, q = np.ascontiguousarray(iq.real), np.ascontiguousarray(iq.imag)
    pointer = lambda a: a.ctypes.data_as(ctypes.POINTER(ctypes.c_double))
    res = ctypes.create_string_buffer(RES_BYTES)
    params = ctypes.create_string_buffer(PARAM_BYTES)
    user = ctypes.create_string_buffer(USER_BYTES)
    library.setting_param_default(params)
    inp = Input(BLOCK, RATE_HZ, 0.0, pointer(i), pointer(q))
    engine = fmana.Engine()
    cases = [
        ("rf_analysis", lambda: engine.rf_analysis(iq, RATE_HZ),
         lambda: library.fm_vsa_rf_analysis(res, ctypes.byref(inp), params)),
        ("rf_analysis I,Q", lambda: engine.rf_analysis(i, RATE_HZ, q=q),
         lambda: library.fm_vsa_rf_analysis(res, ctypes.byref(inp), params)),
        ("fmdemod_spectrum", lambda: engine.fmdemod_spectrum(iq, RATE_HZ),
         lambda: library.fm_vsa_fmdemod_spectrum(res, ctypes.byref(inp), params)),
        ("fmdemod_spectrum I,Q", lambda: engine.fmdemod_spectrum(i, RATE_HZ, q=q),
         lambda: library.fm_vsa_fmdemod_spectrum(res, ctypes.byref(inp), params)),
        ("fm_stereo", lambda: engine.fm_stereo(iq, RATE_HZ),
         lambda: library.fm_vsa_stereo_analysis(res, ctypes.byref(inp), params, user)),
        ("fm_stereo I,Q", lambda: engine.fm_stereo(i, RATE_HZ, q=q),
         lambda: library.fm_vsa_stereo_analysis(res, ctypes.byref(inp), params, user)),
    ]
    load = os.getloadavg()
    print(f"machine load (1, 5, 15 min): {load[0]:.2f} {load[1]:.2f} {load[2]:.2f} on {os.cpu_count()} CPUs")
    print(f"{'analysis':<22}{'C export ms':>12}{'Python ms':>12}{'overhead':>10}")
    worst = 0.0
    for name, python_call, c_call in cases:
        c_s, python_s = median_seconds([c_call, python_call], repeats)
        overhead = 100.0 * (python_s - c_s) / c_s
        worst = max(worst, overhead)
        print(f"{name:<22}{1e3 * c_s:>12.2f}{1e3 * python_s:>12.2f}{overhead:>9.1f}%")
    print(f"largest overhead {worst:.1f} % (goal <= 5 %)")


if __name__ == "__main__":
    main()
