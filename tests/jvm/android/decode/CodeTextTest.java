package android.decode;
import static rig.Check.check;

import android.decode.gs1.Gs1Data;
import static rig.Ssi.decode;
import static rig.Ssi.packet;
import rig.Bytes;
import rig.Devices;
import rig.Ssi;


import java.io.ByteArrayOutputStream;
import java.nio.charset.Charset;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;
import java.util.Random;

/**
 * A code's text: the worked examples of the ECI protocol and the sample
 * bytes of the charset guessing rules as one table, every ECI number this
 * Java has a charset for, malformed escapes, GS1 data under ECI and with
 * FNC1 first, and a randomized round trip through the ECI protocol.
 */
public final class CodeTextTest {
    public static void main(String[] args) {
        table();
        everyEci();
        malformed();
        gs1();
        roundTrip(args.length > 0 ? Long.parseLong(args[0]) : System.nanoTime());
        bytesOnly();
        check.finish();
    }

    /** Text with hex bytes between angle brackets, as the facts write them: {@code A<E9>Z<C3 A4>}. */
    static byte[] bytes(String written) {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        for (int i = 0; i < written.length(); ++i) {
            char c = written.charAt(i);
            if (c != '<') {
                out.write(c);
                continue;
            }
            int end = written.indexOf('>', i);
            for (String h : written.substring(i + 1, end).split(" "))
                out.write(Integer.parseInt(h, 16));
            i = end;
        }
        return out.toByteArray();
    }

    static String hex(byte[] b) {
        StringBuilder s = new StringBuilder();
        for (byte x : b)
            s.append(String.format("%02X", x & 0xFF));
        return s.toString();
    }

    static String show(String s) {
        StringBuilder b = new StringBuilder();
        for (char c : s.toCharArray())
            b.append(c >= 0x20 && c < 0x7F ? String.valueOf(c) : String.format("\\u%04X", (int) c));
        return b.toString();
    }

    /** A code as an SSI engine sends it with AIM identifiers on: the identifier is the first three bytes. */
    static Barcode prefixed(byte[] b, Charset dflt) {
        return Barcode.of(-1, b, 0, b.length, true, false, dflt, 0L, 0L);
    }

    static Charset charset(String name) {
        return name == null ? null : Charset.forName(name);
    }

    // ---- the table -----------------------------------------------------------------------

