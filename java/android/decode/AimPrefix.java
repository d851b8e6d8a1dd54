package android.decode;

/**
 * The AIM identifier (ISO/IEC 15424) an engine set to send one puts in front
 * of every code: {@code ]}, a code character (a letter: {@code C} Code 128,
 * {@code E} EAN/UPC, {@code Q} QR Code, ...) and a modifier, a digit or a
 * capital letter ({@code ]C0}, {@code ]E3}, {@code ]zC}). Pure: no state.
 */
final class AimPrefix {
    /** Bytes an identifier takes in front of the code. */
    static final int LENGTH = 3;

    private AimPrefix() {
    }

    /**
     * The identifier that b[off..off+len) starts with.
     *
     * @return the identifier as text ("]C0"), or null when the bytes do not
     *     start with one: shorter than three bytes, no {@code ]}, a code
     *     character that is not an ASCII letter, a modifier that is neither
     *     a digit nor a capital letter
     */
    static String parse(byte[] b, int off, int len) {
        if (len < LENGTH || b[off] != ']')
            return null;
        char code = (char) (b[off + 1] & 0xFF);
        char modifier = (char) (b[off + 2] & 0xFF);
        boolean letter = (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z');
        boolean mod = (modifier >= '0' && modifier <= '9') || (modifier >= 'A' && modifier <= 'Z');
        if (!letter || !mod)
            return null;
        return new String(new char[] {']', code, modifier});
    }
}
