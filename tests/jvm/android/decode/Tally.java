package android.decode;

/**
 * What the core test programs share: their checks counted and printed, and
 * the SSI packets they feed as the engine would send them.
 */
public final class Tally {
    private static int passed;
    private static int failed;

    private Tally() {}

    public static void check(boolean ok, String what) {
        if (ok)
            ++passed;
        else
            ++failed;
        System.out.println((ok ? "  ok   " : "  FAIL ") + what);
    }

    /** Prints the counts and exits: 1 when a check failed or none ran. */
    public static void finish(String program) {
        System.out.println(program + ": " + passed + " passed, " + failed + " failed");
        System.exit(failed == 0 && passed > 0 ? 0 : 1);
    }

    /** An engine packet: length, opcode, source 00, status, data, checksum (two's complement of the sum, high byte first). */
    static byte[] packet(int opcode, int status, byte[] data) {
        byte[] p = new byte[data.length + 6];
        p[0] = (byte) (data.length + 4);
        p[1] = (byte) opcode;
        p[3] = (byte) status;
        System.arraycopy(data, 0, p, 4, data.length);
        int sum = 0;
        for (int i = 0; i < p.length - 2; ++i)
            sum += p[i] & 0xFF;
        int c = 0x10000 - sum;
        p[p.length - 2] = (byte) (c >> 8);
        p[p.length - 1] = (byte) c;
        return p;
    }
}
