#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""fmana.plot draws every picture of a generated recording's report, with titles, axis labels and legends.

Usage: test_plot.py FMANA_CLI PYTHON_PACKAGE_DIR
"""
import contextlib
import copy
import errno
import io
import json
import math
import os
import subprocess
import sys
import tempfile
import unittest
from contextlib import redirect_stderr, redirect_stdout
from unittest import mock

import numpy as np

CLI, PACKAGE_DIR = sys.argv[1], sys.argv[2]
sys.path.insert(0, PACKAGE_DIR)
import fmana.plot as plot  # noqa: E402


def run(*args):
    return subprocess.run([CLI, *args], capture_output=True, text=True, check=True).stdout


_GENERATED = {}


def generated_report_text(tmp_dir):
    """The report (--json --json-spectra) of a generated 2 s recording: made once for every test class."""
    if not _GENERATED:
        rec = os.path.join(tmp_dir, "rec.sigmf-meta")
        # Generator defaults: a stereo programme with a tone, pilot and RDS.
        run("generate", "-o", rec, "--duration", "2")
        _GENERATED["spectra"] = run("analyze", rec, "--json", "--json-spectra")
        _GENERATED["plain"] = run("analyze", rec, "--json")
    return _GENERATED["spectra"], _GENERATED["plain"]


class PlotTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        spectra, plain = generated_report_text(cls.tmp.name)
        cls.report = json.loads(spectra)
        cls.plain = json.loads(plain)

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


def main_quietly(args):
    """plot.main(args): (exit status, stderr text)."""
    err = io.StringIO()
    with redirect_stderr(err), redirect_stdout(io.StringIO()):
        status = plot.main(args)
    return status, err.getvalue()


def set_path(report, path, value):
    """report with the value at path (keys and list indexes) set; DELETE removes the key."""
    report = copy.deepcopy(report)
    parent = report
    for key in path[:-1]:
        parent = parent[key]
    if value is DELETE:
        del parent[path[-1]]
    else:
        parent[path[-1]] = value
    return report


DELETE = object()


class MalformedReportTest(unittest.TestCase):
    """A malformed report draws nothing: one message naming the report and the fault, exit 1."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.report = json.loads(generated_report_text(cls.tmp.name)[0])

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def cases(self):
        r = self.report
        bins = r["recording"]["deviation_histogram"]["bins"]
        deep = "[" * 100000 + "]" * 100000
        return [  # (what, report text, words of the message)
            ("a missing key", set_path(r, ["recording", "deviation_histogram", "bins", 0, "count"], DELETE),
             "recording.deviation_histogram.bins[0].count: missing"),
            ("zero counts", set_path(r, ["recording", "deviation_histogram", "bins"],
                                     [dict(b, count=0) for b in bins]), "every count is 0"),
            ("an empty spectrum", set_path(set_path(r, ["spectra", "multiplex", "spectrum", "frequency_hz"], []),
                                           ["spectra", "multiplex", "spectrum", "level_db"], []),
             "spectra.multiplex.spectrum.frequency_hz: empty"),
            ("a string for a number", set_path(r, ["recording", "blocks", 2, "start_s"], "soon"),
             "recording.blocks[2].start_s: a number expected, found a string"),
            ("true for a number", set_path(r, ["spectra", "rf", "spectrum", "level_db", 5], True),
             "spectra.rf.spectrum.level_db[5]: a number expected, found true"),
            ("an object for a list", set_path(r, ["spectra", "rf", "spectrum", "level_db"], {"a": 1}),
             "a list of numbers expected, found an object"),
            ("a list for an object", set_path(r, ["recording"], [1]), "recording: an object expected, found a list"),
            ("spectra of unequal length", set_path(r, ["spectra", "rf", "spectrum", "level_db"], [1.0, 2.0]),
             "spectra.rf.spectrum: "),
            ("a huge number", json.dumps(set_path(r, ["recording", "blocks", 1, "start_s"], "HUGE"))
             .replace('"HUGE"', "1e999"), "recording.blocks[1].start_s: inf is beyond any measurement"),
            ("a huge whole number", set_path(r, ["recording", "deviation_histogram", "bins", 1, "count"], 10 ** 400),
             "recording.deviation_histogram.bins[1].count: a number of 401 digits is beyond any measurement"),
            ("a huge number in a spectrum", set_path(r, ["spectra", "rf", "spectrum", "frequency_hz", 7], 1e300),
             "spectra.rf.spectrum.frequency_hz[7]: 1e+300 is beyond any measurement"),
            ("NaN", set_path(r, ["spectra", "multiplex", "spectrum", "level_db", 3], math.nan), "NaN is not a JSON"),
            ("deep nesting", json.dumps(set_path(r, ["rf"], "DEEP")).replace('"DEEP"', deep), "nested too deeply"),
            ("not JSON", "{not json", "not JSON"),
            ("not an object", "[1, 2]", "a JSON object expected, found a list"),
        ]

    def write(self, name, report):
        path = os.path.join(self.tmp.name, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(report if isinstance(report, str) else json.dumps(report))
        return path

    def test_one_message_and_exit_1_nothing_written(self):
        for n, (what, report, words) in enumerate(self.cases()):
            with self.subTest(what):
                path = self.write(f"bad{n}.json", report)
                out = os.path.join(self.tmp.name, f"bad{n}")
                status, err = main_quietly([path, "-o", out])
                self.assertEqual(status, 1, err)
                last = err.strip().splitlines()[-1]
                self.assertTrue(last.startswith(f"fmana plot: {path}: "), err)
                self.assertIn(words, last)
                self.assertNotIn("Traceback", err)
                self.assertFalse(os.path.exists(out), "a picture of a malformed report was written")

    def test_the_command_says_the_same(self):
        env = dict(os.environ, FMANA_PYTHONPATH=PACKAGE_DIR)
        for n, (what, report, words) in enumerate(self.cases()):
            if what not in ("a missing key", "NaN"):
                continue
            with self.subTest(what):
                path = self.write(f"cli{n}.json", report)
                done = subprocess.run([CLI, "plot", path, "-o", os.path.join(self.tmp.name, f"cli{n}")], env=env,
                                      capture_output=True, text=True)
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assertIn(f"fmana plot: {path}: ", done.stderr)
                self.assertIn(words, done.stderr)
                self.assertNotIn("Traceback", done.stderr)

    def test_a_fifo_is_refused_without_waiting(self):
        path = os.path.join(self.tmp.name, "fifo.json")
        os.mkfifo(path)
        status, err = main_quietly([path, "-o", os.path.join(self.tmp.name, "fifo")])
        self.assertEqual(status, 1)
        self.assertIn("not a regular file", err)

    def test_text_of_the_report_is_drawn_literally(self):
        # Names from the report go into legends and titles: '$' would start
        # matplotlib's mathtext and fail at saving, control characters break SVG.
        report = set_path(self.report, ["spectra", "audio", 0, "channel"], "$\\frac{\x01")
        path = self.write("names.json", report)
        status, err = main_quietly([path, "-o", os.path.join(self.tmp.name, "names"), "--format", "svg"])
        self.assertEqual(status, 0, err)


class DrawingTest(unittest.TestCase):
    def test_decimation_keeps_every_peak_where_it_is(self):
        # 3 million points of a noise floor near -100 dB with narrow peaks
        # (one point each, at seeded places) and one deep dip: each must be
        # drawn at its frequency and level, with a few thousand points.
        rng = np.random.default_rng(5)
        n = 3_000_000
        f_hz = np.linspace(-300000.0, 300000.0, n)
        level_db = -100.0 + rng.uniform(-3.0, 3.0, n)
        peaks = rng.choice(n, 20, replace=False)
        level_db[peaks] = rng.uniform(-60.0, 0.0, 20)
        dip = int(rng.integers(n))
        level_db[dip] = -250.0
        level_db[1000:5000] = np.nan  # a gap
        x, y = plot.decimate(f_hz, level_db)
        self.assertLessEqual(len(x), plot.MAX_DRAWN_POINTS)
        drawn = set(zip(x.tolist(), y.tolist()))
        for k in list(peaks) + [dip]:
            self.assertIn((f_hz[k], level_db[k]), drawn)
        self.assertTrue(np.all(np.diff(x) >= 0.0), "the points are not in frequency order")
        self.assertTrue(np.isnan(y).any(), "the gap is gone")
        # Nothing drawn that the spectrum does not hold.
        self.assertTrue(np.isin(x, f_hz).all())
        # Through the picture: the RF spectrum of such a report.
        report = {"spectra": {"rf": {"spectrum": {"frequency_hz": f_hz.tolist(), "level_db":
                                                  [None if math.isnan(v) else v for v in level_db.tolist()]}}}}
        fig = plot.rf_spectrum(report)
        try:
            line_x, line_y = fig.axes[0].lines[0].get_data()
            self.assertLessEqual(len(line_x), plot.MAX_DRAWN_POINTS)
            top = int(np.argmax(np.nan_to_num(level_db, nan=-np.inf)))
            k = int(np.nanargmax(line_y))
            self.assertEqual((line_x[k], line_y[k]), (f_hz[top] / 1000.0, level_db[top]))
        finally:
            plot.plt.close(fig)
        # Short lines are drawn as they are.
        x, y = plot.decimate([1.0, 2.0, 3.0], [5.0, math.nan, 4.0])
        self.assertEqual(x.tolist(), [1.0, 2.0, 3.0])
        self.assertTrue(math.isnan(y[1]))


class OutputFilesTest(unittest.TestCase):
    """No picture over the report; a failure midway keeps what was there, whole."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.text = generated_report_text(cls.tmp.name)[0]

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_a_picture_is_never_written_over_the_report(self):
        def inside(d):  # the report is one of the pictures
            os.makedirs(d)
            path = os.path.join(d, "time_series.png")
            with open(path, "w", encoding="utf-8") as f:
                f.write(self.text)
            return path, d

        def linked(d):  # a picture is a link to the report
            os.makedirs(d)
            path = os.path.join(self.tmp.name, os.path.basename(d) + ".json")
            with open(path, "w", encoding="utf-8") as f:
                f.write(self.text)
            os.symlink(path, os.path.join(d, "rf_spectrum.svg"))
            return path, d

        def hard_linked(d):
            os.makedirs(d)
            path = os.path.join(self.tmp.name, os.path.basename(d) + ".json")
            with open(path, "w", encoding="utf-8") as f:
                f.write(self.text)
            os.link(path, os.path.join(d, "audio_spectra.png"))
            return path, d

        for make in (inside, linked, hard_linked):
            with self.subTest(make.__name__):
                path, out = make(os.path.join(self.tmp.name, make.__name__))
                before = sorted(os.listdir(out))
                status, err = main_quietly([path, "-o", out, "--format", "both"])
                self.assertEqual(status, 1)
                self.assertIn("would be written over the report itself", err)
                self.assertEqual(sorted(os.listdir(out)), before, "something was written")
                with open(path, encoding="utf-8") as f:
                    self.assertEqual(f.read(), self.text)
        # Through the command.
        path, out = inside(os.path.join(self.tmp.name, "cli"))
        done = subprocess.run([CLI, "plot", path, "-o", out], env=dict(os.environ, FMANA_PYTHONPATH=PACKAGE_DIR),
                              capture_output=True, text=True)
        self.assertEqual(done.returncode, 1)
        self.assertIn("would be written over the report itself", done.stderr)
        with open(path, encoding="utf-8") as f:
            self.assertEqual(f.read(), self.text)

    def test_a_failed_write_leaves_whole_files(self):
        report = os.path.join(self.tmp.name, "report.json")
        with open(report, "w", encoding="utf-8") as f:
            f.write(self.text)
        # The disk fills up while the last picture (time_series) is written:
        # the picture of an earlier run stays whole, the ones written before stay.
        out = os.path.join(self.tmp.name, "partly")
        os.makedirs(out)
        with open(os.path.join(out, "time_series.png"), "wb") as f:
            f.write(b"an earlier picture")
        saved = plot.plt.Figure.savefig
        calls = []

        def savefig(fig, target, *args, **kwargs):
            calls.append(target)
            if len(calls) < len(plot.PLOTS):
                return saved(fig, target, *args, **kwargs)
            with contextlib.ExitStack() as stack:
                f = target if hasattr(target, "write") else stack.enter_context(open(target, "wb"))
                f.write(b"half a pic")
            raise OSError(errno.ENOSPC, "No space left on device")

        with mock.patch.object(plot.plt.Figure, "savefig", savefig):
            status, err = main_quietly([report, "-o", out])
        self.assertEqual(status, 1)
        self.assertIn("cannot write the pictures", err)
        self.assertIn("No space left on device", err)
        self.assertEqual(sorted(os.listdir(out)), sorted(f"{n}.png" for n in plot.PLOTS))
        with open(os.path.join(out, "rf_spectrum.png"), "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")  # written before the failure, kept whole
        with open(os.path.join(out, "time_series.png"), "rb") as f:
            self.assertEqual(f.read(), b"an earlier picture")
        # A picture that cannot replace what is there (a directory): the same.
        os.remove(os.path.join(out, "time_series.png"))
        os.makedirs(os.path.join(out, "time_series.png", "x"))
        status, err = main_quietly([report, "-o", out])
        self.assertEqual(status, 1)
        self.assertIn("cannot write the pictures", err)
        self.assertEqual(sorted(os.listdir(out)), sorted(f"{n}.png" for n in plot.PLOTS))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
