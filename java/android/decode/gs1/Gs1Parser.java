package android.decode.gs1;

import android.decode.gs1.Gs1Error.Rule;

import java.util.ArrayList;

/**
 * One parse of GS1 data: the element strings split off the text in order,
 * each value checked as it is taken, then the AIs' relations. Plain code on
 * the caller's thread; a parse is used once.
 */
final class Gs1Parser {
    static final char GS = '\u001D';

    private final long now;
    private int year = Integer.MIN_VALUE;
    /** Added to every offset: where the text being checked starts in the data as given. */
    int shift;
    private final ArrayList<Gs1Element> elements = new ArrayList<Gs1Element>(8);
    private ArrayList<Gs1Error> errors;
    private ArrayList<Gs1Error> warnings;
    /** An error stopped the split: the relations are not judged on what came before. */
    private boolean stopped;
    /** The AIs of a Digital Link URI's path, kept for writing it back. */
    String[] dlPath;

    Gs1Parser(long now) {
        this.now = now;
    }

    /** The year of a two-digit year yy by the century rule, relative to now. */
    int century(int yy) {
        if (year == Integer.MIN_VALUE) {
            Year y = lastYear;
            if (y == null || now < y.from || now >= y.to)
                lastYear = y = new Year(yearOf(now));
            year = y.year;
        }
        return resolveCentury(yy, year);
    }

    /** A UTC year and its span in milliseconds; the last one worked out is kept for the next parse. */
    private static final class Year {
        final int year;
        final long from;
        final long to;

        Year(int year) {
            this.year = year;
            from = firstDay(year) * 86_400_000L;
            to = firstDay(year + 1) * 86_400_000L;
        }

        /** Days from 1970-01-01 to the 1st of January of year y. */
        static long firstDay(int y) {
            long p = y - 1L; // counted from March: January belongs to the year before
            long era = (p >= 0 ? p : p - 399) / 400;
            long yoe = p - era * 400;
            return era * 146_097 + yoe * 365 + yoe / 4 - yoe / 100 + 306 - 719_468;
        }
    }

    /** Immutable, so a race only works a year out twice. */
    private static volatile Year lastYear;

    /** A two-digit year lands between 49 years back and 50 years ahead of the current year. */
    static int resolveCentury(int yy, int current) {
        int c = ((current % 100) + 100) % 100;
        int base = current - c;
        int d = yy - c;
        if (d >= 51)
            return base - 100 + yy;
        if (d <= -50)
            return base + 100 + yy;
        return base + yy;
    }

    /** The UTC year of a time in milliseconds since 1970. */
    static int yearOf(long millis) {
        long days = millis / 86_400_000L;
        if (millis % 86_400_000L < 0)
            --days;
        long z = days + 719_468;
        long era = (z >= 0 ? z : z - 146_096) / 146_097;
        long doe = z - era * 146_097;
        long yoe = (doe - doe / 1460 + doe / 36_524 - doe / 146_096) / 365;
        long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        long mp = (5 * doy + 2) / 153;
        long y = yoe + era * 400;
        return (int) (mp >= 10 ? y + 1 : y);
    }

    void error(String ai, int offset, Rule rule, String what) {
        if (errors == null)
            errors = new ArrayList<Gs1Error>(2);
        offset += shift;
        errors.add(new Gs1Error(ai, offset, rule, ai == null ? "at " + offset + ": " + what : "(" + ai + ") at " + offset + ": " + what));
    }

    /** An error after which the data cannot be split further. */
    void stop(String ai, int offset, Rule rule, String what) {
        error(ai, offset, rule, what);
        stopped = true;
    }

    private void warn(String ai, int offset, Rule rule, String what) {
        if (warnings == null)
            warnings = new ArrayList<Gs1Error>(2);
        warnings.add(new Gs1Error(ai, offset, rule, "(" + ai + ") at " + offset + ": " + what));
    }

    boolean stopped() {
        return stopped;
    }

    /** Checks s[start..end) as the value of ai and takes the element (aiOffset: where its AI starts). */
    void add(Gs1Ai ai, int aiOffset, String s, int start, int end) {
        Gs1Checks.value(this, ai, s, start, end);
        String value = start == 0 && end == s.length() ? s : s.substring(start, end);
        elements.add(new Gs1Element(ai, value, aiOffset + shift, now));
    }

    /** Whether an AI of the table is among the elements taken. */
    boolean has(Gs1Ai ai) {
        for (int i = 0; i < elements.size(); ++i)
            if (elements.get(i).entry == ai)
                return true;
        return false;
    }

