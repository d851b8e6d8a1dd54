package android.decode.gs1;

import java.util.HashMap;
import java.util.Map;

/**
 * The Application Identifiers (generated {@link Gs1Ais}), found by their
 * digits: the first two digits give the AI's length, the digits its entry.
 */
final class Gs1Table {
    private Gs1Table() {
    }

    /** The AI's length by its first two digits; 0 where no AI starts so. */
    private static final byte[] LENGTH = new byte[100];
    /** By the AI's value, per length 2, 3, 4. */
    private static final Gs1Ai[] BY2 = new Gs1Ai[100];
    private static final Gs1Ai[] BY3 = new Gs1Ai[1000];
    private static final Gs1Ai[] BY4 = new Gs1Ai[10000];
    /** Every AI, ascending. */
    static final Gs1Ai[] ALL;
    private static final Map<String, Gs1Ai> BY_NAME = new HashMap<String, Gs1Ai>();

    static {
        int count = 0;
        for (Gs1Ai row : Gs1Ais.ROWS)
            count += Integer.parseInt(row.last) - Integer.parseInt(row.ai) + 1;
        ALL = new Gs1Ai[count];
        int k = 0;
        for (Gs1Ai row : Gs1Ais.ROWS) {
            int first = Integer.parseInt(row.ai);
            int last = Integer.parseInt(row.last);
            int len = row.ai.length();
            for (int v = first; v <= last; ++v) {
                Gs1Ai e = v == first ? row : new Gs1Ai(digits(v, len), row);
                ALL[k++] = e;
                LENGTH[v / (len == 2 ? 1 : len == 3 ? 10 : 100)] = (byte) len;
                (len == 2 ? BY2 : len == 3 ? BY3 : BY4)[v] = e;
                if (e.dlName != null)
                    BY_NAME.put(e.dlName, e);
            }
        }
    }

    /** v as len digits, zeros in front. */
    private static String digits(int v, int len) {
        char[] c = new char[len];
        for (int i = len - 1; i >= 0; --i, v /= 10)
            c[i] = (char) ('0' + v % 10);
        return new String(c);
    }

    /**
     * The length of an AI starting with the digits d1 d2 (0 to 9 each).
     *
     * @return 2, 3 or 4; 0 where no AI starts so
     */
    static int lengthOf(int d1, int d2) {
        return LENGTH[d1 * 10 + d2];
    }

    /** The entry of an AI given as its value and length; null when the table lacks it. */
    static Gs1Ai find(int value, int length) {
        switch (length) {
        case 2: return value < 100 ? BY2[value] : null;
        case 3: return value < 1000 ? BY3[value] : null;
        case 4: return value < 10000 ? BY4[value] : null;
        default: return null;
        }
    }

    /** The entry of an AI given as text ("01", "3103"); null when it is none. */
    static Gs1Ai find(String ai) {
        int n = ai.length();
        if (n < 2 || n > 4)
            return null;
        int v = 0;
        for (int i = 0; i < n; ++i) {
            char c = ai.charAt(i);
            if (c < '0' || c > '9')
                return null;
            v = v * 10 + (c - '0');
        }
        return find(v, n);
    }

    /** The AI of a Digital Link short name ("gtin", "lot", "exp"); null when none. */
    static Gs1Ai byShortName(String name) {
        return BY_NAME.get(name);
    }
}
