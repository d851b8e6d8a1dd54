package android.decode;
import static rig.Check.check;
import static rig.Ssi.decode;
import static rig.Ssi.packet;
import rig.Bytes;
import rig.Devices;
import rig.Ssi;


import android.decode.gs1.Gs1Data;

import java.nio.charset.StandardCharsets;

/**
 * What a barcode says about itself, without natives: the AIM prefix parser
 * as a table of byte strings, and barcodes made from code type, bytes and
 * the session's AIM setting as a table of what the app then reads.
 */
public final class BarcodeTest {
    public static void main(String[] args) {
        aimPrefixes();
        barcodes();
        codeCharacters();
        gs1();
        check.finish();
    }

    static boolean same(Object a, Object b) {
        return a == null ? b == null : a.equals(b);
    }

    static byte[] ascii(String s) {
        return s.getBytes(StandardCharsets.ISO_8859_1);
    }

    // ---- the parser ------------------------------------------------------------------

    /** Bytes (after two guard bytes that are not part of the code), and the identifier or null. */
    static void aimPrefixes() {
        System.out.println("== AIM prefixes taken and refused");
        String[][] rows = {
            {"]C0ABC", "]C0"},
            {"]E34006381333931", "]E3"},
            {"]zC", "]zC"},        // a capital letter as modifier (Aztec Rune), nothing after it
            {"]d1x", "]d1"},       // lower-case code character
            {"]", null},           // the bracket alone
            {"]C", null},          // no modifier
            {"]Cx1", null},        // lower-case modifier
            {"]C-1", null},        // a modifier that is no digit or letter
            {"]0C1", null},        // a digit as code character
            {"C0ABC", null},       // no bracket
            {"[C0ABC", null},
            {"", null},
        };
        for (String[] r : rows) {
            byte[] code = ascii(r[0]);
            byte[] framed = new byte[code.length + 4];
            framed[0] = ']';  // guard bytes around the code: the parser reads only off..off+len
            framed[1] = 'C';
            System.arraycopy(code, 0, framed, 2, code.length);
            framed[framed.length - 2] = '0';
            framed[framed.length - 1] = '0';
            String got = AimPrefix.parse(framed, 2, code.length);
            check.that(same(r[1], got), "\"" + r[0] + "\" -> " + r[1] + (same(r[1], got) ? "" : " (got " + got + ")"));
        }
        // a byte above 0x7F is no letter, whatever it looks like in some code page
        byte[] high = {']', (byte) 0xC3, '0'};
        check.that(AimPrefix.parse(high, 0, 3) == null, "a code character above ASCII is refused");
    }

    // ---- code characters -------------------------------------------------------------

    /**
     * Every letter as the code character of an identifier: the symbology an
     * app switches on and the name it shows. Upper and lower case are other
     * symbologies ({@code ]d} Data Matrix, {@code ]D} Code One); letters no
     * symbology here has are UNKNOWN and named by the identifier.
     */
    static void codeCharacters() {
        System.out.println("== every AIM code character, both cases");
        String[][] known = {
            {"A", "CODE_39", "Code 39"}, {"B", "TELEPEN", "Telepen"}, {"C", "CODE_128", "Code 128"},
            {"D", "CODE_ONE", "Code One"}, {"E", "EAN_UPC", "EAN/UPC"}, {"F", "CODABAR", "Codabar"},
            {"G", "CODE_93", "Code 93"}, {"H", "CODE_11", "Code 11"}, {"I", "INTERLEAVED_2_OF_5", "Interleaved 2 of 5"},
            {"J", "DOTCODE", "DotCode"}, {"K", "CODE_16K", "Code 16K"}, {"L", "PDF417", "PDF417"},
            {"M", "MSI", "MSI"}, {"O", "CODABLOCK", "Codablock"}, {"P", "PLESSEY", "Plessey"},
            {"Q", "QR_CODE", "QR Code"}, {"R", "IATA_2_OF_5", "IATA 2 of 5"},
            {"S", "INDUSTRIAL_2_OF_5", "Discrete (Industrial) 2 of 5"}, {"T", "CODE_49", "Code 49"},
            {"U", "MAXICODE", "MaxiCode"}, {"X", "OTHER", "other symbology"}, {"Z", "NON_BARCODE", "non-barcode data"},
            {"d", "DATA_MATRIX", "Data Matrix"}, {"e", "GS1_DATABAR", "GS1 DataBar"}, {"h", "HAN_XIN", "Han Xin"},
            {"o", "OCR", "OCR"}, {"z", "AZTEC", "Aztec"},
        };
        int unknown = 0;
        for (char c : "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz".toCharArray()) {
            String want = "UNKNOWN";
            String wantName = null;
            for (String[] k : known)
                if (k[0].charAt(0) == c) {
                    want = k[1];
                    wantName = k[2];
                }
            String aim = "]" + c + "0";
            if (wantName == null) {
                wantName = "AIM " + aim;
                ++unknown;
            }
            Barcode b = Barcode.of(-1, ascii(aim + "123"), 0, 6, true, 0L, 0L);
            Symbology got = b.getSymbology();
            boolean ok = got.name().equals(want) && Symbology.fromAimId(aim) == got && wantName.equals(b.getSymbologyName())
                    && (got == Symbology.UNKNOWN || got.getCodeCharacter() == c);
            check.that(ok, aim + " -> " + want + ", \"" + wantName + "\"" + (ok ? "" : " (got " + got + ", \""
                    + b.getSymbologyName() + "\")"));
        }
        check.that(unknown == 52 - known.length, "every symbology of the table was met once");
        check.that(Symbology.values().length == known.length + 1, "the enum has the table's symbologies and UNKNOWN");
    }

