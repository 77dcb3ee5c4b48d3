#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""fmana plot draws the RDS sensitivity curve of a fmana rds-sensitivity report.

Usage: test_plot_sensitivity.py FMANA_CLI PYTHON_PACKAGE_DIR
"""
import json
import os
import subprocess
import sys
import tempfile
import unittest

CLI, PACKAGE_DIR = sys.argv[1], sys.argv[2]
sys.path.insert(0, PACKAGE_DIR)
import fmana.plot as plot  # noqa: E402


class SensitivityPlotTest(unittest.TestCase):
    def test_curve_with_points_marked(self):
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "s.json")
            subprocess.run([CLI, "rds-sensitivity", "--cn", "30,0", "--seeds", "1", "--duration", "2",
                            "--conditions", "pilot", "--threads", "2", "--json", path],
                           capture_output=True, text=True, check=True)
            with open(path, encoding="utf-8") as f:
                report = json.load(f)
            fig = plot.rds_sensitivity(report)
            ax = fig.axes[0]
            self.assertIn("RDS sensitivity", ax.get_title())
            self.assertIn("C/N", ax.get_xlabel())
            self.assertIn("blocks decoded", ax.get_ylabel())
            labels = [t.get_text() for t in ax.get_legend().get_texts()]
            self.assertIn("carrier from the pilot", labels)
            self.assertTrue(any("redsea" in label for label in labels))
            # The curve: 0 % at 0 dB, at least 90 % at 30 dB.
            curve = ax.get_lines()[0]
            self.assertEqual(list(curve.get_xdata()), [0.0, 30.0])
            self.assertEqual(curve.get_ydata()[0], 0.0)
            self.assertGreaterEqual(curve.get_ydata()[1], 90.0)
            written, skipped = plot.render(report, os.path.join(tmp, "pictures"), ("png", "svg"))
            self.assertEqual(sorted(os.path.basename(p) for p in written),
                             ["rds_sensitivity.png", "rds_sensitivity.svg"])
            self.assertEqual(skipped, {})

    def test_other_reports_have_no_curve(self):
        with self.assertRaises(plot.NoData):
            plot.rds_sensitivity({"recording": {}})


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
