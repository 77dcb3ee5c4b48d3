# SPDX-License-Identifier: Apache-2.0
"""The measurement generator's RDS block code against the published syndromes.

A receiver multiplies each 26-bit block by the code's parity-check matrix;
for an error-free block the result depends only on the offset word, and
those five syndromes are tabulated (A 0x3D8, B 0x3D4, C 0x25C, C' 0x3CC,
D 0x258). The matrix product equals block(x) * x^-16 mod g(x), and since
x^341 = 1 mod g(x) that is block(x) * x^325 mod g(x). A wrong checkword or
offset, or blocks sent in the wrong bit order, fails here.
"""

import pathlib
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tools" / "measure"))
import fm_multiplex as fm  # noqa: E402

TABULATED = {"A": 0x3D8, "B": 0x3D4, "C": 0x25C, "Cp": 0x3CC, "D": 0x258}


def poly_mod(value):
    """value(x) mod g(x), g = x^10 + x^8 + x^7 + x^5 + x^4 + x^3 + 1."""
    for bit in range(value.bit_length() - 1, 9, -1):
        if value >> bit & 1:
            value ^= 0b10110111001 << (bit - 10)
    return value


def receiver_syndrome(block26):
    return poly_mod(block26 << 325)


class BlockCodeTest(unittest.TestCase):
    def test_the_code_has_period_341(self):
        # The premise of receiver_syndrome: x^341 = 1 modulo g(x).
        self.assertEqual(poly_mod(1 << 341), 1)

    def test_every_offset_gives_its_tabulated_syndrome(self):
        for info in (0x0000, 0xFFFF, 0x4001, 0x9201, 0x2550, 0xA5C3):
            for name, expected in TABULATED.items():
                with self.subTest(info=hex(info), offset=name):
                    self.assertEqual(receiver_syndrome(fm.encode_block(info, name)), expected)

    def test_group_bits_carry_the_blocks_msb_first_with_c_prime_in_version_b(self):
        for group, third in (([0x4001, 0x0549, 0x4001, 0x5241], "C"),
                             ([0x4001, 0x0D49, 0x4001, 0x5241], "Cp")):
            bits = fm.encode_group(group)
            self.assertEqual(len(bits), 104)
            for b, name in enumerate(("A", "B", third, "D")):
                word = int("".join(map(str, bits[26 * b:26 * b + 26])), 2)
                with self.subTest(group=group, block=name):
                    self.assertEqual(word >> 10, group[b])
                    self.assertEqual(receiver_syndrome(word), TABULATED[name])

    def test_a_lost_block_is_sent_with_no_valid_syndrome(self):
        bits = fm.encode_group([0x4001, None, 0x4001, 0x5241])
        word = int("".join(map(str, bits[26:52])), 2)
        self.assertNotIn(receiver_syndrome(word), TABULATED.values())

    def test_one_flipped_bit_changes_the_syndrome(self):
        block = fm.encode_block(0x9201, "A")
        for bit in range(26):
            with self.subTest(bit=bit):
                self.assertNotEqual(receiver_syndrome(block ^ (1 << bit)), TABULATED["A"])


if __name__ == "__main__":
    unittest.main()
