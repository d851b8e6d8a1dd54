/* An app's desk test as it would be written against an installed
 * nativeqscanner: the library and the simulated devices and engine from the
 * package, nothing from the source tree. It calls the library only: the
 * power line, a trigger press and the code on the data port work only when
 * the simulated devices and engine were loaded with it. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "nativeqscanner.h"

static int failures;

static void expect(int ok, const char *what) {
    printf("%s: %s\n", ok ? "ok" : "FAIL", what);
    if (!ok)
        failures++;
}

int main(void) {
    const char *port = getenv("SCANSIM_DATA_PORT");
    const char *want = getenv("SCANSIM_BARCODES");
    if (!port || !want) {
        fprintf(stderr, "consumer: set SCANSIM_DATA_PORT and SCANSIM_BARCODES\n");
        return 2;
    }
    expect(tesma_scan_powerOn() == 0, "power on through the simulated GPIO device");
    scan_channel *ch = tesma_scan_open_fd(port, 9600, 0);
    expect(ch != NULL, "the simulated engine's data port opens");
    if (ch) {
        expect(tesma_scan_trigger_down() == 0, "trigger pressed");
        char got[64] = "";
        size_t have = 0;
        while (have < strlen(want) && have < sizeof got - 1) {
            int n = tesma_scan_read(ch, (unsigned char *)got + have, (int)(sizeof got - 1 - have));
            if (n <= 0)
                break;
            have += (size_t)n;
        }
        got[have] = '\0';
        expect(strcmp(got, want) == 0, "the engine's code arrives on the data port");
        tesma_scan_trigger_up();
        expect(tesma_scan_close_fd(ch) == 0, "data port closed");
    }
    expect(tesma_scan_powerOff() == 0, "power off");
    return failures == 0 ? 0 : 1;
}