    // ---- element strings ------------------------------------------------------------

    /** Splits the code's bytes d from start: AI, value, a GS after a value without predefined length. */
    void elementString(byte[] d, int start) {
        final int n = d.length;
        if (start >= n) {
            stop(null, start, Rule.EMPTY_VALUE, "no element string in the data");
            return;
        }
        int i = start;
        while (i < n) {
            char c0 = (char) (d[i] & 0xFF);
            char c1 = i + 1 < n ? (char) (d[i + 1] & 0xFF) : 0;
            if (!Gs1Checks.isDigit(c0) || !Gs1Checks.isDigit(c1)) {
                stop(null, i, Rule.UNKNOWN_AI, i + 1 >= n && Gs1Checks.isDigit(c0) ? "the data ends inside an AI"
                     : "an AI starts with two digits, not " + Gs1Checks.shown(Gs1Checks.isDigit(c0) ? c1 : c0));
                return;
            }
            int len = Gs1Table.lengthOf(c0 - '0', c1 - '0');
            if (len == 0) {
                stop(text(d, i, 2), i, Rule.UNKNOWN_AI, "no AI starts with " + text(d, i, 2));
                return;
            }
            if (i + len > n) {
                stop(null, i, Rule.UNKNOWN_AI, "the data ends inside an AI of " + len + " digits");
                return;
            }
            int code = 0;
            for (int k = i; k < i + len; ++k) {
                char c = (char) (d[k] & 0xFF);
                if (!Gs1Checks.isDigit(c)) {
                    stop(null, i, Rule.UNKNOWN_AI, "an AI of " + len + " digits holds " + Gs1Checks.shown(c));
                    return;
                }
                code = code * 10 + (c - '0');
            }
            Gs1Ai ai = Gs1Table.find(code, len);
            if (ai == null) {
                stop(text(d, i, len), i, Rule.UNKNOWN_AI, "unknown AI: the data cannot be split from here");
                return;
            }
            int v = i + len;
            if (v >= n || d[v] == GS) {
                stop(ai.ai, v, Rule.EMPTY_VALUE, v >= n ? "no value: the data ends" : "no value: GS straight after the AI");
                return;
            }
            if (ai.fixed > 0) {
                int end = Math.min(v + ai.fixed, n);
                int gs = indexOfGs(d, v, end);
                if (gs >= 0 || v + ai.fixed > n) {
                    int got = (gs >= 0 ? gs : n) - v;
                    stop(ai.ai, v, Rule.LENGTH, "value of " + got + " characters, want " + ai.fixed
                         + (gs >= 0 ? " (a GS cuts it short)" : " (the data ends)"));
                    return;
                }
                add(ai, i, d, v, end);
                i = end;
                if (i < n && d[i] == GS)
                    ++i; // a GS after a predefined-length value: tolerated
            } else {
                int gs = indexOfGs(d, v, n);
                int end = gs < 0 ? n : gs;
                if (ai.minLength == ai.maxLength && end - v > ai.maxLength) {
                    stop(ai.ai, v + ai.maxLength, Rule.MISSING_SEPARATOR, "the value has " + ai.maxLength
                         + " characters and must end here with a GS");
                    return;
                }
                add(ai, i, d, v, end);
                i = gs < 0 ? n : gs + 1; // a GS at the very end is accepted
            }
        }
    }

    /** The first GS in d[from..to), or -1. */
    private static int indexOfGs(byte[] d, int from, int to) {
        for (int k = from; k < to; ++k)
            if (d[k] == GS)
                return k;
        return -1;
    }

    private static String text(byte[] d, int from, int n) {
        return new String(d, from, n, Gs1Data.LATIN1);
    }

    /** Checks d[start..end) as the value of ai and takes the element (aiOffset: where its AI starts). */
    private void add(Gs1Ai ai, int aiOffset, byte[] d, int start, int end) {
        String value = new String(d, start, end - start, Gs1Data.LATIN1);
        int saved = shift;
        shift += start;
        Gs1Checks.value(this, ai, value, 0, value.length());
        shift = saved;
        elements.add(new Gs1Element(ai, value, aiOffset + shift, now));
    }

    // ---- the bracketed form ---------------------------------------------------------

