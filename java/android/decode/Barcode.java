package android.decode;

import android.decode.gs1.Gs1Data;

import java.nio.charset.Charset;

/**
 * One decoded code, with all of the engine's framing removed: its bytes,
 * what symbology it is, and when it was read.
 *
 * <p>The symbology comes from the SSI code type where the engine family gives
 * one (SSI decode-data packets), else from the AIM identifier the engine puts
 * in front of the code when it is set to and the session was told so
 * ({@link ScanSession#setAimIdPrefixes}). A code of another family without
 * that has neither: {@link #getSymbologyName()} and {@link #getAimId()} are
 * null and {@link #getSymbology()} is {@link Symbology#UNKNOWN}.
 */
public final class Barcode {
    private final byte[] data;
    private final int codeType;
    private final String aimId;
    private final long timestampNanos;
    private final long timestampMillis;
    /** The AIM identifier came in front of the code and was taken off it. */
    final boolean aimPrefixTaken;
    /** The app's charset for codes without ECI; null: by the rules. */
    private final Charset defaultCharset;
    /**
     * The ECI protocol is in effect for this code ({@link #eci()}); with
     * eciTransmission the session was told the engine sends designators.
     */
    private final boolean eci;
    /** getGs1() once worked out (the value is immutable: a race only parses twice). */
    private Gs1Data gs1;

    Barcode(byte[] data, int codeType, String aimId, boolean aimPrefixTaken, boolean eciTransmission,
            Charset defaultCharset, long timestampNanos, long timestampMillis) {
        this.data = data;
        this.defaultCharset = defaultCharset;
        this.eci = aimPrefixTaken ? AimPrefix.eci(aimId) : eciTransmission && CodeText.designator(data, 0) >= 0;
        this.codeType = codeType;
        this.aimId = aimId;
        this.aimPrefixTaken = aimPrefixTaken;
        this.timestampNanos = timestampNanos;
        this.timestampMillis = timestampMillis;
    }

    /**
     * The barcode for the code bytes[off..off+len) as the data port gave them.
     * With aimPrefixed (the engine sends AIM identifiers) an identifier at
     * the start is taken off the data into {@link #getAimId()}; bytes that
     * do not start with one are kept whole, and the identifier is then the
     * code type's usual one (or null), or its GS1 one when the data starts
     * with GS (FNC1 in first position).
     */
    static Barcode of(int codeType, byte[] bytes, int off, int len, boolean aimPrefixed, long nanos, long millis) {
        return of(codeType, bytes, off, len, aimPrefixed, false, null, nanos, millis);
    }

    /**
     * As {@link #of(int, byte[], int, int, boolean, long, long)}, for a
     * session that was told the engine sends ECI designators and that has
     * the app's charset for codes without ECI (null for none).
     */
    static Barcode of(int codeType, byte[] bytes, int off, int len, boolean aimPrefixed, boolean eciTransmission,
            Charset defaultCharset, long nanos, long millis) {
        String aim = aimPrefixed ? AimPrefix.parse(bytes, off, len) : null;
        boolean taken = aim != null;
        if (taken) {
            off += AimPrefix.LENGTH;
            len -= AimPrefix.LENGTH;
        } else if (codeType >= 0) {
            aim = SsiCodeTypes.aimId(codeType);
            if (len > 0 && bytes[off] == 0x1D)
                aim = AimPrefix.fnc1First(aim);
        }
        byte[] data = new byte[len];
        System.arraycopy(bytes, off, data, 0, len);
        return new Barcode(data, codeType, aim, taken, eciTransmission, defaultCharset, nanos, millis);
    }

    /**
     * The decoded bytes, without the AIM identifier when the session takes it
     * off.
     *
     * @return the bytes; the array belongs to the caller: it may keep or change it
     */
    public byte[] getData() {
        return data;
    }

    /**
     * The SSI code type byte of the decode-data packet (0x03 Code 128, 0x0B
     * EAN-13, ...). SSI engines sending decode-data packets only.
     *
     * @return the byte, 0 to 255; -1 for the other families and for SSI
     *     engines sending bare codes, which give none
     */
    public int getCodeType() {
        return codeType;
    }

    /**
     * The symbology as shown to users: "Code 128", "EAN-13 + 5", "QR Code".
     * From the code type where there is one: a type the table lacks gives
     * "unknown 0x7E", a type public tables name differently gets the byte
     * beside its name ("Matrix 2 of 5 (0x39)"). Otherwise from the AIM
     * identifier the engine sent ("GS1-128" for ]C1, "EAN/UPC" for ]E0).
     *
     * @return the name; null when the code has neither a code type nor an
     *     AIM identifier
     */
    public String getSymbologyName() {
        if (codeType >= 0)
            return typeName(codeType);
        return aimId == null ? null : Symbology.nameOf(aimId);
    }

    /** The name of an SSI code type as {@link #getSymbologyName()} gives it. */
    static String typeName(int codeType) {
        String name = SsiCodeTypes.name(codeType);
        String hex = String.format("0x%02X", codeType);
        if (name == null)
            return "unknown " + hex;
        return SsiCodeTypes.isUncertain(codeType) ? name + " (" + hex + ")" : name;
    }

