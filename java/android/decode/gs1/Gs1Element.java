package android.decode.gs1;

import java.math.BigDecimal;
import java.math.BigInteger;

/**
 * One element string of GS1 data: an Application Identifier and its value,
 * with the AI's title from the table and, where the AI gives one, the value
 * read as a date or a decimal number. Immutable; the typed values are
 * worked out when asked for.
 */
public final class Gs1Element {
    final Gs1Ai entry;
    private final String value;
    private final int offset;
    private final long now;

    Gs1Element(Gs1Ai entry, String value, int offset, long now) {
        this.entry = entry;
        this.value = value;
        this.offset = offset;
        this.now = now;
    }

    /**
     * The Application Identifier.
     *
     * @return 2 to 4 digits: "01", "17", "3103"
     */
    public String getAi() {
        return entry.ai;
    }

    /**
     * The AI's data title from GS1's Barcode Syntax Dictionary.
     *
     * @return "GTIN", "USE BY or EXPIRY", "NET WEIGHT (kg)"; null for the two
     *     AIs (8110, 8112) the dictionary gives no title
     */
    public String getTitle() {
        return entry.title;
    }

    /**
     * The value as it was in the data (no separator, nothing decoded).
     *
     * @return the value, never empty
     */
    public String getValue() {
        return value;
    }

    /**
     * Where the element string's AI starts in the data as given.
     *
     * @return the offset, from 0
     */
    public int getOffset() {
        return offset;
    }

    /**
     * The value's date as ISO 8601 text, for the AIs whose value holds one
     * (11, 13, 15, 16, 17, 4324 to 4326, 7003, 7006, 7007, 7011, 7250,
     * 7251, 8008): the first date in it. A two-digit year is placed by the
     * century rule (49 years back to 50 years ahead of the year of the
     * parse's "today"); a day 00, where the AI allows it, is the month's
     * last day.
     *
     * @return "2014-07-04", "1999-08-31" for (17)990800; null when the AI has
     *     no date or the date does not exist
     */
    public String getDate() {
        int at = 0;
        for (Gs1Ai.Component c : entry.components) {
            int width = c.has(Gs1Check.YYYYMMDD) ? 8 : c.has(Gs1Check.YYMMD0) || c.has(Gs1Check.YYMMDD) ? 6 : 0;
            if (width > 0) {
                if (value.length() < at + width)
                    return null;
                for (int k = at; k < at + width; ++k)
                    if (!Gs1Checks.isDigit(value.charAt(k)))
                        return null;
                int y = width == 8 ? Gs1Checks.num(value, at, 4)
                                   : Gs1Parser.resolveCentury(Gs1Checks.num(value, at, 2), Gs1Parser.yearOf(now));
                int m = Gs1Checks.num(value, at + width - 4, 2);
                int d = Gs1Checks.num(value, at + width - 2, 2);
                if (m < 1 || m > 12 || d > Gs1Checks.daysIn(y, m))
                    return null;
                if (d == 0) {
                    if (!c.has(Gs1Check.YYMMD0))
                        return null;
                    d = Gs1Checks.daysIn(y, m);
                }
                return String.format("%04d-%02d-%02d", y, m, d);
            }
            at += c.max;
        }
        return null;
    }

    /**
     * The value as a decimal number, for the AIs whose last digit is the
     * number of decimals (310n to 369n, 390n to 395n): (3103)000189 is
     * 0.189, (3922)0299 is 2.99. For 391n and 393n the amount after the
     * currency code.
     *
     * @return the number; null for other AIs or a value that is not digits
     */
    public BigDecimal getDecimal() {
        if (!entry.decimals)
            return null;
        String digits = entry.hasCurrency() ? (value.length() > 3 ? value.substring(3) : "") : value;
        if (digits.isEmpty())
            return null;
        for (int k = 0; k < digits.length(); ++k)
            if (!Gs1Checks.isDigit(digits.charAt(k)))
                return null;
        return new BigDecimal(new BigInteger(digits), entry.decimalPlaces());
    }

    /**
     * The ISO 4217 currency code at the start of the value of 391n and 393n.
     *
     * @return the three digits ("978"); null for other AIs
     */
    public String getCurrency() {
        return entry.hasCurrency() && value.length() >= 3 ? value.substring(0, 3) : null;
    }

    /** @return the bracketed form of this element string: {@code (17)140704} */
    @Override
    public String toString() {
        return "(" + entry.ai + ")" + value;
    }

    /** Equal when AI and value are. */
    @Override
    public boolean equals(Object o) {
        return o instanceof Gs1Element && ((Gs1Element) o).entry == entry && ((Gs1Element) o).value.equals(value);
    }

    @Override
    public int hashCode() {
        return entry.ai.hashCode() * 31 + value.hashCode();
    }
}
