/* SPDX-License-Identifier: Apache-2.0 */
/* Calls every working export through the C boundary and checks the records
 * it fills. The layout assertions of the header are checked while compiling. */
#include <fmana/fmana.h>

#include <math.h>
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

    /* A failure in a record reused after a success: the code and the message
     * tell it; the status keeps what the record had. */
    in.samplingRate = 48000.0; /* not a rate the demodulator takes */
    CHECK(fm_vsa_fmdemod_spectrum(&res, &in, &params) == FMANA_ERR_DEMOD);
    CHECK(res.status == 1.0);
    CHECK(strncmp(res.message, "ERROR", 5) == 0);
}

/* A 1 kHz sine of amplitude 1 at 48 kHz in the left channel, the same 40 dB
 * down in the right: 16384 samples, tones detected automatically. */
static void test_audio(void) {
    static FmAnaRes res;
    static ParamStruct params;
    static FmAnaUserSettingsStruct user; /* tone count 0: detection */
    static double left[16384];
    static double right[16384];
    const double pi = 3.14159265358979323846;
    InputDataStruct in;
    int k;
    for (k = 0; k < 16384; ++k) {
        left[k] = sin(2.0 * pi * 1000.0 * k / 48000.0);
        right[k] = 0.01 * left[k];
    }
    CHECK(setting_param_default(&params) == 0);
    in.sampleCount = 16384.0;
    in.samplingRate = 48000.0;
    in.arrayMode = 0.0;
    in.firstArray = NULL; /* mono: the second array moves to the first place */
    in.secondArray = left;

    CHECK(audio_vsa_mono_analysis(&res, &in, &params, NULL) == FMANA_ERR_ARGUMENT);
    CHECK(audio_vsa_mono_analysis(&res, &in, &params, &user) == 0);
    CHECK(res.status == 1.0);
    CHECK(in.firstArray == left && in.secondArray == NULL && in.arrayMode == 1.0);
    CHECK(res.audioMono.tone_freq_hz[0] == 1000.0); /* to the 5 Hz reporting step */
    CHECK(res.audioMono.single_tone_marker == 1.0);
    CHECK(res.audioMono.snr_db > 60.0);
    CHECK(res.mainSpectrum.valid == 1.0 && res.mainSpectrum.toneCount >= 1.0);

    in.arrayMode = -1.0;
    in.firstArray = left;
    in.secondArray = right;
    res.status = 0.0;
    CHECK(audio_vsa_stereo_analysis(&res, &in, &params, &user) == 0);
    CHECK(res.status == 1.0);
    CHECK(in.arrayMode == 0.0);
    /* The crosstalk area: values, then the count at 50, frequencies from 51. */
    CHECK(res.crosstalk.value[50] == 1.0);
    CHECK(res.crosstalk.value[51] == 1000.0);
    CHECK(ABS(res.crosstalk.value[0] + 40.0) < 0.01); /* the channels differ by exactly 0.01 */

    in.arrayMode = 1.0; /* the right channel alone, but no right array */
    in.secondArray = NULL;
    CHECK(audio_vsa_stereo_analysis(&res, &in, &params, &user) == FMANA_ERR_ARGUMENT);
    CHECK(in.firstArray == left);
}

/* A stereo FM capture made here: a 1 kHz tone of 40 kHz peak in the left
 * channel only (sum and difference signals of 20 kHz each, the difference on
 * the 38 kHz subcarrier) and a 19 kHz pilot of 6750 Hz, frequency-modulated
 * onto 65536 I/Q samples at 639375 Hz. */
