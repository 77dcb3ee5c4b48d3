# SPDX-License-Identifier: Apache-2.0
"""fmana.read_capture on files the CLI writes, fmana.analyze_recording against
`fmana analyze --recording --json` on the same file, and fmana.generate.

Usage: test_files.py FMANA_CLI (the build puts the package on PYTHONPATH).
"""
import json
import os
import subprocess
import sys
import tempfile
import unittest

import numpy as np

import fmana

CLI = sys.argv.pop(1) if len(sys.argv) > 1 else "fmana"
RATE_HZ = 639375.0


def run_cli(*args):
    done = subprocess.run([CLI, *map(str, args)], capture_output=True, text=True, timeout=300)
    if done.returncode != 0:
        raise AssertionError(f"fmana {' '.join(map(str, args))}: {done.stderr}")
    return done.stdout


class FilesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        # The CLI's default signal is the generator's: 1 kHz left, stereo, RDS, amplitude 0.5.
        cls.generated, cls.truth = fmana.generate(0.05, cn_db=40.0, seed=5)

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def test_read_capture_reads_every_format_the_cli_writes(self):
        # (file, CLI options, read options, tolerance of one value: half a quantisation step)
        cases = [
            ("a.sigmf-meta", ["--datatype", "cf32"], {}, 0.0),
            ("b.sigmf-meta", ["--datatype", "ci16"], {}, 0.5 / 32767),
            ("c.cs16", [], {"rate_hz": RATE_HZ}, 0.5 / 32767),
            ("d.raw", ["--datatype", "cu8"], {"raw_type": "cu8", "rate_hz": RATE_HZ}, 0.5 / 127.5 + 1e-12),
            ("e.wav", ["--wav-type", "float"], {}, 0.0),
        ]
        for name, cli_options, read_options, tolerance in cases:
            with self.subTest(name):
                run_cli("generate", "-o", self.path(name), "--duration", 0.05, "--cn", 40, "--seed", 5, *cli_options)
                iq, info = fmana.read_capture(self.path(name), **read_options)
                self.assertEqual(iq.dtype, np.complex128)
                self.assertEqual(info["rate_hz"], RATE_HZ)
                self.assertEqual(len(iq), len(self.generated))
                self.assertEqual(info["samples"], len(iq))
                if tolerance == 0.0:  # float files hold the generated values rounded to float32
                    expected = self.generated.astype(np.complex64).astype(np.complex128)
                    self.assertTrue(np.array_equal(iq, expected))
                else:
                    error = np.max(np.abs(np.concatenate([(iq - self.generated).real, (iq - self.generated).imag])))
                    self.assertLessEqual(error, tolerance)

    def test_read_capture_errors_name_the_file_and_the_problem(self):
        with self.assertRaises(fmana.CaptureError) as caught:
            fmana.read_capture(self.path("missing.sigmf-meta"))
        self.assertIn("missing.sigmf-meta", str(caught.exception))
        with open(self.path("f.cf32"), "wb") as f:
            f.write(b"\0" * 16)
        with self.assertRaises(fmana.CaptureError) as caught:
            fmana.read_capture(self.path("f.cf32"))  # a raw file needs its rate
        self.assertIn("f.cf32", str(caught.exception))
        with self.assertRaises(ValueError):
            fmana.read_capture(self.path("f.cf32"), raw_type="cf64", rate_hz=RATE_HZ)

    def test_analyze_recording_agrees_with_the_cli(self):
        path = self.path("rec.sigmf-meta")
        # 0.6 s: nine blocks of 65536 samples, the last one shorter.
        run_cli("generate", "-o", path, "--duration", 0.6, "--cn", 45, "--seed", 9)
        report = json.loads(run_cli("analyze", path, "--recording", "--json"))["recording"]
        summary, blocks = fmana.analyze_recording(path, threads=2)
        cli_summary = report["summary"]
        for key in ("duration_s", "sample_peak_hz", "true_peak_hz", "rms_deviation_hz", "carrier_offset_hz",
                    "channel_power_db", "stereo_percent", "pilot_injection_percent", "rds_percent"):
            with self.subTest(key):
                self.assertAlmostEqual(summary[key], cli_summary[key], places=6)  # the JSON's decimal digits
        self.assertEqual(len(blocks), len(report["blocks"]))
        for column in ("start_s", "true_peak_hz", "rms_deviation_hz", "pilot_deviation_hz"):
            with self.subTest(column):
                cli_values = np.array([b[column] for b in report["blocks"]], dtype=float)
                np.testing.assert_allclose(blocks[column].to_numpy(), cli_values, rtol=1e-9, atol=1e-6)
        # Against the generator: 75 kHz peak (within 1.5 kHz of the 45 dB C/N noise), a pilot in every block.
        self.assertAlmostEqual(summary["true_peak_hz"], 75000.0, delta=1500.0)
        measured = blocks[blocks["subcarriers_measured"]]
        self.assertTrue(measured["stereo"].all())
        self.assertEqual(int(summary["histogram"].sum()) > 0, True)

    def test_rds_block_error_rate_in_json_csv_and_dataframe(self):
        # 1.5 s at 40 dB C/N: the decoder synchronises within the first
        # second and loses nothing after it; without RDS there is no rate.
        cases = [("rds.sigmf-meta", [], True), ("plain.sigmf-meta", ["--no-rds"], False)]
        for name, options, with_rds in cases:
            with self.subTest(name):
                path = self.path(name)
                csv_path = self.path(name + ".csv")
                run_cli("generate", "-o", path, "--duration", 1.5, "--cn", 40, "--seed", 3, *options)
                report = json.loads(run_cli("analyze", path, "--recording", "--json", "--csv", csv_path))["recording"]
                summary, blocks = fmana.analyze_recording(path)
                cli = report["summary"]
                for key in ("rds_blocks_sent", "rds_blocks_received", "rds_block_error_rate", "rds_ps"):
                    self.assertEqual(summary[key], cli[key], key)
                cli_rates = np.array([np.nan if b["rds_block_error_rate"] is None else b["rds_block_error_rate"]
                                      for b in report["blocks"]])
                np.testing.assert_array_equal(blocks["rds_block_error_rate"].to_numpy(), cli_rates)
                np.testing.assert_array_equal(blocks["rds_blocks_sent"].to_numpy(),
                                              [b["rds_blocks_sent"] for b in report["blocks"]])
                with open(csv_path, encoding="utf-8") as f:
                    header, *rows = f.read().splitlines()
                self.assertTrue(header.endswith(",rds_blocks_sent,rds_blocks_received,rds_block_error_rate"))
                csv_rates = [row.split(",")[-1] for row in rows]
                if with_rds:
                    self.assertEqual(summary["rds_pi"], 0xC0DE)  # the generator's PI and PS
                    self.assertEqual(cli["rds_pi"], "0xC0DE")
                    self.assertEqual(summary["rds_ps"], "FMANA   ")
                    late = blocks[(blocks["start_s"] >= 1.0) & (blocks["rds_blocks_sent"] > 0)]
                    self.assertGreater(len(late), 3)
                    self.assertTrue((late["rds_block_error_rate"] == 0.0).all())
                    self.assertEqual(float(csv_rates[-2]), blocks["rds_block_error_rate"].iloc[-2])
                else:
                    for key in ("rds_block_error_rate", "rds_pi", "rds_ps"):
                        self.assertIsNone(summary[key], key)
                        self.assertIsNone(cli[key], key)
                    self.assertTrue(blocks["rds_block_error_rate"].isna().all())
                    self.assertEqual(set(csv_rates), {""})  # an empty field: not measured

    def test_generate_follows_its_settings(self):
        iq, truth = fmana.generate(0.02, stereo=False, rds=False, tones=[(400.0, 0.5, "both")], seed=2)
        self.assertEqual(len(iq), round(0.02 * RATE_HZ))
        self.assertFalse(truth["stereo"])
        self.assertFalse(truth["rds"])
        self.assertEqual(truth["pilot_deviation_hz"], 0.0)
        self.assertAlmostEqual(truth["peak_deviation_hz"], 75000.0, delta=1e-6)
        # Without noise, the carrier amplitude is constant: 0.5.
        np.testing.assert_allclose(np.abs(iq), 0.5, rtol=1e-12)
        # The instantaneous frequency is the multiplex (the FM modulator's definition).
        frequency = np.angle(iq[1:] * np.conj(iq[:-1])) * RATE_HZ / (2 * np.pi)
        np.testing.assert_allclose(frequency, truth["multiplex_hz"][1:], atol=1e-6)
        same, _ = fmana.generate(0.02, stereo=False, rds=False, tones=[(400.0, 0.5, "both")], seed=2)
        self.assertTrue(np.array_equal(iq, same))
        with self.assertRaises(ValueError):
            fmana.generate(0.01, tones=[(400.0, 0.5, "middle")])


if __name__ == "__main__":
    unittest.main()
