#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""Checks the include graph: which subsystem of src/ may include which, and
which internals of src/ the tools, the Python binding and the benchmarks may
reach.

The primitives (dsp) know only the common helpers; the engine knows no DSP
subsystem; common helpers know nothing else; the graph between subsystems has
no cycle. Outside src/, the Python binding and the command-line tool stand
on the public headers (include/fmana/) alone, as any caller of the installed
package does; the benchmarks measure internals and may include any. Run as
check_layering.py <project dir>.
"""
import pathlib
import re
import sys

# Subsystems each one may include besides itself.
ALLOWED = {
    "common": set(),
    "dsp": {"common"},
    "engine": {"common"},
    "demod": {"common", "dsp", "engine"},
    # The tone search of dB spectra, below both its users: the spectrum
    # operation's tone detection and the audio analysis.
    "tones": {"common"},
    "spectrum": {"common", "dsp", "engine", "tones"},
    "audio": {"common", "dsp", "engine", "tones"},
    "rds": {"common", "dsp", "engine"},
    "api": {"common", "engine", "demod", "spectrum", "audio", "rds"},
    "synth": {"common"},
    "io": {"common"},
    "stream": {"common", "dsp", "rds"},
}

# Outside src/: the folder checked, and the src/ subsystems it may include.
OUTSIDE = {
    "tools": set(),
    "python": set(),
    "bench": set(ALLOWED),
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/', re.MULTILINE)

# Within rds/: the export's chain and the whole-recording decoder are two
# receivers that share only rds/code.
RDS_ALLOWED = {
    "chain": {"code"},
    "stream": {"code"},
    "code": set(),
    # The public headers' implementation, over the whole-recording decoder.
    "public": {"stream", "code"},
}
RDS_INCLUDE = re.compile(r'^\s*#\s*include\s+"rds/([a-z_]+)/', re.MULTILINE)


def sources(folder: pathlib.Path):
    for path in sorted(folder.rglob("*")):
        if path.suffix in {".hpp", ".cpp", ".h", ".in"}:
            yield path


def main() -> int:
    project = pathlib.Path(sys.argv[1])
    src = project / "src"
    edges: dict[str, set[str]] = {}
    bad = []
    for path in sources(src):
        subsystem = path.relative_to(src).parts[0]
        for target in INCLUDE.findall(path.read_text()):
            if target == subsystem or target not in ALLOWED:
                continue
            edges.setdefault(subsystem, set()).add(target)
            if subsystem in ALLOWED and target not in ALLOWED[subsystem]:
                bad.append(f"{path.relative_to(project)} includes {target}/")
        parts = path.relative_to(src).parts
        if subsystem == "rds" and len(parts) > 2 and parts[1] in RDS_ALLOWED:
            for part in RDS_INCLUDE.findall(path.read_text()):
                if part != parts[1] and part not in RDS_ALLOWED[parts[1]]:
                    bad.append(f"{path.relative_to(project)} includes rds/{part}/")
    outside: dict[str, set[str]] = {}
    for folder, allowed in OUTSIDE.items():
        for path in sources(project / folder):
            for target in INCLUDE.findall(path.read_text()):
                if target not in ALLOWED:
                    continue
                outside.setdefault(folder, set()).add(target)
                if target not in allowed:
                    bad.append(f"{path.relative_to(project)} includes src/{target}/")
    for line in bad:
        print(line)

    # No cycle among the edges actually present.
    state: dict[str, int] = {}

    def visit(node: str, trail: list[str]) -> bool:
        if state.get(node) == 1:
            print("cycle: " + " -> ".join(trail + [node]))
            return False
        if state.get(node) == 2:
            return True
        state[node] = 1
        ok = all(visit(n, trail + [node]) for n in sorted(edges.get(node, ())))
        state[node] = 2
        return ok

    acyclic = all(visit(n, []) for n in sorted(edges))
    if bad or not acyclic:
        return 1
    print("layering: " + ", ".join(f"{k} -> {sorted(v)}" for k, v in sorted(edges.items())))
    print("outside src: " + ", ".join(f"{k} -> {sorted(v)}" for k, v in sorted(outside.items())))
    return 0


if __name__ == "__main__":
    sys.exit(main())
