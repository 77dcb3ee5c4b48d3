/* Calls every working export through the C boundary and checks the records
 * it fills. The layout assertions of the header are checked while compiling. */
#include <fmana/fmana.h>

#include <stdio.h>
#include <string.h>

static int failures = 0;

#define CHECK(cond)                                                      \
    do {                                                                 \
        if (!(cond)) {                                                   \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            ++failures;                                                  \
        }                                                                \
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

static void test_layout_width(void) {
    CHECK(sizeof(InputDataStruct) == (sizeof(void *) == 4 ? 32u : 40u));
    CHECK(offsetof(InputDataStruct, secondArray) == (sizeof(void *) == 4 ? 28u : 32u));
    CHECK(sizeof(FmAnaRes) == 4328496u);
    CHECK(sizeof(ParamStruct) == 4200u);
}

int main(void) {
    test_version();
    test_defaults();
    test_layout_width();
    if (failures != 0) {
        fprintf(stderr, "%d checks failed\n", failures);
        return 1;
    }
    printf("C boundary: all checks passed (%u-bit)\n", (unsigned)(8 * sizeof(void *)));
    return 0;
}
