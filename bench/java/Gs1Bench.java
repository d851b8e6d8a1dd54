import android.decode.gs1.Gs1Data;

import java.lang.management.ManagementFactory;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;
import java.util.LinkedHashMap;
import java.util.Map;

/**
 * Gs1Data.parse against the splitter an app writes by hand today, on a
 * typical element string of a GS1 DataMatrix (GTIN, expiry, batch, serial;
 * 44 characters), in the same run.
 *
 * Time: ns per string for each, in A-B-B-A blocks (parse, splitter,
 * splitter, parse); a block's ratio is (A1 + A2) / (B1 + B2), the figure is
 * the median over 9 blocks. Goal: at most 2x the splitter's time, while
 * checking everything it does not (AIs against the table, lengths,
 * character sets, the GTIN's check digit, the date, the relations).
 *
 * Allocation: bytes the thread allocates per string
 * (com.sun.management.ThreadMXBean.getThreadAllocatedBytes) for each. Goal:
 * at most the splitter's plus 64 bytes per element string.
 *
 * Usage: Gs1Bench [--smoke]
 * Prints result rows "ROW\tfigure\tmeasure\tvalue\tgoal\tverdict".
 */
public final class Gs1Bench {
    /** (01) GTIN, (17) expiry, (10) batch, GS, (21) serial. */
    static final byte[] DATA = ("010950110153000317261231" + "10AB1234\u001d21S12345678").getBytes(StandardCharsets.ISO_8859_1);
    static final int ELEMENTS = 4;
    static final long NOW = 1780272000000L; // 2026-06-01

    static volatile Object sink;

    /**
     * What an app writes today: split at GS, fixed lengths for 00, 01 and 17,
     * every other AI two digits with the rest of its piece as value; nothing
     * checked.
     */
    static Map<String, String> splitter(byte[] data) {
        String s = new String(data, StandardCharsets.ISO_8859_1);
        Map<String, String> out = new LinkedHashMap<String, String>();
        for (String part : s.split("\u001d")) {
            int i = 0;
            while (i + 2 <= part.length()) {
                String ai = part.substring(i, i + 2);
                int len = ai.equals("00") ? 18 : ai.equals("01") ? 14 : ai.equals("17") ? 6 : -1;
                if (len < 0 || i + 2 + len > part.length()) {
                    out.put(ai, part.substring(i + 2));
                    break;
                }
                out.put(ai, part.substring(i + 2, i + 2 + len));
                i += 2 + len;
            }
        }
        return out;
    }

    static Object parse(byte[] data) {
        return Gs1Data.parse(data, "]d2", NOW);
    }

    static long time(boolean ours, int n) {
        long t0 = System.nanoTime();
        Object last = null;
        for (int i = 0; i < n; ++i)
            last = ours ? parse(DATA) : splitter(DATA);
        long t = System.nanoTime() - t0;
        sink = last;
        return t;
    }

    static double allocated(boolean ours, int n) {
        com.sun.management.ThreadMXBean mx = (com.sun.management.ThreadMXBean) ManagementFactory.getThreadMXBean();
        long id = Thread.currentThread().getId();
        long a0 = mx.getThreadAllocatedBytes(id);
        Object last = null;
        for (int i = 0; i < n; ++i)
            last = ours ? parse(DATA) : splitter(DATA);
        long a1 = mx.getThreadAllocatedBytes(id);
        sink = last;
        return (double) (a1 - a0) / n;
    }

    static void row(String figure, String measure, String value, String goal, String verdict) {
        System.out.println("ROW\t" + figure + "\t" + measure + "\t" + value + "\t" + goal + "\t" + verdict);
    }

    public static void main(String[] args) {
        boolean smoke = args.length > 0 && args[0].equals("--smoke");
        int n = smoke ? 2000 : 200_000;
        // both give the same pairs; the parse finds the data valid
        Gs1Data d = Gs1Data.parse(DATA, "]d2", NOW);
        Map<String, String> split = splitter(DATA);
        if (d == null || !d.isValid() || d.getElements().size() != ELEMENTS || !split.get("21").equals(d.get("21"))
            || !split.get("17").equals(d.get("17"))) {
            System.out.println("the parse and the splitter disagree: " + d + " " + split);
            System.exit(1);
        }
        for (int w = 0; w < (smoke ? 1 : 5); ++w) { // warm-up: both compiled
            time(true, n);
            time(false, n);
        }
        int blocks = 9;
        double[] ratio = new double[blocks];
        double[] oursNs = new double[blocks];
        double[] theirsNs = new double[blocks];
        for (int b = 0; b < blocks; ++b) {
            long a1 = time(true, n);
            long b1 = time(false, n);
            long b2 = time(false, n);
            long a2 = time(true, n);
            ratio[b] = (double) (a1 + a2) / (b1 + b2);
            oursNs[b] = (a1 + a2) / 2.0 / n;
            theirsNs[b] = (b1 + b2) / 2.0 / n;
            System.out.printf("block %d: parse %.0f ns, splitter %.0f ns, ratio %.2f%n", b, oursNs[b], theirsNs[b], ratio[b]);
        }
        double[] sorted = ratio.clone();
        Arrays.sort(sorted);
        double median = sorted[blocks / 2];
        Arrays.sort(oursNs);
        Arrays.sort(theirsNs);
        row("9 GS1 parse time", "Gs1Data.parse / hand-written splitter, " + DATA.length
            + "-character string (median of 9 ABBA blocks)",
            String.format("%.2f (%.0f ns / %.0f ns; blocks %.2f..%.2f)", median, oursNs[blocks / 2], theirsNs[blocks / 2],
                          sorted[0], sorted[blocks - 1]),
            "<= 2.0", median <= 2.0 ? "met" : "MISSED");

        double ours = allocated(true, n);
        double theirs = allocated(false, n);
        double perElement = (ours - theirs) / ELEMENTS;
        System.out.printf("allocated per string: parse %.1f B, splitter %.1f B%n", ours, theirs);
        row("10 GS1 parse allocation", "bytes allocated per string: Gs1Data.parse, splitter (" + ELEMENTS + " element strings)",
            String.format("%.0f B, %.0f B: %+.0f B per element string", ours, theirs, perElement),
            "<= +64 B per element", perElement <= 64 ? "met" : "MISSED");
    }
}
