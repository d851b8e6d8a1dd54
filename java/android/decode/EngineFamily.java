package android.decode;

/** The command syntax a scan engine speaks, and so how its data port is read. */
public enum EngineFamily {
    /** Binary SSI packets with a checksum, acknowledged by the host. */
    SSI,
    /** Menu commands ({@code 16 4D 0D ... 2E}); codes between a prefix and a suffix. */
    MENU,
    /** DM30 commands ({@code 02 F0 03 ... 2E}); codes between a prefix and a suffix. */
    DM30,
    /** ESC commands ({@code 1B ... 0D}); codes as text lines. */
    ESC,
    /** zdw engines; codes as text lines, version request. */
    ZDW,
    /** minjie engines; codes as text lines. */
    MINJIE
}
