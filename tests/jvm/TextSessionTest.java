import static rig.Check.check;
import rig.Bytes;
import rig.Check;
import rig.Devices;
import rig.Ssi;
import android.decode.Barcode;
import android.decode.ScanException;
import android.decode.ScanSession;
import android.decode.SsiParameter;
import java.nio.charset.Charset;
import java.nio.charset.StandardCharsets;
import sim.SimEngine;

/**
 * Codes with charsets and ECIs through a session against the simulated
 * engine. With the ECI protocol on (escape characters 1, AIM identifiers)
 * the ECI codes come with their designators and read as the symbol meant
 * them; a GBK label without ECI reads right once the app names GB18030.
 * With it off the engine does not send the ECI codes at all, and the
 * session reads the rest as before.
 */
public final class TextSessionTest extends SessionRig {
    static final String CODES = "qr_code:eci=26:\u0416,"
        + "qr_code:gbk:\u4E2D\u6587,"
        + "data_matrix:eci=3:A\u00E9Z<eci=7>A\u0449Z,"
        + "qr_code:eci=26:C:\\Test,"
        + "code_128:C:\\Test";

    public static void main(String[] args) throws Exception {
        start();
        group("escape characters on: ECI codes read as meant, the app's charset for the rest", TextSessionTest::eciOn);
        group("escape characters off: ECI codes not sent, the rest as before", TextSessionTest::eciOff);
        check.finish();
    }

    static Barcode read(ScanSession s) throws Exception {
        return s.scanOnce(3000);
    }

    static void expect(Barcode b, String aim, String text, String charset, int eci, String content) {
        check.equal(aim, b.getAimId(), "AIM identifier");
        check.equal(text, b.getText(), "text");
        check.equal(Charset.forName(charset), b.getTextCharset(), "charset");
        check.equal(eci, b.getEci(), "ECI");
        check.equal(content, new String(b.getContent(), StandardCharsets.ISO_8859_1), "content");
    }

    static void eciOn() throws Exception {
        Events ev = new Events();
        ScanSession s = openSsi(ev);
        SimEngine.set("SCANSIM_BARCODES", CODES);
        s.setEciTransmission(true);
        check.equal(1, s.getParameter(SsiParameter.ESCAPE_CHARACTERS), "the engine's escape characters");
        check.equal(1, s.getParameter(SsiParameter.TRANSMIT_CODE_ID), "and its AIM identifiers");
        s.setDefaultCharset(Charset.forName("GB18030"));
        Barcode b = read(s);
        expect(b, "]Q2", "\u0416", "UTF-8", 26, "\u00D0\u0096");
        check.equal("\\000026\u00D0\u0096", text(b), "the data as sent");
        expect(read(s), "]Q1", "\u4E2D\u6587", "GB18030", -1, "\u00D6\u00D0\u00CE\u00C4");
        expect(read(s), "]d4", "A\u00E9ZA\u0449Z", "ISO-8859-1", 3, "A\u00E9ZA\u00E9Z");
        b = read(s);
        expect(b, "]Q2", "C:\\Test", "UTF-8", 26, "C:\\Test");
        check.equal("\\000026C:\\\\Test", text(b), "the backslash doubled as sent");
        b = read(s);
        expect(b, "]C0", "C:\\Test", "GB18030", -1, "C:\\Test");
        check.that(b.getContent() == b.getData(), "without ECI the content is the data");
        // AIM identifiers off: the designator comes with nothing in front, and
        // the session, told E9 = 1, reads it still
        s.setAimIdentifiers(false);
        b = read(s);
        check.equal("\\000026\u00D0\u0096", text(b), "the designator first, no identifier");
        expect(b, "]Q1", "\u0416", "UTF-8", 26, "\u00D0\u0096");
        closeBounded(s);
    }

    static void eciOff() throws Exception {
        Events ev = new Events();
        ScanSession s = openSsi(ev);
        SimEngine.set("SCANSIM_BARCODES", CODES);
        s.setAimIdentifiers(true);
        s.setEciTransmission(false);
        check.equal(0, s.getParameter(SsiParameter.ESCAPE_CHARACTERS), "the engine's escape characters");
        check.equal(ScanException.Reason.NO_CODE, reasonOf(() -> s.scanOnce(600)), "the ECI code is not sent");
        Barcode b = read(s);
        expect(b, "]Q1", "\u00D6\u00D0\u00CE\u00C4", "ISO-8859-1", -1, "\u00D6\u00D0\u00CE\u00C4");
        check.equal(ScanException.Reason.NO_CODE, reasonOf(() -> s.scanOnce(600)), "nor the next");
        check.equal(ScanException.Reason.NO_CODE, reasonOf(() -> s.scanOnce(600)), "nor the one after");
        expect(read(s), "]C0", "C:\\Test", "ISO-8859-1", -1, "C:\\Test");
        closeBounded(s);
    }
}
