import static rig.Check.check;

import android.decode.Barcode;
import android.decode.EngineFamily;
import android.decode.ScanSession;
import android.decode.gs1.Gs1Data;
import sim.SimEngine;

/**
 * GS1 codes through a session against the simulated engine: a GS1-128, a
 * GS1 DataMatrix, a GS1 QR and a GS1 DataBar Expanded code reach the
 * listener with their code types and parse; sent bare (no code type, no
 * AIM identifier), the GS in front marks them.
 */
public final class Gs1SessionTest extends SessionRig {
    static final String CODES = "gs1_128:0109501101530003<GS>10AB-123<GS>2112345,"
        + "gs1_datamatrix:01095011015300031714070410AB-123,"
        + "gs1_qr:0109520123456788<GS>99Q<GS>10ABC,"
        + "gs1_databar_expanded:01095201234567883103000195,"
        + EAN;

    public static void main(String[] args) throws Exception {
        start();
        group("GS1 codes in SSI packets: code type, AIM identifier, element strings", Gs1SessionTest::packets);
        group("GS1 codes sent bare: the leading GS marks them", Gs1SessionTest::bare);
        check.finish();
    }

    static void expectGs1(Barcode b, String symbology, String aim, String bracketed) {
        check.equal(symbology, b == null ? null : b.getSymbologyName(), "symbology");
        check.equal(aim, b == null ? null : b.getAimId(), "AIM identifier");
        Gs1Data g = b == null ? null : b.getGs1();
        check.equal(bracketed, g == null ? null : g.toBracketed(), "element strings");
        check.that(g != null && g.isValid(), "valid: " + (g == null ? null : g.getErrors()));
    }

    static void packets() throws Exception {
        Events ev = new Events();
        ScanSession s = openSsi(ev);
        SimEngine.set("SCANSIM_BARCODES", CODES);
        String[][] want = {
            {"GS1-128 (EAN-128)", "]C1", "(01)09501101530003(10)AB-123(21)12345"},
            {"GS1 Data Matrix", "]d2", "(01)09501101530003(17)140704(10)AB-123"},
            {"GS1 QR", "]Q3", "(01)09520123456788(99)Q(10)ABC"},
            {"GS1 DataBar Expanded", "]e0", "(01)09520123456788(3103)000195"},
        };
        for (String[] w : want) {
            s.pressTrigger();
            Barcode b = ev.barcode(3000);
            s.releaseTrigger();
            expectGs1(b, w[0], w[1], w[2]);
        }
        s.pressTrigger();
        Barcode ean = ev.barcode(3000);
        s.releaseTrigger();
        check.equal(EAN, text(ean), "an EAN-13 after them");
        check.that(ean != null && ean.getGs1() == null, "is no GS1 data");
        closeBounded(s);
    }

    static void bare() throws Exception {
        Events ev = new Events();
        ScanSession s = open(EngineFamily.ESC, ev);
        SimEngine.set("SCANSIM_BARCODES", CODES);
        Barcode b = s.scanOnce(3000);
        check.equal("\u001d0109501101530003\u001d10AB-123\u001d2112345", text(b), "GS, then the data with its separators");
        expectGs1(b, null, null, "(01)09501101530003(10)AB-123(21)12345");
        check.equal("AB-123", b.getGs1().get("10"), "the batch");
        closeBounded(s);
    }
}
