/* SPDX-License-Identifier: Apache-2.0 */
/* fmana.dll as a Windows application reaches it at run time: LoadLibrary,
 * then GetProcAddress for every export of the list, under its plain name and
 * under its Microsoft C++ decorated names: the one a caller compiling fmana.h
 * gets (ParamStruct a union, 'T') and the one of callers built against a
 * header in which every record is a struct ('U'). All must be found and must
 * be the same function. The C boundary test (tests/c/boundary_test.c,
 * compiled with its main renamed to fmana_boundary_main) then runs through
 * the functions found under each kind of name in turn: its calls land in the
 * forwarders below, named like the exports.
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

enum { BY_PLAIN_NAME = 0, BY_DECORATED_NAME = 1, BY_STRUCT_DECORATED_NAME = 2, NAME_KINDS = 3 };

/* Looks one export up under its three names (plain, decorated as fmana.h
 * declares the records, decorated with every record a struct). Returns the
 * number of faults. */
static int find_all(HMODULE dll, const char* const names[NAME_KINDS], AnyFunction found[NAME_KINDS]) {
    char truncated[256];
    int faults = 0;
    int kind;
    for (kind = 0; kind < NAME_KINDS; ++kind) {
        found[kind] = find(dll, names[kind]);
        if (found[kind] == NULL) {
            fprintf(stderr, "GetProcAddress: no export %s\n", names[kind]);
            ++faults;
        } else if (found[kind] != found[BY_PLAIN_NAME]) {
            fprintf(stderr, "%s and %s are different functions\n", names[BY_PLAIN_NAME], names[kind]);
            ++faults;
        }
    }
    /* The lookup is exact: a decorated name short of its last letter is no
     * export (a check that GetProcAddress is not matching loosely). */
    for (kind = BY_DECORATED_NAME; kind < NAME_KINDS; ++kind) {
        size_t length = strlen(names[kind]);
        if (length > 0 && length < sizeof truncated) {
            memcpy(truncated, names[kind], length - 1);
            truncated[length - 1] = '\0';
            if (find(dll, truncated) != NULL) {
                fprintf(stderr, "GetProcAddress found %s, which is no export\n", truncated);
                ++faults;
            }
        }
    }
    return faults;
}

/* Points every forwarder at the functions found under one kind of name. */
static int bind_exports(HMODULE dll, int by) {
    AnyFunction found[NAME_KINDS];
    int faults = 0;
#define BIND(name, parameters, arguments)                                                  \
    {                                                                                      \
        static const char* const names[NAME_KINDS] = {#name, FMANA_DECORATED_NAME_##name,  \
                                                      FMANA_STRUCT_DECORATED_NAME_##name}; \
        faults += find_all(dll, names, found);                                             \
    }                                                                                      \
    loaded_##name = (int(*) parameters)found[by];                                          \
    if (loaded_##name == NULL) {                                                           \
        return faults; /* nothing to call: the faults are counted already */               \
    }
    FMANA_EXPORTS(BIND)
#undef BIND
    return faults;
}

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "fmana.dll";
    static const char* const kinds[NAME_KINDS] = {"plain", "decorated (fmana.h's records)",
                                                  "decorated (every record a struct)"};
    HMODULE dll = LoadLibraryA(path);
    int by;
    int failed = 0;
    if (dll == NULL) {
        fprintf(stderr, "LoadLibrary(%s) failed: error %lu\n", path, (unsigned long)GetLastError());
        return 1;
    }
    for (by = BY_PLAIN_NAME; by < NAME_KINDS; ++by) {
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
    printf("%s: %s\n", path, failed ? "FAILED" : "every export found by all its names and working");
    return failed;
}