    /**
     * Transmitted bytes (AIM identifier first), the app's charset, then the
     * text, the charset used, the first ECI and the content (null: the data
     * itself).
     */
    static void table() {
        System.out.println("== worked examples and guessing samples");
        String latin1 = "ISO-8859-1";
        Object[][] rows = {
            // the ECI protocol's worked examples
            {"]d4\\000003A<E9>Z\\000007A<E9>Z", null, "A\u00E9ZA\u0449Z", latin1, 3, "A<E9>ZA<E9>Z"},
            {"]d4\\000003C:\\\\Test\\000026T<C3 A4><C3 9F>t", null, "C:\\TestT\u00E4\u00DFt", latin1, 3, "C:\\TestT<C3 A4><C3 9F>t"},
            {"]d1C:\\Test", null, "C:\\Test", latin1, -1, null},
            {"]d4\\0000041HJ<EA>drek", null, "1HJ\u0119drek", "ISO-8859-2", 4, "1HJ<EA>drek"},
            {"]Q2\\0000261234", null, "1234", "UTF-8", 26, "1234"},
            {"]z3\\0000261234", null, "1234", "UTF-8", 26, "1234"},
            {"]U2\\0000261234", null, "1234", "UTF-8", 26, "1234"},
            {"]L1\\0000261234", null, "1234", "UTF-8", 26, "1234"},
            {"]Q2\\000001test\\\\test", null, "test\\test", latin1, 1, "test\\test"},
            {"]Q2\\000026<D0 96>", null, "\u0416", "UTF-8", 26, "<D0 96>"},
            // ECI in effect only by the modifier: the same bytes under the plain one are data
            {"]Q1\\0000261234", null, "\\0000261234", latin1, -1, null},
            {"]L0\\0000261234", null, "\\0000261234", latin1, -1, null},
            // the guessing samples, no ECI: the symbology's default, then the app's charset
            {"]Q1<D6 D0 CE C4>", null, "\u00D6\u00D0\u00CE\u00C4", latin1, -1, null},
            {"]Q1<D6 D0 CE C4>", "GB18030", "\u4E2D\u6587", "GB18030", -1, null},
            {"]Q1<CC F5 C2 EB>", null, "\u00CC\u00F5\u00C2\u00EB", latin1, -1, null},
            {"]Q1<CC F5 C2 EB>", "GB18030", "\u6761\u7801", "GB18030", -1, null},
            {"]Q1<C4 E3 BA C3>", null, "\u00C4\u00E3\u00BA\u00C3", latin1, -1, null},
            {"]Q1<C4 E3 BA C3>", "GBK", "\u4F60\u597D", "GBK", -1, null},
            {"]Q1<E4 B8 AD E6 96 87>", null, "\u4E2D\u6587", "UTF-8", -1, null},
            {"]Q1<E4 B8 AD E6 96 87>", "GB18030", "\u4E2D\u6587", "UTF-8", -1, null},
            {"]Q1<BD 58>", null, "\u00BDX", latin1, -1, null},
            {"]Q1<BD 58>", "Big5", "\u78BC", "Big5", -1, null},
            {"]Q1<C7 D1 B1 B9>", null, "\u00C7\u00D1\u00B1\u00B9", latin1, -1, null},
            {"]Q1<C7 D1 B1 B9>", "EUC-KR", "\uD55C\uAD6D", "EUC-KR", -1, null},
            {"]Q1<CF F0 E8 E2 E5 F2>", null, "\u00CF\u00F0\u00E8\u00E2\u00E5\u00F2", latin1, -1, null},
            {"]Q1<CF F0 E8 E2 E5 F2>", "windows-1251", "\u041F\u0440\u0438\u0432\u0435\u0442", "windows-1251", -1, null},
            {"]Q1<D0 9F D1 80 D0 B8 D0 B2 D0 B5 D1 82>", null, "\u041F\u0440\u0438\u0432\u0435\u0442", "UTF-8", -1, null},
            {"]Q1ges<E4>gt", null, "ges\u00E4gt", latin1, -1, null},
            {"]Q1<E9 E9 E9>c<E9 E9> jj", null, "\u00E9\u00E9\u00E9c\u00E9\u00E9 jj", latin1, -1, null},
            {"]Q1<93 FA 96 7B>", null, "\u65E5\u672C", "Shift_JIS", -1, null},
            // Kanji mode is QR's: the same bytes in Data Matrix keep its default
            {"]d1<93 FA 96 7B>", null, "\u0093\u00FA\u0096{", latin1, -1, null},
            // ASCII reads alike everywhere; the app's charset is the one named
            {"]C0ABC-123", null, "ABC-123", latin1, -1, null},
            {"]C0ABC-123", "GB18030", "ABC-123", "GB18030", -1, null},
            // the app's charset decides even where it maps nothing: U+FFFD as it says
            {"]Q1<FF>", "UTF-8", "\uFFFD", "UTF-8", -1, null},
        };
        // no identifier in front: a leading designator counts only where the
        // session was told the engine sends them (escape characters 1)
        byte[] bare = bytes("\\000026<D0 96>");
        Barcode told = Barcode.of(0x1C, bare, 0, bare.length, false, true, null, 0L, 0L);
        Barcode untold = Barcode.of(0x1C, bare, 0, bare.length, false, false, null, 0L, 0L);
        check.that(told.getText().equals("\u0416") && told.getEci() == 26 && untold.getText().equals("\\000026\u0416")
                && untold.getEci() == -1, "a leading designator without identifier: read only when told E9 = 1");
        for (Object[] r : rows) {
            byte[] sent = bytes((String) r[0]);
            Barcode b = prefixed(sent, charset((String) r[1]));
            byte[] data = Arrays.copyOfRange(sent, 3, sent.length);
            byte[] content = r[5] == null ? data : bytes((String) r[5]);
            String what = r[0] + (r[1] == null ? "" : " with " + r[1]);
            boolean ok = b.getText().equals(r[2]) && b.getTextCharset().equals(Charset.forName((String) r[3]))
                    && b.getEci() == (Integer) r[4] && Arrays.equals(b.getContent(), content)
                    && Arrays.equals(b.getData(), data) && (r[5] != null || b.getContent() == b.getData());
            check.that(ok, what + " -> \"" + show((String) r[2]) + "\" " + r[3] + " ECI " + r[4]
                    + (ok ? "" : " (got \"" + show(b.getText()) + "\" " + b.getTextCharset() + " ECI " + b.getEci()
                    + " content " + hex(b.getContent()) + ")"));
        }
    }

    // ---- every ECI number ------------------------------------------------------------------

