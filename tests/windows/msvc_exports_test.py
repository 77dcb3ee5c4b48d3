#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""Tests of tools/windows/msvc_exports.py, the names of fmana.dll's exports.

  msvc_exports_test.py include/fmana/fmana.h

The expected names are written out by hand from the decoration rules (see the
script's description). Where clang++ is installed, clang's Microsoft-ABI
mangling (--target=*-windows-msvc) names the same declarations as a second,
independent opinion.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "windows"))
import msvc_exports  # noqa: E402

HEADER_PATH = None  # set from the command line

# Every export of fmana.h, x86: 'P' 'A' pointee. ParamStruct is a union in the
# header ('T'), the other records are structs ('U'); FM_ANALYSIS_TYPE is
# int32_t, int ('H'). No argument type and no record name repeats within one
# function, so there is no back-reference.
RECORDS_X86 = "PAUFmAnaRes@@PAUInputDataStruct@@PATParamStruct@@"
USER_X86 = "PAUFmAnaUserSettingsStruct@@"
HAND_X86 = {
    "get_api_version": "?get_api_version@@YAHPADPAH@Z",
    "setting_param_default": "?setting_param_default@@YAHPATParamStruct@@@Z",
    "fm_vsa_rf_analysis": "?fm_vsa_rf_analysis@@YAH" + RECORDS_X86 + "@Z",
    "fm_vsa_fmdemod_spectrum": "?fm_vsa_fmdemod_spectrum@@YAH" + RECORDS_X86 + "@Z",
    "audio_vsa_mono_analysis": "?audio_vsa_mono_analysis@@YAH" + RECORDS_X86 + USER_X86 + "@Z",
    "audio_vsa_stereo_analysis": "?audio_vsa_stereo_analysis@@YAH" + RECORDS_X86 + USER_X86 + "@Z",
    "fm_vsa_mono_analysis": "?fm_vsa_mono_analysis@@YAH" + RECORDS_X86 + USER_X86 + "@Z",
    "fm_vsa_stereo_analysis": "?fm_vsa_stereo_analysis@@YAH" + RECORDS_X86 + USER_X86 + "@Z",
    "fm_vsa_analysis": "?fm_vsa_analysis@@YAH" + RECORDS_X86 + USER_X86 + "@Z",
    "fm_vsa_RDS_analysis": "?fm_vsa_RDS_analysis@@YAH" + RECORDS_X86 + USER_X86 + "HPAURdsRefStringStruct@@@Z",
}
# x64: the same with the __ptr64 modifier 'E' after every 'P'.
HAND_X64 = {
    "get_api_version": "?get_api_version@@YAHPEADPEAH@Z",
    "setting_param_default": "?setting_param_default@@YAHPEATParamStruct@@@Z",
    "fm_vsa_rf_analysis": "?fm_vsa_rf_analysis@@YAHPEAUFmAnaRes@@PEAUInputDataStruct@@PEATParamStruct@@@Z",
    "fm_vsa_RDS_analysis": "?fm_vsa_RDS_analysis@@YAHPEAUFmAnaRes@@PEAUInputDataStruct@@PEATParamStruct@@"
    "PEAUFmAnaUserSettingsStruct@@HPEAURdsRefStringStruct@@@Z",
}

