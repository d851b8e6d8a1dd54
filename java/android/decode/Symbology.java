package android.decode;

/**
 * The kind of code a {@link Barcode} is, by the code character of its AIM
 * identifier (ISO/IEC 15424): the type to switch on. Finer distinctions
 * (EAN-8 or EAN-13, with or without an add-on) are in
 * {@link Barcode#getSymbologyName()} and the modifier of
 * {@link Barcode#getAimId()}.
 */
public enum Symbology {
    /** Code 39 and its variants ({@code ]A}). */
    CODE_39('A', "Code 39"),
    /** Telepen ({@code ]B}). */
    TELEPEN('B', "Telepen"),
    /** Code 128, GS1-128 and ISBT-128 ({@code ]C}). */
    CODE_128('C', "Code 128"),
    /** Code One ({@code ]D}). */
    CODE_ONE('D', "Code One"),
    /** EAN-13, EAN-8, UPC-A, UPC-E, with or without add-on ({@code ]E}). */
    EAN_UPC('E', "EAN/UPC"),
    /** Codabar ({@code ]F}). */
    CODABAR('F', "Codabar"),
    /** Code 93 ({@code ]G}). */
    CODE_93('G', "Code 93"),
    /** Code 11 ({@code ]H}). */
    CODE_11('H', "Code 11"),
    /** Interleaved 2 of 5 and ITF-14 ({@code ]I}). */
    INTERLEAVED_2_OF_5('I', "Interleaved 2 of 5"),
    /** DotCode ({@code ]J}). */
    DOTCODE('J', "DotCode"),
    /** Code 16K ({@code ]K}). */
    CODE_16K('K', "Code 16K"),
    /** PDF417 and MicroPDF417 ({@code ]L}). */
    PDF417('L', "PDF417"),
    /** MSI ({@code ]M}). */
    MSI('M', "MSI"),
    /** Codablock ({@code ]O}). */
    CODABLOCK('O', "Codablock"),
    /** Plessey ({@code ]P}). */
    PLESSEY('P', "Plessey"),
    /** QR Code, Micro QR and GS1 QR ({@code ]Q}). */
    QR_CODE('Q', "QR Code"),
    /** 2 of 5 with two-bar start and stop, IATA ({@code ]R}). */
    IATA_2_OF_5('R', "IATA 2 of 5"),
    /** 2 of 5 with three-bar start and stop, Industrial ({@code ]S}). */
    INDUSTRIAL_2_OF_5('S', "Discrete (Industrial) 2 of 5"),
    /** Code 49 ({@code ]T}). */
    CODE_49('T', "Code 49"),
    /** MaxiCode ({@code ]U}). */
    MAXICODE('U', "MaxiCode"),
    /** Other symbologies with an identifier of their own ({@code ]X}). */
    OTHER('X', "other symbology"),
    /** Data that came from no bar code, such as a keyboard ({@code ]Z}). */
    NON_BARCODE('Z', "non-barcode data"),
    /** Data Matrix and GS1 Data Matrix ({@code ]d}). */
    DATA_MATRIX('d', "Data Matrix"),
    /** GS1 DataBar and GS1 composites ({@code ]e}). */
    GS1_DATABAR('e', "GS1 DataBar"),
    /** Han Xin ({@code ]h}). */
    HAN_XIN('h', "Han Xin"),
    /** OCR-A, OCR-B ({@code ]o}). */
    OCR('o', "OCR"),
    /** Aztec and Aztec Rune ({@code ]z}). */
    AZTEC('z', "Aztec"),
    /** No AIM identifier is known for the code, or its code character is none of the above. */
    UNKNOWN('\0', null);

    /** Identifiers whose modifier names a symbology of its own. */
    private static final String[][] BY_MODIFIER = {
        {"]C1", "GS1-128"},
        {"]C4", "ISBT-128"},
        {"]E3", "EAN/UPC + add-on"},
        {"]E4", "EAN-8"},
        {"]I1", "ITF-14"},
        {"]J1", "GS1 DotCode"},
        {"]Q3", "GS1 QR"},
        {"]d2", "GS1 Data Matrix"},
        {"]e1", "GS1 Composite"},
        {"]zC", "Aztec Rune"},
    };

    /** values() copies its array on every call. */
    private static final Symbology[] ALL = values();

    private final char codeCharacter;
    private final String displayName;

    Symbology(char codeCharacter, String displayName) {
        this.codeCharacter = codeCharacter;
        this.displayName = displayName;
    }

    /**
     * The AIM code character, the letter after {@code ]} in the identifier.
     *
     * @return the code character; {@code '\0'} for {@link #UNKNOWN}
     */
    public char getCodeCharacter() {
        return codeCharacter;
    }

    /**
     * The symbology's name as shown to users.
     *
     * @return the name ("Code 128", "EAN/UPC", "QR Code"); null for {@link #UNKNOWN}
     */
    public String getDisplayName() {
        return displayName;
    }

    /**
     * The SSI parameter that turns this symbology on and off, for
     * {@link ScanSession#enableSymbologies} and profiles: the enable whose
     * codes the session names as this symbology is named.
     *
     * @return the parameter ({@link SsiParameter#CODE_39} for
     *     {@link #CODE_39}); null where the table has none, and for
     *     {@link #EAN_UPC} and {@link #GS1_DATABAR}, whose variants each have
     *     their own ({@link SsiParameter#EAN_13}, {@link SsiParameter#UPC_A}, ...)
     */
    public SsiParameter getEnableParameter() {
        return ParameterNames.enableOf(this);
    }

    /**
     * The symbology an AIM identifier names.
     *
     * @param aimId an identifier such as {@code "]C0"}, or null
     * @return the symbology of its code character; {@link #UNKNOWN} for
     *     null, a text that is not an identifier or a code character no
     *     symbology here has
     */
    public static Symbology fromAimId(String aimId) {
        if (aimId == null || aimId.length() != 3 || aimId.charAt(0) != ']')
            return UNKNOWN;
        char c = aimId.charAt(1);
        for (Symbology s : ALL)
            if (s.codeCharacter == c && s != UNKNOWN)
                return s;
        return UNKNOWN;
    }

    /**
     * A name for the code behind an AIM identifier, for codes whose engine
     * gives no code type: the symbology of the code character, or a finer
     * one where the modifier names one (]C1 GS1-128, ]E4 EAN-8, ...).
     *
     * @return the name; "AIM ]W0" for a code character none of these have
     */
    static String nameOf(String aimId) {
        for (String[] row : BY_MODIFIER)
            if (row[0].equals(aimId))
                return row[1];
        Symbology s = fromAimId(aimId);
        return s == UNKNOWN ? "AIM " + aimId : s.displayName;
    }
}