static void test_fm_programme(void) {
    static FmAnaRes res;
    static ParamStruct params;
    static FmAnaUserSettingsStruct user; /* tone count 0: detection */
    static double i_samples[65536];
    static double q_samples[65536];
    const double pi = 3.14159265358979323846;
    const double rate = 639375.0;
    double phase = 0.0;
    InputDataStruct in;
    int k;
    for (k = 0; k < 65536; ++k) {
        const double t = k / rate;
        const double pilot = 2.0 * pi * 19000.0 * t;
        const double half = 20000.0 * sin(2.0 * pi * 1000.0 * t);
        const double deviation = half + half * sin(2.0 * pilot) + 6750.0 * sin(pilot);
        phase = fmod(phase + 2.0 * pi * deviation / rate, 2.0 * pi);
        i_samples[k] = cos(phase);
        q_samples[k] = sin(phase);
    }
    in.sampleCount = 65536.0;
    in.samplingRate = rate;
    in.arrayMode = 0.0;
    in.firstArray = i_samples;
    in.secondArray = q_samples;
    CHECK(setting_param_default(&params) == 0);

    CHECK(fm_vsa_stereo_analysis(&res, &in, &params, &user) == 0);
    CHECK(res.status == 1.0);
    CHECK(res.stereo.stereo_flag == 1.0);
    /* 6750 Hz peak: phasor power 6750^2/4, 70.57 dB. */
    CHECK(ABS(res.stereo.pilot_level_db - 70.57) < 0.2);
    CHECK(ABS(res.stereo.pilot_offset_hz) < 0.5);
    CHECK(res.left.rate == 42625.0 && res.left.count == res.right.count);
    CHECK(res.audioLeft.tone_freq_hz[0] == 1000.0);
    /* 20 log10(40000/2) = 86.02 dB for the left channel's 40 kHz peak. */
    CHECK(ABS(res.audioLeft.signal_level_db - 86.02) < 1.0);
    CHECK(res.crosstalk.value[50] >= 1.0 && res.crosstalk.value[0] <= -40.0);

    res.status = 0.0;
    CHECK(fm_vsa_mono_analysis(&res, &in, &params, &user) == 0);
    CHECK(res.status == 1.0);
    CHECK(res.audioMono.tone_freq_hz[0] == 1000.0);

    params.named.forceStereo = 1.0;
    res.status = 0.0;
    CHECK(fm_vsa_analysis(&res, &in, &params, &user) == 0);
    CHECK(res.status == 1.0);
    CHECK(params.named.forceStereo == 0.0); /* reset when the probe finds a pilot */
    CHECK(res.stereo.stereo_flag == 1.0);
    CHECK(res.rds.subcarrier_flag == 0.0); /* no RDS in this capture */

    in.secondArray = NULL; /* two arrays asked for, one given */
    CHECK(fm_vsa_analysis(&res, &in, &params, &user) == FMANA_ERR_ARGUMENT);
}

/* RDS: the reference transmission for "HELLO" (groups 2A of PI 0x4413,
 * segments 0 and 1 in turn), coded here from the standard (check bits by the
 * generator polynomial, offset words, differential coding, a biphase symbol
 * per bit on a 57 kHz subcarrier of 3 kHz deviation), FM-modulated without
 * noise at 639375 Hz: 327680 samples, the most one call analyses. */
enum { RDS_SAMPLES = 327680 };

static unsigned rds_block(unsigned info, unsigned offset) {
    unsigned reg = info << 10; /* m(x) x^10 mod g(x), g = x^10+x^8+x^7+x^5+x^4+x^3+1 */
    int bit;
    for (bit = 25; bit >= 10; --bit) {
        if (reg & (1u << bit)) {
            reg ^= 0x5B9u << (bit - 10);
        }
    }
    return (info << 10) | ((reg & 0x3FFu) ^ offset);
}

static void make_rds_capture(double* i_samples, double* q_samples) {
    static const unsigned offsets[4] = {0x0FC, 0x198, 0x168, 0x1B4}; /* A B C D */
    static const unsigned groups[2][4] = {{0x4413, 0x23C0, 0x4845, 0x4C4C}, {0x4413, 0x23C1, 0x4F20, 0x200D}};
    const double pi = 3.14159265358979323846;
    const double fs = 639375.0;
    const double bit_rate = 57000.0 / 48.0;
    double phase = 0.0;
    unsigned coded = 0;
    long last_bit = -1;
    long n;
    for (n = 0; n < RDS_SAMPLES; ++n) {
        const double t = (double)n / fs;
        const long bit = (long)(t * bit_rate);
        const double in_bit = t * bit_rate - (double)bit;
        double symbol;
        if (bit != last_bit) { /* next data bit, differentially coded */
            const long group = bit / 104;
            const int block = (int)(bit % 104) / 26;
            const int place = (int)(bit % 26);
            const unsigned word = rds_block(groups[group % 2][block], offsets[block]);
            coded ^= (word >> (25 - place)) & 1u;
            last_bit = bit;
        }
        symbol = (in_bit < 0.5) == (coded != 0) ? 1.0 : -1.0;
        phase += 2.0 * pi * 3000.0 * symbol * sin(2.0 * pi * 57000.0 * t) / fs;
        i_samples[n] = cos(phase);
        q_samples[n] = sin(phase);
    }
}

