package android.decode.gs1;

import java.nio.charset.Charset;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;

/**
 * GS1 data, understood: the element strings of a GS1-128, GS1 DataBar, GS1
 * DataMatrix, GS1 QR or GS1 DotCode code (or of a GS1 Digital Link URI, or
 * of the bracketed form), each with its Application Identifier, the AI's
 * title and the value, checked against GS1's Barcode Syntax Dictionary:
 * lengths, character sets, check digits, dates.
 *
 * <pre>{@code
 * Gs1Data gs1 = barcode.getGs1();          // null: not GS1 data
 * if (gs1 != null && gs1.isValid()) {
 *     String gtin = gs1.get("01");         // "09501101530003"
 *     String expiry = gs1.getElement("17").getDate();   // "2014-07-04"
 * } else if (gs1 != null) {
 *     Gs1Error e = gs1.getErrors().get(0); // (01) at 15: check digit 2, computed 3
 * }
 * }</pre>
 *
 * <p>Faults are values, not exceptions: {@link #getErrors()} names each with
 * its AI, offset and {@link Gs1Error.Rule}. An error that stops the split
 * (an unknown AI, a value cut short, a missing separator) ends
 * {@link #getElements()} before it; the others (a bad check digit, a date
 * that does not exist) leave the element in. Relations between AIs (an AI
 * that requires or excludes another) are only warnings: one code may lack a
 * partner that is in another code on the same item.
 *
 * <p>Parsing is plain code on the caller's thread, done when asked for;
 * dates with two-digit years are placed by GS1's century rule relative to
 * "today", the clock's unless given. Immutable and safe to share.
 */
public final class Gs1Data {
    static final Charset LATIN1 = Charset.forName("ISO-8859-1");

    private final List<Gs1Element> elements;
    private final List<Gs1Error> errors;
    private final List<Gs1Error> warnings;
    private final long nowMillis;
    private final String[] dlPath;

    Gs1Data(ArrayList<Gs1Element> elements, ArrayList<Gs1Error> errors, ArrayList<Gs1Error> warnings, long nowMillis,
            String[] dlPath) {
        this.elements = Collections.unmodifiableList(elements);
        this.errors = errors == null ? Collections.<Gs1Error>emptyList() : Collections.unmodifiableList(errors);
        this.warnings = warnings == null ? Collections.<Gs1Error>emptyList() : Collections.unmodifiableList(warnings);
        this.nowMillis = nowMillis;
        this.dlPath = dlPath;
    }

    /**
     * Whether an AIM identifier marks GS1 element strings: {@code ]C1}
     * (GS1-128), {@code ]e0} (GS1 DataBar, composites: any {@code ]e}),
     * {@code ]d2} (GS1 DataMatrix), {@code ]Q3} (GS1 QR), {@code ]J1}
     * (GS1 DotCode), {@code ]z1} (Aztec with FNC1 first).
     *
     * @param aimId the identifier, or null
     * @return true for those
     */
    public static boolean isGs1AimId(String aimId) {
        if (aimId == null || aimId.length() != 3 || aimId.charAt(0) != ']')
            return false;
        char c = aimId.charAt(1);
        char m = aimId.charAt(2);
        return c == 'e' || c == 'C' && m == '1' || c == 'd' && m == '2' || c == 'Q' && m == '3' || c == 'J' && m == '1'
                || c == 'z' && m == '1';
    }

    /**
     * Parses a code's data as GS1 element strings, with today as the
     * reference for the century rule. See
     * {@link #parse(byte[], String, long)}.
     *
     * @param data the code's bytes, without the AIM identifier
     * @param aimId the code's AIM identifier, or null where the engine sends none
     * @return the element strings; null when the data is not GS1 data
     */
    public static Gs1Data parse(byte[] data, String aimId) {
        return parse(data, aimId, System.currentTimeMillis());
    }

    /**
     * Parses a code's data as GS1 element strings. GS1 data is known by its
     * AIM identifier ({@link #isGs1AimId}); without one (null), by a GS
     * (0x1D) as first byte, which some engines send for the code's leading
     * FNC1. Plain Data Matrix ({@code ]d1}), QR ({@code ]Q1}), Code 128
     * ({@code ]C0}) and every other code are not GS1 data and give null.
     * A GS at the start after a GS1 identifier is taken as that marker too.
     *
     * @param data the code's bytes, without the AIM identifier
     * @param aimId the code's AIM identifier, or null where the engine sends none
     * @param nowMillis "today" for the century rule, in milliseconds since
     *     1970-01-01 UTC (a fixed value makes results repeatable)
     * @return the element strings, checked; null when the data is not GS1 data
     * @throws NullPointerException when data is null
     */
    public static Gs1Data parse(byte[] data, String aimId, long nowMillis) {
        int start;
        boolean leadingGs = data.length > 0 && data[0] == Gs1Parser.GS;
        if (isGs1AimId(aimId))
            start = leadingGs ? 1 : 0;
        else if (aimId == null && leadingGs)
            start = 1;
        else
            return null;
        Gs1Parser p = new Gs1Parser(nowMillis);
        p.elementString(data, start);
        return p.finish();
    }

    /**
     * Parses the bracketed form {@code (01)09501101530003(17)140704(10)AB-123}
     * with today as the reference for the century rule.
     *
     * @param text the bracketed form; {@code \(} stands for a '(' inside a value
     * @return the element strings, checked (a text that is not in that form
     *     gives an error of rule {@link Gs1Error.Rule#SYNTAX})
     * @throws NullPointerException when text is null
     */
    public static Gs1Data parseBracketed(String text) {
        return parseBracketed(text, System.currentTimeMillis());
    }

