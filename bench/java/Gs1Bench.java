import android.decode.gs1.Gs1Data;

import java.lang.invoke.MethodHandle;
import java.lang.invoke.MethodHandles;
import java.lang.invoke.MethodType;
import java.lang.management.ManagementFactory;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;
import java.util.LinkedHashMap;
import java.util.Map;

/**
 * Gs1Data.parse against the splitter an app writes by hand today and against
 * the GS1 parser many Android apps already carry (zxing's
 * ExpandedProductResultParser, from /usr/share/java/core.jar when the class
 * path has it), on a typical element string of a GS1 DataMatrix (GTIN,
 * expiry, batch, serial; 44 characters), in the same run. zxing's parser
 * reads the bracketed form its decoder writes, so it gets that form of the
 * same element strings.
 *
 * Time: ns per string for each, in blocks A-B-C-C-B-A (parse, splitter,
 * zxing, zxing, splitter, parse: each pair A-B-B-A around the middle); a
 * block's ratio is (A1 + A2) / (B1 + B2), likewise for C, and the figure is
 * the median over 9 blocks. Goals: at most 1.0x the splitter's time, while
 * checking everything it does not (AIs against the table, lengths,
 * character sets, the GTIN's check digit, the date, the relations); below
 * 1.0x zxing's parser's.
 *
 * Allocation: bytes the thread allocates per string
 * (com.sun.management.ThreadMXBean.getThreadAllocatedBytes) for each. Goal:
 * at most the splitter's.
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

    /** zxing's parser bound to a Result of the bracketed form, as ()Object; null without zxing. */
    static final MethodHandle ZXING = zxing();
    static final String ZXING_MISSING = "zxing's core.jar is not on the class path (Debian libzxing-core-java)";

    static MethodHandle zxing() {
        try {
            Class<?> result = Class.forName("com.google.zxing.Result");
            Class<?> format = Class.forName("com.google.zxing.BarcodeFormat");
            Class<?> points = Class.forName("[Lcom.google.zxing.ResultPoint;");
            Class<?> parser = Class.forName("com.google.zxing.client.result.ExpandedProductResultParser");
            @SuppressWarnings({"unchecked", "rawtypes"})
            Object expanded = Enum.valueOf((Class) format, "RSS_EXPANDED");
            Object r = result.getConstructor(String.class, byte[].class, points, format)
                             .newInstance(bracketed(), null, null, expanded);
            MethodHandle parse = MethodHandles.publicLookup().findVirtual(parser, "parse",
                MethodType.methodType(Class.forName("com.google.zxing.client.result.ExpandedProductParsedResult"), result));
            return MethodHandles.insertArguments(parse.bindTo(parser.getConstructor().newInstance()), 0, r)
                                .asType(MethodType.methodType(Object.class));
        } catch (ReflectiveOperationException e) {
            return null;
        }
    }

    /** DATA in the bracketed form: (01)...(17)...(10)...(21)... */
    static String bracketed() {
        return Gs1Data.parse(DATA, "]d2", NOW).toBracketed();
    }

    static Object zxingParse() {
        try {
            return (Object) ZXING.invokeExact();
        } catch (Throwable t) {
            throw new IllegalStateException(t);
        }
    }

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

    static final int PARSE = 0;
    static final int SPLITTER = 1;
    static final int ZXING_PARSER = 2;

    static Object one(int which) {
        return which == PARSE ? parse(DATA) : which == SPLITTER ? splitter(DATA) : zxingParse();
    }

    static long time(int which, int n) {
        long t0 = System.nanoTime();
        Object last = null;
        for (int i = 0; i < n; ++i)
            last = one(which);
        long t = System.nanoTime() - t0;
        sink = last;
        return t;
    }

    static double allocated(int which, int n) {
        com.sun.management.ThreadMXBean mx = (com.sun.management.ThreadMXBean) ManagementFactory.getThreadMXBean();
        long id = Thread.currentThread().getId();
        long a0 = mx.getThreadAllocatedBytes(id);
        Object last = null;
        for (int i = 0; i < n; ++i)
            last = one(which);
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
        boolean peer = ZXING != null;
        if (peer && !zxingParse().toString().contains("09501101530003")) {
            System.out.println("zxing's parser does not read the GTIN: " + zxingParse());
            System.exit(1);
        }
        for (int w = 0; w < (smoke ? 1 : 5); ++w) { // warm-up: all compiled
            time(PARSE, n);
            time(SPLITTER, n);
            if (peer)
                time(ZXING_PARSER, n);
        }
        int blocks = 9;
        double[] ratio = new double[blocks];
        double[] peerRatio = new double[blocks];
        double[] oursNs = new double[blocks];
        double[] theirsNs = new double[blocks];
        double[] peerNs = new double[blocks];
        for (int b = 0; b < blocks; ++b) {
            long a1 = time(PARSE, n);
            long b1 = time(SPLITTER, n);
            long c1 = peer ? time(ZXING_PARSER, n) : 0;
            long c2 = peer ? time(ZXING_PARSER, n) : 0;
            long b2 = time(SPLITTER, n);
            long a2 = time(PARSE, n);
            ratio[b] = (double) (a1 + a2) / (b1 + b2);
            peerRatio[b] = peer ? (double) (a1 + a2) / (c1 + c2) : 0;
            oursNs[b] = (a1 + a2) / 2.0 / n;
            theirsNs[b] = (b1 + b2) / 2.0 / n;
            peerNs[b] = (c1 + c2) / 2.0 / n;
            System.out.printf("block %d: parse %.0f ns, splitter %.0f ns, zxing %s, ratios %.2f, %s%n", b, oursNs[b],
                              theirsNs[b], peer ? String.format("%.0f ns", peerNs[b]) : "-", ratio[b],
                              peer ? String.format("%.2f", peerRatio[b]) : "-");
        }
        double[] sorted = ratio.clone();
        Arrays.sort(sorted);
        double median = sorted[blocks / 2];
        Arrays.sort(oursNs);
        Arrays.sort(theirsNs);
        Arrays.sort(peerNs);
        row("9 GS1 parse time", "Gs1Data.parse / hand-written splitter, " + DATA.length
            + "-character string (median of 9 ABBA blocks)",
            String.format("%.2f (%.0f ns / %.0f ns; blocks %.2f..%.2f)", median, oursNs[blocks / 2], theirsNs[blocks / 2],
                          sorted[0], sorted[blocks - 1]),
            "<= 1.0", median <= 1.0 ? "met" : "MISSED");
        if (peer) {
            double[] ps = peerRatio.clone();
            Arrays.sort(ps);
            row("9b GS1 parse time vs zxing", "Gs1Data.parse / zxing ExpandedProductResultParser (bracketed form), "
                + "median of 9 ABBA blocks",
                String.format("%.2f (%.0f ns / %.0f ns; blocks %.2f..%.2f)", ps[blocks / 2], oursNs[blocks / 2],
                              peerNs[blocks / 2], ps[0], ps[blocks - 1]),
                "< 1.0", ps[blocks / 2] < 1.0 ? "met" : "MISSED");
        } else {
            System.out.println("zxing skipped: " + ZXING_MISSING);
            row("9b GS1 parse time vs zxing", "Gs1Data.parse / zxing ExpandedProductResultParser",
                "not measured: " + ZXING_MISSING, "< 1.0", "-");
        }

        double ours = allocated(PARSE, n);
        double theirs = allocated(SPLITTER, n);
        double zx = peer ? allocated(ZXING_PARSER, n) : Double.NaN;
        System.out.printf("allocated per string: parse %.1f B, splitter %.1f B, zxing %s%n", ours, theirs,
                          peer ? String.format("%.1f B", zx) : "-");
        row("10 GS1 parse allocation", "bytes allocated per string: Gs1Data.parse, splitter"
            + (peer ? ", zxing" : "") + " (" + ELEMENTS + " element strings)",
            String.format("%.0f B, %.0f B", ours, theirs) + (peer ? String.format(", %.0f B", zx) : ""),
            "<= splitter's", ours <= theirs ? "met" : "MISSED");
    }
}
