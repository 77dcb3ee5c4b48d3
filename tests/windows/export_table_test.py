#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""The export and import tables of fmana.dll, read with the mingw objdump.

  export_table_test.py --objdump OBJDUMP --dll fmana.dll --header fmana.h --arch x64|x86

Checks that the DLL
  - is named fmana.dll in its export directory (what import libraries bind to);
  - exports every function of the header's list under its plain name and
    under its Microsoft decorated names, all at one address: the name a
    caller compiling fmana.h asks for (ParamStruct a union, 'T') and the one
    the existing callers ask for (every record a struct, 'U'); the two
    differ for every export that takes a ParamStruct;
  - exports no other C name, and C++ names of namespace fmana only (the
    fmana::Engine class, as libfmana.so does);
  - imports only from Windows' own DLLs: the compiler's runtime (libgcc,
    libstdc++, winpthread) is linked in;
and that the import library (--import-library, read with --nm) offers every
export as a Microsoft linker asks for it: __imp_ and the symbol name, which
on x86 is the C name with a leading underscore and the decorated name as it
is (x64 symbols have no underscore).
"""

import argparse
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "windows"))
import msvc_exports  # noqa: E402

# What every Windows installation has: the kernel and the C runtime of the
# system (msvcrt, or the universal CRT's api-ms-win-crt-* forwarders).
SYSTEM_DLLS = re.compile(r"^(kernel32|msvcrt|ucrtbase|api-ms-win-crt-[a-z]+-l1-1-0)\.dll$", re.I)
# C++ names that may be exported: fmana's own (Itanium ABI names, as g++
# gives them; type information and vtables included).
FMANA_CXX = re.compile(r"^_Z(T[ISV])?N5fmana")


def read_tables(listing):
    """(DLL name, {export name: RVA}, [imported DLL]) from `objdump -p`."""
    dll_name = None
    addresses = {}
    names = {}
    imports = []
    section = None
    for line in listing.splitlines():
        if line.startswith("Export Address Table -- Ordinal Base"):
            section = "addresses"
            continue
        if line.startswith("[Ordinal/Name Pointer] Table"):
            section = "names"
            continue
        if not line.strip():
            section = None
            continue
        found = re.match(r"^Name\s+[0-9a-fA-F]+\s+(\S+)$", line)
        if found:
            dll_name = found.group(1)
        found = re.match(r"^\s*DLL Name: (\S+)$", line)
        if found:
            imports.append(found.group(1))
        if section == "addresses":
            # "[   0] +base[   1] 5770 Export RVA": unbiased ordinal, RVA
            found = re.match(r"^\s*\[\s*(\d+)\] \+base\[\s*\d+\] ([0-9a-fA-F]+) Export RVA$", line)
            if found:
                addresses[int(found.group(1))] = int(found.group(2), 16)
        elif section == "names":
            # "[   0] name": unbiased ordinal, name
            found = re.match(r"^\s*\[\s*(\d+)\] (\S+)$", line)
            if found:
                names[found.group(2)] = int(found.group(1))
    exports = {name: addresses.get(ordinal) for name, ordinal in names.items()}
    return dll_name, exports, imports


def check(dll_name, exports, imports, pairs):
    """The faults of the tables against the expected (plain, decorated) pairs."""
    faults = []
    if dll_name != "fmana.dll":
        faults.append(f"the export directory names the DLL {dll_name}, not fmana.dll")
    for plain, decorated in pairs:
        for name in (plain, decorated):
            if name not in exports:
                faults.append(f"missing export {name}")
        if plain in exports and decorated in exports and exports[plain] != exports[decorated]:
            faults.append(f"{decorated} (RVA {exports[decorated]:#x}) is not {plain} (RVA {exports[plain]:#x})")
    expected = {name for pair in pairs for name in pair}
    for name in sorted(exports):
        if name not in expected and not FMANA_CXX.match(name):
            faults.append(f"unexpected export {name}")
    for dll in imports:
        if not SYSTEM_DLLS.match(dll):
            faults.append(f"imports {dll}, which is not part of Windows")
    return faults


def import_symbols(pairs, arch):
    """The __imp_ symbols a Microsoft linker looks up for the exports."""
    c_prefix = "_" if arch == "x86" else ""
    plain_names = dict.fromkeys(plain for plain, _ in pairs)
    return [f"__imp_{c_prefix}{plain}" for plain in plain_names] + [f"__imp_{decorated}" for _, decorated in pairs]


def expected_pairs(header, arch):
    """(plain, decorated) of both spellings, and the faults of the spellings:
    every export taking a ParamStruct must have a union and a struct name."""
    declared = msvc_exports.decorated_exports(header, arch, "declared")
    struct = msvc_exports.decorated_exports(header, arch, "struct")
    faults = []
    for (name, parameters), (_, union_name), (_, struct_name) in zip(header.exports, declared, struct):
        takes_param_struct = any(re.search(r"\bParamStruct\b", parameter) for parameter in parameters)
        if takes_param_struct and not ("TParamStruct@@" in union_name and "UParamStruct@@" in struct_name):
            faults.append(f"{name}: no union and struct spelling of ParamStruct in {union_name}, {struct_name}")
        if not takes_param_struct and union_name != struct_name:
            faults.append(f"{name}: two spellings, {union_name} and {struct_name}, without a ParamStruct")
    pairs = list(dict.fromkeys(declared + struct))
    return pairs, faults


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n", 1)[0])
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--dll", required=True)
    parser.add_argument("--header", required=True)
    parser.add_argument("--arch", required=True, choices=msvc_exports.ARCHES)
    parser.add_argument("--nm", required=True)
    parser.add_argument("--import-library", required=True)
    args = parser.parse_args()
    with open(args.header, encoding="utf-8") as source:
        pairs, spelling_faults = expected_pairs(msvc_exports.parse_header(source.read()), args.arch)
    listing = subprocess.run([args.objdump, "-p", args.dll], check=True, capture_output=True, text=True).stdout
    dll_name, exports, imports = read_tables(listing)
    if not exports:
        print(f"no export table read from {args.dll}", file=sys.stderr)
        return 1
    faults = spelling_faults + check(dll_name, exports, imports, pairs)
    listing = subprocess.run([args.nm, args.import_library], check=True, capture_output=True, text=True).stdout
    offered = set(re.findall(r"^[0-9a-fA-F]+ I (\S+)$", listing, flags=re.M))
    for symbol in import_symbols(pairs, args.arch):
        if symbol not in offered:
            faults.append(f"{args.import_library} lacks {symbol}")
    for fault in faults:
        print(f"{args.dll}: {fault}", file=sys.stderr)
    if faults:
        return 1
    plain_count = len({plain for plain, _ in pairs})
    print(
        f"{args.dll}: {plain_count} exports under plain names and {len(pairs)} decorated names;"
        f" imports {', '.join(imports)}"
    )
    return 0


if __name__ == "__main__":
    sys.exit(main())
