# SPDX-License-Identifier: Apache-2.0
"""Batch analysis of many recordings on Dask.

    python3 -m fmana.batch DIR_OR_GLOB -o results.csv [--scheduler tcp://HOST:8786]
                           [--workers N] [--blocks-dir DIR] [--fmana PATH]

One Dask task per recording runs the fmana command-line tool on it
(`fmana analyze REC --recording --json --csv BLOCKS.csv --threads 1`, an
argument list, never a shell), so a worker needs only the installed tool:
`--fmana PATH`, else the FMANA_CLI environment variable, else `fmana` on
PATH. Without --scheduler a local cluster of --workers processes (default 2)
is started. Progress is written to stderr as recordings finish. results.csv
holds one row per recording with the whole-recording summary; a recording
that fails is a row with its error (the tool's message), never a lost batch.
A capture name that is no regular file (a directory, a FIFO, a link to a
device or to nothing) is such a row too, with the reason, and is never opened.
With --blocks-dir, each recording's per-block table is written there as CSV.
results.csv is written under a temporary name and renamed, so an existing
file is replaced whole or not at all.

Exit status: 0 every recording was analyzed; 1 the batch did not run or its
results could not be written (no recordings, the output unwritable or one of
the inputs); 2 bad arguments; 3 the results were written but at least one
recording failed (its row in results.csv gives the error).
"""

import argparse
import glob
import json
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import time

from ._files import replace_file

# Capture files the tool reads; a SigMF recording is named by its .sigmf-meta.
CAPTURE_SUFFIXES = (".sigmf-meta", ".wav", ".cf32", ".cs16", ".cs8", ".cu8", ".raw")
SOURCE_KEYS = ("format", "rate_hz", "center_frequency_hz", "tuning_offset_hz", "rate_converted", "channel_bw_hz")

# Exit statuses of main (see the module's help).
EXIT_OK, EXIT_NOT_RUN, EXIT_USAGE, EXIT_RECORDINGS_FAILED = 0, 1, 2, 3


def find_recordings(dir_or_glob):
    """The recordings of a directory (its entries named like captures) or of a glob pattern, sorted.

    Entries that are no regular file are kept: analyze_recording gives them
    a row with the reason, so none is left out unseen.
    """
    if os.path.isdir(dir_or_glob):
        names = [os.path.join(dir_or_glob, n) for n in os.listdir(dir_or_glob)]
        paths = [p for p in names if p.lower().endswith(CAPTURE_SUFFIXES)]
    else:
        paths = glob.glob(dir_or_glob)
        # The data file of a SigMF recording is read through its .sigmf-meta.
        metas = {p[: -len(".sigmf-meta")] for p in paths if p.endswith(".sigmf-meta")}
        paths = [p for p in paths if not (p.endswith(".sigmf-data") and p[: -len(".sigmf-data")] in metas)]
    return sorted(paths)


def _kind_of(mode):
    """What a file of this st_mode is, for a message."""
    kinds = [(stat.S_ISDIR, "a directory"), (stat.S_ISFIFO, "a FIFO"), (stat.S_ISCHR, "a character device"),
             (stat.S_ISBLK, "a block device"), (stat.S_ISSOCK, "a socket")]
    return next((text for test, text in kinds if test(mode)), "not a regular file")


def not_a_capture_file(path):
    """Why path cannot be a capture file (links followed), or None when it is a regular file.

    Checked before the tool runs: it would wait forever on a FIFO or read a
    device without end. A SigMF recording's data file is checked too.
    """
    files = [path]
    if path.lower().endswith(".sigmf-meta"):
        data = path[: -len(".sigmf-meta")] + ".sigmf-data"
        if os.path.lexists(data):
            files.append(data)
    for name in files:
        try:
            mode = os.stat(name).st_mode
        except FileNotFoundError:
            return f"{name}: a link to nothing" if os.path.islink(name) else f"{name}: no such file"
        except OSError as e:
            return f"{name}: {e.strerror or e}"
        if not stat.S_ISREG(mode):
            via = " (through a link)" if os.path.islink(name) else ""
            return f"{name}: {_kind_of(mode)}{via}, not a capture file"
    return None


def fmana_cli(path=None):
    """The fmana tool to run: the given path, FMANA_CLI, or `fmana` on PATH."""
    return path or os.environ.get("FMANA_CLI") or shutil.which("fmana") or "fmana"


def blocks_csv_names(paths):
    """A distinct CSV file name for each recording's per-block table."""
    names, used = {}, set()
    for path in paths:
        stem = os.path.basename(path)
        for suffix in CAPTURE_SUFFIXES:
            if stem.lower().endswith(suffix):
                stem = stem[: -len(suffix)]
                break
        name, n = f"{stem}.csv", 1
        while name in used:
            n += 1
            name = f"{stem}_{n}.csv"
        used.add(name)
        names[path] = name
    return names


