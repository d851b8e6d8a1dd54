package android.decode;
import static rig.Check.check;
import static rig.Ssi.decode;
import static rig.Ssi.packet;
import rig.Bytes;
import rig.Devices;
import rig.Ssi;


import java.io.IOException;
import java.io.StringReader;
import java.text.ParseException;
import java.util.LinkedHashMap;
import java.util.Map;

/**
 * Profiles without an engine: every value form, every refusal (each bad
 * line named with its reason), the text form read back for every parameter
 * of the table, raw values; and the names users see, for
 * {@link SsiParameter#forName} and {@link Symbology#getEnableParameter()}.
 */
public final class ScanProfileTest {
    public static void main(String[] args) throws Exception {
        valueForms();
        refusals();
        everyParameterThroughText();
        names();
        enables();
        sample(System.getenv("NQS_SAMPLE_PROFILE"));
        check.finish();
    }

    static ScanProfile parse(String text) throws IOException, ParseException {
        return ScanProfile.parse(new StringReader(text));
    }

    // a line, the parameter, the value it sets, raw or not
    static final Object[][] FORMS = {
        {"trigger_mode = host", SsiParameter.TRIGGER_MODE, 8, false},
        {"TRIGGER_MODE=Presentation", SsiParameter.TRIGGER_MODE, 7, false},
        {"trigger_mode = 0", SsiParameter.TRIGGER_MODE, 0, false},
        {"code_39 = on", SsiParameter.CODE_39, 1, false},
        {"code_39 = OFF   # trailing comment", SsiParameter.CODE_39, 0, false},
        {"code_39 = 1", SsiParameter.CODE_39, 1, false},
        {"prefix_value = 0x0d", SsiParameter.PREFIX_VALUE, 13, false},
        {"prefix_value = 0XFF", SsiParameter.PREFIX_VALUE, 255, false},
        {"decode_session_timeout = 2.5s", SsiParameter.DECODE_SESSION_TIMEOUT, 25, false},
        {"decode_session_timeout = 3s", SsiParameter.DECODE_SESSION_TIMEOUT, 30, false},
        {"decode_session_timeout = .5s", SsiParameter.DECODE_SESSION_TIMEOUT, 5, false},
        {"decode_session_timeout = 0.55s", SsiParameter.DECODE_SESSION_TIMEOUT, 6, false},
        {"decode_session_timeout = 48", SsiParameter.DECODE_SESSION_TIMEOUT, 48, false},
        {"same_symbol_timeout = 0s", SsiParameter.SAME_SYMBOL_TIMEOUT, 0, false},
        {"hands_free_decode_session_timeout = 255", SsiParameter.HANDS_FREE_DECODE_SESSION_TIMEOUT, 255, false},
        {"\t data_matrix\t=\toff\t", SsiParameter.DATA_MATRIX, 0, false},
        {"beeper_volume = raw 8", SsiParameter.BEEPER_VOLUME, 8, true},
        {"beeper_volume = RAW 0x08  # the library's defaults", SsiParameter.BEEPER_VOLUME, 8, true},
        {"trigger_mode = raw 9", SsiParameter.TRIGGER_MODE, 9, true},
        {"trigger_mode = raw 255", SsiParameter.TRIGGER_MODE, 255, true},
    };

    static void valueForms() throws Exception {
        System.out.println("== every value form, alone and all in one file with comments and blank lines");
        for (Object[] row : FORMS) {
            ScanProfile p = parse((String) row[0]);
            SsiParameter param = (SsiParameter) row[1];
            check.that(p.getValues().size() == 1 && row[2].equals(p.getValues().get(param)) && p.isRaw(param) == (Boolean) row[3],
                    row[0] + " -> " + param + " = " + row[2] + (((Boolean) row[3]) ? " (raw)" : "") + "; got " + p.getValues());
        }
        ScanProfile p = parse("# a terminal's settings\n\ntrigger_mode = host\n  # indented comment\r\n"
                + "code_39 = off\r\ndecode_session_timeout = 2.5s\nprefix_value = 0x0d\nbeeper_volume = raw 8\n");
        check.that(new java.util.ArrayList<>(p.getValues().keySet()).equals(java.util.Arrays.asList(SsiParameter.TRIGGER_MODE,
                SsiParameter.CODE_39, SsiParameter.DECODE_SESSION_TIMEOUT, SsiParameter.PREFIX_VALUE,
                SsiParameter.BEEPER_VOLUME)), "settings kept in the file's order: " + p.getValues().keySet());
        check.that(parse("# nothing but comments\n\n").getValues().isEmpty(), "a file of comments is an empty profile");
    }

