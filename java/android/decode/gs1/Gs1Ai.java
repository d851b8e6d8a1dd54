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
        final Gs1Check[] checks; // the checks in braces, in order; empty for none

        Component(char cset, int min, int max, boolean optional, Gs1Check... checks) {
            this.cset = cset;
            this.min = min;
            this.max = max;
            this.optional = optional;
            this.checks = checks;
        }

        boolean has(Gs1Check check) {
            for (Gs1Check c : checks)
                if (c == check)
                    return true;
            return false;
        }
    }

    final String ai;
    /** The last AI of the table's row (== ai but for a range such as 3100-3105). */
    final String last;
    final String title;
    final String format;
    final Component[] components;
    /** The predefined length (no GS after the value); 0 for none. */
    final int fixed;
    /** Requires: groups, each met by any of its alternatives, each a set of AIs or patterns; null for none. */
    final String[][][] requires;
    /** Excludes: AIs or patterns; null for none. */
    final String[] excludes;
    /** The same relations as ranges of keys, lo and hi per AI or pattern (310n: 43100, 43109). */
    final int[][][] requiresKeys;
    final int[] excludesKeys;
    /** The AI's length * 10000 + its value: 3103 is 43103, 01 is 20001. */
    final int key;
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

    /** A row of the table as the build wrote it (Gs1Ais), its format read into components there. */
    Gs1Ai(String ai, String last, String title, String format, Component[] components, int fixed, String[][][] requires,
          int[][][] requiresKeys, String[] excludes, int[] excludesKeys, String[][] dlQualifiers, String dlName,
          boolean dlAttribute, boolean decimals) {
        this.ai = ai;
        this.last = last;
        this.title = title;
        this.format = format;
        this.components = components;
        this.fixed = fixed;
        this.requires = requires;
        this.excludes = excludes;
        this.requiresKeys = requiresKeys;
        this.excludesKeys = excludesKeys;
        int k = 0;
        for (int i = 0; i < ai.length(); ++i)
            k = k * 10 + (ai.charAt(i) - '0');
        key = ai.length() * 10000 + k;
        this.dlQualifiers = dlQualifiers;
        this.dlName = dlName;
        this.dlAttribute = dlAttribute;
        this.decimals = decimals;
        int lo = 0;
        int hi = 0;
        for (Component c : components) {
            if (!c.optional)
                lo += c.min;
            hi += c.max;
        }
        minLength = lo;
        maxLength = hi;
    }

    /** The AI ai of a row that stands for a range: everything but the AI shared with it. */
    Gs1Ai(String ai, Gs1Ai row) {
        this(ai, row.last, row.title, row.format, row.components, row.fixed, row.requires, row.requiresKeys,
             row.excludes, row.excludesKeys, row.dlQualifiers, row.dlName, row.dlAttribute, row.decimals);
    }

    /** The number of decimals where the AI gives one; -1 otherwise. */
    int decimalPlaces() {
        return decimals ? ai.charAt(ai.length() - 1) - '0' : -1;
    }

    /** Whether the AI's value begins with a 3-digit ISO 4217 currency code. */
    boolean hasCurrency() {
        return components.length > 1 && components[0].has(Gs1Check.ISO4217);
    }
}
