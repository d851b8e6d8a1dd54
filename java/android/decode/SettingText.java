package android.decode;

import java.util.Locale;
import java.util.Map;

/**
 * A parameter's value as text, the forms scanctl's {@code ssi set NAME=VALUE}
 * takes: the value's name for on/off and choices ({@code on}, {@code host},
 * any case), a number (decimal or {@code 0x} hex), and for tenths of a second
 * also seconds ({@code 2.5s}). A value the parameter does not take is refused
 * with what it takes, in scanctl's words. Pure: no state, no I/O.
 */
final class SettingText {
    private SettingText() {
    }

    /**
     * The value a text stands for.
     *
     * @throws IllegalArgumentException "trigger_mode takes level (0),
     *     presentation (7), host (8)" for a text that is none of its values
     */
    static int parse(SsiParameter p, String text) {
        int v = valueOf(p, text);
        try {
            SsiSettings.check(p, v);
        } catch (IllegalArgumentException notTaken) {
            throw new IllegalArgumentException(name(p) + " takes " + takes(p));
        }
        return v;
    }

    /** The text a value is written as: its name, seconds for tenths ("2.5s"), else the number. */
    static String format(SsiParameter p, int value) {
        String name = p.getChoices().get(value);
        if (name != null)
            return name;
        if (p.getKind() == SsiParameter.Kind.TENTHS)
            return value / 10 + "." + value % 10 + "s";
        return Integer.toString(value);
    }

    /** What a parameter takes: "level (0), presentation (7), host (8)", "5 to 99 (0.5 to 9.9 s)". */
    static String takes(SsiParameter p) {
        StringBuilder out = new StringBuilder();
        for (Map.Entry<Integer, String> c : p.getChoices().entrySet())
            out.append(out.length() == 0 ? "" : ", ").append(c.getValue()).append(" (").append(c.getKey()).append(')');
        if (out.length() > 0)
            return out.toString();
        out.append(p.getMin()).append(" to ").append(p.getMax());
        if (p.getKind() == SsiParameter.Kind.TENTHS)
            out.append(String.format(Locale.ROOT, " (%.1f to %.1f s)", p.getMin() / 10.0, p.getMax() / 10.0));
        return out.toString();
    }

    /** The table's name of a parameter, as files and scanctl write it: "trigger_mode". */
    static String name(SsiParameter p) {
        return p.name().toLowerCase(Locale.ROOT);
    }

    /**
     * A number, decimal or 0x hex, 0 to 65535; -1 for anything else.
     */
    static int number(String text) {
        boolean hex = text.length() > 2 && text.charAt(0) == '0' && (text.charAt(1) == 'x' || text.charAt(1) == 'X');
        String digits = hex ? text.substring(2) : text;
        if (digits.isEmpty() || digits.length() > 5)
            return -1;
        int v = 0;
        for (int i = 0; i < digits.length(); i++) {
            int d = Character.digit(digits.charAt(i), hex ? 16 : 10);
            if (d < 0)
                return -1;
            v = v * (hex ? 16 : 10) + d;
        }
        return v <= 0xFFFF ? v : -1;
    }

    // -1 where the text is no form of a value
    private static int valueOf(SsiParameter p, String text) {
        String lower = text.toLowerCase(Locale.ROOT);
        for (Map.Entry<Integer, String> c : p.getChoices().entrySet())
            if (c.getValue().equals(lower))
                return c.getKey();
        if (p.getKind() == SsiParameter.Kind.TENTHS && lower.length() > 1 && lower.endsWith("s"))
            return seconds(lower.substring(0, lower.length() - 1));
        return number(text);
    }

    // "2.5" as tenths, rounded as scanctl rounds it; -1 for anything else
    private static int seconds(String s) {
        if (!s.matches("[0-9]{1,3}(\\.[0-9]+)?|\\.[0-9]+"))
            return -1;
        return (int) Math.round(Double.parseDouble(s) * 10);
    }
}