    /** (AI)value(AI)value...; "\(" is a '(' inside a value. */
    void bracketed(String s) {
        final int n = s.length();
        if (n == 0) {
            stop(null, 0, Rule.SYNTAX, "empty text");
            return;
        }
        int i = 0;
        while (i < n) {
            if (s.charAt(i) != '(') {
                stop(null, i, Rule.SYNTAX, "want '(' and an AI, not " + Gs1Checks.shown(s.charAt(i)));
                return;
            }
            int close = s.indexOf(')', i + 1);
            if (close < 0) {
                stop(null, i, Rule.SYNTAX, "'(' without ')'");
                return;
            }
            String text = s.substring(i + 1, close);
            Gs1Ai ai = Gs1Table.find(text);
            if (ai == null) {
                boolean digits = text.length() >= 2 && text.length() <= 4;
                for (int k = 0; k < text.length(); ++k)
                    digits &= Gs1Checks.isDigit(text.charAt(k));
                stop(digits ? text : null, i + 1, Rule.UNKNOWN_AI, digits ? "unknown AI" : "no AI in brackets: " + text);
                return;
            }
            int v = close + 1;
            int end = v;
            boolean escaped = false;
            while (end < n && s.charAt(end) != '(') {
                if (s.charAt(end) == '\\' && end + 1 < n && s.charAt(end + 1) == '(') {
                    escaped = true;
                    ++end;
                }
                ++end;
            }
            if (end == v) {
                stop(ai.ai, v, Rule.EMPTY_VALUE, "no value after the AI");
                return;
            }
            if (escaped) {
                String value = s.substring(v, end).replace("\\(", "(");
                int saved = shift;
                shift += v;
                add(ai, i - v, value, 0, value.length());
                shift = saved;
            } else {
                add(ai, i, s, v, end);
            }
            i = end;
        }
    }

    // ---- after the split ------------------------------------------------------------

    /** Repeats and relations judged; the result. */
    Gs1Data finish() {
        int n = elements.size();
        for (int j = 1; j < n; ++j) {
            Gs1Element b = elements.get(j);
            for (int i = 0; i < j; ++i) {
                Gs1Element a = elements.get(i);
                if (a.entry == b.entry && !a.getValue().equals(b.getValue())) {
                    int saved = shift;
                    shift = 0;
                    error(b.getAi(), b.getOffset(), Rule.DUPLICATE, "comes again with another value (first "
                          + a.getValue() + ")");
                    shift = saved;
                    break;
                }
            }
        }
        if (!stopped)
            relations();
        return new Gs1Data(elements, errors, warnings, now, dlPath);
    }

    /** Whether one of the keys is in lo..hi. */
    private static boolean present(int[] keys, int lo, int hi) {
        for (int k : keys)
            if (k >= lo && k <= hi)
                return true;
        return false;
    }

    private void relations() {
        int n = elements.size();
        int[] keys = new int[n];
        for (int i = 0; i < n; ++i)
            keys[i] = elements.get(i).entry.key;
        for (int i = 0; i < n; ++i) {
            Gs1Element e = elements.get(i);
            Gs1Ai ai = e.entry;
            if (ai.requiresKeys != null) {
                for (int g = 0; g < ai.requiresKeys.length; ++g) {
                    int[][] group = ai.requiresKeys[g];
                    boolean met = false;
                    for (int a = 0; a < group.length && !met; ++a) {
                        boolean every = true;
                        for (int k = 0; k < group[a].length && every; k += 2)
                            every = present(keys, group[a][k], group[a][k + 1]);
                        met = every;
                    }
                    if (!met)
                        warn(ai.ai, e.getOffset(), Rule.REQUIRES, "requires " + describe(ai.requires[g]));
                }
            }
            if (ai.excludesKeys != null) {
                for (int x = 0; x < ai.excludesKeys.length; x += 2) {
                    int lo = ai.excludesKeys[x];
                    int hi = ai.excludesKeys[x + 1];
                    for (int j = 0; j < n; ++j) {
                        if (keys[j] >= lo && keys[j] <= hi && keys[j] != ai.key) {
                            warn(ai.ai, e.getOffset(), Rule.EXCLUDES, "may not appear with ("
                                 + elements.get(j).getAi() + ")");
                            break;
                        }
                    }
                }
            }
        }
    }

    private static String describe(String[][] group) {
        StringBuilder b = new StringBuilder(group.length > 1 ? "one of " : "");
        for (int a = 0; a < group.length; ++a) {
            if (a > 0)
                b.append(a == group.length - 1 ? " or " : ", ");
            for (int k = 0; k < group[a].length; ++k)
                b.append(k > 0 ? " with " : "").append('(').append(group[a][k]).append(')');
        }
        return b.toString();
    }
}
