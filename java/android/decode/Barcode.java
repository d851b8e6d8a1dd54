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
    /** getGs1() once worked out (the value is immutable: a race only parses twice). */
    private Gs1Data gs1;

    Barcode(byte[] data, int codeType, String aimId, boolean aimPrefixTaken, long timestampNanos, long timestampMillis) {
        this.data = data;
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
     * code type's usual one (or null).
     */
    static Barcode of(int codeType, byte[] bytes, int off, int len, boolean aimPrefixed, long nanos, long millis) {
        String aim = aimPrefixed ? AimPrefix.parse(bytes, off, len) : null;
        boolean taken = aim != null;
        if (taken) {
            off += AimPrefix.LENGTH;
            len -= AimPrefix.LENGTH;
        } else if (codeType >= 0) {
            aim = SsiCodeTypes.aimId(codeType);
        }
        byte[] data = new byte[len];
        System.arraycopy(bytes, off, data, 0, len);
        return new Barcode(data, codeType, aim, taken, nanos, millis);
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
        if (codeType >= 0) {
            String name = SsiCodeTypes.name(codeType);
            String hex = String.format("0x%02X", codeType);
            if (name == null)
                return "unknown " + hex;
            return SsiCodeTypes.isUncertain(codeType) ? name + " (" + hex + ")" : name;
        }
        return aimId == null ? null : Symbology.nameOf(aimId);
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
     * worked out on the caller's thread when first asked for.
     *
     * @return the element strings, checked; null when the code is not GS1 data
     */
    public Gs1Data getGs1() {
        Gs1Data g = gs1;
        if (g == null) {
            g = Gs1Data.parse(data, aimId);
            gs1 = g;
        }
        return g;
    }

    /**
     * The bytes as text (codes are mostly ASCII; ISO-8859-1 keeps every byte).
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
