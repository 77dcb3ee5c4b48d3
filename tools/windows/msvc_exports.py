#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""Export names of fmana.dll: the plain C names and the Microsoft C++ names.

Windows callers find each export of include/fmana/fmana.h twice: under its
plain C name and under the name a Microsoft compiler gives the same
declaration as a __cdecl C++ function (the caller's import table asks for
that one when it declared the functions without extern "C"). This script
reads the one export list, FMANA_EXPORTS(X), and the record typedefs of the
header and writes

  --def FILE     the module-definition file of the DLL: every plain name,
                 then every decorated name as an alias (decorated=plain),
                 in both spellings (below);
  --names FILE   a C header defining FMANA_DECORATED_NAME_<export> and
                 FMANA_STRUCT_DECORATED_NAME_<export> as the decorated name
                 in either spelling, for the Windows loader test.

  tools/windows/msvc_exports.py --header include/fmana/fmana.h --arch x64 --def fmana.def

How a global __cdecl function is decorated (Microsoft's documented scheme,
as its compilers and undname apply it):

  ? <name> @ @  Y A <return> <arguments> @ Z

  '?' opens a C++ name; the function name is followed by '@' and the empty
  scope list ends with a second '@' (a global function). 'Y' is a global
  non-member function, 'A' the __cdecl convention (on x64 as well: the
  letter stays, although x64 has one convention). The argument list ends
  with '@' ('X' alone stands for an empty list, void, and has no '@'); 'Z'
  stands for the empty throw list.

  Built-in types are one letter: char D, signed char C, unsigned char E,
  short F, unsigned short G, int H, unsigned int I, long J, unsigned long K,
  float M, double N, long double O, void X; bool is _N, long long _J and
  unsigned long long _K. The fixed-width typedefs are those of Microsoft's
  <stdint.h> (int32_t is int: H).

  A pointer is 'P', then on x64 'E' (the __ptr64 modifier every 64-bit
  pointer carries), then the qualifiers of the pointee: A none, B const,
  C volatile, D const volatile; then the pointee. char* is PAD (x64 PEAD),
  const char* PBD (PEBD), int* PAH, double* PAN. A pointer that is itself
  qualified takes Q (const), R (volatile) or S (both) for its P: char** is
  PAPAD, char* const* is PBQAD.

  A struct is 'U', a union 'T', a class 'V', followed by its name, '@', and
  the '@' that ends its scope list: a pointer to struct FmAnaRes is
  PAUFmAnaRes@@, a pointer to const PBUFmAnaRes@@. The name is the tag of the
  struct (a typedef of an untagged struct lends it its name).

  Back-references keep repeated parts short, in two separate tables:
  - argument types: each argument type whose code is longer than one
    character (a pointer, a struct, _N...) is remembered in order of first
    appearance, up to ten; an argument of the same type later in the list is
    written as its index, a digit 0..9. One-letter types (int H, double N)
    are never remembered. void f(char*, char*) is ?f@@YAXPAD0@Z; the return
    type takes no part in this table.
  - names: each name fragment, the function's own name first (index 0),
    then every struct name in order of appearance, up to ten; a repeated
    fragment is written as its digit instead of "name@". So
    void f(S*, const S*) (two different types, the same name) is
    ?f@@YAXPAUS@@PBU1@@Z.
  None of the exports of fmana.h repeats an argument type or a record name,
  so their names carry no back-reference; the rules are implemented all the
  same, so that a future export that repeats one is named correctly.

  Two spellings. The kind of a record is part of a decorated name, so a
  caller that declares a record as a struct asks for another name than one
  that declares it as a union. fmana.h declares ParamStruct as a union (its
  named fields and its slot view share the bytes), and a C++ caller
  compiling fmana.h asks for PATParamStruct@@ (x64 PEATParamStruct@@). The
  applications that call fmana were built against a header in which every
  record, ParamStruct included, is a plain struct, and ask for
  PAUParamStruct@@ (x64 PEAUParamStruct@@). Either caller must find its
  name, so the DLL exports both: every decorated name is computed once as
  the header declares the records (the "declared" spelling) and once with
  every record taken for a struct (the "struct" spelling); where the two
  differ, both are aliases of the plain name. The two spellings are derived from the same export list, so a new
  export gets both without further work. The spellings differ only in the
  one letter of each union: the back-references, which count types and
  names in order of appearance, are the same in both.

  Top-level qualifiers of an argument (char* const) are encoded by Microsoft's
  compilers, unlike the C++ function type; the header has none and the script
  refuses such an argument rather than guess.
