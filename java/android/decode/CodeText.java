package android.decode;

import java.nio.charset.Charset;
import java.nio.charset.StandardCharsets;

/**
 * A code's bytes read as the text the symbol meant. Pure: a function of the
 * bytes, the AIM identifier, whether the ECI protocol is in effect (which
 * {@link Barcode} works out from the identifier's modifier) and the app's
 * charset for codes without ECI. Never throws and never drops a byte: a
 * byte no charset maps becomes U+FFFD only where the chosen charset decodes
 * it so; an ECI without a charset here is read as ISO-8859-1, byte for
 * character.
 *
 * <p>Under the ECI protocol the data is segments: bytes up to the first
 * designator in the symbology's default interpretation (ISO-8859-1), then
 * each designator (a backslash and six digits, the ECI number) switches the
 * charset of the bytes after it. A doubled backslash is one data byte 5C; a
 * backslash followed by anything else is kept as a data byte.
 *
 * <p>Without ECI, in this order: valid UTF-8 holding a multi-byte character
 * is UTF-8; else the app's charset when it chose one; else ISO-8859-1, the
 * default interpretation of every symbology here, except that a QR Code (or
 * a code of unknown symbology) whose bytes ISO-8859-1 cannot have meant
 * (80-9F) and that are well-formed Shift_JIS with a two-byte character is
 * Shift_JIS: QR's Kanji mode and its first edition's default.
 */
final class CodeText {
    /** The ECI number 899: binary data, kept byte for character. */
    static final int BINARY = 899;
    private static final byte BACKSLASH = 0x5C;
    private static final Charset LATIN1 = StandardCharsets.ISO_8859_1;
    private static final Charset UTF8 = StandardCharsets.UTF_8;
    private static final Charset SHIFT_JIS = optional("Shift_JIS");
    /** ECI 0 to 35 by number; null where none is assigned or this Java lacks it. */
    private static final Charset[] ECI = new Charset[36];

    static {
        String[] names = {
            "IBM437", "ISO-8859-1", "IBM437", "ISO-8859-1", "ISO-8859-2", "ISO-8859-3", "ISO-8859-4", "ISO-8859-5",
            "ISO-8859-6", "ISO-8859-7", "ISO-8859-8", "ISO-8859-9", "ISO-8859-10", "ISO-8859-11", null, "ISO-8859-13",
            "ISO-8859-14", "ISO-8859-15", "ISO-8859-16", null, "Shift_JIS", "windows-1250", "windows-1251",
            "windows-1252", "windows-1256", "UTF-16BE", "UTF-8", "US-ASCII", "Big5",
            "GB18030", // 29, GB 2312: read as its superset, as decoders do
            "EUC-KR", "GBK", "GB18030", "UTF-16LE", "UTF-32BE", "UTF-32LE",
        };
        for (int i = 0; i < names.length; ++i)
            ECI[i] = names[i] == null ? null : optional(names[i]);
        if (ECI[29] == null)
            ECI[29] = optional("GB2312");
    }

    private CodeText() {
    }

    private static Charset optional(String name) {
        try {
            return Charset.isSupported(name) ? Charset.forName(name) : null;
        } catch (RuntimeException e) {
            return null;
        }
    }

    /**
     * The charset of an ECI number.
     *
     * @return the charset; null where the number has none here (unassigned,
     *     not a character set, or missing from this Java); ISO-8859-1 for
     *     {@link #BINARY}
     */
    static Charset forEci(int eci) {
        if (eci >= 0 && eci < ECI.length)
            return ECI[eci];
        if (eci == 170)
            return StandardCharsets.US_ASCII; // ISO 646 invariant: a subset of ASCII
        return eci == BINARY ? LATIN1 : null;
    }

    /** The charset the bytes of an ECI are read in: ISO-8859-1 where it has none. */
    private static Charset readAs(int eci) {
        if (eci < 0)
            return LATIN1; // before the first designator: the default interpretation
        Charset c = forEci(eci);
        return c == null ? LATIN1 : c;
    }

    /** The ECI number of a designator at b[i] (a backslash and six digits), or -1. */
    static int designator(byte[] b, int i) {
        if (i + 7 > b.length || b[i] != BACKSLASH)
            return -1;
        int n = 0;
        for (int k = i + 1; k < i + 7; ++k) {
            int d = b[k] - '0';
            if (d < 0 || d > 9)
                return -1;
            n = n * 10 + d;
        }
        return n;
    }

    // ---- the accessors' work -----------------------------------------------------------

    static String text(byte[] b, String aimId, boolean eci, Charset dflt) {
        if (!eci)
            return new String(b, plainCharset(b, aimId, dflt));
        Segments s = new Segments(b);
        String text = "";
        while (s.next()) {
            if (s.end == s.start)
                continue;
            String part = s.doubled ? new String(s.undoubled(), readAs(s.eci)) : new String(b, s.start, s.end - s.start, readAs(s.eci));
            text = text.isEmpty() ? part : text.concat(part);
        }
        return text;
    }

    static Charset charset(byte[] b, String aimId, boolean eci, Charset dflt) {
        if (!eci)
            return plainCharset(b, aimId, dflt);
        Segments s = new Segments(b);
        int firstEci = -1;
        while (s.next()) {
            if (s.end > s.start)
                return readAs(s.eci);
            if (firstEci < 0)
                firstEci = s.eci;
        }
        return readAs(firstEci);
    }

