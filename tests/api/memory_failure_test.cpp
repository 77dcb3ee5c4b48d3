// SPDX-License-Identifier: Apache-2.0
// The exports when the shared engine's working storage cannot be allocated:
// a clear code and message, never "bad argument", and the next call tries
// again. This binary replaces the global operator new so that large
// allocations fail while kFailLarge is set; it must be its own process, since
// the shared engine is made once per process.
#include <fmana/fmana.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

bool fail_large = false;
constexpr std::size_t kLarge = 1 << 20;  // the engine's storage is megabytes; a test's own objects are not

}  // namespace

void* operator new(std::size_t size) {
    if (fail_large && size >= kLarge) {
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t /*size*/) noexcept {
    std::free(p);
}

namespace {

TEST(SharedEngineMemory, AFailedAllocationIsReportedAsSuchAndRetried) {
    std::vector<double> i(4096, 1.0);
    std::vector<double> q(4096, 0.0);
    InputDataStruct in{4096.0, 639375.0, 0.0, i.data(), q.data()};
    auto res = std::make_unique<FmAnaRes>();  // 4 MB: made before the failures start
    ParamStruct params{};

    fail_large = true;
    EXPECT_EQ(fm_vsa_rf_analysis(res.get(), &in, &params), FMANA_ERR_MEMORY);
    EXPECT_EQ(std::string(res->message), "fmana: not enough memory for the analysis engine's working storage");
    char text[25];
    int length = 0;
    EXPECT_EQ(get_api_version(text, &length), FMANA_ERR_MEMORY);
    EXPECT_EQ(length, 0);

    fail_large = false;
    EXPECT_EQ(get_api_version(text, &length), 0);
    EXPECT_EQ(std::string(text), "1.2.15 (2009-09-29) QVT");
    EXPECT_EQ(setting_param_default(&params), 0);
    EXPECT_EQ(fm_vsa_rf_analysis(res.get(), &in, &params), 0) << res->message;
}

}  // namespace
