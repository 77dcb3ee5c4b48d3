// SPDX-License-Identifier: Apache-2.0
// Engine operation 'i': a Blackman-Harris spectrum of up to 8192 samples of
// the multiplex signal in the input buffer, and from it whether a 19 kHz
// stereo pilot (and how strong) and a 57 kHz RDS subcarrier are present.
#include "common/array_places.hpp"
#include "common/numeric.hpp"
#include "common/sample_range.hpp"
#include "dsp/window.hpp"
#include "engine/core.hpp"
#include "engine/input_check.hpp"
#include "engine/message.hpp"
#include "spectrum/analyzer_result.hpp"
#include "spectrum/pilot_detection.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string_view>

namespace fmana {
namespace {

constexpr std::string_view kErrorPrefix = "pilot tone detection error: ";
constexpr std::string_view kUnsupportedWindow = "pilot tone detection error: Unsupported window type! ";

constexpr std::array<char, 15> kAnalyzerWindow = {'b', 'l', 'a', 'c', 'k', 'm', 'a', 'n',
                                                  'h', 'a', 'r', 'r', 'i', 's', ' '};

struct RbwRow {
    double longer_than_s;
    double rbw_hz;
};

// The Blackman-Harris window needs about 1.9 fs/RBW samples; each row keeps
// it inside a capture of the given duration.
constexpr std::array<RbwRow, 6> kRbwRows = {{
    {0.0065, 500.0},
    {0.0033, 1000.0},
    {0.0017, 1300.0},
    {0.0009, 2500.0},
    {0.0004, 5000.0},
    {0.00022, 10000.0},
}};

bool window_supported(const ParamFields& params) {
    const std::span<const char> field(params.windowName);
    for (const std::string_view name : {"flattop ", "blackmanharris ", "hanning ", "none "}) {
        if (window_name_matches(field, name)) {
            return true;
        }
    }
    return false;
}

}  // namespace

void pilot_operation(OperationContext& ctx) {
    const ParamFields& params = ctx.params.named;
    const EngineInput& input = ctx.input;
    EngineResult& result = ctx.result;

    // The spectrum is always Blackman-Harris; the name is checked all the same.
    if (!window_supported(params)) {
        set_message(result, kUnsupportedWindow);
        return;
    }
    if (refuse_non_finite_input(result, input, kErrorPrefix)) {
        return;
    }

    const AnalyzerRange range = pilot_sample_range(params.startSample, params.stopSample, input.count);
    const double duration_s = range.n / input.rate_hz;
    AnalyzerRequest request;
    request.rbw_hz = -1.0;
    for (const RbwRow& row : kRbwRows) {
        if (duration_s > row.longer_than_s) {
            request.rbw_hz = row.rbw_hz;
            break;
        }
    }
    if (request.rbw_hz > 0.0) {
        request.fft_points = -1.0;
        request.oversampling = -1.0;
    } else {
        // Too short for any row: the window spans the largest power of two of samples.
        request.fft_points = std::exp2(std::floor(log2_exact(range.n)));
        request.oversampling = 1.0;
    }
    request.i_samples = input.first;
    request.q_samples = input.second;
    request.real_input = input.array_mode;
    request.rate_hz = input.rate_hz;
    request.invert = params.spectrumInvert;
    request.first_sample = range.first;
    request.last_sample = range.last;
    SpectrumWork& work = spectrum_work(ctx.work);
    spectrum_analyzer(std::span<const char, 15>(kAnalyzerWindow), request, work, result);
    if (result.status == 0.0) {
        const std::size_t n = array_places(result.summary.message_len, sizeof result.summary.message);
        set_message(result, std::string_view(result.summary.message, n));
        return;
    }

    const std::size_t points = array_places(result.summary.points, kHalfArray);
    const std::span<const double> frequency_hz = result.main.first_half().first(points);
    const std::span<const double> level_db = result.main.second_half().first(points);
    const PilotDetection pilot =
        detect_stereo_pilot(frequency_hz, level_db, params.pilotMinProminence_db, params.footSlopeFactor);
    result.stereo.stereo_flag = pilot.detected ? 1.0 : 0.0;
    result.stereo.pilot_level_db = pilot.level_db;
    result.count = result.summary.points;
    result.rds.subcarrier_flag = detect_rds_subcarrier(frequency_hz, level_db, params.pilotRdsSidebandExcess_db,
                                                       params.pilotRdsSidebandBalance_db)
                                     ? 1.0
                                     : 0.0;
}

}  // namespace fmana
