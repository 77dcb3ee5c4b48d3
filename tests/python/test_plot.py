#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""fmana.plot draws every picture of a generated recording's report, with titles, axis labels and legends.

Usage: test_plot.py FMANA_CLI PYTHON_PACKAGE_DIR
"""
import json
import math
import os
import subprocess
import sys
import tempfile
import unittest

CLI, PACKAGE_DIR = sys.argv[1], sys.argv[2]
sys.path.insert(0, PACKAGE_DIR)
import fmana.plot as plot  # noqa: E402


def run(*args):
    return subprocess.run([CLI, *args], capture_output=True, text=True, check=True).stdout


class PlotTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        rec = os.path.join(cls.tmp.name, "rec.sigmf-meta")
        # Generator defaults: a stereo programme with a tone, pilot and RDS.
        run("generate", "-o", rec, "--duration", "2")
        cls.report = json.loads(run("analyze", rec, "--json", "--json-spectra"))
        cls.plain = json.loads(run("analyze", rec, "--json"))

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_every_plot_has_titles_labels_and_legends(self):
        for name, draw in plot.PLOTS.items():
            with self.subTest(plot=name):
                fig = draw(self.report)
                try:
                    self.assertTrue(fig.axes)
                    for ax in fig.axes:
                        self.assertTrue(ax.get_title(), f"{name}: an axis without a title")
                        self.assertTrue(ax.get_ylabel(), f"{name}: no y label")
                        self.assertIn("(", ax.get_ylabel(), f"{name}: the y label names no unit")
                        self.assertIsNotNone(ax.get_legend(), f"{name}: no legend")
                        self.assertTrue(ax.lines or ax.patches or ax.collections, f"{name}: nothing drawn")
                    self.assertTrue(fig.axes[-1].get_xlabel(), f"{name}: no x label")
                finally:
                    plot.plt.close(fig)

    def legend_texts(self, fig):
        return " ".join(t.get_text() for ax in fig.axes for t in ax.get_legend().get_texts())

    def test_marks_the_report_asks_for(self):
        cases = [  # picture, words its legends must hold
            ("rf_spectrum", ["emission mask", "occupied band"]),
            ("multiplex_spectrum", ["pilot 19 kHz", "stereo subcarrier", "RDS 57 kHz"]),
            ("audio_spectra", ["fundamental"]),
            ("deviation_distribution", ["75 kHz"]),
            ("time_series", ["75 kHz", "BS.412 limit 0 dBr", "pilot", "RDS"]),
        ]
        for name, words in cases:
            with self.subTest(plot=name):
                fig = plot.PLOTS[name](self.report)
                try:
                    text = self.legend_texts(fig)
                    for word in words:
                        self.assertIn(word, text)
                finally:
                    plot.plt.close(fig)

    def test_spectra_show_the_signal_where_physics_puts_it(self):
        spectra = self.report["spectra"]
        # The multiplex of a stereo programme: the pilot is the strongest
        # line between 18 and 20 kHz, and stands well above the 16-18 kHz
        # guard band (no programme there); 20 dB is far below a pilot at
        # 9 % injection over the noise of a clean generated signal.
        mpx = spectra["multiplex"]["spectrum"]
        band = lambda lo, hi: max(l for f, l in zip(mpx["frequency_hz"], mpx["level_db"])  # noqa: E731
                                  if lo <= f <= hi and l is not None)
        peak_f = max((l, f) for f, l in zip(mpx["frequency_hz"], mpx["level_db"]) if 18000 <= f <= 20000)[1]
        self.assertAlmostEqual(peak_f, 19000.0, delta=2 * spectra["multiplex"]["spectrum"]["rbw_hz"] + 50)
        self.assertGreater(band(18500, 19500) - band(16500, 17500), 20.0)
        # The RF spectrum's strongest point lies inside the occupied band.
        rf = spectra["rf"]["spectrum"]
        top_f = max(zip(rf["level_db"], rf["frequency_hz"]))[1]
        self.assertLessEqual(self.report["rf"]["occupied_low_hz"], top_f)
        self.assertLessEqual(top_f, self.report["rf"]["occupied_high_hz"])
        self.assertTrue(spectra["rf"]["mask"]["frequency_hz"])
        # A peak-held spectrum keeps at most 4096 points.
        self.assertLessEqual(len(rf["frequency_hz"]), 4096)
        self.assertEqual(len(rf["frequency_hz"]), len(rf["level_db"]))

    def test_spectra_flag_leaves_existing_keys_alone(self):
        with_spectra = dict(self.report)
        del with_spectra["spectra"]
        self.assertEqual(list(with_spectra), list(self.plain))
        self.assertEqual(with_spectra["recording"]["summary"], self.plain["recording"]["summary"])

    def test_exceedance_against_counts(self):
        # 50 + 30 + 20 values in the bins from 0, 1 and 2 kHz: 100 % at or
        # above 0, 50 % at or above 1 kHz, 20 % at or above 2 kHz.
        self.assertEqual(plot.exceedance([(1000.0, 30), (0.0, 50), (2000.0, 20)]),
                         [(0.0, 100.0), (1000.0, 50.0), (2000.0, 20.0)])

    def test_time_series_draws_the_rds_block_error_rate(self):
        blocks = self.plain["recording"]["blocks"]
        rates = [b["rds_block_error_rate"] for b in blocks]
        # The generated recording carries RDS: the decoder synchronises and
        # reports a rate for most of its blocks.
        self.assertGreater(sum(r is not None for r in rates), len(rates) // 2)
        fig = plot.time_series(self.plain)
        try:
            self.assertEqual(len(fig.axes), 4)
            ax = fig.axes[3]
            self.assertEqual(ax.get_title(), "RDS block error rate")
            self.assertEqual(ax.get_ylabel(), "block error rate (%)")
            self.assertEqual([t.get_text() for t in ax.get_legend().get_texts()], ["RDS block errors"])
            self.assertEqual(fig.axes[-1].get_xlabel(), "time from the start of the recording (s)")
            # The line is the report's rates in percent at the blocks' start times, a gap where there is none.
            x, y = ax.lines[0].get_data()
            self.assertEqual(list(x), [b["start_s"] for b in blocks])
            for value, rate in zip(y, rates):
                if rate is None:
                    self.assertTrue(math.isnan(value))
                else:
                    self.assertAlmostEqual(value, 100.0 * rate, places=9)
        finally:
            plot.plt.close(fig)
        # A recording without RDS (every rate null): three panels.
        without = json.loads(json.dumps(self.plain))
        for b in without["recording"]["blocks"]:
            b["rds_block_error_rate"] = None
        fig = plot.time_series(without)
        try:
            self.assertEqual([ax.get_title() for ax in fig.axes],
                             ["Deviation per block", "MPX power (ITU-R BS.412)", "Pilot and RDS injection"])
        finally:
            plot.plt.close(fig)

    def test_command_line(self):
        report = os.path.join(self.tmp.name, "report.json")
        with open(report, "w", encoding="utf-8") as f:
            json.dump(self.report, f)
        out = os.path.join(self.tmp.name, "both")
        self.assertEqual(plot.main([report, "-o", out, "--format", "both"]), 0)
        self.assertEqual(sorted(os.listdir(out)),
                         sorted(f"{n}.{e}" for n in plot.PLOTS for e in ("png", "svg")))
        # Without spectra: the recording's pictures only, the rest named as left out.
        plain = os.path.join(self.tmp.name, "plain.json")
        with open(plain, "w", encoding="utf-8") as f:
            json.dump(self.plain, f)
        written, skipped = plot.render(self.plain, os.path.join(self.tmp.name, "plain"))
        self.assertEqual(sorted(skipped), ["audio_spectra", "multiplex_spectrum", "rf_spectrum"])
        self.assertIn("--json-spectra", skipped["rf_spectrum"])
        self.assertEqual(len(written), 2)
        # Not a report: an error, no traceback.
        bad = os.path.join(self.tmp.name, "bad.json")
        for text in ("{not json", "[1, 2]", "{}"):
            with self.subTest(report=text):
                with open(bad, "w", encoding="utf-8") as f:
                    f.write(text)
                self.assertEqual(plot.main([bad, "-o", os.path.join(self.tmp.name, "bad")]), 1)

    def test_fmana_plot_subcommand(self):
        report = os.path.join(self.tmp.name, "cli.json")
        with open(report, "w", encoding="utf-8") as f:
            json.dump(self.report, f)
        env = dict(os.environ, FMANA_PYTHONPATH=PACKAGE_DIR)
        out = os.path.join(self.tmp.name, "cli")
        done = subprocess.run([CLI, "plot", report, "-o", out, "--format", "svg"], env=env, capture_output=True,
                              text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(sorted(os.listdir(out)), sorted(f"{n}.svg" for n in plot.PLOTS))
        # A file name with blanks and shell characters is one argument, never parsed.
        odd = os.path.join(self.tmp.name, "a report; $(x) 'q'.json")
        os.rename(report, odd)
        done = subprocess.run([CLI, "plot", odd, "-o", out + " 2"], env=env, capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(len(os.listdir(out + " 2")), len(plot.PLOTS))
        # The failures: a missing report, a package directory without the module.
        for args, extra_env, message in [
            (["plot", report, "-o", out], {}, "cannot read the report"),
            (["plot", odd, "-o", out], {"FMANA_PYTHONPATH": self.tmp.name}, "cannot find the fmana Python package"),
        ]:
            with self.subTest(message=message):
                done = subprocess.run([CLI, *args], env=dict(env, **extra_env), capture_output=True, text=True)
                self.assertEqual(done.returncode, 1)
                self.assertIn(message, done.stderr)

    def test_null_values_are_gaps(self):
        self.assertTrue(math.isnan(plot._values([None, 1.0])[0]))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