# The struct spelling: ParamStruct as a struct ('U'), as the existing callers
# declare it; the other records are structs in both spellings, so only the
# ParamStruct argument changes. get_api_version takes no record: it has one
# spelling and is missing here.
STRUCT_RECORDS_X86 = "PAUFmAnaRes@@PAUInputDataStruct@@PAUParamStruct@@"
HAND_STRUCT_X86 = {
    "setting_param_default": "?setting_param_default@@YAHPAUParamStruct@@@Z",
    "fm_vsa_rf_analysis": "?fm_vsa_rf_analysis@@YAH" + STRUCT_RECORDS_X86 + "@Z",
    "fm_vsa_fmdemod_spectrum": "?fm_vsa_fmdemod_spectrum@@YAH" + STRUCT_RECORDS_X86 + "@Z",
    "audio_vsa_mono_analysis": "?audio_vsa_mono_analysis@@YAH" + STRUCT_RECORDS_X86 + USER_X86 + "@Z",
    "audio_vsa_stereo_analysis": "?audio_vsa_stereo_analysis@@YAH" + STRUCT_RECORDS_X86 + USER_X86 + "@Z",
    "fm_vsa_mono_analysis": "?fm_vsa_mono_analysis@@YAH" + STRUCT_RECORDS_X86 + USER_X86 + "@Z",
    "fm_vsa_stereo_analysis": "?fm_vsa_stereo_analysis@@YAH" + STRUCT_RECORDS_X86 + USER_X86 + "@Z",
    "fm_vsa_analysis": "?fm_vsa_analysis@@YAH" + STRUCT_RECORDS_X86 + USER_X86 + "@Z",
    "fm_vsa_RDS_analysis": "?fm_vsa_RDS_analysis@@YAH" + STRUCT_RECORDS_X86 + USER_X86 + "HPAURdsRefStringStruct@@@Z",
}
HAND_STRUCT_X64 = {
    "setting_param_default": "?setting_param_default@@YAHPEAUParamStruct@@@Z",
    "fm_vsa_rf_analysis": "?fm_vsa_rf_analysis@@YAHPEAUFmAnaRes@@PEAUInputDataStruct@@PEAUParamStruct@@@Z",
    "fm_vsa_RDS_analysis": "?fm_vsa_RDS_analysis@@YAHPEAUFmAnaRes@@PEAUInputDataStruct@@PEAUParamStruct@@"
    "PEAUFmAnaUserSettingsStruct@@HPEAURdsRefStringStruct@@@Z",
}

# A header for the rules on their own; the records S0..S10 serve the limits
# of the back-reference tables.
RULES_HEADER = (
    "typedef int int32_t_alias;\n"
    "typedef struct S { double x; } S;\n"
    "typedef union Slots { double slot[2]; } Slots;\n"
    "typedef struct { int a; } Anonymous;\n"
    "typedef struct Tagged { int a; } Renamed;\n"
    + "".join(f"typedef struct S{i} {{ int a; }} S{i};\n" for i in range(11))
    + "#define FMANA_EXPORTS(X) X(e, (S * s), (s))\n"
)
# (return type, name, parameters, x86 name, x64 name), each derived by hand.
RULE_CASES = [
    # void takes 'X'; an empty list is 'X' with no closing '@'.
    ("void", "h", "void", "?h@@YAXXZ", "?h@@YAXXZ"),
    # One-letter types are never back-referenced.
    ("void", "k", "int, int", "?k@@YAXHH@Z", "?k@@YAXHH@Z"),
    ("double", "n", "double, float, long, unsigned int", "?n@@YANNMJI@Z", "?n@@YANNMJI@Z"),
    # A repeated pointer type is back-referenced: index 0, the first remembered.
    ("void", "f", "char*, char*", "?f@@YAXPAD0@Z", "?f@@YAXPEAD0@Z"),
    ("void", "f2", "int*, char*, int*, char*", "?f2@@YAXPAHPAD01@Z", "?f2@@YAXPEAHPEAD01@Z"),
    # The pointee's const is the letter after P (and E).
    ("int", "c", "const char* text, double* values", "?c@@YAHPBDPAN@Z", "?c@@YAHPEBDPEAN@Z"),
    ("int", "pp", "char** lines, const char* const* names", "?pp@@YAHPAPADPBQBD@Z", "?pp@@YAHPEAPEADPEBQEBD@Z"),
    # A typedef is looked through: the alias of int is 'H'.
    ("int", "t", "int32_t_alias value", "?t@@YAHH@Z", "?t@@YAHH@Z"),
    # Struct 'U', union 'T'; an untagged struct takes its typedef's name, a
    # tagged one keeps its tag.
    ("int", "u", "Slots* slots", "?u@@YAHPATSlots@@@Z", "?u@@YAHPEATSlots@@@Z"),
    (
        "int",
        "a",
        "Anonymous* a, Renamed* r",
        "?a@@YAHPAUAnonymous@@PAUTagged@@@Z",
        "?a@@YAHPEAUAnonymous@@PEAUTagged@@@Z",
    ),
    # Two types, one name: no argument back-reference, but the name S is
    # fragment 1 (the function's own name is 0).
    ("void", "g", "S*, const S*", "?g@@YAXPAUS@@PBU1@@Z", "?g@@YAXPEAUS@@PEBU1@@Z"),
    # The function's name is fragment 0 as well.
    ("void", "S", "S*", "?S@@YAXPAU0@@Z", "?S@@YAXPEAU0@@Z"),
    # Both tables hold ten entries: the eleventh type, S10*, is written out in
    # full when it repeats, the first, S0*, becomes '0'; the name table is
    # full after S8 (m and S0..S8), so S9 and S10 are spelled out (each only
    # once in a type of its own, so that shows only in the next case's
    # absence of a digit).
    (
        "void",
        "m",
        ", ".join(f"S{i}*" for i in range(11)) + ", S10*, S0*",
        "?m@@YAXPAUS0@@PAUS1@@PAUS2@@PAUS3@@PAUS4@@PAUS5@@PAUS6@@PAUS7@@PAUS8@@PAUS9@@PAUS10@@PAUS10@@0@Z",
        "?m@@YAXPEAUS0@@PEAUS1@@PEAUS2@@PEAUS3@@PEAUS4@@PEAUS5@@PEAUS6@@PEAUS7@@PEAUS8@@PEAUS9@@PEAUS10@@PEAUS10@@0@Z",
    ),
]