    /** ECI number, the charset it names (null: none, read byte for character). */
    static final Object[][] ECIS = {
        {0, "IBM437"}, {1, "ISO-8859-1"}, {2, "IBM437"}, {3, "ISO-8859-1"}, {4, "ISO-8859-2"}, {5, "ISO-8859-3"},
        {6, "ISO-8859-4"}, {7, "ISO-8859-5"}, {8, "ISO-8859-6"}, {9, "ISO-8859-7"}, {10, "ISO-8859-8"},
        {11, "ISO-8859-9"}, {12, "ISO-8859-10"}, {13, "ISO-8859-11"}, {14, null}, {15, "ISO-8859-13"},
        {16, "ISO-8859-14"}, {17, "ISO-8859-15"}, {18, "ISO-8859-16"}, {19, null}, {20, "Shift_JIS"},
        {21, "windows-1250"}, {22, "windows-1251"}, {23, "windows-1252"}, {24, "windows-1256"}, {25, "UTF-16BE"},
        {26, "UTF-8"}, {27, "US-ASCII"}, {28, "Big5"}, {29, "GB18030"}, {30, "EUC-KR"}, {31, "GBK"},
        {32, "GB18030"}, {33, "UTF-16LE"}, {34, "UTF-32BE"}, {35, "UTF-32LE"}, {36, null}, {170, "US-ASCII"},
        {900, null}, {811799, null},
    };

    /** Text the charset can write: ASCII with a backslash, and a letter of its own where it has one. */
    static String sample(Charset c) {
        String s = "Ab\\9";
        for (char x : "\u00E9\u0119\u0416\u03A9\u05D0\u0639\u0E01\u00FE\u65E5\u4E2D\uD55C\u0151".toCharArray())
            if (c.newEncoder().canEncode(x))
                return s + x;
        return s;
    }

    static byte[] designator(int eci) {
        return String.format("\\%06d", eci).getBytes(StandardCharsets.US_ASCII);
    }

    static byte[] doubled(byte[] b) {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        for (byte x : b) {
            out.write(x);
            if (x == 0x5C)
                out.write(x);
        }
        return out.toByteArray();
    }

    static byte[] cat(byte[]... parts) {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        for (byte[] p : parts)
            out.write(p, 0, p.length);
        return out.toByteArray();
    }

    static void everyEci() {
        System.out.println("== every ECI number with a charset in this Java, and some without");
        int missing = 0;
        for (Object[] r : ECIS) {
            int eci = (Integer) r[0];
            String name = (String) r[1];
            if (name != null && !Charset.isSupported(name)) {
                ++missing;
                System.out.println("  (this Java has no " + name + " for ECI " + eci + ")");
                name = null;
            }
            Charset c = name == null ? StandardCharsets.ISO_8859_1 : Charset.forName(name);
            String text = name == null ? "Ab\\9\u00E9" : sample(c);
            byte[] raw = text.getBytes(c);
            Barcode b = prefixed(cat(bytes("]d4"), designator(eci), doubled(raw)), null);
            boolean ok = b.getText().equals(text) && b.getTextCharset().equals(c) && b.getEci() == eci
                    && Arrays.equals(b.getContent(), raw);
            check.that(ok, "ECI " + eci + " -> " + (name == null ? "bytes as ISO-8859-1" : name) + ": \"" + show(text) + "\""
                    + (ok ? "" : " (got \"" + show(b.getText()) + "\" " + b.getTextCharset() + ")"));
        }
        System.out.println("  charsets this Java lacks: " + missing);
    }

    // ---- malformed escapes ---------------------------------------------------------------

