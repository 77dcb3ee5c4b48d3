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
With --blocks-dir, each recording's per-block table is written there as CSV.
"""

import argparse
import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

# Capture files the tool reads; a SigMF recording is named by its .sigmf-meta.
CAPTURE_SUFFIXES = (".sigmf-meta", ".wav", ".cf32", ".cs16", ".cs8", ".cu8", ".raw")
SOURCE_KEYS = ("format", "rate_hz", "center_frequency_hz", "tuning_offset_hz", "rate_converted")


def find_recordings(dir_or_glob):
    """The recordings of a directory (its capture files) or of a glob pattern, sorted."""
    if os.path.isdir(dir_or_glob):
        names = [os.path.join(dir_or_glob, n) for n in os.listdir(dir_or_glob)]
        paths = [p for p in names if p.lower().endswith(CAPTURE_SUFFIXES) and os.path.isfile(p)]
    else:
        paths = [p for p in glob.glob(dir_or_glob) if os.path.isfile(p)]
        # The data file of a SigMF recording is read through its .sigmf-meta.
        metas = {p[: -len(".sigmf-meta")] for p in paths if p.endswith(".sigmf-meta")}
        paths = [p for p in paths if not (p.endswith(".sigmf-data") and p[: -len(".sigmf-data")] in metas)]
    return sorted(paths)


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


def analyse_recording(path, cli, blocks_csv=None, timeout_s=None):
    """One recording through the tool: a row {"file", "error", summary figures...}.

    Never raises: a failure (the tool's message, a missing tool, a timeout)
    is the row's error.
    """
    row = {"file": path, "error": ""}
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
                future = client.submit(analyse_recording, path, cli, blocks, pure=False)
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


def main(argv=None):
    parser = argparse.ArgumentParser(prog="python3 -m fmana.batch", description=__doc__.splitlines()[0])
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
        return 1
    table = run_batch(paths, args.fmana, args.scheduler, args.workers, args.blocks_dir, args.local_directory)
    try:
        table.to_csv(args.output, index=False)
    except OSError as e:
        print(f"fmana batch: cannot write {args.output}: {e}", file=sys.stderr)
        return 1
    failed = int((table["error"] != "").sum())
    print(f"fmana batch: {len(table)} recordings, {failed} failed; results in {args.output}", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
