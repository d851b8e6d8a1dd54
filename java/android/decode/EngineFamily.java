package android.decode;

/**
 * The command syntax a scan engine speaks, and so how its data port is read.
 * Parameters by name ({@link SsiParameter}, {@link ScanSession#setParameters(java.util.Map)})
 * are SSI-only: on the other families those methods throw
 * IllegalStateException, as every SSI-only method does.
 */
public enum EngineFamily {
    /** Binary SSI packets with a checksum, acknowledged by the host. */
    SSI,
    /** Menu commands ({@code 16 4D 0D ... 2E}); codes between a prefix and a suffix. Named settings: SSI-only. */
    MENU,
    /** DM30 commands ({@code 02 F0 03 ... 2E}); codes between a prefix and a suffix. Named settings: SSI-only. */
    DM30,
    /** ESC commands ({@code 1B ... 0D}); codes as text lines. Named settings: SSI-only. */
    ESC,
    /** zdw engines; codes as text lines, version request. Named settings: SSI-only. */
    ZDW,
    /** minjie engines; codes as text lines. Named settings: SSI-only. */
    MINJIE
}
