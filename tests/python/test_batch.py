#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""fmana.batch on a local Dask cluster of 2 workers: one row per recording,
a corrupt one as its error, the same figures as analyzing each alone; names
of captures that are no regular file as rows with the reason; the exit status.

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

    def test_same_figures_as_analyzing_each_alone(self):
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
        row = batch.analyze_recording(self.good[0], os.path.join(self.tmp.name, "no-such-fmana"))
        self.assertIn("cannot run", row["error"])
        self.assertEqual(batch.main([os.path.join(self.tmp.name, "empty*"), "-o", "x.csv"]), 1)
        # The batch above: one recording failed of four; without it, success.
        self.assertEqual(batch.exit_status(self.table), batch.EXIT_RECORDINGS_FAILED)
        self.assertEqual(batch.exit_status(self.table[self.table["file"] != self.corrupt]), batch.EXIT_OK)


class OddEntriesTest(unittest.TestCase):
    """Names like captures that are no regular file: each a row with the reason, the tool never run on them."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        d = cls.dir = os.path.join(cls.tmp.name, "odd")
        os.mkdir(d)
        cls.good = os.path.join(d, "good.sigmf-meta")
        run("generate", "-o", cls.good, "--duration", "0.5")
        os.mkfifo(os.path.join(d, "fifo.wav"))
        os.mkdir(os.path.join(d, "folder.sigmf-meta"))
        os.symlink("/dev/zero", os.path.join(d, "zero.cu8"))
        os.symlink(os.path.join(d, "no-such-file"), os.path.join(d, "gone.cf32"))
        # A SigMF header whose data file is a FIFO: the tool would wait on it forever.
        with open(os.path.join(d, "piped.sigmf-meta"), "w", encoding="utf-8") as f:
            f.write(open(cls.good, encoding="utf-8").read())
        os.mkfifo(os.path.join(d, "piped.sigmf-data"))
        # (name, words the row's error must hold)
        cls.cases = [("fifo.wav", "a FIFO"), ("folder.sigmf-meta", "a directory"),
                     ("zero.cu8", "a character device (through a link)"), ("gone.cf32", "a link to nothing"),
                     ("piped.sigmf-meta", "piped.sigmf-data: a FIFO")]

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_every_entry_named_like_a_capture_is_listed(self):
        self.assertEqual(batch.find_recordings(self.dir),
                         sorted(os.path.join(self.dir, n) for n, _ in self.cases + [("good.sigmf-meta", "")]))
        self.assertEqual(batch.find_recordings(os.path.join(self.dir, "f*")),
                         [os.path.join(self.dir, "fifo.wav"), os.path.join(self.dir, "folder.sigmf-meta")])

    def test_each_a_row_with_the_reason_without_running_the_tool(self):
        missing_tool = os.path.join(self.tmp.name, "no-such-fmana")  # would be "cannot run" if it were run
        for name, words in self.cases:
            with self.subTest(name):
                row = batch.analyze_recording(os.path.join(self.dir, name), missing_tool)
                self.assertIn(name.replace(".sigmf-meta", ".sigmf-data") if "piped" in name else name, row["error"])
                self.assertIn(words, row["error"])
                self.assertNotIn("cannot run", row["error"])
        self.assertIn("cannot run", batch.analyze_recording(self.good, missing_tool)["error"])

    def test_exit_status_and_results_file(self):
        import dask
        out = os.path.join(self.tmp.name, "results.csv")
        with open(out, "w", encoding="utf-8") as f:
            f.write("the results of an earlier batch\n")
        dask_dir = os.path.join(self.tmp.name, "dask")
        with dask.config.set({"temporary-directory": dask_dir}):
            status = batch.main([self.dir, "-o", out, "--workers", "1", "--local-directory", dask_dir, "--fmana", CLI])
        self.assertEqual(status, batch.EXIT_RECORDINGS_FAILED)
        self.assertEqual(status, 3)
        table = pd.read_csv(out, keep_default_na=False)
        errors = dict(zip(table["file"].map(os.path.basename), table["error"]))
        self.assertEqual(sorted(errors), sorted([n for n, _ in self.cases] + ["good.sigmf-meta"]))
        self.assertEqual(errors["good.sigmf-meta"], "")
        for name, words in self.cases:
            self.assertIn(words, errors[name])
        self.assertFalse([n for n in os.listdir(self.tmp.name) if n.endswith(".tmp")], "a temporary file left")
        # The results would replace a recording: refused before any work, the recording untouched.
        before = open(self.good, "rb").read()
        self.assertEqual(batch.main([self.dir, "-o", self.good]), batch.EXIT_NOT_RUN)
        self.assertEqual(open(self.good, "rb").read(), before)
        # A directory as the output, a bad argument.
        self.assertEqual(batch.main([self.dir, "-o", self.dir]), batch.EXIT_NOT_RUN)
        with self.assertRaises(SystemExit) as caught:
            batch.main([self.dir, "-o", out, "--workers", "0"])
        self.assertEqual(caught.exception.code, 2)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
