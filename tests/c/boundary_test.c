/* Calls every working export through the C boundary and checks the records
 * it fills. The layout assertions of the header are checked while compiling. */
#include <fmana/fmana.h>

#include <stdio.h>
#include <string.h>

static int failures = 0;

#define CHECK(cond)                                                                  \
    do {                                                                             \
        if (!(cond)) {                                                               \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            ++failures;                                                              \
        }                                                                            \
    } while (0)

static void test_version(void) {
    char text[32];
    int length = -1;
    memset(text, 'x', sizeof text);
    CHECK(get_api_version(text, &length) == 0);
    CHECK(length == 24);
    CHECK(strcmp(text, "1.2.15 (2009-09-29) QVT") == 0);
    CHECK(text[23] == '\0' && text[24] == '\0');
    CHECK(text[25] == 'x'); /* nothing past the 25 bytes */

    CHECK(get_api_version(NULL, &length) == FMANA_ERR_ARGUMENT);
    CHECK(get_api_version(text, NULL) == FMANA_ERR_ARGUMENT);
}

static void test_defaults(void) {
    static ParamStruct params;
    memset(&params, 0x5a, sizeof params);
    CHECK(setting_param_default(&params) == 0);
    CHECK(params.named.ifFilterBw == -1.0);
    CHECK(params.named.demodFs == 127875.0);
    CHECK(params.slot[129] == 200.0);
    CHECK(params.named.audFreqH == 20000.0);
    CHECK(params.named.channelBw == 200000.0);
    CHECK(memcmp(params.named.windowName, "blackmanharris \0", 16) == 0);
    CHECK(memcmp(params.named.weightFilter1Name, "deemphasis \0", 12) == 0);
    CHECK(params.named.weightFilter1Param == 7.5e-5);
    CHECK(params.slot[114] == 0.0);
    CHECK(setting_param_default(NULL) == FMANA_ERR_ARGUMENT);
}

#define ABS(x) ((x) < 0 ? -(x) : (x))

/* A carrier at a quarter of the sample rate (+159843.75 Hz): the samples
 * exp(i pi k / 2) cycle through 1, i, -1, -i. 4096 I/Q samples at 639375 Hz. */
static void test_rf_and_demod(void) {
    static FmAnaRes res;
    static ParamStruct params;
    static double i_samples[4096];
    static double q_samples[4096];
    InputDataStruct in;
    int k;
    static const double cycle_i[4] = {1.0, 0.0, -1.0, 0.0};
    static const double cycle_q[4] = {0.0, 1.0, 0.0, -1.0};
    for (k = 0; k < 4096; ++k) {
        i_samples[k] = cycle_i[k % 4];
        q_samples[k] = cycle_q[k % 4];
    }
    in.sampleCount = 4096.0;
    in.samplingRate = 639375.0;
    in.arrayMode = 0.0;
    in.firstArray = i_samples;
    in.secondArray = q_samples;
    CHECK(setting_param_default(&params) == 0);

    CHECK(fm_vsa_rf_analysis(NULL, &in, &params) == FMANA_ERR_ARGUMENT);
    CHECK(fm_vsa_fmdemod_spectrum(&res, &in, NULL) == FMANA_ERR_ARGUMENT);

    CHECK(fm_vsa_rf_analysis(&res, &in, &params) == 0);
    CHECK(res.status == 1.0);
    CHECK(ABS(res.rf.mean_frequency_hz - 159843.75) < 100.0);
    CHECK(res.rfSpectrum.valid == 1.0);

    res.status = 0.0;
    CHECK(fm_vsa_fmdemod_spectrum(&res, &in, &params) == 0);
    CHECK(res.status == 1.0);
    CHECK(res.multiplex.rate == 127875.0);
    CHECK(ABS(res.demod.mean_deviation_hz - 159843.75) < 10.0);
    CHECK(res.mainSpectrum.frequency[0] == 0.0);
}

static void test_layout_width(void) {
    CHECK(sizeof(InputDataStruct) == (sizeof(void*) == 4 ? 32u : 40u));
    CHECK(offsetof(InputDataStruct, secondArray) == (sizeof(void*) == 4 ? 28u : 32u));
    CHECK(sizeof(FmAnaRes) == 4328496u);
    CHECK(sizeof(ParamStruct) == 4200u);
}

int main(void) {
    test_version();
    test_defaults();
    test_rf_and_demod();
    test_layout_width();
    if (failures != 0) {
        fprintf(stderr, "%d checks failed\n", failures);
        return 1;
    }
    printf("C boundary: all checks passed (%u-bit)\n", (unsigned)(8 * sizeof(void*)));
    return 0;
}
