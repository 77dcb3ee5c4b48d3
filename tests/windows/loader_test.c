/* SPDX-License-Identifier: Apache-2.0 */
/* fmana.dll as a Windows application reaches it at run time: LoadLibrary,
 * then GetProcAddress for every export of the list, under its plain name and
 * under its Microsoft C++ decorated name. Both must be found and must be the
 * same function. The C boundary test (tests/c/boundary_test.c, compiled with
 * its main renamed to fmana_boundary_main) then runs once through the
 * functions found by plain name and once through those found by decorated
 * name: its calls land in the forwarders below, named like the exports.
 *   windows_loader_test [DLL]   (default: fmana.dll beside the program) */
#include <windows.h>

#include <fmana/fmana.h>
#include <stdio.h>
#include <string.h>

#include "fmana_decorated_names.h"

int fmana_boundary_main(void);

/* The function each forwarder calls, set from GetProcAddress. */
#define DECLARE_LOADED(name, parameters, arguments) static int(*loaded_##name) parameters;
FMANA_EXPORTS(DECLARE_LOADED)
#undef DECLARE_LOADED

/* The export names, defined in this program: the boundary test calls them. */
#define DEFINE_FORWARDER(name, parameters, arguments) \
    int name parameters {                             \
        return loaded_##name arguments;               \
    }
FMANA_EXPORTS(DEFINE_FORWARDER)
#undef DEFINE_FORWARDER

typedef void (*AnyFunction)(void);

/* GetProcAddress as a plain function pointer; NULL when the name is missing. */
static AnyFunction find(HMODULE dll, const char* name) {
    return (AnyFunction)GetProcAddress(dll, name);
}

/* Looks one export up under both names. Returns the number of faults. */
static int find_both(HMODULE dll, const char* plain, const char* decorated, AnyFunction found[2]) {
    char truncated[256];
    int faults = 0;
    found[0] = find(dll, plain);
    found[1] = find(dll, decorated);
    if (found[0] == NULL) {
        fprintf(stderr, "GetProcAddress: no export %s\n", plain);
        ++faults;
    }
    if (found[1] == NULL) {
        fprintf(stderr, "GetProcAddress: no export %s\n", decorated);
        ++faults;
    }
    if (found[0] != found[1]) {
        fprintf(stderr, "%s and %s are different functions\n", plain, decorated);
        ++faults;
    }
    /* The lookup is exact: the decorated name short of its last letter is
     * no export (a check that GetProcAddress is not matching loosely). */
    if (strlen(decorated) < sizeof truncated) {
        memcpy(truncated, decorated, strlen(decorated) - 1);
        truncated[strlen(decorated) - 1] = '\0';
        if (find(dll, truncated) != NULL) {
            fprintf(stderr, "GetProcAddress found %s, which is no export\n", truncated);
            ++faults;
        }
    }
    return faults;
}

enum { BY_PLAIN_NAME = 0, BY_DECORATED_NAME = 1 };

/* Points every forwarder at the functions found under one kind of name. */
static int bind_exports(HMODULE dll, int by) {
    AnyFunction found[2];
    int faults = 0;
#define BIND(name, parameters, arguments)                                    \
    faults += find_both(dll, #name, FMANA_DECORATED_NAME_##name, found);     \
    loaded_##name = (int(*) parameters)found[by];                            \
    if (loaded_##name == NULL) {                                             \
        return faults; /* nothing to call: the faults are counted already */ \
    }
    FMANA_EXPORTS(BIND)
#undef BIND
    return faults;
}

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "fmana.dll";
    static const char* const kinds[2] = {"plain", "decorated"};
    HMODULE dll = LoadLibraryA(path);
    int by;
    int failed = 0;
    if (dll == NULL) {
        fprintf(stderr, "LoadLibrary(%s) failed: error %lu\n", path, (unsigned long)GetLastError());
        return 1;
    }
    for (by = BY_PLAIN_NAME; by <= BY_DECORATED_NAME; ++by) {
        if (bind_exports(dll, by) != 0) {
            failed = 1;
            break;
        }
        printf("through the exports found by %s name:\n", kinds[by]);
        fflush(stdout);
        if (fmana_boundary_main() != 0) {
            failed = 1;
        }
    }
    FreeLibrary(dll);
    printf("%s: %s\n", path, failed ? "FAILED" : "every export found by both names and working");
    return failed;
}
