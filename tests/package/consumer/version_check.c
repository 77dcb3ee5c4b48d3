// SPDX-License-Identifier: Apache-2.0
/* Calls the installed library through its installed C header and checks the
 * version text it returns. Exit status 0 when it matches. */
#include <fmana/fmana.h>

#include <stdio.h>
#include <string.h>

int main(void) {
    char text[32];
    int length = 0;
    memset(text, 'x', sizeof text);
    if (get_api_version(text, &length) != 0 || length != 24 || strcmp(text, "1.2.15 (2009-09-29) QVT") != 0) {
        fprintf(stderr, "installed fmana: unexpected version text\n");
        return 1;
    }
    printf("installed fmana (C): %s\n", text);
    return 0;
}