# The struct spelling of declarations with a union (return type, name,
# parameters, x86 name, x64 name): 'U' where the declared spelling has 'T';
# the back-references do not change.
STRUCT_RULE_CASES = [
    ("int", "u", "Slots* slots", "?u@@YAHPAUSlots@@@Z", "?u@@YAHPEAUSlots@@@Z"),
    # The repeated union pointer is argument type 1 (after S*) in both spellings.
    ("void", "w", "S*, Slots*, Slots*", "?w@@YAXPAUS@@PAUSlots@@1@Z", "?w@@YAXPEAUS@@PEAUSlots@@1@Z"),
    # A pointer to const union: the name Slots is fragment 1 in both spellings.
    ("void", "v", "Slots*, const Slots*", "?v@@YAXPAUSlots@@PBU1@@Z", "?v@@YAXPEAUSlots@@PEBU1@@Z"),
]
# The same declarations in the declared spelling, for comparison.
DECLARED_OF_STRUCT_RULE_CASES = {
    "u": ("?u@@YAHPATSlots@@@Z", "?u@@YAHPEATSlots@@@Z"),
    "w": ("?w@@YAXPAUS@@PATSlots@@1@Z", "?w@@YAXPEAUS@@PEATSlots@@1@Z"),
    "v": ("?v@@YAXPATSlots@@PBT1@@Z", "?v@@YAXPEATSlots@@PEBT1@@Z"),
}


def split_parameters(parameters):
    return [p.strip() for p in parameters.split(",")]


class RealHeader(unittest.TestCase):
    """The names of fmana.h's exports."""

    @classmethod
    def setUpClass(cls):
        with open(HEADER_PATH, encoding="utf-8") as source:
            cls.header = msvc_exports.parse_header(source.read())

    def test_the_list_has_the_ten_exports_in_order(self):
        self.assertEqual([name for name, _ in self.header.exports], list(HAND_X86))

    def test_x86_names_match_the_hand_derived_ones(self):
        self.assertEqual(dict(msvc_exports.decorated_exports(self.header, "x86")), HAND_X86)

    def test_x64_names_match_the_hand_derived_ones(self):
        names = dict(msvc_exports.decorated_exports(self.header, "x64"))
        for name, expected in HAND_X64.items():
            self.assertEqual(names[name], expected, name)
        # The rest: the x86 name with E after every pointer's P.
        for name, x86 in HAND_X86.items():
            self.assertEqual(names[name], x86.replace("PA", "PEA"), name)

    def test_struct_spelling_x86_names_match_the_hand_derived_ones(self):
        names = dict(msvc_exports.decorated_exports(self.header, "x86", "struct"))
        self.assertEqual(names, {"get_api_version": HAND_X86["get_api_version"], **HAND_STRUCT_X86})

    def test_struct_spelling_x64_names_match_the_hand_derived_ones(self):
        names = dict(msvc_exports.decorated_exports(self.header, "x64", "struct"))
        for name, expected in HAND_STRUCT_X64.items():
            self.assertEqual(names[name], expected, name)
        for name, x86 in HAND_STRUCT_X86.items():
            self.assertEqual(names[name], x86.replace("PA", "PEA"), name)
        self.assertEqual(names["get_api_version"], "?get_api_version@@YAHPEADPEAH@Z")

    def test_def_file_lists_plain_names_then_aliases(self):
        lines = msvc_exports.def_file(self.header, "x86").splitlines()
        self.assertEqual(lines[1:3], ["LIBRARY fmana.dll", "EXPORTS"])
        entries = [line.strip() for line in lines[3:]]
        self.assertEqual(entries[:10], list(HAND_X86))
        # The declared spelling of all ten, then the struct spelling of the
        # nine that take a ParamStruct: 19 aliases, none twice.
        self.assertEqual(entries[10:20], [f"{decorated}={plain}" for plain, decorated in HAND_X86.items()])
        self.assertEqual(entries[20:], [f"{decorated}={plain}" for plain, decorated in HAND_STRUCT_X86.items()])

    def test_def_file_x64_has_both_spellings(self):
        entries = {line.strip() for line in msvc_exports.def_file(self.header, "x64").splitlines()[3:]}
        for plain, decorated in list(HAND_X64.items()) + list(HAND_STRUCT_X64.items()):
            self.assertIn(f"{decorated}={plain}", entries)
        self.assertEqual(len(entries), 10 + 10 + 9)

    def test_names_header_defines_one_string_per_export(self):
        text = msvc_exports.names_header(self.header, "x64")
        found = dict(re.findall(r'#define FMANA_DECORATED_NAME_(\w+) "([^"]+)"', text))
        self.assertEqual(found, dict(msvc_exports.decorated_exports(self.header, "x64")))
        found = dict(re.findall(r'#define FMANA_STRUCT_DECORATED_NAME_(\w+) "([^"]+)"', text))
        self.assertEqual(found, dict(msvc_exports.decorated_exports(self.header, "x64", "struct")))
        self.assertEqual(found["setting_param_default"], HAND_STRUCT_X64["setting_param_default"])


