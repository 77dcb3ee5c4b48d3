#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""Writes the seed corpora of the fuzz targets into corpus/<target>/.

FuzzedDataProvider takes the targets' numbers from the end of an input and
their bytes from the front, so a seed is the file content followed by the
settings in reverse order of use (see fuzz_readers.cpp). Seeded, so the
committed files are reproducible: /usr/bin/python3 tests/fuzz/make_corpus.py
"""
import json
import math
import pathlib
import random
import struct

HERE = pathlib.Path(__file__).resolve().parent / "corpus"


def limit_tail(max_samples, first_only):
    # Read from the end: max_samples (two bytes, high one last), then the bool.
    return bytes([1 if first_only else 0, max_samples & 0xFF, max_samples >> 8])


def cf32(samples):
    return b"".join(struct.pack("<ff", s.real, s.imag) for s in samples)


def tone(count, cycles=3.0, amplitude=0.5):
    return [amplitude * complex(math.cos(2 * math.pi * cycles * n / count), math.sin(2 * math.pi * cycles * n / count))
            for n in range(count)]


def wav(channels, frames, bits=16, rate=48000):
    fmt_tag = 1 if bits == 16 else 3
    width = bits // 8
    data = bytearray()
    for n in range(frames):
        for c in range(channels):
            x = 0.5 * math.sin(2 * math.pi * (c + 1) * n / frames)
            data += struct.pack("<h", int(x * 32767)) if bits == 16 else struct.pack("<f", x)
    fmt = struct.pack("<HHIIHH", fmt_tag, channels, rate, rate * channels * width, channels * width, bits)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def write(target, name, content):
    directory = HERE / target
    directory.mkdir(parents=True, exist_ok=True)
    (directory / name).write_bytes(content)


def sigmf_seeds():
    def seed(meta, data, max_samples=64, first_only=True):
        text = json.dumps(meta).encode()
        return text + data + bytes([len(text) & 0xFF, len(text) >> 8]) + limit_tail(max_samples, first_only)

    core = {"core:datatype": "cf32_le", "core:version": "1.0.0", "core:sample_rate": 639375}
    write("fuzz_read_sigmf", "cf32", seed({"global": core, "captures": [{"core:sample_start": 0}]}, cf32(tone(16))))
    write("fuzz_read_sigmf", "ci16_header",
          seed({"global": dict(core, **{"core:datatype": "ci16_le", "core:num_channels": 1}),
                "captures": [{"core:sample_start": 1, "core:header_bytes": 4, "core:frequency": 98.5e6}]},
               b"HDR!" + bytes(range(32)), max_samples=4, first_only=False))
    write("fuzz_read_sigmf", "cu8_segments",
          seed({"global": dict(core, **{"core:datatype": "cu8"}),
                "captures": [{"core:sample_start": 0}, {"core:sample_start": 4}]}, bytes(range(0, 256, 8))))


def raw_seeds():
    def seed(data, sample_type, max_samples=64, first_only=False):
        # Read from the end: limit, sample type (0 cf32, 1 ci16, 2 cu8), then "rate is 639375".
        return data + bytes([1, sample_type]) + limit_tail(max_samples, first_only)

    write("fuzz_read_raw", "cf32", seed(cf32(tone(16)), 0))
    write("fuzz_read_raw", "ci16", seed(struct.pack("<8h", 0, 32767, -32767, 1, 2, -2, 100, -100), 1, 2, True))
    write("fuzz_read_raw", "cu8_odd", seed(bytes([0, 127, 128, 255, 7]), 2))


def wav_seeds():
    def seed(file, audio, max_samples=64, first_only=True):
        return file + bytes([1 if audio else 0]) + limit_tail(max_samples, first_only)

    write("fuzz_read_wav", "iq_pcm16", seed(wav(2, 16), False))
    write("fuzz_read_wav", "iq_float", seed(wav(2, 16, bits=32), False, 8, False))
    write("fuzz_read_wav", "audio_mono", seed(wav(1, 24), True))
    write("fuzz_read_wav", "truncated", seed(wav(2, 16)[:-6], False))


def export_seeds():
    rng = random.Random(20240611)
    for export in ("get_api_version", "setting_param_default", "fm_vsa_rf_analysis", "fm_vsa_fmdemod_spectrum",
                   "audio_vsa_mono_analysis", "audio_vsa_stereo_analysis", "fm_vsa_mono_analysis",
                   "fm_vsa_stereo_analysis", "fm_vsa_analysis"):
        target = "fuzz_" + export
        write(target, "empty", b"")
        write(target, "ones", b"\x01" * 64)
        write(target, "random_small", bytes(rng.randrange(256) for _ in range(300)))
        write(target, "random_large", bytes(rng.randrange(256) for _ in range(5000)))


if __name__ == "__main__":
    sigmf_seeds()
    raw_seeds()
    wav_seeds()
    export_seeds()