    /** The documented sample, as scanctl's test applies it. */
    static void sample(String path) throws Exception {
        System.out.println("== the sample profile of docs/");
        check.that(path != null, "NQS_SAMPLE_PROFILE names the sample");
        if (path == null)
            return;
        ScanProfile p;
        try (java.io.Reader r = new java.io.InputStreamReader(new java.io.FileInputStream(path), "UTF-8")) {
            p = ScanProfile.parse(r);
        }
        Map<SsiParameter, Integer> v = p.getValues();
        check.that(v.get(SsiParameter.TRIGGER_MODE) == 8 && v.get(SsiParameter.DECODE_SESSION_TIMEOUT) == 25
                && v.get(SsiParameter.CODE_39) == 0 && v.get(SsiParameter.DATA_MATRIX) == 1
                && v.get(SsiParameter.PREFIX_VALUE) == 2 && v.get(SsiParameter.BEEPER_VOLUME) == 8
                && p.isRaw(SsiParameter.BEEPER_VOLUME) && !p.isRaw(SsiParameter.PREFIX_VALUE),
                "its values: " + v);
    }

    // a line (alone as a file), the refusal
    static final String[][] REFUSED = {
        {"trigger_mode host", "line 1: 'trigger_mode host' is not name = value"},
        {"trigger = host", "line 1: 'trigger' is not a parameter name"},
        {"Code 39 = on", "line 1: 'Code 39' is not a parameter name"},
        {"= on", "line 1: '' is not a parameter name"},
        {"trigger_mode =", "line 1: trigger_mode has no value"},
        {"trigger_mode = 5", "line 1: trigger_mode = 5: trigger_mode takes level (0), presentation (7), host (8)"},
        {"trigger_mode = pulse", "line 1: trigger_mode = pulse: trigger_mode takes level (0), presentation (7), host (8)"},
        {"trigger_mode = 2.5s", "line 1: trigger_mode = 2.5s: trigger_mode takes level (0), presentation (7), host (8)"},
        {"code_39 = 2", "line 1: code_39 = 2: code_39 takes off (0), on (1)"},
        {"code_39 = yes", "line 1: code_39 = yes: code_39 takes off (0), on (1)"},
        {"decode_session_timeout = 10s", "line 1: decode_session_timeout = 10s: decode_session_timeout takes 5 to 99 (0.5 to 9.9 s)"},
        {"decode_session_timeout = 0.4s", "line 1: decode_session_timeout = 0.4s: decode_session_timeout takes 5 to 99 (0.5 to 9.9 s)"},
        {"decode_session_timeout = -5", "line 1: decode_session_timeout = -5: decode_session_timeout takes 5 to 99 (0.5 to 9.9 s)"},
        {"decode_session_timeout = 2.5 s", "line 1: decode_session_timeout = 2.5 s: decode_session_timeout takes 5 to 99 (0.5 to 9.9 s)"},
        {"prefix_value = 256", "line 1: prefix_value = 256: prefix_value takes 0 to 255"},
        {"prefix_value = 0x", "line 1: prefix_value = 0x: prefix_value takes 0 to 255"},
        {"prefix_value = 1s", "line 1: prefix_value = 1s: prefix_value takes 0 to 255"},
        {"beeper_volume = raw 256", "line 1: beeper_volume = raw 256: a raw value is a byte, 0 to 255"},
        {"beeper_volume = raw", "line 1: beeper_volume = raw: beeper_volume takes high (0), medium (1), low (2)"},
        {"beeper_volume = raw loud", "line 1: beeper_volume = raw loud: a raw value is a byte, 0 to 255"},
    };

    static void refusals() throws Exception {
        System.out.println("== every refusal names its line and why");
        for (String[] row : REFUSED) {
            String got;
            int offset = -1;
            try {
                parse(row[0]);
                got = "taken";
            } catch (ParseException e) {
                got = e.getMessage();
                offset = e.getErrorOffset();
            }
            check.that(row[1].equals(got) && offset == 1, "'" + row[0] + "' refused: " + got);
        }
        String got = null;
        int offset = -1;
        try {
            parse("# two bad lines among good ones\ncode_39 = on\ntrigger_mode = 5\ncode_39 = off\nqr_code = on\nfoo\n");
        } catch (ParseException e) {
            got = e.getMessage();
            offset = e.getErrorOffset();
        }
        check.that(("line 3: trigger_mode = 5: trigger_mode takes level (0), presentation (7), host (8)\n"
                + "line 4: code_39 is set on line 2 already\n"
                + "line 6: 'foo' is not name = value").equals(got) && offset == 3,
                "every bad line of a file named, one a line; the offset is the first: " + offset + " " + got);
    }

    /** A value of every parameter that is neither its smallest nor, where it can, its default. */
    static int someValue(SsiParameter p) {
        if (!p.getChoices().isEmpty()) {
            int last = -1;
            for (int v : p.getChoices().keySet())
                last = v;
            return last;
        }
        return p.getMax() - 1;
    }

