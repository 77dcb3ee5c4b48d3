#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""Throughput of fmana.batch: N generated recordings on a local Dask cluster
of 2 workers against 1 worker; prints both times and their ratio (the goal
is at least 1.8x on a machine with 2 free cores).

Usage: bench_batch.py FMANA_CLI [--recordings N] [--duration S] [--package-dir DIR]
"""
import argparse
import io
import os
import subprocess
import sys
import tempfile
import time


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("fmana", help="the fmana tool")
    parser.add_argument("--recordings", type=int, default=8)
    parser.add_argument("--duration", type=float, default=10.0, help="seconds per recording")
    parser.add_argument("--package-dir", default=os.path.join(os.path.dirname(__file__), "..", "..", "python"))
    args = parser.parse_args()
    package_dir = os.path.abspath(args.package_dir)
    sys.path.insert(0, package_dir)
    os.environ["PYTHONPATH"] = os.pathsep.join(filter(None, [package_dir, os.environ.get("PYTHONPATH")]))
    import fmana.batch as batch

    with tempfile.TemporaryDirectory() as tmp:
        paths = []
        for n in range(args.recordings):
            path = os.path.join(tmp, f"rec{n}.sigmf-meta")
            subprocess.run([args.fmana, "generate", "-o", path, "--duration", str(args.duration), "--seed",
                            str(n + 1)], check=True, capture_output=True)
            paths.append(path)
        from dask.distributed import Client, LocalCluster

        times = {}
        for workers in (1, 2):
            # The cluster's start is left out: it is paid once per batch, not per recording.
            with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, local_directory=tmp,
                              dashboard_address=None) as cluster, Client(cluster) as client:
                client.wait_for_workers(workers)
                started = time.monotonic()
                table = batch.run_batch(paths, args.fmana, client=client, progress=io.StringIO())
                times[workers] = time.monotonic() - started
            failed = int((table["error"] != "").sum())
            print(f"{workers} worker(s): {times[workers]:.2f} s for {len(paths)} recordings of {args.duration:g} s"
                  f" ({failed} failed)")
        print(f"ratio 2 workers / 1 worker: {times[1] / times[2]:.2f}x (goal >= 1.8x)")


if __name__ == "__main__":
    main()