class Rules(unittest.TestCase):
    """Each decoration rule on a declaration of its own."""

    @classmethod
    def setUpClass(cls):
        cls.header = msvc_exports.parse_header(RULES_HEADER)

    def test_rule_cases(self):
        for returns, name, parameters, x86, x64 in RULE_CASES:
            for arch, expected in (("x86", x86), ("x64", x64)):
                with self.subTest(name=name, arch=arch):
                    got = msvc_exports.decorate(self.header, name, split_parameters(parameters), arch, returns)
                    self.assertEqual(got, expected)

    def test_struct_spelling_cases(self):
        for returns, name, parameters, x86, x64 in STRUCT_RULE_CASES:
            for index, (arch, expected) in enumerate((("x86", x86), ("x64", x64))):
                with self.subTest(name=name, arch=arch):
                    parameter_list = split_parameters(parameters)
                    got = msvc_exports.decorate(self.header, name, parameter_list, arch, returns, "struct")
                    self.assertEqual(got, expected)
                    declared = msvc_exports.decorate(self.header, name, parameter_list, arch, returns)
                    self.assertEqual(declared, DECLARED_OF_STRUCT_RULE_CASES[name][index])

    def test_a_declaration_without_a_union_has_one_spelling(self):
        for returns, name, parameters, _, _ in RULE_CASES:
            for arch in msvc_exports.ARCHES:
                with self.subTest(name=name, arch=arch):
                    parameter_list = split_parameters(parameters)
                    declared = msvc_exports.decorate(self.header, name, parameter_list, arch, returns)
                    struct = msvc_exports.decorate(self.header, name, parameter_list, arch, returns, "struct")
                    self.assertEqual(struct == declared, "Slots" not in parameters)

    def test_refuses_what_it_cannot_name(self):
        refused = [
            (["Unknown* u"], "x86"),  # a type the header does not define
            (["char* const text"], "x86"),  # a top-level qualifier
            (["int"], "arm64"),  # an architecture it does not know
        ]
        for parameters, arch in refused:
            with self.subTest(parameters=parameters, arch=arch):
                with self.assertRaises(msvc_exports.DecorationError):
                    msvc_exports.decorate(self.header, "r", parameters, arch)
        with self.assertRaises(msvc_exports.DecorationError):
            msvc_exports.decorate(self.header, "r", ["int"], "x86", spelling="class")

    def test_refuses_a_header_without_the_list(self):
        with self.assertRaises(msvc_exports.DecorationError):
            msvc_exports.parse_header("typedef struct S { int a; } S;\n")


