package android.decode;

import java.util.Locale;

/**
 * Which SSI parameter a name means, and which one turns a symbology on: the
 * names users see are the session's own, the titles of the parameter table
 * and the symbology names of the code-type table ({@link Barcode#getSymbologyName()}).
 */
final class ParameterNames {
    private ParameterNames() {
    }

    /**
     * The parameter of a constant's name in any case ({@code "qr_code"}), a
     * title ({@code "Code 39"}) or, for a symbology enable, the name the
     * session gives its codes ({@code "EAN-13"}, {@code "GS1-128 (EAN-128)"},
     * {@code "Matrix 2 of 5 (0x39)"}); case does not count. Null for none.
     */
    static SsiParameter forName(String name) {
        String upper = name.toUpperCase(Locale.ROOT);
        for (SsiParameter p : SsiParameter.values())
            if (p.name().equals(upper))
                return p;
        for (SsiParameter p : SsiParameter.values())
            if (p.getTitle().equalsIgnoreCase(name))
                return p;
        for (SsiParameter p : SsiParameter.values())
            if (p.isSymbology() && name.equalsIgnoreCase(Barcode.typeName(p.codeType())))
                return p;
        for (SsiParameter p : SsiParameter.values())
            if (p.isSymbology() && name.equalsIgnoreCase(SsiCodeTypes.name(p.codeType())))
                return p;
        return null;
    }

    /**
     * The enable parameter whose codes the session names as the symbology is
     * named ({@code CODE_128} for "Code 128", {@code DISCRETE_2_OF_5} for
     * "Discrete (Industrial) 2 of 5"); null where none is (EAN/UPC and GS1
     * DataBar have an enable per variant).
     */
    static SsiParameter enableOf(Symbology s) {
        if (s.getDisplayName() == null)
            return null;
        for (SsiParameter p : SsiParameter.values())
            if (p.isSymbology() && s.getDisplayName().equals(SsiCodeTypes.name(p.codeType())))
                return p;
        return null;
    }
}
