#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""fmana.batch on a local Dask cluster of 2 workers: one row per recording,
a corrupt one as its error, the same figures as analysing each alone.

Usage: test_batch.py FMANA_CLI PYTHON_PACKAGE_DIR
"""
import io
import json
import math
import os
import subprocess
import sys
import tempfile
import unittest

CLI, PACKAGE_DIR = sys.argv[1], sys.argv[2]
sys.path.insert(0, PACKAGE_DIR)
os.environ["PYTHONPATH"] = os.pathsep.join(filter(None, [PACKAGE_DIR, os.environ.get("PYTHONPATH")]))
import fmana.batch as batch  # noqa: E402
import pandas as pd  # noqa: E402


def run(*args):
    return subprocess.run([CLI, *args], capture_output=True, text=True, check=True).stdout


class BatchTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.recordings = os.path.join(cls.tmp.name, "recordings")
        os.mkdir(cls.recordings)
        # Three short recordings that differ (deviation, mono/stereo, seed) so
        # a row mixed up with another shows.
        cls.good = []
        for name, extra in [("a", ["--total-deviation", "60000"]), ("b", ["--mono"]), ("c", ["--seed", "7"])]:
            path = os.path.join(cls.recordings, f"{name}.sigmf-meta")
            run("generate", "-o", path, "--duration", "1", *extra)
            cls.good.append(path)
        # A corrupt one: a SigMF header that is not JSON.
        cls.corrupt = os.path.join(cls.recordings, "corrupt.sigmf-meta")
        with open(cls.corrupt, "w", encoding="utf-8") as f:
            f.write("{ this is not a header")
        with open(os.path.join(cls.recordings, "corrupt.sigmf-data"), "wb") as f:
            f.write(b"\x00" * 1000)
        cls.blocks = os.path.join(cls.tmp.name, "blocks")
        cls.log = io.StringIO()
        dask_dir = os.path.join(cls.tmp.name, "dask")
        import dask
        with dask.config.set({"temporary-directory": dask_dir}):
            cls.table = batch.run_batch(batch.find_recordings(cls.recordings), CLI, workers=2,
                                        blocks_dir=cls.blocks, local_directory=dask_dir, progress=cls.log)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_one_row_per_recording_the_corrupt_one_with_its_error(self):
        self.assertEqual(list(self.table["file"]), sorted(self.good + [self.corrupt]))
        errors = dict(zip(self.table["file"], self.table["error"]))
        for path in self.good:
            self.assertEqual(errors[path], "", path)
        # The tool's own message, naming the file.
        alone = subprocess.run([CLI, "analyze", self.corrupt, "--recording", "--json"], capture_output=True, text=True)
        self.assertNotEqual(alone.returncode, 0)
        self.assertEqual(errors[self.corrupt], alone.stderr.strip().splitlines()[-1])
        self.assertIn("corrupt.sigmf-meta", errors[self.corrupt])
        # Progress: one line per recording as it finished.
        lines = self.log.getvalue().splitlines()
        self.assertEqual(len(lines), 4)
        self.assertTrue(all(line.startswith(f"[{n}/4] ") for n, line in enumerate(lines, 1)))

    def test_same_figures_as_analysing_each_alone(self):
        rows = self.table.set_index("file")
        for path in self.good:
            summary = json.loads(run("analyze", path, "--json"))["recording"]["summary"]
            for key, value in summary.items():
                with self.subTest(file=os.path.basename(path), figure=key):
                    got = rows.loc[path, key]
                    if value is None:
                        self.assertTrue(math.isnan(got))
                    else:
                        # The JSON numbers go through the CSV-free DataFrame
                        # unchanged: equal to the last bit.
                        self.assertEqual(got, value)
        # The recordings differ, so the rows do.
        self.assertEqual(len(set(rows.loc[self.good, "rms_deviation_hz"])), 3)

    def test_per_block_tables(self):
        self.assertEqual(sorted(os.listdir(self.blocks)), ["a.csv", "b.csv", "c.csv"])
        for path, name in zip(self.good, ["a.csv", "b.csv", "c.csv"]):
            blocks = pd.read_csv(os.path.join(self.blocks, name))
            blocks_alone = json.loads(run("analyze", path, "--recording", "--json"))["recording"]["blocks"]
            self.assertEqual(len(blocks), len(blocks_alone))
            self.assertEqual(int(self.table.set_index("file").loc[path, "blocks"]), len(blocks))

    def test_names_and_command_line(self):
        self.assertEqual(batch.blocks_csv_names(["x/r.sigmf-meta", "y/r.sigmf-meta", "z/r.wav"]),
                         {"x/r.sigmf-meta": "r.csv", "y/r.sigmf-meta": "r_2.csv", "z/r.wav": "r_3.csv"})
        # A glob naming data files too reads each SigMF recording once.
        self.assertEqual(batch.find_recordings(os.path.join(self.recordings, "a.*")), [self.good[0]])
        # A missing tool is every row's error, not an exception.
        row = batch.analyse_recording(self.good[0], os.path.join(self.tmp.name, "no-such-fmana"))
        self.assertIn("cannot run", row["error"])
        self.assertEqual(batch.main([os.path.join(self.tmp.name, "empty*"), "-o", "x.csv"]), 1)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
