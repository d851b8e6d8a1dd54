package android.decode.gs1;

/**
 * What is wrong with GS1 data, found by {@link Gs1Data}: which rule, for
 * which AI, where. Errors make the data invalid; the relations between AIs
 * ({@link Rule#REQUIRES}, {@link Rule#EXCLUDES}) come only as warnings,
 * since a partner may sit in another code on the same item.
 *
 * <p>Immutable.
 */
public final class Gs1Error {
    /** The rule the data breaks. */
    public enum Rule {
        /** No AI of the table at this point: the data cannot be split further. */
        UNKNOWN_AI,
        /** A value shorter or longer than its AI allows, or cut short by a GS or the end of the data. */
        LENGTH,
        /** A character the value's character set does not have (digits, CSET 82, CSET 39, CSET 64). */
        CHARSET,
        /** A mod-10 check digit, or the check-character pair of (8013)/(8014), that does not match. */
        CHECK_DIGIT,
        /** A date or time that does not exist: month 13, 30 February, hour 24; day 00 where the AI wants a real day. */
        DATE,
        /** An AI with no value: a GS or the end straight after it. */
        EMPTY_VALUE,
        /** A value of a fixed length that goes on past it: the GS that must end it is missing. */
        MISSING_SEPARATOR,
        /** A value its AI's format does not allow otherwise (a flag other than 0 or 1, a zero count, a bad IBAN, ...). */
        VALUE,
        /** An AI that comes twice with different values. */
        DUPLICATE,
        /** Text that is not in the form read: a bracketed form or a URI that cannot be split. */
        SYNTAX,
        /** A Digital Link URI breaking its rules: no primary key in the path, qualifiers out of order, an AI that may not be a query attribute or belongs in the path. */
        DIGITAL_LINK,
        /** Warning: an AI without an AI it requires. */
        REQUIRES,
        /** Warning: two AIs that may not appear together. */
        EXCLUDES,
    }

    private final String ai;
    private final int offset;
    private final Rule rule;
    private final String message;

    Gs1Error(String ai, int offset, Rule rule, String message) {
        this.ai = ai;
        this.offset = offset;
        this.rule = rule;
        this.message = message;
    }

    /**
     * The AI the error is about.
     *
     * @return the AI ("01"); null where no AI could be read
     */
    public String getAi() {
        return ai;
    }

    /**
     * Where in the data as given (the bytes after the AIM identifier, the
     * bracketed text, the URI) the fault is: the first character that is
     * wrong, the check digit, the start of the date or value.
     *
     * @return the offset, from 0
     */
    public int getOffset() {
        return offset;
    }

    /**
     * The rule broken.
     *
     * @return the rule, never null
     */
    public Rule getRule() {
        return rule;
    }

    /**
     * The fault in words, for a log or a technician.
     *
     * @return for example {@code (01) at 15: check digit 2, computed 3}
     */
    public String getMessage() {
        return message;
    }

    /** @return the rule and the message */
    @Override
    public String toString() {
        return rule + ": " + message;
    }

    @Override
    public boolean equals(Object o) {
        if (!(o instanceof Gs1Error))
            return false;
        Gs1Error e = (Gs1Error) o;
        return offset == e.offset && rule == e.rule && (ai == null ? e.ai == null : ai.equals(e.ai))
            && message.equals(e.message);
    }

    @Override
    public int hashCode() {
        return (rule.hashCode() * 31 + offset) * 31 + (ai == null ? 0 : ai.hashCode());
    }
}
