// SPDX-License-Identifier: Apache-2.0
#include "rds/stream/rds_stream.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>

namespace fmana {

RdsStreamDecoder::RdsStreamDecoder(double rate_hz, RdsCarrierSource carrier)
    : carrier_(carrier),
      front_end_(rate_hz),
      pilot_(front_end_.valid() ? front_end_.baseband_rate_hz() : 0.0),
      symbols_(front_end_.valid() ? front_end_.baseband_rate_hz() : 0.0) {}

void RdsStreamDecoder::count_second(double time_s, RdsStreamSink& sink) {
    // Symbols carry their time: a second is over when a symbol of a later one arrives.
    if (!(time_s >= 0.0)) {
        return;
    }
    const auto second = static_cast<std::uint64_t>(std::floor(time_s));
    while (second > second_.second) {
        const RdsSyncCounts& c = sync_.counts();
        second_.blocks_sent = static_cast<std::size_t>(c.blocks_sent - sent_at_second_start_);
        second_.blocks_received = static_cast<std::size_t>(
            c.blocks_received > received_at_second_start_ ? c.blocks_received - received_at_second_start_ : 0);
        sink.second(second_);
        sent_at_second_start_ = c.blocks_sent;
        received_at_second_start_ = c.blocks_received;
        second_ = RdsSecondCounts{second_.second + 1, 0, 0};
    }
}

void RdsStreamDecoder::process(std::span<const double> multiplex, RdsStreamSink& sink) {
    if (!valid()) {
        return;
    }
    std::array<std::complex<double>, RdsStreamFrontEnd::kMaxOutput> baseband{};
    std::array<std::complex<double>, RdsStreamFrontEnd::kMaxOutput> pilot{};
    std::array<RdsSoftSymbol, RdsSymbolRecovery::kMaxSymbols> symbols{};
    for (std::size_t from = 0; from < multiplex.size(); from += RdsStreamFrontEnd::kStep) {
        const std::size_t n = std::min(RdsStreamFrontEnd::kStep, multiplex.size() - from);
        const std::size_t m = front_end_.process(multiplex.subspan(from, n), baseband, pilot);
        if (carrier_ == RdsCarrierSource::automatic) {
            // The carrier from the pilot while one is received; a step (a
            // few milliseconds) at a time, so the loop switches cleanly.
            const bool reference = pilot_.present();
            std::complex<double> first_turn{1.0, 0.0};
            for (std::size_t k = 0; k < m; ++k) {
                const std::complex<double> turn = pilot_.step(pilot[k]);
                first_turn = k == 0 ? turn : first_turn;
                if (reference) {
                    const std::complex<double> z = baseband[k];
                    baseband[k] = {z.real() * turn.real() - z.imag() * turn.imag(),
                                   z.real() * turn.imag() + z.imag() * turn.real()};
                }
            }
            symbols_.set_reference(reference, reference ? first_turn : last_turn_);
            last_turn_ = first_turn;
        }
        const std::size_t k = symbols_.process(std::span(baseband).first(m), symbols);
        for (std::size_t s = 0; s < k; ++s) {
            count_second(symbols[s].time_s, sink);
            for (const RdsRawGroup& group : sync_.add(symbols[s])) {
                sink.group(group);
            }
        }
    }
}

void RdsStreamDecoder::finish(RdsStreamSink& sink) {
    for (const RdsRawGroup& group : sync_.flush()) {
        sink.group(group);
    }
    const RdsSyncCounts& c = sync_.counts();
    second_.blocks_sent = static_cast<std::size_t>(c.blocks_sent - sent_at_second_start_);
    second_.blocks_received = static_cast<std::size_t>(
        c.blocks_received > received_at_second_start_ ? c.blocks_received - received_at_second_start_ : 0);
    if (second_.blocks_sent > 0) {
        sink.second(second_);
    }
}

}  // namespace fmana
