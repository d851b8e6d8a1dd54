package android.decode;

import java.lang.management.ManagementFactory;
import java.nio.charset.Charset;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;

/**
 * Barcode.getText() against the plain decode an app writes today,
 * {@code new String(bytes, UTF_8)}, in the same run, for four codes: a
 * 13-byte ASCII code, a 60-byte UTF-8 code, a GBK code read with the app's
 * charset GB18030, and a code with two ECIs.
 *
 * Time: ns per code for each, in A-B-B-A blocks (getText, plain, plain,
 * getText); a block's ratio is (A1 + A2) / (B1 + B2), the figure is the
 * median over 9 blocks. Goal: at most 1.5x where no ECI is present (the
 * ECI code's ratio is printed, with no goal).
 *
 * Allocation: bytes the thread allocates per call
 * (com.sun.management.ThreadMXBean.getThreadAllocatedBytes) for getText()
 * and for the String alone ({@code new String(bytes, the charset getText
 * chose)}). Goal: at most the String's own plus 64 bytes.
 *
 * In package android.decode to make the barcodes as the session does.
 * Usage: android.decode.TextBench [--smoke]
 * Prints result rows "ROW\tfigure\tmeasure\tvalue\tgoal\tverdict".
 */
public final class TextBench {
    static volatile Object sink;

    static final class Case {
        final String name;
        final Barcode code;
        final byte[] data;
        final boolean eci;

        Case(String name, String aim, byte[] data, Charset dflt, boolean eci) {
            this.name = name;
            byte[] sent = new byte[data.length + 3];
            System.arraycopy(aim.getBytes(StandardCharsets.US_ASCII), 0, sent, 0, 3);
            System.arraycopy(data, 0, sent, 3, data.length);
            this.code = Barcode.of(-1, sent, 0, sent.length, true, false, dflt, 0L, 0L);
            this.data = code.getData();
            this.eci = eci;
        }
    }

    static byte[] cat(byte[]... parts) {
        int n = 0;
        for (byte[] p : parts)
            n += p.length;
        byte[] out = new byte[n];
        int at = 0;
        for (byte[] p : parts) {
            System.arraycopy(p, 0, out, at, p.length);
            at += p.length;
        }
        return out;
    }

    static long time(Case c, boolean ours, int n) {
        long t0 = System.nanoTime();
        Object last = null;
        if (ours)
            for (int i = 0; i < n; ++i)
                last = c.code.getText();
        else
            for (int i = 0; i < n; ++i)
                last = new String(c.data, StandardCharsets.UTF_8);
        long t = System.nanoTime() - t0;
        sink = last;
        return t;
    }

    static double allocated(Case c, boolean ours, int n) {
        com.sun.management.ThreadMXBean mx = (com.sun.management.ThreadMXBean) ManagementFactory.getThreadMXBean();
        long id = Thread.currentThread().getId();
        Charset chosen = c.code.getTextCharset();
        long a0 = mx.getThreadAllocatedBytes(id);
        Object last = null;
        if (ours)
            for (int i = 0; i < n; ++i)
                last = c.code.getText();
        else
            for (int i = 0; i < n; ++i)
                last = new String(c.data, chosen);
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
        Charset gb = Charset.forName("GB18030");
        String utf8Text = "Lieferschein Nr. 4711 \u2013 M\u00FCller GmbH, Stra\u00DFe 5";
        byte[] utf8 = utf8Text.getBytes(StandardCharsets.UTF_8);
        while (utf8.length < 60) {
            utf8Text += "\u00E4";
            utf8 = utf8Text.getBytes(StandardCharsets.UTF_8);
        }
        Case[] cases = {
            new Case("13-byte ASCII", "]E0", "4006381333931".getBytes(StandardCharsets.US_ASCII), null, false),
            new Case(utf8.length + "-byte UTF-8", "]Q1", utf8, null, false),
            new Case("GBK with GB18030 set", "]Q1", "\u6761\u7801\u4E2D\u6587\u6D4B\u8BD5".getBytes(gb), gb, false),
            new Case("two ECIs", "]d4", cat("\\000003A\u00E9Z".getBytes(StandardCharsets.ISO_8859_1),
                    "\\000026\u0416\u4E2D".getBytes(StandardCharsets.UTF_8)), null, true),
        };
        // each reads right before it is timed
        String[] want = {"4006381333931", utf8Text, "\u6761\u7801\u4E2D\u6587\u6D4B\u8BD5", "A\u00E9Z\u0416\u4E2D"};
        for (int i = 0; i < cases.length; ++i)
            if (!cases[i].code.getText().equals(want[i])) {
                System.out.println(cases[i].name + " reads \"" + cases[i].code.getText() + "\"");
                System.exit(1);
            }
        int figure = 11;
        for (Case c : cases) {
            for (int w = 0; w < (smoke ? 1 : 5); ++w) { // warm-up: both compiled
                time(c, true, n);
                time(c, false, n);
            }
            int blocks = 9;
            double[] ratio = new double[blocks];
            double[] oursNs = new double[blocks];
            double[] plainNs = new double[blocks];
            for (int b = 0; b < blocks; ++b) {
                long a1 = time(c, true, n);
                long b1 = time(c, false, n);
                long b2 = time(c, false, n);
                long a2 = time(c, true, n);
                ratio[b] = (double) (a1 + a2) / (b1 + b2);
                oursNs[b] = (a1 + a2) / 2.0 / n;
                plainNs[b] = (b1 + b2) / 2.0 / n;
            }
            double[] sorted = ratio.clone();
            Arrays.sort(sorted);
            double median = sorted[blocks / 2];
            Arrays.sort(oursNs);
            Arrays.sort(plainNs);
            System.out.printf("%s: getText %.0f ns, new String(UTF-8) %.0f ns, ratio %.2f%n", c.name,
                    oursNs[blocks / 2], plainNs[blocks / 2], median);
            Charset chosen = c.code.getTextCharset();
            if (!chosen.equals(StandardCharsets.UTF_8) && !c.eci) { // for reading the figure: the decode itself
                long t0 = System.nanoTime();
                Object last = null;
                for (int i = 0; i < n; ++i)
                    last = new String(c.data, chosen);
                sink = last;
                System.out.printf("  (new String(bytes, %s) alone: %.0f ns)%n", chosen, (System.nanoTime() - t0) / (double) n);
            }
            row(figure + " text time, " + c.name, "getText() / new String(bytes, UTF_8), " + c.data.length
                + " bytes (median of 9 ABBA blocks)",
                String.format("%.2f (%.0f ns / %.0f ns; blocks %.2f..%.2f)", median, oursNs[blocks / 2],
                              plainNs[blocks / 2], sorted[0], sorted[blocks - 1]),
                c.eci ? "none (ECI)" : "<= 1.5", c.eci ? "-" : median <= 1.5 ? "met" : "MISSED");
            double ours = allocated(c, true, n);
            double own = allocated(c, false, n);
            row((figure + 1) + " text allocation, " + c.name, "bytes per call: getText(), new String(bytes, "
                + c.code.getTextCharset() + ")",
                String.format("%.0f B, %.0f B: %+.0f B", ours, own, ours - own), "<= +64 B",
                ours - own <= 64 ? "met" : "MISSED");
        }
    }
}