def analyze_recording(path, cli, blocks_csv=None, timeout_s=None):
    """One recording through the tool: a row {"file", "error", summary figures...}.

    Never raises: a failure (the tool's message, a missing tool, a timeout)
    is the row's error.
    """
    row = {"file": path, "error": ""}
    why = not_a_capture_file(path)
    if why:
        row["error"] = why
        return row
    args = [cli, "analyze", path, "--recording", "--json", "--threads", "1"]
    if blocks_csv:
        args += ["--csv", blocks_csv]
    started = time.monotonic()
    try:
        done = subprocess.run(args, capture_output=True, text=True, timeout=timeout_s, check=False)
    except (OSError, subprocess.SubprocessError) as e:
        row["error"] = f"cannot run {cli}: {e}"
        return row
    row["analysis_s"] = time.monotonic() - started
    if done.returncode != 0:
        lines = [line for line in done.stderr.splitlines() if line.strip()]
        row["error"] = lines[-1] if lines else f"{cli} exited with status {done.returncode}"
        return row
    try:
        recording = json.loads(done.stdout)["recording"]
        source, summary = recording["source"], recording["summary"]
    except (ValueError, KeyError, TypeError) as e:
        row["error"] = f"unexpected output of {cli}: {e}"
        return row
    row.update({f"source_{k}": source.get(k) for k in SOURCE_KEYS})
    row.update(summary)
    if recording.get("mpx_power"):
        row["mpx_power_windows"] = len(recording["mpx_power"])
    if blocks_csv:
        row["blocks_csv"] = blocks_csv
    return row



# The earlier spelling, kept for existing callers.
analyse_recording = analyze_recording


def run_batch(paths, cli=None, scheduler=None, workers=2, blocks_dir=None, local_directory=None,
              progress=sys.stderr, client=None):
    """Analyses the recordings on Dask; returns a pandas DataFrame, one row per recording in input order.

    Runs on `client` when given (left open), else on the scheduler at
    `scheduler`, else on a local cluster of `workers` processes started and
    shut down here.
    """
    import pandas as pd
    from dask.distributed import Client, LocalCluster, as_completed

    cli = fmana_cli(cli)
    csv_names = blocks_csv_names(paths)
    if blocks_dir:
        os.makedirs(blocks_dir, exist_ok=True)
        blocks_dir = os.path.abspath(blocks_dir)
    cluster = None
    rows = {}
    try:
        own_client = client is None
        if not own_client:
            pass
        elif scheduler:
            client = Client(scheduler)
        else:
            local_directory = local_directory or tempfile.gettempdir()
            cluster = LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                                   local_directory=local_directory, dashboard_address=None)
            client = Client(cluster)
        try:
            futures = {}
            for path in paths:
                blocks = os.path.join(blocks_dir, csv_names[path]) if blocks_dir else None
                future = client.submit(analyze_recording, path, cli, blocks, pure=False)
                futures[future] = path
            for n, future in enumerate(as_completed(futures), 1):
                path = futures[future]
                try:
                    rows[path] = future.result()
                except Exception as e:  # a worker lost, the task's own failure never raises
                    rows[path] = {"file": path, "error": f"task failed: {e}"}
                if progress:
                    row = rows[path]
                    state = f"error: {row['error']}" if row["error"] else f"{row.get('analysis_s', 0.0):.1f} s"
                    print(f"[{n}/{len(paths)}] {path}: {state}", file=progress, flush=True)
        finally:
            if own_client:
                client.close()
    finally:
        if cluster is not None:
            cluster.close()
    return pd.DataFrame([rows[p] for p in paths])


def _same_file(a, b):
    try:
        return os.path.samefile(a, b)
    except OSError:
        return os.path.realpath(a) == os.path.realpath(b)


def write_table(table, output):
    """table as CSV to output, through a temporary file beside it renamed over it:
    the old file stays whole until the new one is complete."""
    replace_file(output, lambda f: table.to_csv(f, index=False))


def main(argv=None):
    parser = argparse.ArgumentParser(prog="python3 -m fmana.batch", description=__doc__.splitlines()[0],
                                     epilog="\n".join(__doc__.split("\n\n")[-1:]),
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("recordings", help="a directory of capture files or a glob pattern")
    parser.add_argument("-o", "--output", required=True, help="CSV file: one row per recording")
    parser.add_argument("--scheduler", help="address of an existing Dask scheduler, e.g. tcp://HOST:8786")
    parser.add_argument("--workers", type=int, default=2, help="processes of the local cluster (default 2)")
    parser.add_argument("--blocks-dir", help="directory for each recording's per-block CSV table")
    parser.add_argument("--fmana", help="the fmana tool (default: $FMANA_CLI, else fmana on PATH)")
    parser.add_argument("--local-directory", help="Dask's working directory for the local cluster")
    args = parser.parse_args(argv)
    if args.workers < 1:
        parser.error("--workers must be at least 1")
    paths = find_recordings(args.recordings)
    if not paths:
        print(f"fmana batch: no recordings in {args.recordings}", file=sys.stderr)
        return EXIT_NOT_RUN
    if os.path.isdir(args.output):
        print(f"fmana batch: {args.output}: a directory; -o names the results CSV file", file=sys.stderr)
        return EXIT_NOT_RUN
    # Refused before any work: the results would replace a recording.
    clash = next((p for p in paths if os.path.exists(args.output) and _same_file(p, args.output)), None)
    if clash:
        print(f"fmana batch: {args.output}: the results would overwrite the recording {clash}", file=sys.stderr)
        return EXIT_NOT_RUN
    table = run_batch(paths, args.fmana, args.scheduler, args.workers, args.blocks_dir, args.local_directory)
    try:
        write_table(table, args.output)
    except OSError as e:
        print(f"fmana batch: cannot write {args.output}: {e}", file=sys.stderr)
        return EXIT_NOT_RUN
    failed = int((table["error"] != "").sum())
    print(f"fmana batch: {len(table)} recordings, {failed} failed; results in {args.output}", file=sys.stderr)
    return exit_status(table)


def exit_status(table):
    """The exit status of a batch whose results were written: EXIT_OK, or
    EXIT_RECORDINGS_FAILED when a row has an error."""
    return EXIT_RECORDINGS_FAILED if bool((table["error"] != "").any()) else EXIT_OK


if __name__ == "__main__":
    sys.exit(main())
