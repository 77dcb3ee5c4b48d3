// SPDX-License-Identifier: Apache-2.0
// libFuzzer target for one C export (FMANA_FUZZ_EXPORT names it in
// export_table.hpp): the input record's fields, the parameter slots and text
// fields, the sample count, the rate and the samples all come from the fuzz
// bytes. Every record lives on the heap at its exact size, so AddressSanitizer
// sees a write past any of them; the export must return a documented code and,
// where it promises to, leave the caller's input alone.
#include "export_table.hpp"
#include "fuzz_input.hpp"

#include <fmana/fmana.h>

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#ifndef FMANA_FUZZ_EXPORT
#error "FMANA_FUZZ_EXPORT must name the export to fuzz"
#endif

namespace {

using fmana::fuzz::ExportEntry;
using fmana::fuzz::pick_double;
using fmana::fuzz::Records;

constexpr const ExportEntry& kEntry = fmana::fuzz::find_export(FMANA_FUZZ_EXPORT);

[[noreturn]] void fail(const char* what, int code) {
    std::fprintf(stderr, "%s: %s (return code %d)\n", FMANA_FUZZ_EXPORT, what, code);
    std::abort();
}

// The parameter record: the defaults with some slots and texts changed, or
// every byte from the fuzz data.
void fill_params(FuzzedDataProvider& data, ParamStruct& params) {
    if (data.ConsumeBool()) {
        setting_param_default(&params);
    } else {
        const std::vector<std::uint8_t> bytes = data.ConsumeBytes<std::uint8_t>(sizeof params);
        std::copy(bytes.begin(), bytes.end(), reinterpret_cast<std::uint8_t*>(&params));
    }
    const int changes = data.ConsumeIntegralInRange<int>(0, 24);
    for (int k = 0; k < changes; ++k) {
        params.slot[data.ConsumeIntegralInRange<int>(0, FMANA_PARAM_SLOTS - 1)] = pick_double(data);
    }
    ParamFields& p = params.named;
    fmana::fuzz::fill_text(data, p.windowName, sizeof p.windowName);
    fmana::fuzz::fill_text(data, p.weightFilter1Name, sizeof p.weightFilter1Name);
    fmana::fuzz::fill_text(data, p.weightFilter2Name, sizeof p.weightFilter2Name);
    fmana::fuzz::fill_text(data, p.weightFilter3Name, sizeof p.weightFilter3Name);
    fmana::fuzz::fill_text(data, p.rdsEHeader, sizeof p.rdsEHeader);
}

// The double whose bits are eight bytes of pattern from offset on (cyclically).
double raw_double(const std::vector<std::uint8_t>& pattern, std::size_t offset) {
    std::uint64_t bits = 0;
    for (std::size_t b = 0; b < 8; ++b) {
        bits = bits << 8 | pattern[(offset + b) % pattern.size()];
    }
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// I and Q: an FM carrier, bytes as 8-bit samples, or raw doubles, with a few
// edge values placed anywhere.
void fill_samples(FuzzedDataProvider& data, double rate_hz, std::vector<double>& i, std::vector<double>& q) {
    const int kind = data.ConsumeIntegralInRange<int>(0, 2);
    const double fs = std::isfinite(rate_hz) && rate_hz > 1.0 ? rate_hz : 639375.0;
    const double carrier_hz = data.ConsumeFloatingPointInRange<double>(-fs / 2, fs / 2);
    const double deviation_hz = data.ConsumeFloatingPointInRange<double>(0.0, 200000.0);
    const double tone_hz = data.ConsumeFloatingPointInRange<double>(0.0, 60000.0);
    const double amplitude = data.ConsumeFloatingPointInRange<double>(0.0, 2.0);
    const std::vector<std::uint8_t> pattern = data.ConsumeBytes<std::uint8_t>(data.ConsumeIntegralInRange(1, 256));
    const double two_pi = 2.0 * std::numbers::pi;
    for (std::size_t n = 0; n < i.size(); ++n) {
        const auto t = static_cast<double>(n) / fs;
        if (kind == 0 || pattern.empty()) {
            const double phase = two_pi * carrier_hz * t +
                                 (tone_hz > 0.0 ? deviation_hz / tone_hz * std::sin(two_pi * tone_hz * t) : 0.0);
            i[n] = amplitude * std::cos(phase);
            q[n] = amplitude * std::sin(phase);
        } else if (kind == 1) {
            i[n] = static_cast<std::int8_t>(pattern[(2 * n) % pattern.size()]) / 127.0;
            q[n] = static_cast<std::int8_t>(pattern[(2 * n + 1) % pattern.size()]) / 127.0;
        } else {
            i[n] = raw_double(pattern, 16 * n);
            q[n] = raw_double(pattern, 16 * n + 8);
        }
    }
    const int edits = data.ConsumeIntegralInRange<int>(0, 4);
    for (int k = 0; k < edits && !i.empty(); ++k) {
        const std::size_t n = data.ConsumeIntegralInRange<std::size_t>(0, i.size() - 1);
        (data.ConsumeBool() ? i : q)[n] = pick_double(data);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    // Mostly every record is there; sometimes some pointers are null.
    const auto nulls = data.ConsumeBool() ? data.ConsumeIntegral<std::uint8_t>() : std::uint8_t{0};

    // The 4.3 MB result record is made once (a fresh one per run costs more
    // than most exports) and overwritten with one fuzz byte each run.
    static const std::unique_ptr<FmAnaRes> res = std::make_unique<FmAnaRes>();
    std::memset(res.get(), data.ConsumeIntegral<std::uint8_t>(), sizeof *res);
    auto params = std::make_unique<ParamStruct>();
    fill_params(data, *params);
    auto user = std::make_unique<FmAnaUserSettingsStruct>();
    user->toneCount = data.ConsumeIntegralInRange<std::int32_t>(-2, 64);
    for (int k = 0; k < FMANA_USER_TONE_PLACES; ++k) {
        user->toneFreq[k] = data.ConsumeBool() ? pick_double(data) : 1000.0 * (k + 1);
        user->toneChannel[k] = data.ConsumeIntegralInRange<int>(-2, 2);
    }
    auto ref = std::make_unique<RdsRefStringStruct>();
    fmana::fuzz::fill_text(data, ref->refText, sizeof ref->refText);
    ref->refTextLen = pick_double(data, 40.0);
    auto version_text = std::make_unique<char[]>(fmana::fuzz::kVersionTextBytes);
    auto version_length = std::make_unique<int>(-1);

    // The count the record claims, and arrays long enough for every sample an
    // export may read of that claim: a claim beyond the arrays is the
    // caller's fault only up to what the export may read at all.
    auto in = std::make_unique<InputDataStruct>();
    const auto length = data.ConsumeIntegralInRange<std::size_t>(0, FMANA_MAX_INPUT_SAMPLES + 8);
    in->sampleCount = data.ConsumeIntegralInRange<int>(0, 3) != 0 ? static_cast<double>(length) : pick_double(data);
    in->samplingRate = data.ConsumeBool() ? data.PickValueInArray({639375.0, 1278750.0}) : pick_double(data);
    in->arrayMode = data.ConsumeBool() ? 0.0 : pick_double(data, 4.0);
    const std::size_t allocated =
        in->sampleCount <= static_cast<double>(length) ? length : std::max(length, kEntry.max_samples_read);
    std::vector<double> first(allocated);
    std::vector<double> second(allocated);
    if (kEntry.max_samples_read > 0) {
        fill_samples(data, in->samplingRate, first, second);
    }
    // Exactly sized heap copies, so a read past the end is seen.
    auto first_array = std::make_unique<double[]>(allocated);
    auto second_array = std::make_unique<double[]>(allocated);
    std::copy(first.begin(), first.end(), first_array.get());
    std::copy(second.begin(), second.end(), second_array.get());
    in->firstArray = (nulls & 0x10) != 0 ? nullptr : first_array.get();
    in->secondArray = (nulls & 0x20) != 0 ? nullptr : second_array.get();

    Records records;
    records.res = (nulls & 0x01) != 0 ? nullptr : res.get();
    records.in = (nulls & 0x02) != 0 ? nullptr : in.get();
    records.params = (nulls & 0x04) != 0 ? nullptr : params.get();
    records.user = (nulls & 0x08) != 0 ? nullptr : user.get();
    records.ref = (nulls & 0x40) != 0 ? nullptr : ref.get();
    records.type = data.ConsumeIntegralInRange<std::int32_t>(-1, 4);
    records.version_text = (nulls & 0x80) != 0 ? nullptr : version_text.get();
    records.version_length = (nulls & 0x01) != 0 ? nullptr : version_length.get();

    const InputDataStruct in_before = *in;
    const int code = kEntry.call(records);
    if (!fmana::fuzz::documented_code(code)) {
        fail("undocumented return code", code);
    }
    if (kEntry.input_read_only) {
        if (std::memcmp(&in_before, in.get(), sizeof in_before) != 0) {
            fail("the input record was changed", code);
        }
        if (allocated > 0 && (std::memcmp(first.data(), first_array.get(), allocated * sizeof(double)) != 0 ||
                              std::memcmp(second.data(), second_array.get(), allocated * sizeof(double)) != 0)) {
            fail("the caller's samples were changed", code);
        }
    }
    return 0;
}