"""

import argparse
import re
import sys
from dataclasses import dataclass, field

ARCHES = ("x86", "x64")

# Built-in types, by their spelling after the qualifiers are taken out.
BUILTIN_CODES = {
    "void": "X",
    "char": "D",
    "signed char": "C",
    "unsigned char": "E",
    "short": "F",
    "short int": "F",
    "unsigned short": "G",
    "unsigned short int": "G",
    "int": "H",
    "signed": "H",
    "signed int": "H",
    "unsigned": "I",
    "unsigned int": "I",
    "long": "J",
    "long int": "J",
    "unsigned long": "K",
    "unsigned long int": "K",
    "float": "M",
    "double": "N",
    "long double": "O",
    "bool": "_N",
    "long long": "_J",
    "unsigned long long": "_K",
}

# The fixed-width integer typedefs as Microsoft's <stdint.h> defines them.
STDINT = {
    "int8_t": "signed char",
    "uint8_t": "unsigned char",
    "int16_t": "short",
    "uint16_t": "unsigned short",
    "int32_t": "int",
    "uint32_t": "unsigned int",
    "int64_t": "long long",
    "uint64_t": "unsigned long long",
}

# A pointer: P, or Q, R, S when the pointer itself is const, volatile or both.
POINTER_LETTERS = {(False, False): "P", (True, False): "Q", (False, True): "R", (True, True): "S"}
# The pointee's qualifiers after the pointer's letter (and 'E' on x64).
POINTEE_QUALIFIERS = {(False, False): "A", (True, False): "B", (False, True): "C", (True, True): "D"}

RECORD_CODES = {"struct": "U", "union": "T", "class": "V"}
# "declared": each record as the header declares it (struct or union);
# "struct": every record as a struct, as the existing callers declare them.
SPELLINGS = ("declared", "struct")


@dataclass
class Header:
    """What the decoration needs from the public header."""

    exports: list = field(default_factory=list)  # [(name, [parameter declaration, ...])]
    records: dict = field(default_factory=dict)  # typedef name -> (struct|union, tag)
    aliases: dict = field(default_factory=dict)  # typedef name -> the type it names


class DecorationError(ValueError):
    """A declaration the script does not know how to decorate."""


def _balanced(text, start):
    """Index just past the parenthesis that closes the one at text[start]."""
    depth = 0
    for index in range(start, len(text)):
        if text[index] == "(":
            depth += 1
        elif text[index] == ")":
            depth -= 1
            if depth == 0:
                return index + 1
    raise DecorationError("unbalanced parentheses in the export list")


def _split_top_level(text):
    """Splits on the commas that are not inside parentheses."""
    parts, depth, current = [], 0, ""
    for char in text:
        if char == "," and depth == 0:
            parts.append(current.strip())
            current = ""
            continue
        depth += {"(": 1, ")": -1}.get(char, 0)
        current += char
    if current.strip():
        parts.append(current.strip())
    return parts


def parse_header(text):
    """The export list, the record typedefs and the plain typedefs of fmana.h."""
    header = Header()
    no_comments = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    no_comments = re.sub(r"//[^\n]*", " ", no_comments)

    for kind, tag, body_end_name in re.findall(
        r"typedef\s+(struct|union)\s+(\w*)\s*\{[^{}]*\}\s*(\w+)\s*;", no_comments
    ):
        header.records[body_end_name] = (kind, tag or body_end_name)
    for kind, tag in re.findall(r"\b(struct|union)\s+(\w+)\s*\{", no_comments):
        header.records.setdefault(tag, (kind, tag))
    for target, name in re.findall(r"typedef\s+((?:unsigned\s+|signed\s+)?\w+)\s+(\w+)\s*;", no_comments):
        header.aliases[name] = target

    macro = re.search(r"#define\s+FMANA_EXPORTS\(X\)((?:[^\n]*\\\n)*[^\n]*)", no_comments)
    if not macro:
        raise DecorationError("no FMANA_EXPORTS(X) list in the header")
    body = macro.group(1).replace("\\\n", " ")
    position = 0
    while True:
        found = re.compile(r"\bX\s*\(").search(body, position)
        if not found:
            break
        end = _balanced(body, found.end() - 1)
        entry = _split_top_level(body[found.end() : end - 1])
        if len(entry) != 3:
            raise DecorationError(f"export entry without name, parameters and arguments: {entry}")
        name, parameters = entry[0], entry[1]
        if not (parameters.startswith("(") and parameters.endswith(")")):
            raise DecorationError(f"parameters of {name} are not parenthesised: {parameters}")
        header.exports.append((name, _split_top_level(parameters[1:-1])))
        position = end
    if not header.exports:
        raise DecorationError("the export list is empty")
    return header


@dataclass
class _Type:
    base: str  # a built-in spelling or a record / typedef name
    const: bool = False
    volatile: bool = False
    pointee: "_Type | None" = None  # set for a pointer


def parse_parameter(declaration):
    """The type of one parameter declaration ("const char * text", "int", "void")."""
    tokens = re.findall(r"\w+|\*", declaration)
    if not tokens:
        raise DecorationError(f"empty parameter: {declaration!r}")
    # A last word that is no keyword and follows the type is the parameter's name.
    keywords = {"const", "volatile", "unsigned", "signed", "short", "long", "struct", "union"} | set(BUILTIN_CODES)
    if len(tokens) > 1 and tokens[-1] != "*" and tokens[-1] not in keywords:
        tokens = tokens[:-1]

    def level(words):
        qualifiers = {"const": False, "volatile": False}
        rest = []
        for word in words:
            if word in qualifiers:
                qualifiers[word] = True
            elif word not in ("struct", "union"):
                rest.append(word)
        return " ".join(rest), qualifiers["const"], qualifiers["volatile"]

    groups, current = [], []
    for token in tokens:
        if token == "*":
            groups.append(current)
            current = []
        else:
            current.append(token)
    groups.append(current)
    base, const, volatile = level(groups[0])
    result = _Type(base, const, volatile)
    for words in groups[1:]:
        spelled, const, volatile = level(words)
        if spelled:
            raise DecorationError(f"unexpected words in {declaration!r}")
        result = _Type("*", const, volatile, pointee=result)
    if result.pointee is not None and (result.const or result.volatile):
        raise DecorationError(f"top-level qualifier on a pointer argument: {declaration!r}")
    return result


class _Decorator:
    """Decorates one function: holds its two back-reference tables."""

    def __init__(self, header, arch, spelling="declared"):
        if arch not in ARCHES:
            raise DecorationError(f"unknown architecture {arch!r}")
        if spelling not in SPELLINGS:
            raise DecorationError(f"unknown spelling {spelling!r}")
        self.header = header
        self.arch = arch
        self.spelling = spelling
        self.names = []  # name fragments, for name back-references
        self.argument_types = []  # argument codes longer than one character

    def name_fragment(self, name):
        if name in self.names:
            return str(self.names.index(name))
        if len(self.names) < 10:
            self.names.append(name)
        return name + "@"

    def resolve(self, base):
        """Follows typedefs to a built-in spelling or a record."""
        seen = set()
        while base in self.header.aliases and base not in self.header.records and base not in seen:
            seen.add(base)
            base = self.header.aliases[base]
        return STDINT.get(base, base)

    def type_code(self, typ):
        if typ.pointee is not None:
            pointee = typ.pointee
            modifier = "E" if self.arch == "x64" else ""
            # The pointer's own qualifiers pick its letter (only a pointer
            # pointed to can have them here); the pointee's qualifiers are the
            # letter after it and E; the pointee's code follows.
            return (
                POINTER_LETTERS[(typ.const, typ.volatile)]
                + modifier
                + POINTEE_QUALIFIERS[(pointee.const, pointee.volatile)]
                + self.type_code(pointee)
            )
        base = self.resolve(typ.base)
        if base in BUILTIN_CODES:
            return BUILTIN_CODES[base]
        if base in self.header.records:
            kind, tag = self.header.records[base]
            if self.spelling == "struct":
                kind = "struct"
            return RECORD_CODES[kind] + self.name_fragment(tag) + "@"
        raise DecorationError(f"unknown type {typ.base!r}")

    def argument_code(self, typ):
        # The table remembers types, not their codes: a type met again is its
        # digit even when its first code spelled a name that is now a name
        # back-reference. The key is the code spelled without the name table.
        key = _Decorator(self.header, self.arch, self.spelling).type_code(typ)
        if key in self.argument_types:
            return str(self.argument_types.index(key))
        code = self.type_code(typ)
        if len(key) > 1 and len(self.argument_types) < 10:
            self.argument_types.append(key)
        return code

    def function(self, name, parameters, return_type="int"):
        head = "?" + self.name_fragment(name) + "@YA"
        returns = self.type_code(parse_parameter(return_type))
        types = [parse_parameter(p) for p in parameters]
        if not types or (len(types) == 1 and types[0].pointee is None and self.resolve(types[0].base) == "void"):
            return head + returns + "XZ"
        return head + returns + "".join(self.argument_code(t) for t in types) + "@Z"


def decorate(header, name, parameters, arch, return_type="int", spelling="declared"):
    """The Microsoft decoration of `return_type __cdecl name(parameters)` for arch."""
    return _Decorator(header, arch, spelling).function(name, parameters, return_type)


def decorated_exports(header, arch, spelling="declared"):
    """[(plain name, decorated name)] for every export of the list, in its order."""
    return [(name, decorate(header, name, parameters, arch, spelling=spelling)) for name, parameters in header.exports]


def export_aliases(header, arch):
    """[(plain name, decorated name)] of every alias the DLL exports: every
    export in the declared spelling, then, in the list's order, the struct
    spelling of each export whose two spellings differ."""
    aliases = []
    for spelling in SPELLINGS:
        for pair in decorated_exports(header, arch, spelling):
            if pair not in aliases:
                aliases.append(pair)
    return aliases


def def_file(header, arch, library="fmana.dll"):
    """The module-definition file: the plain names, then the decorated aliases."""
    lines = [
        "; Generated by tools/windows/msvc_exports.py from include/fmana/fmana.h; do not edit.",
        f"LIBRARY {library}",
        "EXPORTS",
    ]
    lines += [f"    {plain}" for plain, _ in header.exports]
    lines += [f"    {decorated}={plain}" for plain, decorated in export_aliases(header, arch)]
    return "\n".join(lines) + "\n"


def names_header(header, arch):
    """A C header: FMANA_DECORATED_NAME_<export> (declared spelling) and
    FMANA_STRUCT_DECORATED_NAME_<export> (struct spelling; the same name when
    the export takes no union) for every export."""
    lines = [
        "/* Generated by tools/windows/msvc_exports.py from include/fmana/fmana.h; do not edit. */",
        f"/* Decorated export names of the {arch} DLL. */",
    ]
    for macro, spelling in (("FMANA_DECORATED_NAME_", "declared"), ("FMANA_STRUCT_DECORATED_NAME_", "struct")):
        for plain, decorated in decorated_exports(header, arch, spelling):
            lines.append(f'#define {macro}{plain} "{decorated}"')
    return "\n".join(lines) + "\n"


def _write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as existing:
            if existing.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n", 1)[0])
    parser.add_argument("--header", required=True, help="include/fmana/fmana.h")
    parser.add_argument("--arch", required=True, choices=ARCHES)
    parser.add_argument("--def", dest="def_path", help="module-definition file to write")
    parser.add_argument("--names", help="C header of the decorated names to write")
    parser.add_argument("--list", action="store_true", help="print plain and decorated names")
    args = parser.parse_args(argv)
    with open(args.header, encoding="utf-8") as source:
        header = parse_header(source.read())
    if args.def_path:
        _write_if_changed(args.def_path, def_file(header, args.arch))
    if args.names:
        _write_if_changed(args.names, names_header(header, args.arch))
    if args.list:
        for plain, decorated in export_aliases(header, args.arch):
            print(plain, decorated)
    return 0


if __name__ == "__main__":
    sys.exit(main())