    /** Bytes after a ]Q2 identifier, then the text, first ECI and content they give. */
    static void malformed() {
        System.out.println("== malformed escapes: no exception, no byte lost");
        Object[][] rows = {
            {"\\00002X", "\\00002X", -1, "\\00002X"},                      // five digits: a data backslash
            {"AB\\", "AB\\", -1, "AB\\"},                                   // a backslash at the end
            {"\\\\000026x", "\\000026x", -1, "\\000026x"},                  // a doubled backslash, then digits
            {"\\000014<E9>\\000019<E8>", "\u00E9\u00E8", 14, "<E9 E8>"},    // ECIs without a charset
            {"\\000899<00 FF 5C 5C 80>", "\u0000\u00FF\\\u0080", 899, "<00 FF 5C 80>"}, // binary
            {"\\000026<C3>", "\uFFFD", 26, "<C3>"},                         // UTF-8 cut short: as UTF-8 says
            {"AB\\000026", "AB", 26, "AB"},                                 // a designator with nothing after it
            {"\\000026\\000003<E9>", "\u00E9", 26, "<E9>"},                 // an empty part
        };
        for (Object[] r : rows) {
            Barcode b = prefixed(cat(bytes("]Q2"), bytes((String) r[0])), null);
            byte[] content = bytes((String) r[3]);
            boolean ok = b.getText().equals(r[1]) && b.getEci() == (Integer) r[2] && Arrays.equals(b.getContent(), content);
            check.that(ok, r[0] + " -> \"" + show((String) r[1]) + "\" ECI " + r[2]
                    + (ok ? "" : " (got \"" + show(b.getText()) + "\" ECI " + b.getEci() + " " + hex(b.getContent()) + ")"));
        }
        // any bytes at all, under an ECI modifier and without: every accessor answers
        Random random = new Random(1);
        int thrown = 0;
        for (int i = 0; i < 20000; ++i) {
            byte[] b = new byte[3 + random.nextInt(24)];
            random.nextBytes(b);
            for (int k = 3; k < b.length; ++k)
                if (random.nextInt(4) == 0)
                    b[k] = random.nextBoolean() ? (byte) 0x5C : (byte) ('0' + random.nextInt(10));
            b[0] = ']';
            b[1] = (byte) "QdzLUhC".charAt(random.nextInt(7));
            b[2] = (byte) ('0' + random.nextInt(7));
            try {
                Barcode c = prefixed(b, random.nextBoolean() ? null : StandardCharsets.UTF_8);
                c.getText();
                c.getTextCharset().name();
                c.getEci();
                c.getContent();
                c.getGs1();
            } catch (RuntimeException e) {
                if (thrown++ == 0)
                    System.out.println("  " + hex(b) + ": " + e);
            }
        }
        check.that(thrown == 0, "20000 random codes: no exception (" + thrown + ")");
    }

    // ---- GS1 -----------------------------------------------------------------------------

    static void gs1() {
        System.out.println("== GS1 under ECI, and FNC1 in first position");
        String data = "01123456789012312012";
        String[][] eci = {{"]Q4", "(01)12345678901231(20)12"}, {"]d5", "(01)12345678901231(20)12"},
            {"]z4", "(01)12345678901231(20)12"}, {"]Q6", null}, {"]d6", null}, {"]z5", null}, {"]Q2", null}};
        for (String[] r : eci) {
            Barcode b = prefixed(cat(bytes(r[0]), designator(26), bytes(data)), null);
            Gs1Data g = b.getGs1();
            String got = g == null ? null : g.toBracketed();
            check.that(r[1] == null ? got == null : r[1].equals(got) && g.getErrors().isEmpty(),
                    r[0] + "\\000026" + data + " -> " + r[1] + (same(r[1], got) ? "" : " (got " + got + ")"));
        }
        // code type, its table's identifier, the identifier a leading GS makes it
        Object[][] types = {{0x03, "]C0", "]C1"}, {0x1B, "]d1", "]d2"}, {0x1C, "]Q1", "]Q3"}};
        byte[] fnc1 = bytes("<1D>0109501101530003<1D>10AB");
        byte[] plain = bytes("0109501101530003<1D>10AB");
        for (Object[] t : types) {
            int type = (Integer) t[0];
            Barcode first = Barcode.of(type, fnc1, 0, fnc1.length, false, 0L, 0L);
            Barcode none = Barcode.of(type, plain, 0, plain.length, false, 0L, 0L);
            Gs1Data g = first.getGs1();
            boolean ok = t[2].equals(first.getAimId()) && g != null && "(01)09501101530003(10)AB".equals(g.toBracketed())
                    && t[1].equals(none.getAimId()) && none.getGs1() == null;
            check.that(ok, String.format("code type 0x%02X: GS first -> %s and GS1; without -> %s, not GS1", type, t[2], t[1])
                    + (ok ? "" : " (got " + first.getAimId() + " " + g + ")"));
        }
        // the identifier the engine sent is its word: ]C0 with a GS first stays plain
        Barcode sent = prefixed(cat(bytes("]C0"), fnc1), null);
        check.that("]C0".equals(sent.getAimId()) && sent.getGs1() == null, "]C0 sent with a GS first: not GS1");
    }

    static boolean same(Object a, Object b) {
        return a == null ? b == null : a.equals(b);
    }

    // ---- the natives ----------------------------------------------------------------------