    /** The first ECI number, or -1. */
    static int eci(byte[] b, boolean eci) {
        if (!eci)
            return -1;
        Segments s = new Segments(b);
        while (s.next())
            if (s.eci >= 0)
                return s.eci;
        return -1;
    }

    /** The bytes without designators, backslashes undoubled; b itself without ECI. */
    static byte[] content(byte[] b, boolean eci) {
        if (!eci)
            return b;
        byte[] out = new byte[b.length];
        int n = 0;
        Segments s = new Segments(b);
        while (s.next())
            n = s.copyTo(out, n);
        byte[] exact = new byte[n];
        System.arraycopy(out, 0, exact, 0, n);
        return exact;
    }

    // ---- without ECI -------------------------------------------------------------------

    static Charset plainCharset(byte[] b, String aimId, Charset dflt) {
        int utf8 = utf8(b);
        if (utf8 > 0)
            return UTF8;
        if (dflt != null)
            return dflt;
        boolean qr = aimId == null || aimId.length() > 1 && aimId.charAt(1) == 'Q';
        if (utf8 < 0 && qr && SHIFT_JIS != null && notLatin1(b) && shiftJis(b))
            return SHIFT_JIS;
        return LATIN1;
    }

    /** 1: valid UTF-8 with a multi-byte character; 0: ASCII only; -1: not UTF-8. */
    static int utf8(byte[] b) {
        int i = 0;
        int n = b.length;
        while (i < n && b[i] >= 0)
            ++i;
        if (i == n)
            return 0;
        while (i < n) {
            int c = b[i] & 0xFF;
            if (c < 0x80) {
                ++i;
                continue;
            }
            int more;
            int lo = 0x80;
            int hi = 0xBF;
            if (c >= 0xC2 && c <= 0xDF) {
                more = 1;
            } else if (c >= 0xE0 && c <= 0xEF) {
                more = 2;
                if (c == 0xE0)
                    lo = 0xA0; // no overlong form
                else if (c == 0xED)
                    hi = 0x9F; // no surrogate
            } else if (c >= 0xF0 && c <= 0xF4) {
                more = 3;
                if (c == 0xF0)
                    lo = 0x90;
                else if (c == 0xF4)
                    hi = 0x8F; // nothing above U+10FFFF
            } else {
                return -1;
            }
            if (i + more >= n)
                return -1;
            int second = b[i + 1] & 0xFF;
            if (second < lo || second > hi)
                return -1;
            for (int k = 2; k <= more; ++k)
                if ((b[i + k] & 0xC0) != 0x80)
                    return -1;
            i += more + 1;
        }
        return 1;
    }

    /** Some byte 80-9F: C1 controls, which ISO-8859-1 text does not hold. */
    private static boolean notLatin1(byte[] b) {
        for (byte x : b)
            if ((x & 0xE0) == 0x80)
                return true;
        return false;
    }

    /** Well-formed Shift_JIS: lead bytes 81-9F, E0-EF with a second byte 40-FC but 7F; no 80, A0, F0-FF. */
    private static boolean shiftJis(byte[] b) {
        int pairs = 0;
        for (int i = 0; i < b.length; ++i) {
            int c = b[i] & 0xFF;
            if (c < 0x80 || c >= 0xA1 && c <= 0xDF)
                continue;
            if (c == 0x80 || c == 0xA0 || c >= 0xF0 || i + 1 == b.length)
                return false;
            int t = b[++i] & 0xFF;
            if (t < 0x40 || t > 0xFC || t == 0x7F)
                return false;
            ++pairs;
        }
        return pairs > 0;
    }

    // ---- under ECI ---------------------------------------------------------------------

    /**
     * The segments of data under the ECI protocol, one at a time: the bytes
     * b[start..end) (backslashes still doubled where doubled is set) and
     * the ECI they are in (-1 before the first designator).
     */
    private static final class Segments {
        final byte[] b;
        int pos;
        int start;
        int end;
        int eci = -1;
        boolean doubled;
        private int nextEci = -1;
        private boolean done;

        Segments(byte[] b) {
            this.b = b;
        }

        boolean next() {
            if (done)
                return false;
            eci = nextEci;
            start = pos;
            doubled = false;
            int i = pos;
            while (i < b.length) {
                if (b[i] == BACKSLASH) {
                    if (i + 1 < b.length && b[i + 1] == BACKSLASH) {
                        doubled = true;
                        i += 2;
                        continue;
                    }
                    int e = designator(b, i);
                    if (e >= 0) {
                        end = i;
                        nextEci = e;
                        pos = i + 7;
                        return true;
                    }
                }
                ++i;
            }
            end = b.length;
            done = true;
            return true;
        }

        /** This segment's bytes, backslashes undoubled, into out at n; the new n. */
        int copyTo(byte[] out, int n) {
            for (int i = start; i < end; ++i) {
                out[n++] = b[i];
                if (b[i] == BACKSLASH && i + 1 < end && b[i + 1] == BACKSLASH)
                    ++i;
            }
            return n;
        }

        byte[] undoubled() {
            byte[] out = new byte[end - start];
            int n = copyTo(out, 0);
            if (n == out.length)
                return out;
            byte[] exact = new byte[n];
            System.arraycopy(out, 0, exact, 0, n);
            return exact;
        }
    }
}
