/* An app's desk test as it would be written against an installed
 * nativeqscanner: the library and the simulated devices from the package,
 * nothing from the source tree. */
#include <stdio.h>
#include <string.h>

#include "devsim.h"
#include "nativeqscanner.h"

static int failures;

static void expect(int ok, const char *what) {
    printf("%s: %s\n", ok ? "ok" : "FAIL", what);
    if (!ok)
        failures++;
}

int main(void) {
    /* 04 C8 04 00 FF: byte sum 0x1CF, two's complement FE31 */
    unsigned char frame[7] = {0x04, 0xC8, 0x04, 0x00, 0xFF, 0, 0};
    checksum(frame, 5);
    expect(frame[5] == 0xFE && frame[6] == 0x31, "checksum");

    devsim_reset();
    expect(tesma_scan_powerOn() == 0, "power on against the simulated GPIO device");
    expect(devsim_line_level(98) == 1, "power line high");
    expect(tesma_scan_trigger_down() == 0 && devsim_line_level(62) == 1, "trigger pressed");
    expect(tesma_scan_powerOff() == 0 && devsim_line_level(98) == 0, "power off");

    unsigned char bytes[16];
    size_t n = devsim_tty_bytes(bytes, sizeof bytes);
    expect(n == 0, "nothing written to the UART");
    return failures == 0 ? 0 : 1;
}