@unittest.skipUnless(shutil.which("clang++"), "clang++ is not installed")
class ClangAgrees(unittest.TestCase):
    """clang's Microsoft-ABI mangling of the same declarations."""

    TARGETS = {"x86": "i686-pc-windows-msvc", "x64": "x86_64-pc-windows-msvc"}

    def mangled(self, source, arch, include=None):
        with tempfile.TemporaryDirectory() as directory:
            path = os.path.join(directory, "oracle.cpp")
            with open(path, "w", encoding="utf-8") as out:
                out.write(source)
            command = ["clang++", "--target=" + self.TARGETS[arch], "-ffreestanding", "-S", "-o", "-", path]
            if include:
                command.insert(1, "-I" + include)
            listing = subprocess.run(command, check=True, capture_output=True, text=True).stdout
        return set(re.findall(r'^"(\?[^"]+)":', listing, flags=re.M))

    def test_exports_of_the_header(self):
        # The export list, as C++ functions with a suffix (the header's own
        # declarations are extern "C" and may not be overloaded).
        source = (
            "#include <fmana/fmana.h>\n"
            "#define ORACLE(name, parameters, arguments) int name##_oracle parameters { return 0; }\n"
            "FMANA_EXPORTS(ORACLE)\n"
        )
        include = os.path.join(os.path.dirname(os.path.abspath(HEADER_PATH)), "..")
        with open(HEADER_PATH, encoding="utf-8") as text:
            header = msvc_exports.parse_header(text.read())
        for arch in ("x86", "x64"):
            with self.subTest(arch=arch):
                clang = {name.replace("_oracle@@", "@@") for name in self.mangled(source, arch, include)}
                ours = {decorated for _, decorated in msvc_exports.decorated_exports(header, arch)}
                self.assertEqual(ours, clang)

    def test_struct_spelling_of_the_header(self):
        # The header with ParamStruct declared a struct, as the existing
        # callers declare it (its two views as an anonymous union member, so
        # that the layout asserts still hold): clang must name it as our
        # struct spelling.
        with open(HEADER_PATH, encoding="utf-8") as text:
            declared = text.read()
        header = msvc_exports.parse_header(declared)
        as_struct, replaced = re.subn(
            r"typedef union ParamStruct \{([^{}]*)\} ParamStruct;",
            r"typedef struct ParamStruct { union {\1}; } ParamStruct;",
            declared,
        )
        self.assertEqual(replaced, 1, "fmana.h no longer declares ParamStruct a union")
        source = (
            "#include <fmana/fmana.h>\n"
            "#define ORACLE(name, parameters, arguments) int name##_oracle parameters { return 0; }\n"
            "FMANA_EXPORTS(ORACLE)\n"
        )
        with tempfile.TemporaryDirectory() as include:
            os.mkdir(os.path.join(include, "fmana"))
            with open(os.path.join(include, "fmana", "fmana.h"), "w", encoding="utf-8") as out:
                out.write(as_struct)
            for arch in ("x86", "x64"):
                with self.subTest(arch=arch):
                    clang = {name.replace("_oracle@@", "@@") for name in self.mangled(source, arch, include)}
                    ours = {decorated for _, decorated in msvc_exports.decorated_exports(header, arch, "struct")}
                    self.assertEqual(ours, clang)

    def test_rule_cases(self):
        source = RULES_HEADER.split("#define")[0].replace("int32_t_alias", "int32_t_alias")
        for returns, name, parameters, _, _ in RULE_CASES:
            if name == "S":
                continue  # C++ allows a function named like a struct, but not beside its typedef
            source += f"{returns} {name}({parameters}) {{ __builtin_unreachable(); }}\n"
        for arch in ("x86", "x64"):
            with self.subTest(arch=arch):
                expected = {case[3 if arch == "x86" else 4] for case in RULE_CASES if case[1] != "S"}
                self.assertEqual(self.mangled(source, arch), expected)

    def test_struct_rule_cases(self):
        # The rules header with the union Slots declared a struct.
        source = RULES_HEADER.split("#define")[0].replace("typedef union Slots", "typedef struct Slots")
        for returns, name, parameters, _, _ in STRUCT_RULE_CASES:
            source += f"{returns} {name}({parameters}) {{ __builtin_unreachable(); }}\n"
        for arch in ("x86", "x64"):
            with self.subTest(arch=arch):
                expected = {case[3 if arch == "x86" else 4] for case in STRUCT_RULE_CASES}
                self.assertEqual(self.mangled(source, arch), expected)


if __name__ == "__main__":
    HEADER_PATH = sys.argv.pop(1)
    unittest.main()