static void test_rds(void) {
    static FmAnaRes res;
    static ParamStruct params;
    static double i_samples[RDS_SAMPLES];
    static double q_samples[RDS_SAMPLES];
    RdsRefStringStruct ref = {"HELLO", 6.0};
    InputDataStruct in;
    int j;
    make_rds_capture(i_samples, q_samples);
    CHECK(setting_param_default(&params) == 0);
    in.sampleCount = 400000.0; /* more than one call takes: lowered to 327680 */
    in.samplingRate = 639375.0;
    in.arrayMode = 0.0;
    in.firstArray = i_samples;
    in.secondArray = q_samples;

    CHECK(fm_vsa_RDS_analysis(&res, &in, &params, NULL, 0, &ref) == 0);
    CHECK(in.sampleCount == 327680.0);
    CHECK(res.status == 1.0);
    CHECK(res.rdsText.pi_string_count >= 5); /* 5.8 groups in 0.51 s */
    for (j = 0; j < res.rdsText.pi_string_count && j < 20; ++j) {
        CHECK(strcmp(res.rdsText.pi_strings[j], "4413") == 0);
    }
    CHECK(strstr(res.rdsText.radiotext, "HELLO") != NULL);
    CHECK(res.rdsText.radiotext_last_index == (double)strlen(res.rdsText.radiotext) - 1.0);
    CHECK(res.rdsText.ber_computed == 1);
    CHECK(res.rdsText.bit_error_rate == 0.0);
    CHECK(res.rdsBaseband.rate == 10656.25);

    /* No reference: decoded all the same, the rate with its reason. */
    CHECK(fm_vsa_RDS_analysis(&res, &in, &params, NULL, 0, NULL) == 0);
    CHECK(res.rdsText.ber_computed == 0);
    CHECK(strcmp(res.rdsText.ber_message, "Warning: no input string!") == 0);
    /* The audio analysis needs the user record. */
    CHECK(fm_vsa_RDS_analysis(&res, &in, &params, NULL, 1, &ref) == FMANA_ERR_ARGUMENT);
    CHECK(res.status == 0.0);
}

/* Every listed export refuses null pointers: the arguments below carry the
 * parameter names of the list, all null. */
static void test_null_arguments(void) {
    char* text = NULL;
    int* length = NULL;
    ParamStruct* params = NULL;
    FmAnaRes* res = NULL;
    InputDataStruct* in = NULL;
    FmAnaUserSettingsStruct* user = NULL;
    FM_ANALYSIS_TYPE type = 0;
    RdsRefStringStruct* ref = NULL;
#define CHECK_REFUSES_NULLS(name, parameters, arguments) CHECK(name arguments == FMANA_ERR_ARGUMENT);
    FMANA_EXPORTS(CHECK_REFUSES_NULLS)
#undef CHECK_REFUSES_NULLS
    (void)text;
    (void)length;
    (void)params;
    (void)res;
    (void)in;
    (void)user;
    (void)type;
    (void)ref;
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
    test_audio();
    test_fm_programme();
    test_rds();
    test_null_arguments();
    test_layout_width();
    if (failures != 0) {
        fprintf(stderr, "%d checks failed\n", failures);
        return 1;
    }
    printf("C boundary: all checks passed (%u-bit)\n", (unsigned)(8 * sizeof(void*)));
    return 0;
}
