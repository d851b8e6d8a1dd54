import static rig.Check.check;

import java.nio.charset.StandardCharsets;

import android.decode.Barcode;
import android.decode.EngineFamily;
import android.decode.ScanSession;
import sim.SimEngine;

/**
 * ScanSession with the other engine families against the simulated engine:
 * menu-command and DM30 codes between a prefix and a suffix, ESC, zdw and
 * minjie codes as lines, the zdw version.
 */
public final class SessionFamiliesTest extends SessionRig {
    public static void main(String[] args) throws Exception {
        start();
        group("menu-command and DM30: codes between prefix and suffix", SessionFamiliesTest::framedFamilies);
        group("ESC, zdw, minjie: codes as lines; the zdw version", SessionFamiliesTest::lineFamilies);
        group("zdw: a code read while the version request waits to be written stays a code", SessionFamiliesTest::zdwCodeBeforeVersion);
        check.finish();
    }

    // ---- the other families ----------------------------------------------------------------

    static void framedFamilies() throws Exception {
        for (EngineFamily family : new EngineFamily[] {EngineFamily.MENU, EngineFamily.DM30}) {
            Events ev = new Events();
            ScanSession s = open(family, ev);
            s.restoreDefaults();
            check.equal(EAN, scan(s, ev), family + ": the code, prefix and suffix stripped");
            s.softwareTrigger(true);
            Barcode b = ev.barcode(3000);
            s.softwareTrigger(false);
            check.equal(C128, text(b), family + ": the serial trigger reads the next");
            check.equal(-1, b == null ? null : b.getCodeType(), family + ": no code type");
            if (family == EngineFamily.MENU) {
                s.sendMenuCommand("PREBK29941".getBytes(StandardCharsets.US_ASCII)); // prefix "A"
                s.sendMenuCommand("SUFBK2995A".getBytes(StandardCharsets.US_ASCII)); // suffix "Z"
                s.setFraming(new byte[] {'A'}, new byte[] {'Z'});
                check.equal(EAN, scan(s, ev), "MENU: framing of the app's choice");
            } else {
                s.sendDm30Command("0218011".getBytes(StandardCharsets.US_ASCII));
                check.equal(EAN, scan(s, ev), "DM30: a command sent, codes still framed");
            }
            closeBounded(s);
        }
    }

    /** doGetZdwVersion sleeps 1 s before it writes: the code due 0.5 s after the trigger comes before the request. */
    static void zdwCodeBeforeVersion() throws Exception {
        Events ev = new Events();
        ScanSession s = open(EngineFamily.ZDW, ev);
        SimEngine.set("SCANSIM_DECODE_MS", "500");
        s.pressTrigger();
        String version = s.getZdwVersion();
        s.releaseTrigger();
        check.equal("SCANSIM 1.0", version, "the version, not the code read before the request was written");
        check.equal(EAN, text(ev.barcode(1000)), "the code went to the listener");
        check.equal(null, ev.next(100), "and nothing else");
        closeBounded(s);
    }

    static void lineFamilies() throws Exception {
        for (EngineFamily family : new EngineFamily[] {EngineFamily.ESC, EngineFamily.ZDW, EngineFamily.MINJIE}) {
            Events ev = new Events();
            ScanSession s = open(family, ev);
            if (family == EngineFamily.ESC) {
                s.restoreDefaults();
                s.setEscOptions("Z2".getBytes(StandardCharsets.US_ASCII));
            } else if (family == EngineFamily.MINJIE) {
                s.restoreDefaults();
            } else {
                check.equal("SCANSIM 1.0", s.getZdwVersion(), "ZDW: the version text, not a barcode");
                check.equal(null, ev.next(100), "ZDW: nothing went to the listener");
            }
            check.equal(EAN, scan(s, ev), family + ": the bare code, ended by the idle gap");
            check.equal(C128, scan(s, ev), family + ": the next");
            if (family == EngineFamily.ZDW)
                s.acknowledgeZdw();
            closeBounded(s);
        }
        Events ev = new Events();
        ScanSession s = open(EngineFamily.ESC, ev);
        try {
            s.setParameters(new byte[] {(byte) 0x8A, 0});
            check.that(false, "an SSI command on an ESC session is refused");
        } catch (IllegalStateException e) {
            check.that(true, "an SSI command on an ESC session: IllegalStateException");
        }
        closeBounded(s);
    }
}
