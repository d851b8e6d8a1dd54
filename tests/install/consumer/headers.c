/* The installed headers as a C program meets them, built with the flags of
 * nativeqscanner-sim.pc and every warning an error: nativeqscanner.h names
 * the package's version (WANT_MAJOR, WANT_MINOR, WANT_PATCH come from the
 * install test), usable in #if; scansim.h declares scansim_data_port(),
 * which names the port of SCANSIM_DATA_PORT. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "nativeqscanner.h"
#include "scansim.h"

#if NQS_VERSION_MAJOR != WANT_MAJOR || NQS_VERSION_MINOR != WANT_MINOR || NQS_VERSION_PATCH != WANT_PATCH
#error "nativeqscanner.h does not carry the package's version"
#endif

#define NQS_TEXT_(x) #x
#define NQS_TEXT(x) NQS_TEXT_(x)

int main(void) {
    int failures = 0;
    const char *parts = NQS_TEXT(NQS_VERSION_MAJOR) "." NQS_TEXT(NQS_VERSION_MINOR) "." NQS_TEXT(NQS_VERSION_PATCH);
    if (strcmp(NQS_VERSION_STRING, parts) != 0) {
        printf("FAIL: NQS_VERSION_STRING \"%s\", the numbers say %s\n", NQS_VERSION_STRING, parts);
        failures++;
    }
    const char *want = getenv("SCANSIM_DATA_PORT");
    const char *port = scansim_data_port();
    if (!want || !port || strcmp(port, want) != 0) {
        printf("FAIL: scansim_data_port() is \"%s\", SCANSIM_DATA_PORT \"%s\"\n", port ? port : "(null)",
               want ? want : "(unset)");
        failures++;
    }
    printf("version %s, data port %s\n", NQS_VERSION_STRING, port ? port : "(null)");
    return failures == 0 ? 0 : 1;
}
