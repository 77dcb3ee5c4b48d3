#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""Checks the include graph of src/: which subsystem may include which.

The engine knows no DSP subsystem; common helpers know nothing else; the
graph between subsystems has no cycle. Run as  check_layering.py <src dir>.
"""
import pathlib
import re
import sys

# Subsystems each one may include besides itself.
ALLOWED = {
    "common": set(),
    "engine": {"common"},
    "demod": {"common", "engine"},
    "audio": {"common", "engine"},
    "spectrum": {"common", "engine", "audio"},
    "rds": {"common", "engine", "demod"},
    "api": {"common", "engine", "demod", "spectrum", "audio", "rds"},
    "synth": {"common"},
    "io": {"common"},
    "stream": {"common", "demod", "rds"},
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/', re.MULTILINE)

# Within rds/: the export's chain and the whole-recording decoder are two
# receivers that share only rds/code (and the primitives at rds/'s top level).
RDS_ALLOWED = {
    "chain": {"code"},
    "stream": {"code"},
    "code": set(),
}
RDS_INCLUDE = re.compile(r'^\s*#\s*include\s+"rds/([a-z_]+)/', re.MULTILINE)


def main() -> int:
    src = pathlib.Path(sys.argv[1])
    edges: dict[str, set[str]] = {}
    bad = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in {".hpp", ".cpp", ".h", ".in"}:
            continue
        subsystem = path.relative_to(src).parts[0]
        for target in INCLUDE.findall(path.read_text()):
            if target == subsystem or target not in ALLOWED:
                continue
            edges.setdefault(subsystem, set()).add(target)
            if subsystem in ALLOWED and target not in ALLOWED[subsystem]:
                bad.append(f"{path.relative_to(src)} includes {target}/")
        parts = path.relative_to(src).parts
        if subsystem == "rds" and len(parts) > 2 and parts[1] in RDS_ALLOWED:
            for part in RDS_INCLUDE.findall(path.read_text()):
                if part != parts[1] and part not in RDS_ALLOWED[parts[1]]:
                    bad.append(f"{path.relative_to(src)} includes rds/{part}/")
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
    return 0


if __name__ == "__main__":
    sys.exit(main())
