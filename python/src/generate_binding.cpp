// SPDX-License-Identifier: Apache-2.0
// The test-signal generator for Python: a stereo (or mono) FM capture with
// tones, pilot and RDS, and its ground truth.
#include <complex>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include <pybind11/stl.h>
#include <fmana/synth.hpp>

#include "bindings.hpp"

namespace fmana::python {
namespace {

// A tone as (channel, frequency_hz, amplitude): channel 0 left, 1 right, -1 both.
using Tone = std::tuple<int, double, double>;

py::tuple generate(double duration_s, double rate_hz, bool stereo, bool rds,
                   const std::optional<std::vector<Tone>>& tones, const std::optional<double>& cn_db,
                   std::uint64_t seed, double carrier_offset_hz, double peak_deviation_hz, int pi,
                   const std::string& ps, const std::string& radiotext) {
    synth::MultiplexSettings settings = synth::default_multiplex_settings();
    settings.stereo = stereo;
    settings.rds.enabled = rds;
    settings.total_peak_deviation_hz = peak_deviation_hz;
    if (pi < 0 || pi > 0xFFFF) {
        throw std::invalid_argument("pi must be 0..0xFFFF");
    }
    settings.rds.program.pi = static_cast<std::uint16_t>(pi);
    settings.rds.program.ps = ps;
    settings.rds.program.radiotext = radiotext;
    if (tones) {
        settings.left.tones.clear();
        for (const auto& [channel, frequency_hz, amplitude] : *tones) {
            if (channel != 0 && channel != 1 && channel != -1) {
                throw std::invalid_argument("tone channel must be 0 (left), 1 (right) or -1 (both)");
            }
            const synth::ToneSettings tone{frequency_hz, amplitude, 0.0};
            if (channel != 1) {
                settings.left.tones.push_back(tone);
            }
            if (channel != 0) {
                settings.right.tones.push_back(tone);
            }
        }
    }
    synth::FmModulatorSettings modulator;
    modulator.rate_hz = rate_hz;
    modulator.carrier_to_noise_db = cn_db;
    modulator.seed = seed;
    modulator.carrier_offset_hz = carrier_offset_hz;
    synth::Capture capture;
    {
        py::gil_scoped_release unlocked;
        capture = synth::generate_capture(settings, modulator, duration_s);
    }
    const synth::GroundTruth& t = capture.truth;
    py::list tone_list;
    for (const synth::ToneTruth& tone : t.tones) {
        py::dict d;
        d["channel"] = tone.channel;
        d["frequency_hz"] = tone.frequency_hz;
        d["amplitude"] = tone.amplitude;
        d["harmonic"] = tone.harmonic;
        d["deviation_hz"] = tone.deviation_hz;
        tone_list.append(d);
    }
    py::dict truth;
    truth["rate_hz"] = t.rate_hz;
    truth["peak_deviation_hz"] = t.peak_deviation_hz;
    truth["rms_deviation_hz"] = t.rms_deviation_hz;
    truth["audio_deviation_hz"] = t.audio_deviation_hz;
    truth["stereo"] = t.stereo;
    truth["pilot_deviation_hz"] = t.pilot_deviation_hz;
    truth["pilot_frequency_hz"] = t.pilot_frequency_hz;
    truth["rds"] = t.rds;
    truth["rds_deviation_hz"] = t.rds_deviation_hz;
    truth["carrier_offset_hz"] = t.carrier_offset_hz;
    truth["amplitude"] = t.amplitude;
    truth["carrier_to_noise_db"] = cn_db ? py::object(py::float_(*cn_db)) : py::object(py::none());
    truth["tones"] = tone_list;
    truth["pi"] = settings.rds.program.pi;
    truth["ps"] = settings.rds.program.ps;
    truth["radiotext"] = settings.rds.program.radiotext;
    truth["multiplex_hz"] = py::array_t<double>(static_cast<py::ssize_t>(t.multiplex_hz.size()), t.multiplex_hz.data());
    py::array_t<std::complex<double>> iq(static_cast<py::ssize_t>(capture.iq.size()), capture.iq.data());
    return py::make_tuple(iq, truth);
}

}  // namespace

void add_generator(py::module_& m) {
    m.def("generate", &generate, py::arg("duration_s"), py::arg("rate_hz"), py::arg("stereo"), py::arg("rds"),
          py::arg("tones"), py::arg("cn_db"), py::arg("seed"), py::arg("carrier_offset_hz"),
          py::arg("peak_deviation_hz"), py::arg("pi"), py::arg("ps"), py::arg("radiotext"));
}

}  // namespace fmana::python