    /**
     * Parses the bracketed form with a given "today" for the century rule.
     *
     * @param text the bracketed form; {@code \(} stands for a '(' inside a value
     * @param nowMillis "today", in milliseconds since 1970-01-01 UTC
     * @return the element strings, checked
     * @throws NullPointerException when text is null
     */
    public static Gs1Data parseBracketed(String text, long nowMillis) {
        Gs1Parser p = new Gs1Parser(nowMillis);
        p.bracketed(text);
        return p.finish();
    }

    /**
     * Parses a GS1 Digital Link URI with today as the reference for the
     * century rule. See {@link #parseDigitalLink(String, long)}.
     *
     * @param uri the URI
     * @return the element strings, checked
     * @throws NullPointerException when uri is null
     */
    public static Gs1Data parseDigitalLink(String uri) {
        return parseDigitalLink(uri, System.currentTimeMillis());
    }

    /**
     * Parses a GS1 Digital Link URI
     * ({@code https://id.gs1.org/01/09520123456788/10/ABC1?17=180426}):
     * any host and path prefix, the primary key and its qualifiers in the
     * path, data attributes in the query; numeric AIs, and the short names
     * of GS1 Digital Link URI Syntax 1.2 ({@code gtin}, {@code lot},
     * {@code ser}, {@code exp}, ...). Query parameters that are not AIs are
     * ignored. The element strings come in URI order (path, then query) and
     * are checked as those of a code are.
     *
     * @param uri the URI
     * @param nowMillis "today", in milliseconds since 1970-01-01 UTC
     * @return the element strings, checked; a URI that breaks the syntax
     *     gives an error of rule {@link Gs1Error.Rule#SYNTAX} or
     *     {@link Gs1Error.Rule#DIGITAL_LINK}
     * @throws NullPointerException when uri is null
     */
    public static Gs1Data parseDigitalLink(String uri, long nowMillis) {
        Gs1Parser p = new Gs1Parser(nowMillis);
        Gs1DigitalLink.parse(p, uri);
        return p.finish();
    }

    /**
     * Whether the data has no errors (warnings are allowed).
     *
     * @return true when {@link #getErrors()} is empty
     */
    public boolean isValid() {
        return errors.isEmpty();
    }

    /**
     * What makes the data invalid, in the order found.
     *
     * @return the errors, unmodifiable; empty when valid
     */
    public List<Gs1Error> getErrors() {
        return errors;
    }

    /**
     * Relations between AIs that are not met ({@link Gs1Error.Rule#REQUIRES},
     * {@link Gs1Error.Rule#EXCLUDES}): worth showing, not a reason to refuse
     * the code. Not judged when an error stopped the split.
     *
     * @return the warnings, unmodifiable; empty when none
     */
    public List<Gs1Error> getWarnings() {
        return warnings;
    }

    /**
     * The element strings in the order of the data; when an error stopped
     * the split, those before it.
     *
     * @return the elements, unmodifiable
     */
    public List<Gs1Element> getElements() {
        return elements;
    }

    /**
     * The element string of an AI (the first, if it comes twice).
     *
     * @param ai the AI, "01"
     * @return the element; null when the data has none
     */
    public Gs1Element getElement(String ai) {
        for (int i = 0; i < elements.size(); ++i)
            if (elements.get(i).getAi().equals(ai))
                return elements.get(i);
        return null;
    }

    /**
     * The value of an AI (the first, if it comes twice).
     *
     * @param ai the AI, "01"
     * @return the value; null when the data has none
     */
    public String get(String ai) {
        Gs1Element e = getElement(ai);
        return e == null ? null : e.getValue();
    }

    /**
     * The bracketed form, as printed under a code:
     * {@code (01)09501101530003(17)140704(10)AB-123}. Values are written as
     * they are: one holding '(' cannot be read back unambiguously.
     *
     * @return the text; empty when there are no elements
     */
    public String toBracketed() {
        StringBuilder b = new StringBuilder();
        for (Gs1Element e : elements)
            b.append('(').append(e.getAi()).append(')').append(e.getValue());
        return b.toString();
    }

    /**
     * The element string as a code holds it (after its leading FNC1): each
     * AI and value, a GS (0x1D) after every value without a predefined
     * length except the last.
     *
     * @return the text
     */
    public String toElementString() {
        StringBuilder b = new StringBuilder();
        for (int i = 0; i < elements.size(); ++i) {
            Gs1Element e = elements.get(i);
            b.append(e.getAi()).append(e.getValue());
            if (e.entry.fixed == 0 && i < elements.size() - 1)
                b.append(Gs1Parser.GS);
        }
        return b.toString();
    }

    /**
     * The element strings as a GS1 Digital Link URI under a host: the first
     * primary key (in data order) in the path with the most of its
     * qualifiers the data has, every other AI in the query, those with a
     * predefined length first. Data read from a URI keeps that URI's path.
     *
     * @param host "id.gs1.org", or a stem with scheme and path
     *     ("https://brand.example.com/products"); null for https://id.gs1.org
     * @return the URI; null when the data has no primary key or an AI that
     *     may not be a query attribute is left over
     */
    public String toDigitalLink(String host) {
        return Gs1DigitalLink.write(elements, dlPath, host);
    }

    /**
     * "Today" of the parse: the reference of the century rule.
     *
     * @return milliseconds since 1970-01-01 UTC
     */
    public long getNowMillis() {
        return nowMillis;
    }

    /** @return the bracketed form, with the count of errors when there are any */
    @Override
    public String toString() {
        return "Gs1Data[" + toBracketed() + (errors.isEmpty() ? "" : ", " + errors.size() + " errors") + "]";
    }
}