    /**
     * The kind of code, to switch on: from the code character of
     * {@link #getAimId()}.
     *
     * @return the symbology; {@link Symbology#UNKNOWN} when no AIM identifier
     *     is known (also for some SSI code types, postal codes among them:
     *     {@link #getSymbologyName()} names those), never null
     */
    public Symbology getSymbology() {
        return Symbology.fromAimId(aimId);
    }

    /**
     * The AIM identifier (ISO/IEC 15424): {@code ]C0}, {@code ]E3}, ... The
     * one the engine sent in front of the code when the session takes it
     * off; otherwise, for an SSI code type, the identifier an engine at its
     * defaults gives it (the modifier can differ with the engine's check
     * digit and add-on settings).
     *
     * @return the identifier; null where none is known
     */
    public String getAimId() {
        return aimId;
    }

    /**
     * When the code's last byte was read from the data port, on the
     * {@link System#nanoTime()} clock: for intervals between codes.
     *
     * @return the time in nanoseconds
     */
    public long getTimestampNanos() {
        return timestampNanos;
    }

    /**
     * When the code's last byte was read from the data port, as wall-clock
     * time: milliseconds since 1970-01-01 UTC, as
     * {@link System#currentTimeMillis()} gives them. For showing and storing;
     * it jumps when the device's clock is set.
     *
     * @return the time in milliseconds
     */
    public long getTimestampMillis() {
        return timestampMillis;
    }

    /**
     * The code's GS1 data (GS1-128, GS1 DataBar, GS1 DataMatrix, GS1 QR, GS1
     * DotCode, known by the AIM identifier, or by a leading GS where the
     * engine sends none): {@code Gs1Data.parse(getData(), getAimId())},
     * worked out on the caller's thread when first asked for. GS1 data
     * under ECI ({@code ]Q4}, {@code ]d5}, {@code ]z4}) is parsed from
     * {@link #getContent()} as {@code ]Q3}, {@code ]d2}, {@code ]z1}.
     *
     * @return the element strings, checked; null when the code is not GS1 data
     */
    public Gs1Data getGs1() {
        Gs1Data g = gs1;
        if (g == null) {
            if (!eci())
                g = Gs1Data.parse(data, aimId);
            else if (AimPrefix.gs1WithoutEci(aimId) != null)
                g = Gs1Data.parse(getContent(), AimPrefix.gs1WithoutEci(aimId));
            gs1 = g;
        }
        return g;
    }

    /**
     * Whether the ECI protocol is in effect for this code: the modifier of
     * the AIM identifier the engine sent says so ({@code ]Q2}, {@code ]d4},
     * ...); or, where no identifier came in front of the code, the session
     * was told the engine sends designators and the data starts with one.
     * Worked out once, from the bytes as they came.
     */
    private boolean eci() {
        return eci;
    }

    /**
     * The code's text as the symbol meant it. Under the ECI protocol (the
     * AIM identifier's modifier says so) each part of the data in the
     * charset its ECI designator names, the designators taken out and
     * doubled backslashes made single. Otherwise: bytes that are valid UTF-8
     * with a multi-byte character are UTF-8; else the session's charset for
     * codes without ECI ({@link ScanSession#setDefaultCharset}) where the
     * app chose one; else the symbology's default, ISO-8859-1 (for a QR Code
     * whose bytes hold 80-9F and are Shift_JIS, Shift_JIS: its Kanji mode).
     * Never throws; no byte is dropped: U+FFFD only where the charset used
     * decodes a byte so, and an ECI without a charset here reads as
     * ISO-8859-1, one character per byte.
     *
     * @return the text, worked out on each call
     */
    public String getText() {
        return CodeText.text(data, aimId, eci(), defaultCharset);
    }

    /**
     * The charset {@link #getText()} uses: of the first part when ECIs
     * switch it within the code.
     *
     * @return the charset, never null
     */
    public Charset getTextCharset() {
        return CodeText.charset(data, aimId, eci(), defaultCharset);
    }

    /**
     * The first ECI number in the code (26 for UTF-8, 3 for ISO-8859-1, ...).
     *
     * @return the number; -1 when the ECI protocol is not in effect or the
     *     data holds no designator
     */
    public int getEci() {
        return CodeText.eci(data, eci());
    }

    /**
     * The data without the ECI protocol's escapes: designators taken out,
     * doubled backslashes made single, every other byte as it came. For
     * apps that want the bytes of a code that may hold ECIs.
     *
     * @return a new array under the ECI protocol; otherwise
     *     {@link #getData()} itself
     */
    public byte[] getContent() {
        return CodeText.content(data, eci());
    }

    /**
     * The bytes as text in a charset the app names, ignoring ECIs.
     *
     * @param charset the character set of the code's bytes
     * @return the text
     */
    public String getText(Charset charset) {
        return new String(data, charset);
    }

    /**
     * The code for logs: printable ASCII as it is, other bytes as
     * {@code \xNN}, then the symbology.
     *
     * @return for example {@code Barcode[4006381333931, EAN-13, ]E0]}
     */
    @Override
    public String toString() {
        StringBuilder s = new StringBuilder("Barcode[");
        for (byte b : data) {
            int c = b & 0xFF;
            if (c >= 0x20 && c < 0x7F)
                s.append((char) c);
            else
                s.append(String.format("\\x%02x", c));
        }
        String name = getSymbologyName();
        if (name != null)
            s.append(", ").append(name);
        if (aimId != null)
            s.append(", ").append(aimId);
        return s.append(']').toString();
    }
}