    /**
     * Engine bytes reach Java only as bytes: no native returns a String or
     * any object, and the one that hands the data port's bytes over fills a
     * byte[] of the caller's. Text is made on the Java side, by getText().
     */
    static void bytesOnly() {
        System.out.println("== the natives hand engine bytes over as bytes");
        int natives = 0;
        StringBuilder objects = new StringBuilder();
        for (java.lang.reflect.Method m : ScanNative.class.getDeclaredMethods()) {
            if (!java.lang.reflect.Modifier.isNative(m.getModifiers()))
                continue;
            ++natives;
            if (!m.getReturnType().isPrimitive())
                objects.append(' ').append(m.getName());
        }
        check.that(natives == 27 && objects.length() == 0, natives + " natives, none returns an object" + objects);
        try {
            java.lang.reflect.Method read = ScanNative.class.getDeclaredMethod("serialRead", int.class, byte[].class, int.class);
            check.that(read.getReturnType() == int.class, "serialRead fills the caller's byte[] and returns a count");
        } catch (NoSuchMethodException e) {
            check.that(false, "serialRead(int, byte[], int) is there");
        }
    }

    // ---- round trip ----------------------------------------------------------------------

    static final int[] TRIP_ECIS = {3, 4, 7, 9, 20, 22, 25, 26, 27, 28, 29, 30, 32, 33, 899};
    static final String POOL = "AZaz09 \\/:-\u00E9\u00FC\u0119\u0416\u044F\u03A9\u4E2D\u6587\u65E5\u672C\u3042\uD55C\u78BC\u20AC";

    static void roundTrip(long seed) {
        System.out.println("== random text in random charsets and ECIs, encoded and read back (seed " + seed + ")");
        Random random = new Random(seed);
        String[] ids = {"]Q2", "]d4", "]z3", "]L1", "]U2", "]h1"};
        int bad = 0;
        int codes = 3000;
        for (int i = 0; i < codes; ++i) {
            StringBuilder text = new StringBuilder();
            ByteArrayOutputStream sent = new ByteArrayOutputStream();
            ByteArrayOutputStream content = new ByteArrayOutputStream();
            int firstEci = -1;
            Charset firstCharset = null;
            Charset designated = null;
            String id = ids[random.nextInt(ids.length)];
            sent.write(id.charAt(0));
            sent.write(id.charAt(1));
            sent.write(id.charAt(2));
            if (random.nextInt(4) == 0) { // a part before the first designator: ISO-8859-1
                String lead = "x\u00E9\\" + random.nextInt(100);
                byte[] raw = lead.getBytes(StandardCharsets.ISO_8859_1);
                text.append(lead);
                write(sent, doubled(raw));
                write(content, raw);
                firstCharset = StandardCharsets.ISO_8859_1;
            }
            int parts = 1 + random.nextInt(3);
            for (int p = 0; p < parts; ++p) {
                int eci = TRIP_ECIS[random.nextInt(TRIP_ECIS.length)];
                Charset c = eci == 899 ? StandardCharsets.ISO_8859_1 : CodeText.forEci(eci);
                StringBuilder part = new StringBuilder();
                int n = random.nextInt(8);
                while (part.length() < n) {
                    char x = POOL.charAt(random.nextInt(POOL.length()));
                    if (c.newEncoder().canEncode(x))
                        part.append(x);
                }
                byte[] raw = part.toString().getBytes(c);
                write(sent, designator(eci));
                write(sent, doubled(raw));
                write(content, raw);
                text.append(part);
                if (firstEci < 0)
                    firstEci = eci;
                if (firstCharset == null && raw.length > 0)
                    firstCharset = c;
                if (designated == null)
                    designated = c;
            }
            if (firstCharset == null)
                firstCharset = designated; // every part empty: the first designator's
            Barcode b = prefixed(sent.toByteArray(), null);
            boolean ok = b.getText().equals(text.toString()) && b.getEci() == firstEci
                    && b.getTextCharset().equals(firstCharset) && Arrays.equals(b.getContent(), content.toByteArray());
            if (!ok && bad++ < 3)
                System.out.println("  FAIL " + hex(sent.toByteArray()) + ": want \"" + show(text.toString()) + "\" "
                        + firstCharset + " ECI " + firstEci + ", got \"" + show(b.getText()) + "\" " + b.getTextCharset()
                        + " ECI " + b.getEci());
        }
        check.that(bad == 0, codes + " codes read back as written (" + bad + " not; seed " + seed + ")");
    }

    static void write(ByteArrayOutputStream out, byte[] b) {
        out.write(b, 0, b.length);
    }
}
