// SPDX-License-Identifier: Apache-2.0
// The I/Q decimator against the library's real decimator as the oracle, run
// on each branch alone: tap counts odd and even, factors 1 to 5, signal
// lengths 0, 1, odd and longer than a block, fed in uneven pieces.
#include "dsp/iq_decimator.hpp"
#include "dsp/decimate_fir.hpp"
#include "rds/code/rds_tables.hpp"

#include <gtest/gtest.h>

#include <complex>
#include <random>
#include <vector>

namespace fmana {
namespace {

std::vector<double> symmetric_taps(std::size_t length, std::mt19937_64& random) {
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::vector<double> taps(length);
    // Rounding the half up covers the centre tap of an odd length: for 5 taps k runs to 2, where
    // both indices meet; for 8 it runs to 3, paired with 4.
    for (std::size_t k = 0; k < (length + 1) / 2; ++k) {
        taps[k] = taps[length - 1 - k] = value(random);
    }
    return taps;
}

TEST(IqDecimator, MatchesTheRealDecimatorOnEachBranch) {
    std::mt19937_64 random(17);
    std::normal_distribution<double> sample(0.0, 1.0);
    const std::vector<std::vector<double>> tap_sets = {
        {1.0},
        {0.5, 0.5},
        symmetric_taps(5, random),
        symmetric_taps(8, random),
        std::vector<double>(kRdsFirstStage21.begin(), kRdsFirstStage21.end()),
        std::vector<double>(kRdsSecondStage61.begin(), kRdsSecondStage61.end())};
    for (const auto& taps : tap_sets) {
        for (std::size_t factor = 1; factor <= 5; ++factor) {
            for (const std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{1999}}) {
                std::vector<std::complex<double>> x(length);
                std::vector<double> re(length);
                std::vector<double> im(length);
                for (std::size_t k = 0; k < length; ++k) {
                    re[k] = sample(random);
                    im[k] = sample(random);
                    x[k] = {re[k], im[k]};
                }
                IqDecimator fast({.taps = taps, .factor = factor});
                FirDecimator oracle_re({.taps = taps, .factor = factor});
                FirDecimator oracle_im({.taps = taps, .factor = factor});
                // No factor gives more outputs than inputs, so length + 1 is enough room and
                // leaves an element even for an empty signal.
                std::vector<std::complex<double>> got(length + 1);
                std::vector<double> want_re(length + 1);
                std::vector<double> want_im(length + 1);
                std::size_t n_got = 0;
                std::size_t n_want = 0;
                // Pieces of 1, 2, ... 512 samples.
                for (std::size_t from = 0, piece = 1; from < length; from += piece, piece = piece % 512 + 37) {
                    // Piece sizes start 1, 38, 75 and grow by 37, so the cuts fall at changing
                    // places relative to the factor. The minimum trims the last piece: 1999
                    // samples end with 324 instead of 371.
                    const std::size_t n = std::min(piece, length - from);
                    n_got += fast.process(std::span(x).subspan(from, n), std::span(got).subspan(n_got));
                    const std::size_t w =
                        oracle_re.process(std::span(re).subspan(from, n), std::span(want_re).subspan(n_want));
                    // This count is dropped because both oracles have the same taps, factor and
                    // piece lengths, so w holds for both.
                    oracle_im.process(std::span(im).subspan(from, n), std::span(want_im).subspan(n_want));
                    n_want += w;
                }
                // The counts must agree before the loop below, which uses n_got to index the
                // expected values too.
                ASSERT_EQ(n_got, n_want) << taps.size() << " taps, factor " << factor << ", length " << length;
                for (std::size_t k = 0; k < n_got; ++k) {
                    // Summation order differs (symmetric pairs first): rounding only.
                    ASSERT_NEAR(got[k].real(), want_re[k], 1e-12) << k;
                    ASSERT_NEAR(got[k].imag(), want_im[k], 1e-12) << k;
                }
            }
        }
    }
}

}  // namespace
}  // namespace fmana