    // ---- barcodes ---------------------------------------------------------------------

    static final class Row {
        final String what;
        final int type;
        final String bytes;
        final boolean prefixed;
        final String data;
        final String name;
        final String aim;
        final Symbology symbology;

        Row(String what, int type, String bytes, boolean prefixed, String data, String name, String aim, Symbology symbology) {
            this.what = what;
            this.type = type;
            this.bytes = bytes;
            this.prefixed = prefixed;
            this.data = data;
            this.name = name;
            this.aim = aim;
            this.symbology = symbology;
        }
    }

    static void barcodes() {
        System.out.println("== barcodes: symbology from the code type or the AIM identifier");
        Row[] rows = {
            new Row("SSI Code 128", 0x03, "ABC-1", false, "ABC-1", "Code 128", "]C0", Symbology.CODE_128),
            new Row("SSI EAN-13 with a 5-digit add-on", 0x8B, "978020137962490000", false,
                    "978020137962490000", "EAN-13 + 5", "]E3", Symbology.EAN_UPC),
            new Row("SSI QR Code", 0x1C, "https://x", false, "https://x", "QR Code", "]Q1", Symbology.QR_CODE),
            new Row("SSI byte the table lacks", 0x7E, "x", false, "x", "unknown 0x7E", null, Symbology.UNKNOWN),
            new Row("SSI name public tables disagree on", 0x39, "12", false, "12", "Matrix 2 of 5 (0x39)", "]X0",
                    Symbology.OTHER),
            new Row("SSI postal code: a name, no AIM identifier", 0x1E, "1", false, "1", "US Postnet", null,
                    Symbology.UNKNOWN),
            new Row("SSI type with the engine's own prefix: the prefix wins", 0x03, "]C1(01)0", true,
                    "(01)0", "Code 128", "]C1", Symbology.CODE_128),
            new Row("no code type, no setting: bytes as they are", -1, "]C0ABC", false, "]C0ABC", null, null,
                    Symbology.UNKNOWN),
            new Row("no code type, prefix taken off", -1, "]E04006381333931", true, "4006381333931", "EAN/UPC", "]E0",
                    Symbology.EAN_UPC),
            new Row("no code type, modifier naming GS1-128", -1, "]C1(01)0", true, "(01)0", "GS1-128", "]C1",
                    Symbology.CODE_128),
            new Row("no code type, code character nobody has", -1, "]W0ABC", true, "ABC", "AIM ]W0", "]W0",
                    Symbology.UNKNOWN),
            new Row("setting on, code without prefix: kept whole", -1, "ABC", true, "ABC", null, null, Symbology.UNKNOWN),
            new Row("setting on, bad modifier: kept whole", -1, "]CxABC", true, "]CxABC", null, null, Symbology.UNKNOWN),
            new Row("setting on, SSI code without prefix: the table's identifier", 0x0B, "4006381333931", true,
                    "4006381333931", "EAN-13", "]E0", Symbology.EAN_UPC),
        };
        for (Row r : rows) {
            byte[] code = ascii(r.bytes);
            byte[] buf = new byte[code.length + 2]; // the code at offset 1, one stray byte each side
            buf[0] = ']';
            System.arraycopy(code, 0, buf, 1, code.length);
            buf[buf.length - 1] = 'Z';
            Barcode b = Barcode.of(r.type, buf, 1, code.length, r.prefixed, 123L, 1_700_000_000_000L);
            String data = new String(b.getData(), StandardCharsets.ISO_8859_1);
            boolean ok = same(r.data, data) && same(r.name, b.getSymbologyName()) && same(r.aim, b.getAimId())
                    && r.symbology == b.getSymbology() && b.getCodeType() == r.type;
            check.that(ok, r.what + (ok ? "" : ": got " + data + " | " + b.getSymbologyName() + " | " + b.getAimId() + " | "
                    + b.getSymbology() + " | " + b.getCodeType()));
        }
    }

    /** Barcode.getGs1(): GS1 data by the code type's AIM identifier or one sent in front, worked out once. */
    static void gs1() {
        System.out.println("== getGs1");
        String data = "01095011015300031714070410AB-123";
        byte[] raw = ascii("0109501101530003\u001d10AB");
        Barcode gs1128 = Barcode.of(0x0F, raw, 0, raw.length, false, 0, 0);
        Gs1Data g = gs1128.getGs1();
        String bracketed = g == null ? null : g.toBracketed();
        check.that("(01)09501101530003(10)AB".equals(bracketed), "GS1-128 barcode: " + bracketed);
        check.that(gs1128.getGs1() == g, "the second getGs1() gives the same object");
        check.that(Barcode.of(0x03, raw, 0, raw.length, false, 0, 0).getGs1() == null, "Code 128 barcode: no GS1 data");
        Barcode prefixed = Barcode.of(-1, ascii("]d2" + data), 0, data.length() + 3, true, 0, 0);
        check.that("AB-123".equals(prefixed.getGs1().get("10")), "]d2 sent in front: (10) " + prefixed.getGs1().get("10"));
        check.that(g != null && "010950110153000310AB".equals(g.toElementString()), "element string written back");
    }
}
