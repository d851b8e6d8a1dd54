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

    /**
     * Whether the identifier's modifier says the ECI protocol is in effect:
     * designators ({@code \000026}) in the data and every data backslash
     * doubled. QR Code 2, 4, 6; Data Matrix 4, 5, 6; Aztec 3, 4, 5, 9, A, B;
     * PDF417 1; MaxiCode 2, 3; Han Xin 1. PDF417's 0 ("1994 rules") cannot
     * tell and counts as no; DotCode's 3 and 4 are left out (one source, not
     * confirmed).
     *
     * @param aimId the identifier, or null
     * @return true for those modifiers
     */
    static boolean eci(String aimId) {
        if (aimId == null || aimId.length() != LENGTH)
            return false;
        char m = aimId.charAt(2);
        switch (aimId.charAt(1)) {
        case 'Q':
            return m == '2' || m == '4' || m == '6';
        case 'd':
            return m == '4' || m == '5' || m == '6';
        case 'z':
            return m >= '3' && m <= '5' || m == '9' || m == 'A' || m == 'B';
        case 'L':
        case 'h':
            return m == '1';
        case 'U':
            return m == '2' || m == '3';
        default:
            return false;
        }
    }

    /**
     * The GS1 identifier that an identifier of GS1 data under ECI stands
     * for once the designators are taken out: {@code ]Q4} is {@code ]Q3},
     * {@code ]d5} is {@code ]d2}, {@code ]z4} is {@code ]z1} (FNC1 in first
     * position with an ECI). {@code ]Q6}, {@code ]d6}, {@code ]z5} are FNC1
     * in second position, not GS1.
     *
     * @param aimId an identifier whose modifier says ECI
     * @return the GS1 identifier, or null when it is not GS1 data
     */
    static String gs1WithoutEci(String aimId) {
        if ("]Q4".equals(aimId))
            return "]Q3";
        if ("]d5".equals(aimId))
            return "]d2";
        if ("]z4".equals(aimId))
            return "]z1";
        return null;
    }

    /**
     * The identifier of a code whose data starts with GS (FNC1 in first
     * position) while the identifier known for it is the plain one of its
     * code type: the symbol itself says it holds GS1 data. {@code ]C0}
     * becomes {@code ]C1}, {@code ]d1} {@code ]d2}, {@code ]Q1} {@code ]Q3}.
     *
     * @param aimId the code type's identifier, or null
     * @return the GS1 identifier; aimId itself for every other one
     */
    static String fnc1First(String aimId) {
        if ("]C0".equals(aimId))
            return "]C1";
        if ("]d1".equals(aimId))
            return "]d2";
        if ("]Q1".equals(aimId))
            return "]Q3";
        return aimId;
    }
}
