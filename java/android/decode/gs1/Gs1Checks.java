package android.decode.gs1;

import android.decode.gs1.Gs1Error.Rule;

/**
 * A value against its AI's format: the components' lengths and character
 * sets, then each component's checks (check digits, dates, flags, ...).
 * Errors go to the parse; nothing is allocated for a value that is good.
 */
final class Gs1Checks {
    private Gs1Checks() {
    }

    /** CSET 82 in the order of the check-character pair: '!' is 0 ... 'z' is 81. */
    static final String CSET82 = "!\"%&'()*+,-./0123456789:;<=>?ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
    private static final String PAIR = "23456789ABCDEFGHJKLMNPQRSTUVWXYZ";
    private static final int[] PRIMES = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41, 43, 47, 53, 59, 61, 67, 71,
                                         73, 79, 83, 89, 97, 101, 103, 107, 109, 113};
    /** Bit per character below 128: 1 digit, 2 CSET 82, 4 CSET 39, 8 CSET 64. */
    private static final byte[] SETS = new byte[128];
    static {
        for (char c = '0'; c <= '9'; ++c)
            SETS[c] |= 1;
        for (int i = 0; i < CSET82.length(); ++i)
            SETS[CSET82.charAt(i)] |= 2;
        for (char c : "#-/0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ".toCharArray())
            SETS[c] |= 4;
        for (char c : "-_0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz".toCharArray())
            SETS[c] |= 8;
    }

    static int setBit(char cset) {
        switch (cset) {
        case 'N': return 1;
        case 'X': return 2;
        case 'Y': return 4;
        default: return 8;
        }
    }

    /** Whether c is in the character set of a component. */
    static boolean inSet(char c, char cset) {
        return c < 128 && (SETS[c] & setBit(cset)) != 0;
    }

    /** Checks s[start..end) as a value of ai; false when an error was added. */
    static boolean value(Gs1Parser p, Gs1Ai ai, String s, int start, int end) {
        int n = end - start;
        if (n < ai.minLength || n > ai.maxLength) {
            p.error(ai.ai, start, Rule.LENGTH, "value of " + n + " characters, want "
                    + (ai.minLength == ai.maxLength ? String.valueOf(ai.minLength) : ai.minLength + " to " + ai.maxLength));
            return false;
        }
        boolean ok = true;
        int at = start;
        Gs1Ai.Component[] cs = ai.components;
        for (int i = 0; i < cs.length && at < end; ++i) {
            Gs1Ai.Component c = cs[i];
            int len = c.min == c.max ? c.max : Math.min(c.max, end - at);
            if (at + len > end) {
                // an optional fixed part cut short
                p.error(ai.ai, at, Rule.LENGTH, "the last part has " + (end - at)
                        + " characters, want " + len);
                return false;
            }
            if (c.cset == 'N') {
                for (int k = at; k < at + len; ++k)
                    if (!isDigit(s.charAt(k)))
                        return charset(p, ai, c, s, k);
            } else {
                int bit = setBit(c.cset);
                for (int k = at; k < at + len; ++k) {
                    char ch = s.charAt(k);
                    if ((ch >= 128 || (SETS[ch] & bit) == 0) && !(c.cset == 'Z' && pad(s, k, at, at + len)))
                        return charset(p, ai, c, s, k);
                }
            }
            for (Gs1Check check : c.checks)
                ok &= one(p, ai, check, s, at, at + len);
            at += len;
        }
        return ok;
    }

    /** The error of a character outside the component's set; false. */
    private static boolean charset(Gs1Parser p, Gs1Ai ai, Gs1Ai.Component c, String s, int k) {
        char ch = s.charAt(k);
        p.error(ai.ai, k, Rule.CHARSET, shown(ch) + " is not in " + setName(c.cset)
                + (c.cset == 'Z' && ch == '=' ? " here (one or two '=' pad only the end of a value"
                                                + " whose length is a multiple of 3)" : ""));
        return false;
    }

    /**
     * Whether s[k..end) is one or two '=' pads closing the CSET 64 value
     * s[start..end): the padded length is a multiple of 3.
     */
    private static boolean pad(String s, int k, int start, int end) {
        if (end - k > 2 || (end - start) % 3 != 0)
            return false;
        for (int i = k; i < end; ++i)
            if (s.charAt(i) != '=')
                return false;
        return true;
    }

    static String setName(char cset) {
        switch (cset) {
        case 'N': return "the digits";
        case 'X': return "CSET 82";
        case 'Y': return "CSET 39";
        default: return "CSET 64";
        }
    }

    static String shown(char c) {
        return c >= 0x21 && c < 0x7F ? "'" + c + "'" : String.format("0x%02X", (int) c);
    }

    static boolean fail(Gs1Parser p, Gs1Ai ai, int at, Rule rule, String what) {
        p.error(ai.ai, at, rule, what);
        return false;
    }

    /** One check of a component s[a..b). */
    private static boolean one(Gs1Parser p, Gs1Ai ai, Gs1Check check, String s, int a, int b) {
        switch (check) {
        case CSUM: {
            int want = mod10(s, a, b - 1);
            int got = s.charAt(b - 1) - '0';
            return got == want || fail(p, ai, b - 1, Rule.CHECK_DIGIT, "check digit " + got + ", computed " + want);
        }
        case CSUMALPHA:
            return checkPair(p, ai, s, a, b);
        case GCPPOS1:
        case GCPPOS2: {
            int from = a + (check == Gs1Check.GCPPOS1 ? 0 : 1);
            for (int k = from; k < from + 4; ++k)
                if (k >= b || !isDigit(s.charAt(k)))
                    return fail(p, ai, Math.min(k, b), Rule.VALUE, "no GS1 Company Prefix (4 digits) at position "
                                + (from - a + 1));
            return true;
        }
        case YYMMD0:
        case YYMMDD: {
            int y = p.century(num(s, a, 2));
            return date(p, ai, y, num(s, a + 2, 2), num(s, a + 4, 2), check == Gs1Check.YYMMD0, s, a, 6);
        }
        case YYYYMMDD:
            return date(p, ai, num(s, a, 4), num(s, a + 4, 2), num(s, a + 6, 2), false, s, a, 8);
        case HHMI:
            return num(s, a, 2) <= 23 && num(s, a + 2, 2) <= 59
                || fail(p, ai, a, Rule.DATE, "time " + s.substring(a, b) + " does not exist (HHMI)");
        case HH:
            return num(s, a, 2) <= 23 || fail(p, ai, a, Rule.DATE, "hour " + s.substring(a, b) + " does not exist");
        case MI:
        case SS:
            return num(s, a, 2) <= 59 || fail(p, ai, a, Rule.DATE, (check == Gs1Check.MI ? "minute " : "second ")
                                                + s.substring(a, b) + " does not exist");
        case YESNO:
            return s.charAt(a) <= '1' || fail(p, ai, a, Rule.VALUE, "want 0 or 1");
        case ZERO:
            return s.charAt(a) == '0' || fail(p, ai, a, Rule.VALUE, "want 0");
        case WINDING: {
            char c = s.charAt(a);
            return c == '0' || c == '1' || c == '9' || fail(p, ai, a, Rule.VALUE, "winding direction wants 0, 1 or 9");
        }
        case ISO5218: {
            char c = s.charAt(a);
            return c == '0' || c == '1' || c == '2' || c == '9' || fail(p, ai, a, Rule.VALUE, "sex wants 0, 1, 2 or 9");
        }
        case HYPHEN:
            return s.charAt(a) == '-' || fail(p, ai, a, Rule.VALUE, "want '-'");
        case NONZERO:
            for (int k = a; k < b; ++k)
                if (s.charAt(k) != '0')
                    return true;
            return fail(p, ai, a, Rule.VALUE, "must not be all zeros");
        case NOZEROPREFIX:
            return s.charAt(a) != '0' || fail(p, ai, a, Rule.VALUE, "must not start with 0");
        case HASNONDIGIT:
            for (int k = a; k < b; ++k)
                if (!isDigit(s.charAt(k)))
                    return true;
            return fail(p, ai, a, Rule.VALUE, "must hold a character that is not a digit");
        case PIECEOFTOTAL: {
            int half = (b - a) / 2;
            int piece = num(s, a, half);
            int total = num(s, a + half, half);
            return piece != 0 && total != 0 && piece <= total
                || fail(p, ai, a, Rule.VALUE, "piece " + piece + " of " + total + " is impossible");
        }
        case PCENC:
            for (int k = a; k < b; ++k)
                if (s.charAt(k) == '%' && (k + 2 >= b || hex(s.charAt(k + 1)) < 0 || hex(s.charAt(k + 2)) < 0))
                    return fail(p, ai, k, Rule.VALUE, "'%' not followed by two hex digits");
            return true;
        case LATITUDE:
            return s.substring(a, b).compareTo("1800000000") <= 0 || fail(p, ai, a, Rule.VALUE, "latitude above 1800000000");
        case LONGITUDE:
            return s.substring(a, b).compareTo("3600000000") <= 0 || fail(p, ai, a, Rule.VALUE, "longitude above 3600000000");
        case MEDIATYPE: {
            int m = num(s, a, 2);
            return m >= 1 && m <= 10 || m >= 80 || fail(p, ai, a, Rule.VALUE, "media type wants 01-10 or 80-99");
        }
        case IMPORTERIDX: {
            char c = s.charAt(a);
            return isDigit(c) || c >= 'A' && c <= 'Z' || c >= 'a' && c <= 'z' || c == '-' || c == '_'
                || fail(p, ai, a, Rule.VALUE, "importer index wants a digit, a letter, '-' or '_'");
        }
        case POSINSEQSLASH:
            return posInSequence(s, a, b) || fail(p, ai, a, Rule.VALUE, "want n/m, no leading zero, n not above m");
        case IBAN:
            return iban(s, a, b) || fail(p, ai, a, Rule.VALUE, "not an IBAN (layout or mod-97 check)");
        case ISO3166ALPHA2: {
            char c1 = s.charAt(a);
            char c2 = s.charAt(a + 1);
            return c1 >= 'A' && c1 <= 'Z' && c2 >= 'A' && c2 <= 'Z'
                || fail(p, ai, a, Rule.VALUE, "country code wants two capital letters");
        }
        case COUPONCODE:
            return Gs1Coupons.code(p, ai, s, a, b);
        case COUPONPOSOFFER:
            return Gs1Coupons.positiveOffer(p, ai, s, a, b);
        case ISO3166:
        case ISO3166999:
        case ISO4217:
        case PACKAGETYPE:
            // code lists not at hand (the build names the AIs): the
            // character set and length were checked above
            return true;
        }
        throw new AssertionError("no code for the check " + check.id);
    }

    static boolean isDigit(char c) {
        return c >= '0' && c <= '9';
    }

    static int num(String s, int a, int n) {
        int v = 0;
        for (int k = a; k < a + n; ++k)
            v = v * 10 + (s.charAt(k) - '0');
        return v;
    }

    static int hex(char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    }

    /** The mod-10 check digit of the digits s[a..b): weights 3, 1, 3, ... from the right. */
    static int mod10(CharSequence s, int a, int b) {
        int sum = 0;
        int w = 3;
        for (int k = b - 1; k >= a; --k) {
            sum += (s.charAt(k) - '0') * w;
            w = 4 - w;
        }
        return (10 - sum % 10) % 10;
    }

    /** The check-character pair of s[a..b) (CSET 82 characters). */
    static String pairOf(CharSequence s, int a, int b) {
        int sum = 0;
        for (int k = b - 1, i = 0; k >= a; --k, ++i)
            sum += CSET82.indexOf(s.charAt(k)) * PRIMES[i];
        sum %= 1021;
        return "" + PAIR.charAt(sum >> 5) + PAIR.charAt(sum & 31);
    }

    private static boolean checkPair(Gs1Parser p, Gs1Ai ai, String s, int a, int b) {
        if (b - a < 3 || b - a - 2 > PRIMES.length)
            return fail(p, ai, a, Rule.CHECK_DIGIT, "too short for a check-character pair");
        String want = pairOf(s, a, b - 2);
        if (s.charAt(b - 2) == want.charAt(0) && s.charAt(b - 1) == want.charAt(1))
            return true;
        return fail(p, ai, b - 2, Rule.CHECK_DIGIT, "check characters " + s.substring(b - 2, b) + ", computed " + want);
    }

    static boolean leap(int y) {
        return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
    }

    static int daysIn(int y, int m) {
        switch (m) {
        case 2: return leap(y) ? 29 : 28;
        case 4: case 6: case 9: case 11: return 30;
        default: return 31;
        }
    }

    static boolean date(Gs1Parser p, Gs1Ai ai, int y, int m, int d, boolean dayZero, String s, int a, int width) {
        if (m >= 1 && m <= 12 && (d >= 1 && d <= daysIn(y, m) || d == 0 && dayZero))
            return true;
        String why = m < 1 || m > 12 ? "month " + m + " does not exist"
                   : d == 0 ? "day 00 is not allowed here (a real day is needed)"
                            : "day " + d + " does not exist in " + y + "-" + (m < 10 ? "0" : "") + m;
        return fail(p, ai, a, Rule.DATE, "date " + s.substring(a, a + width) + ": " + why);
    }

    private static boolean posInSequence(String s, int a, int b) {
        int slash = s.indexOf('/', a);
        if (slash <= a || slash >= b - 1)
            return false;
        for (int k = a; k < b; ++k)
            if (k != slash && !isDigit(s.charAt(k)))
                return false;
        if (s.charAt(a) == '0' || s.charAt(slash + 1) == '0')
            return false;
        return num(s, a, slash - a) <= num(s, slash + 1, b - slash - 1);
    }

    private static boolean iban(String s, int a, int b) {
        if (b - a < 5)
            return false;
        for (int k = a; k < b; ++k) {
            char c = s.charAt(k);
            boolean upper = c >= 'A' && c <= 'Z';
            if (k < a + 2 ? !upper : k < a + 4 ? !isDigit(c) : !(upper || isDigit(c)))
                return false;
        }
        int rest = 0;
        for (int i = 0; i < b - a; ++i) {
            char c = s.charAt(a + (i + 4) % (b - a));
            int v = isDigit(c) ? c - '0' : c - 'A' + 10;
            rest = v < 10 ? (rest * 10 + v) % 97 : (rest * 100 + v) % 97;
        }
        return rest == 1;
    }
}
