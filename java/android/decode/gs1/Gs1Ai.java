package android.decode.gs1;

/**
 * One Application Identifier of the table (gs1/gs1-ais.tsv), with its format
 * read into components. Shared by every parse: immutable.
 */
final class Gs1Ai {
    /** One component of a value's format: character set, length, checks. */
    static final class Component {
        final char cset;        // 'N', 'X', 'Y' or 'Z'
        final int min;          // shortest (== max for a fixed length)
        final int max;
        final boolean optional; // [ ]: applied while data remains
        final String[] checks;  // the checks in braces, in order; empty for none
        final int[] checkIds;   // the same as indexes into CHECKS

        Component(char cset, int min, int max, boolean optional, String[] checks) {
            this.cset = cset;
            this.min = min;
            this.max = max;
            this.optional = optional;
            this.checks = checks;
            checkIds = new int[checks.length];
            for (int i = 0; i < checks.length; ++i)
                checkIds[i] = java.util.Arrays.asList(CHECKS).indexOf(checks[i]);
        }
    }

    private static final String[] NONE = new String[0];

    /** Indexes into CHECKS. */
    static final int CSUM = 0;
    static final int CSUMALPHA = 1;
    static final int GCPPOS1 = 2;
    static final int GCPPOS2 = 3;
    static final int YYMMD0 = 4;
    static final int YYMMDD = 5;
    static final int YYYYMMDD = 6;
    static final int HHMI = 7;
    static final int HH = 8;
    static final int MI = 9;
    static final int SS = 10;
    static final int YESNO = 11;
    static final int ZERO = 12;
    static final int WINDING = 13;
    static final int ISO5218 = 14;
    static final int HYPHEN = 15;
    static final int NONZERO = 16;
    static final int NOZEROPREFIX = 17;
    static final int HASNONDIGIT = 18;
    static final int PIECEOFTOTAL = 19;
    static final int PCENC = 20;
    static final int LATITUDE = 21;
    static final int LONGITUDE = 22;
    static final int MEDIATYPE = 23;
    static final int IMPORTERIDX = 24;
    static final int POSINSEQSLASH = 25;
    static final int IBAN = 26;
    static final int ISO3166ALPHA2 = 27;

    /** The checks a format may name; Gs1Checks switches on the index. */
    static final String[] CHECKS = {
        "csum", "csumalpha", "gcppos1", "gcppos2", "yymmd0", "yymmdd", "yyyymmdd", "hhmi", "hh", "mi", "ss",
        "yesno", "zero", "winding", "iso5218", "hyphen", "nonzero", "nozeroprefix", "hasnondigit", "pieceoftotal",
        "pcenc", "latitude", "longitude", "mediatype", "importeridx", "posinseqslash", "iban", "iso3166alpha2",
        "iso3166", "iso3166999", "iso4217", "packagetype", "couponcode", "couponposoffer",
    };

    final String ai;
    final String title;
    final String format;
    final Component[] components;
    /** The predefined length (no GS after the value); 0 for none. */
    final int fixed;
    /** Requires: groups, each met by any of its alternatives, each a set of AIs or patterns; null for none. */
    final String[][][] requires;
    /** Excludes: AIs or patterns; null for none. */
    final String[] excludes;
    /** Digital Link: primary key with these qualifier lists (a key without qualifiers has one empty list); null when no key. */
    final String[][] dlQualifiers;
    /** Digital Link: may be a query attribute. */
    final boolean dlAttribute;
    /** Digital Link short name (GS1 Digital Link URI Syntax 1.2), or null. */
    final String dlName;
    /** The AI's last digit is the number of decimals of the value (or its amount). */
    final boolean decimals;
    /** The shortest and longest value. */
    final int minLength;
    final int maxLength;

    Gs1Ai(String ai, String title, String format, int fixed, String requires, String excludes, String dlKey,
          String dlName, boolean dlAttribute, boolean decimals) {
        this.ai = ai;
        this.title = title;
        this.format = format;
        this.fixed = fixed;
        this.dlName = dlName;
        this.dlAttribute = dlAttribute;
        this.decimals = decimals;
        String[] parts = format.split(" \\+ ");
        components = new Component[parts.length];
        int lo = 0;
        int hi = 0;
        for (int i = 0; i < parts.length; ++i) {
            String p = parts[i];
            boolean optional = p.startsWith("[");
            if (optional)
                p = p.substring(1, p.length() - 1);
            String[] checks = NONE;
            int brace = p.indexOf('{');
            if (brace >= 0) {
                checks = p.substring(brace + 1, p.length() - 1).split(",");
                p = p.substring(0, brace);
            }
            boolean variable = p.startsWith("..", 1);
            int n = Integer.parseInt(p.substring(variable ? 3 : 1));
            components[i] = new Component(p.charAt(0), variable ? 1 : n, n, optional, checks);
            if (!optional)
                lo += components[i].min;
            hi += n;
        }
        minLength = lo;
        maxLength = hi;
        this.requires = requires == null ? null : splitRequires(requires);
        this.excludes = excludes == null ? null : excludes.split(",");
        if (dlKey == null) {
            dlQualifiers = null;
        } else if (dlKey.equals("key")) {
            dlQualifiers = new String[][] {NONE};
        } else {
            String[] lists = dlKey.split("\\|");
            dlQualifiers = new String[lists.length][];
            for (int i = 0; i < lists.length; ++i)
                dlQualifiers[i] = lists[i].split(",");
        }
    }

    private static String[][][] splitRequires(String text) {
        String[] groups = text.split(" & ");
        String[][][] out = new String[groups.length][][];
        for (int g = 0; g < groups.length; ++g) {
            String[] alternatives = groups[g].split(",");
            out[g] = new String[alternatives.length][];
            for (int a = 0; a < alternatives.length; ++a)
                out[g][a] = alternatives[a].split("\\+");
        }
        return out;
    }

    /** Whether an AI matches an AI or pattern of the relations (31nn, 310n). */
    static boolean matches(String pattern, String ai) {
        if (pattern.length() != ai.length())
            return false;
        for (int i = 0; i < ai.length(); ++i) {
            char p = pattern.charAt(i);
            if (p != 'n' && p != ai.charAt(i))
                return false;
        }
        return true;
    }

    /** The number of decimals where the AI gives one; -1 otherwise. */
    int decimalPlaces() {
        return decimals ? ai.charAt(ai.length() - 1) - '0' : -1;
    }

    /** Whether the AI's value begins with a 3-digit ISO 4217 currency code. */
    boolean hasCurrency() {
        return components.length > 1 && has(components[0], "iso4217");
    }

    static boolean has(Component c, String check) {
        for (String s : c.checks)
            if (s.equals(check))
                return true;
        return false;
    }
}