    static void everyParameterThroughText() throws Exception {
        System.out.println("== every parameter of the table written and read back, raw values included");
        Map<SsiParameter, Integer> all = new LinkedHashMap<>();
        for (SsiParameter p : SsiParameter.values())
            all.put(p, someValue(p));
        ScanProfile p = ScanProfile.of(all);
        String text = p.toString();
        ScanProfile back = parse(text);
        check.that(back.equals(p) && back.getValues().size() == SsiParameter.values().length,
                "all " + SsiParameter.values().length + " parameters read back equal");
        check.that(text.contains("\ntrigger_mode = host\n") && text.contains("\ndecode_session_timeout = 9.8s\n")
                && text.contains("\ncode_39 = on\n") && text.contains("\nprefix_value = 254\n"),
                "values written by name, tenths in seconds, numbers plain:\n" + text);

        all.put(SsiParameter.BEEPER_VOLUME, 8);
        all.put(SsiParameter.TRIGGER_MODE, 9);
        ScanProfile withRaw = ScanProfile.of(all);
        check.that(withRaw.isRaw(SsiParameter.BEEPER_VOLUME) && withRaw.isRaw(SsiParameter.TRIGGER_MODE)
                && !withRaw.isRaw(SsiParameter.BEEPER_TONE), "values outside the table become raw, the others not");
        String rawText = withRaw.toString();
        check.that(rawText.contains("\nbeeper_volume = raw 8  # not a value of the table: beeper_volume takes high (0),"
                + " medium (1), low (2)\n"), "a raw value is written with what the table gives:\n" + rawText);
        check.that(parse(rawText).equals(withRaw), "and read back equal");
        check.that(!withRaw.equals(p), "a profile differing in two values is not equal");
    }

    // a name as users write it, the parameter (null: none)
    static final Object[][] NAMES = {
        {"code_39", SsiParameter.CODE_39},
        {"QR_CODE", SsiParameter.QR_CODE},
        {"Code 39", SsiParameter.CODE_39},
        {"code 39", SsiParameter.CODE_39},
        {"EAN-13", SsiParameter.EAN_13},
        {"EAN-13/JAN-13", SsiParameter.EAN_13},
        {"GS1-128", SsiParameter.GS1_128},
        {"GS1-128 (EAN-128)", SsiParameter.GS1_128},
        {"UPC-E0", SsiParameter.UPC_E},
        {"Matrix 2 of 5 (0x39)", SsiParameter.MATRIX_2_OF_5},
        {"Discrete (Industrial) 2 of 5", SsiParameter.DISCRETE_2_OF_5},
        {"GS1 DataBar (RSS-14)", SsiParameter.GS1_DATABAR_OMNIDIRECTIONAL},
        {"Trigger Mode", SsiParameter.TRIGGER_MODE},
        {"Code 3", null},
        {"EAN-13 + 5", null},
        {"", null},
    };

    static void names() {
        System.out.println("== forName takes the names users see");
        for (Object[] row : NAMES)
            check.that(SsiParameter.forName((String) row[0]) == row[1], "forName(\"" + row[0] + "\") is " + row[1]);
        for (SsiParameter p : SsiParameter.values()) {
            check.that(SsiParameter.forName(p.getTitle()) == p, p.getTitle() + " -> " + p);
            if (p.isSymbology())
                check.that(SsiParameter.forName(Barcode.typeName(p.codeType())) == p,
                        "the session's name of its codes, " + Barcode.typeName(p.codeType()) + " -> " + p);
        }
    }

    static void enables() {
        System.out.println("== a symbology's enable parameter");
        Object[][] rows = {
            {Symbology.CODE_39, SsiParameter.CODE_39}, {Symbology.CODE_128, SsiParameter.CODE_128},
            {Symbology.QR_CODE, SsiParameter.QR_CODE}, {Symbology.DATA_MATRIX, SsiParameter.DATA_MATRIX},
            {Symbology.INDUSTRIAL_2_OF_5, SsiParameter.DISCRETE_2_OF_5}, {Symbology.PDF417, SsiParameter.PDF417},
            {Symbology.DOTCODE, SsiParameter.DOTCODE}, {Symbology.EAN_UPC, null}, {Symbology.GS1_DATABAR, null},
            {Symbology.TELEPEN, null}, {Symbology.IATA_2_OF_5, null}, {Symbology.UNKNOWN, null},
        };
        for (Object[] row : rows)
            check.that(((Symbology) row[0]).getEnableParameter() == row[1], row[0] + " -> " + row[1]);
        // every enable given turns on codes of that very symbology
        for (Symbology s : Symbology.values()) {
            SsiParameter p = s.getEnableParameter();
            if (p != null)
                check.that(p.isSymbology() && Symbology.fromAimId(SsiCodeTypes.aimId(p.codeType())) == s,
                        s + ": " + p + " reads codes of " + SsiCodeTypes.aimId(p.codeType()));
        }
    }
}
