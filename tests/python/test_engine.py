# SPDX-License-Identifier: Apache-2.0
"""fmana.Engine against the C exports of libfmana on the same input, against
the generator's ground truth, and its errors and threads.

Usage: test_engine.py LIBFMANA_SO (the build puts the package on PYTHONPATH).
"""
import ctypes
import pathlib
import re
import struct
import sys
import threading
import unittest

import numpy as np

import fmana

LIBRARY = sys.argv.pop(1) if len(sys.argv) > 1 else "libfmana.so"
RATE_HZ = 639375.0
BLOCK = 65536

# Sizes and offsets of the C records (fmana.h pins them with static asserts).
RES_BYTES = 4328496
PARAM_BYTES = 4200
USER_BYTES = 968
MESSAGE_OFFSET, MESSAGE_BYTES = 8, 300
RF_OFFSET = 360 + PARAM_BYTES + 864  # after the header, the parameters and the demodulator area
DEMOD_OFFSET = 360 + PARAM_BYTES


class Input(ctypes.Structure):
    _fields_ = [("sampleCount", ctypes.c_double), ("samplingRate", ctypes.c_double),
                ("arrayMode", ctypes.c_double), ("firstArray", ctypes.POINTER(ctypes.c_double)),
                ("secondArray", ctypes.POINTER(ctypes.c_double))]


class Ref(ctypes.Structure):
    _fields_ = [("refText", ctypes.c_char * 16), ("refTextLen", ctypes.c_double)]


class CExports:
    """The C exports called directly, each on a fresh zeroed result record."""

    def __init__(self, path):
        self.lib = ctypes.CDLL(path)

    def defaults(self):
        params = ctypes.create_string_buffer(PARAM_BYTES)
        assert self.lib.setting_param_default(params) == 0
        return params

    def call(self, name, first, second, rate_hz, array_mode=0.0, params=None, tones=(), rds_type=None, ref=None):
        res = ctypes.create_string_buffer(RES_BYTES)
        params = params if params is not None else self.defaults()
        keep = [np.ascontiguousarray(first, dtype=np.float64)]
        keep.append(None if second is None else np.ascontiguousarray(second, dtype=np.float64))
        pointer = lambda a: None if a is None else a.ctypes.data_as(ctypes.POINTER(ctypes.c_double))
        inp = Input(len(keep[0]), rate_hz, array_mode, pointer(keep[0]), pointer(keep[1]))
        user = ctypes.create_string_buffer(USER_BYTES)
        struct.pack_into("<i", user, 0, len(tones))
        for k, (freq, channel) in enumerate(tones):
            struct.pack_into("<d", user, 8 + 8 * k, freq)
            struct.pack_into("<d", user, 488 + 8 * k, channel)
        function = getattr(self.lib, name)
        if rds_type is not None:
            ref_record = None
            if ref is not None:
                ref_record = Ref(ref.encode(), len(ref) + 1)
            code = function(res, ctypes.byref(inp), params, user, ctypes.c_int32(rds_type),
                            None if ref_record is None else ctypes.byref(ref_record))
        elif name in ("fm_vsa_rf_analysis", "fm_vsa_fmdemod_spectrum"):
            code = function(res, ctypes.byref(inp), params)
        else:
            code = function(res, ctypes.byref(inp), params, user)
        return code, res.raw


def message_of(raw):
    return raw[MESSAGE_OFFSET:MESSAGE_OFFSET + MESSAGE_BYTES].split(b"\0")[0].decode()


class EngineTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.c = CExports(LIBRARY)
        # 0.11 s: one full block of 65536 samples; C/N 40 dB so the figures are not degenerate.
        cls.iq, cls.truth = fmana.generate(0.11, cn_db=40.0, seed=7)
        cls.block = cls.iq[:BLOCK]
        cls.engine = fmana.Engine()

    def test_every_analysis_gives_the_c_export_record_bit_for_bit(self):
        i, q = self.block.real.copy(), self.block.imag.copy()
        left = np.sin(2 * np.pi * 1000.0 * np.arange(BLOCK) / 48000.0)
        right = 0.01 * np.sin(2 * np.pi * 3000.0 * np.arange(BLOCK) / 48000.0)
        cases = [
            ("rf", lambda e: e.rf_analysis(self.block, RATE_HZ), ("fm_vsa_rf_analysis", i, q, RATE_HZ)),
            ("demod", lambda e: e.fmdemod_spectrum(self.block, RATE_HZ),
             ("fm_vsa_fmdemod_spectrum", i, q, RATE_HZ)),
            ("fm_mono", lambda e: e.fm_mono(self.block, RATE_HZ), ("fm_vsa_mono_analysis", i, q, RATE_HZ)),
            ("fm_stereo", lambda e: e.fm_stereo(self.block, RATE_HZ), ("fm_vsa_stereo_analysis", i, q, RATE_HZ)),
            ("fm_auto", lambda e: e.fm_auto(self.block, RATE_HZ), ("fm_vsa_analysis", i, q, RATE_HZ)),
            ("audio_mono", lambda e: e.audio_mono(left, 48000.0),
             ("audio_vsa_mono_analysis", left, None, 48000.0, 1.0)),
            ("audio_stereo", lambda e: e.audio_stereo(left, right, 48000.0),
             ("audio_vsa_stereo_analysis", left, right, 48000.0, 2.0)),
        ]
        for label, python_call, c_call in cases:
            with self.subTest(label):
                engine = fmana.Engine()  # a fresh record, as the C call's
                python_call(engine)
                code, raw = self.c.call(*c_call)
                self.assertEqual(code, 0, message_of(raw))
                self.assertTrue(engine.raw_record() == raw, f"{label}: records differ")

    def same(self, a, b, where):
        """a and b equal to the last bit, nested dicts and arrays included (NaN equal to NaN)."""
        if isinstance(a, dict):
            self.assertEqual(a.keys(), b.keys(), where)
            for key in a:
                self.same(a[key], b[key], f"{where}.{key}")
        elif isinstance(a, np.ndarray):
            self.assertTrue(np.array_equal(a, b, equal_nan=a.dtype.kind in "fc"), where)
        elif isinstance(a, float) and a != a:
            self.assertTrue(isinstance(b, float) and b != b, where)
        else:
            self.assertEqual(a, b, where)

    def test_a_result_shows_nothing_of_the_call_before(self):
        same = self.same

        left = np.sin(2 * np.pi * 1000.0 * np.arange(8192) / 48000.0)
        calls = [lambda e: e.fm_mono(self.block, RATE_HZ), lambda e: e.rf_analysis(self.block, RATE_HZ),
                 lambda e: e.audio_mono(left, 48000.0), lambda e: e.fmdemod_spectrum(self.block, RATE_HZ)]
        for k, call in enumerate(calls):
            with self.subTest(k):
                used = self.engine
                # A stereo analysis with every block filled, then the call.
                used.fm_stereo(self.block, RATE_HZ, forceStereo=1.0)
                same(call(used), call(fmana.Engine()), f"call {k}")

    def test_rds_with_reference_matches_the_c_export_and_decodes_the_generated_station(self):
        capture = fmana.generate(0.52, seed=3)[0][:327680]
        engine = fmana.Engine()
        without_ref = engine.rds(capture, RATE_HZ)
        self.assertFalse(without_ref["ber_computed"])
        self.assertEqual(without_ref["ber_message"], "Warning: no input string!")
        engine = fmana.Engine()
        got = engine.rds(capture, RATE_HZ, ref="fmana test sign")
        self.assertTrue(got["ber_computed"])
        code, raw = self.c.call("fm_vsa_RDS_analysis", capture.real, capture.imag, RATE_HZ, rds_type=0,
                                ref="fmana test sign")
        self.assertEqual(code, 0, message_of(raw))
        self.assertTrue(engine.raw_record() == raw)
        # Ground truth of the generator: PI 0xC0DE, programme type 10 and its RadioText.
        self.assertEqual(got["pi"], 0xC0DE)
        self.assertEqual(got["pi_hex"], "C0DE")
        self.assertEqual(got["pty"], 10)
        self.assertTrue(got["pi_strings"] and all(p == "C0DE" for p in got["pi_strings"]))
        # 0.51 s holds about six groups: four 0A, then the first RadioText segment.
        self.assertTrue(got["radiotext"].startswith("fman"), got["radiotext"])

    def test_figures_are_the_record_fields(self):
        out = self.engine.rf_analysis(self.block, RATE_HZ)
        raw = self.engine.raw_record()
        self.assertEqual(len(raw), RES_BYTES)
        rf = struct.unpack_from("<12d", raw, RF_OFFSET)
        self.assertEqual(out["rf"]["occupied_bw_hz"], rf[0])
        self.assertEqual(out["rf"]["channel_power_db"], rf[6])
        self.assertEqual(len(out["spectrum"]["frequency_hz"]), len(out["spectrum"]["level_db"]))
        demod = self.engine.fmdemod_spectrum(self.block, RATE_HZ)["demod"]
        self.assertEqual(demod["max_deviation_hz"], struct.unpack_from("<d", self.engine.raw_record(), DEMOD_OFFSET)[0])

    def test_figures_against_the_ground_truth(self):
        # The full-scale tone makes the pilot weak beside the sum signal, so the
        # decoder is told the signal is stereo.
        out = self.engine.fm_stereo(self.block, RATE_HZ, tones=[(1000.0, "left")], forceStereo=1.0)
        # Peak deviation: the generator scales the multiplex to 75 kHz exactly;
        # 2 kHz covers the demodulator's filtering and the 40 dB C/N noise.
        self.assertAlmostEqual(out["demod"]["max_deviation_hz"], self.truth["peak_deviation_hz"], delta=2000.0)
        self.assertTrue(out["stereo"]["stereo"])
        # The pilot is generated at 19 kHz exactly: the decoder's offset is within 1 Hz.
        self.assertLess(abs(out["stereo"]["pilot_offset_hz"]), 1.0)
        left = out["audio"]["left"]
        self.assertAlmostEqual(left["tone_frequency_hz"][0], 1000.0, delta=5.0)  # 5 Hz: a spectrum bin or two
        self.assertGreater(left["snr_db"], 20.0)
        # Crosstalk: the tone is in the left channel alone.
        self.assertGreater(left["signal_level_db"], out["audio"]["right"]["signal_level_db"] + 20.0)
        spectrum = out["spectrum"]
        # Between the audio band and the stereo sidebands (38 kHz +- 1 kHz) the pilot is the largest line.
        between = (spectrum["frequency_hz"] > 15000) & (spectrum["frequency_hz"] < 30000)
        peak_hz = spectrum["frequency_hz"][between][np.argmax(spectrum["level_db"][between])]
        self.assertAlmostEqual(peak_hz, 19000.0, delta=200.0)  # 200 Hz: the spectrum's resolution bandwidth

    def test_parameters_by_name_reach_the_engine(self):
        wide = self.engine.rf_analysis(self.block, RATE_HZ)
        params = self.c.defaults()
        slot = fmana.Engine.PARAMETERS["obwPercent"]
        struct.pack_into("<d", params, 8 * slot, 90.0)
        engine = fmana.Engine()
        narrow = engine.rf_analysis(self.block, RATE_HZ, obwPercent=90.0)
        code, raw = self.c.call("fm_vsa_rf_analysis", self.block.real, self.block.imag, RATE_HZ, params=params)
        self.assertEqual(code, 0)
        self.assertTrue(engine.raw_record() == raw)
        self.assertLess(narrow["rf"]["occupied_bw_hz"], wide["rf"]["occupied_bw_hz"])
        with self.assertRaises(TypeError):
            self.engine.rf_analysis(self.block, RATE_HZ, noSuchParameter=1.0)

    def test_failures_raise_with_the_library_message_and_code(self):
        nan_block = self.block.copy()
        nan_block[100] = complex(np.nan, 0.0)
        cases = [
            ("NaN sample", lambda e: e.fm_stereo(nan_block, RATE_HZ),
             ("fm_vsa_stereo_analysis", nan_block.real, nan_block.imag, RATE_HZ)),
            ("zero rate", lambda e: e.rf_analysis(self.block, 0.0),
             ("fm_vsa_rf_analysis", self.block.real, self.block.imag, 0.0)),
            ("RDS type", lambda e: e.rds(self.block, RATE_HZ, analysis_type=7),
             ("fm_vsa_RDS_analysis", self.block.real, self.block.imag, RATE_HZ, 0.0, None, (), 7)),
            ("silence", lambda e: e.audio_mono(np.zeros(4096), 48000.0),
             ("audio_vsa_mono_analysis", np.zeros(4096), None, 48000.0, 1.0)),
            ("no samples", lambda e: e.fm_mono(np.zeros(0, complex), RATE_HZ),
             ("fm_vsa_mono_analysis", np.zeros(0), np.zeros(0), RATE_HZ)),
        ]
        for label, python_call, c_call in cases:
            with self.subTest(label):
                code, raw = self.c.call(*c_call)
                self.assertNotEqual(code, 0)
                with self.assertRaises(fmana.FmanaError) as caught:
                    python_call(self.engine)
                self.assertEqual(caught.exception.code, code)
                self.assertIsInstance(caught.exception, RuntimeError)
                if message_of(raw):
                    self.assertEqual(caught.exception.message, message_of(raw))

    def test_the_binding_offers_the_header_s_exports_and_return_codes(self):
        # Read from the C header itself: every export that takes a result
        # record is an analysis of the binding, and every FMANA_ERR_ code has
        # its meaning.
        header = (pathlib.Path(__file__).resolve().parents[2] / "include" / "fmana" / "fmana.h").read_text()
        listed = header[header.index("#define FMANA_EXPORTS(X)"):header.index("#define FMANA_DECLARE_EXPORT")]
        listed = listed.replace("\\\n", " ")
        analyses = re.findall(r"X\((\w+),\s*\(FmAnaRes \* res", listed)
        self.assertEqual(len(analyses), 8)
        self.assertEqual(list(fmana._fmana.ANALYSES), analyses)
        codes = {int(value) for value in re.findall(r"FMANA_(?:OK|ERR_\w+) = (\d+)", header)}
        self.assertEqual(set(fmana.RETURN_CODES), codes)
        self.assertTrue(all(fmana.RETURN_CODES[code] for code in codes))
        with self.assertRaisesRegex(ValueError, "unknown analysis 'setting_param_default'"):
            fmana._fmana.Engine().run_iq("setting_param_default", self.block, RATE_HZ, fmana.Engine()._defaults,
                                         np.zeros(0), np.zeros(0))

    def test_bad_arguments_are_refused_before_the_engine(self):
        with self.assertRaises(TypeError):
            self.engine.rf_analysis(np.ones(100), RATE_HZ)  # real array given as I/Q
        with self.assertRaises(ValueError):
            self.engine.rf_analysis(np.ones(100), RATE_HZ, q=np.ones(99))
        with self.assertRaises(ValueError):
            self.engine.fm_stereo(self.block, RATE_HZ, tones=[(1000.0, "centre")])

    def test_two_threads_give_the_results_of_one(self):
        captures = [self.block, fmana.generate(0.11, cn_db=30.0, seed=11, tones=[(400.0, 0.5, "right")])[0][:BLOCK]]
        alone = []
        for capture in captures:
            engine = fmana.Engine()
            engine.fm_stereo(capture, RATE_HZ)
            alone.append(engine.raw_record())
        together = [None, None]
        repeated = [[], []]
        alone_figures = [fmana.Engine().fm_stereo(c, RATE_HZ)["demod"] for c in captures]

        def work(k):
            engine = fmana.Engine()
            engine.fm_stereo(captures[k], RATE_HZ)
            together[k] = engine.raw_record()
            for _ in range(2):  # the calls overlap with the other thread's
                repeated[k].append(engine.fm_stereo(captures[k], RATE_HZ)["demod"])

        threads = [threading.Thread(target=work, args=(k,)) for k in range(2)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(repeated, [[alone_figures[0]] * 2, [alone_figures[1]] * 2])
        self.assertTrue(together[0] == alone[0])
        self.assertTrue(together[1] == alone[1])
        self.assertFalse(alone[0] == alone[1])

    def test_threads_on_one_engine_or_one_each_give_the_figures_of_a_lone_call(self):
        # Three different captures and a failing call (a NaN sample), each
        # worked by its own thread several times over, so the calls overlap.
        # On one shared engine every call must still give exactly what a
        # lone call on a fresh engine gives (the engine serialises them),
        # and the failing call its own code, never another's figures.
        nan_block = self.block.copy()
        nan_block[100] = complex(np.nan, 0.0)
        captures = [self.block,
                    fmana.generate(0.11, cn_db=30.0, seed=11, tones=[(400.0, 0.5, "right")])[0][:BLOCK],
                    fmana.generate(0.11, stereo=False, cn_db=20.0, seed=5)[0][:BLOCK]]
        works = [(lambda e, c=c: e.fm_stereo(c, RATE_HZ)) for c in captures]
        works.append(lambda e: e.fm_stereo(nan_block, RATE_HZ))

        def outcome(work, engine):
            try:
                return work(engine)
            except fmana.FmanaError as e:
                return ("error", e.code, e.message)

        alone = [outcome(work, fmana.Engine()) for work in works]
        self.assertEqual(alone[3][0], "error")
        self.assertNotEqual(alone[0]["demod"]["rms_deviation_hz"], alone[1]["demod"]["rms_deviation_hz"])
        rounds = 3
        for mode in ("one engine shared", "one engine per thread"):
            with self.subTest(mode):
                shared = fmana.Engine()
                got = [[] for _ in works]
                start = threading.Barrier(len(works))

                def work_on(k):
                    engine = shared if mode == "one engine shared" else fmana.Engine()
                    start.wait()
                    for _ in range(rounds):
                        got[k].append(outcome(works[k], engine))

                threads = [threading.Thread(target=work_on, args=(k,)) for k in range(len(works))]
                for t in threads:
                    t.start()
                for t in threads:
                    t.join()
                for k, results in enumerate(got):
                    self.assertEqual(len(results), rounds)
                    for n, result in enumerate(results):
                        self.same(result, alone[k], f"{mode}: capture {k}, round {n}")


if __name__ == "__main__":
    unittest.main()
