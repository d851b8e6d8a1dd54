import static rig.Check.check;
import rig.Bytes;
import rig.Check;
import rig.Devices;
import rig.Ssi;

import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

import android.decode.Barcode;
import android.decode.EngineFamily;
import android.decode.ScanSession;
import android.decode.SsiParameter;
import android.decode.Symbology;
import sim.SimEngine;

/**
 * SSI parameters by name against the simulated engine, one strong case per
 * thing the engine does with them: symbologies off and on, the decode
 * session timeout with "NR", host and presentation trigger modes with the
 * same-symbol timeout, AIM identifiers with the session's prefix parsing,
 * software handshaking off, and extended numbers read back.
 */
public final class NamedSettingsTest extends SessionRig {
    public static void main(String[] args) throws Exception {
        start();
        group("values checked before anything is sent; SSI only", NamedSettingsTest::refused);
        group("read back by name: extended numbers, defaults, an answer over continuation packets", NamedSettingsTest::readBack);
        group("a symbology off stops its reads (NR at the session's end), on brings them back", NamedSettingsTest::symbologyOff);
        group("decode session timeout: a press with nothing decodable ends after it", NamedSettingsTest::sessionTimeout);
        group("host trigger mode: a press reads one code", NamedSettingsTest::hostMode);
        group("presentation mode: codes without a press, the same one not within the same-symbol timeout", NamedSettingsTest::presentation);
        group("continuous read: a held trigger reads on, the same code not within the same-symbol timeout", NamedSettingsTest::continuous);
        group("AIM identifiers: sent by the engine, taken off by the session, in packets and raw", NamedSettingsTest::aimIdentifiers);
        group("software handshaking off: no acknowledgement awaited, nothing resent", NamedSettingsTest::handshakingOff);
        group("the engine's bytes at the baud rate (SCANSIM_PACE): a long packet comes whole", NamedSettingsTest::paced);
        check.finish();
    }

    /**
     * An SSI session on an engine at the library's defaults (decode data in
     * packets, host trigger mode, decode session timeout 4.8 s): what an
     * earlier group stored permanently is gone.
     */
    static ScanSession openWith(Events ev, String barcodes) throws Exception {
        ScanSession s = open(EngineFamily.SSI, ev);
        s.restoreDefaults();
        SimEngine.set("SCANSIM_BARCODES", barcodes);
        return s;
    }

    static void refused() throws Exception {
        Events ev = new Events();
        ScanSession s = openWith(ev, "SCANSIM-0001");
        long before = SimEngine.count("commands");
        Map<SsiParameter, Integer> m = new LinkedHashMap<>();
        m.put(SsiParameter.CODE_39, 0);
        m.put(SsiParameter.TRIGGER_MODE, 5);
        String msg = null;
        try {
            s.setParameters(m);
        } catch (IllegalArgumentException e) {
            msg = e.getMessage();
        }
        check.equal("TRIGGER_MODE: 5 is not one of 0 (level), 7 (presentation), 8 (host)", msg, "refused with the name and the values it takes");
        try {
            s.setDecodeSessionTimeoutMillis(12_000);
            msg = null;
        } catch (IllegalArgumentException e) {
            msg = e.getMessage();
        }
        check.equal("DECODE_SESSION_TIMEOUT: 120 is out of range 5 to 99 (tenths of a second)", msg, "a time out of range");
        check.equal(before, SimEngine.count("commands"), "nothing was sent");
        closeBounded(s);

        ScanSession esc = open(EngineFamily.ESC, ev);
        try {
            esc.setParameter(SsiParameter.CODE_39, 1);
            msg = null;
        } catch (IllegalStateException e) {
            msg = e.getMessage();
        }
        check.equal("setParameters is not an operation of ESC engines", msg, "named settings are SSI-only");
        closeBounded(esc);
    }

    static void readBack() throws Exception {
        Events ev = new Events();
        ScanSession s = openWith(ev, "SCANSIM-0001");
        Map<SsiParameter, Integer> m = new LinkedHashMap<>();
        m.put(SsiParameter.IGNORE_CODE_128_FNC4, 1); // F8 04 E6
        m.put(SsiParameter.DATA_MATRIX, 0);          // F0 24
        m.put(SsiParameter.AZTEC, 0);                // F1 3E
        m.put(SsiParameter.DECODE_SESSION_TIMEOUT, 30);
        long before = SimEngine.count("commands");
        s.setParameters(m);
        check.equal(before + 1, SimEngine.count("commands"), "four settings, one command");
        SimEngine.set("SCANSIM_PACKET_MAX", "4"); // the answer in pieces of 4 bytes
        Map<SsiParameter, Integer> got = s.getParameters(SsiParameter.DATA_MATRIX, SsiParameter.IGNORE_CODE_128_FNC4,
                SsiParameter.AZTEC, SsiParameter.DECODE_SESSION_TIMEOUT, SsiParameter.SAME_SYMBOL_TIMEOUT, SsiParameter.CODE_128);
        check.equal("{DATA_MATRIX=0, IGNORE_CODE_128_FNC4=1, AZTEC=0, DECODE_SESSION_TIMEOUT=30, SAME_SYMBOL_TIMEOUT=5, CODE_128=1}",
                got.toString(), "the changed ones as set, the others at their defaults");
        check.that(s.getCounters().getContinuationsJoined() >= 4, "the answer came over continuation packets: "
                + s.getCounters().getContinuationsJoined() + " joined");
        check.equal(1, s.getParameter(SsiParameter.IGNORE_CODE_128_FNC4), "one parameter");
        SimEngine.set("SCANSIM_PACKET_MAX", "251");
        check.equal("f8 04 e6 01", hex(s.getParameters(new byte[] {(byte) 0xF8, 0x04, (byte) 0xE6})), "the raw form takes an extended number");
        check.equal("", hex(s.getParameters(new byte[] {(byte) 0x99})), "a number the engine does not know: left out of its answer");
        closeBounded(s);
    }

    static String hex(byte[] b) {
        StringBuilder sb = new StringBuilder();
        for (byte x : b)
            sb.append(sb.length() == 0 ? "" : " ").append(String.format("%02x", x & 0xFF));
        return sb.toString();
    }

    static void symbologyOff() throws Exception {
        Events ev = new Events();
        ScanSession s = openWith(ev, "code_39:ABC-123");
        s.disableSymbologies(SsiParameter.CODE_39);
        s.setParameter(SsiParameter.TRANSMIT_NO_READ, 1);
        s.setDecodeSessionTimeoutMillis(500);
        check.equal(0, s.getParameter(SsiParameter.CODE_39), "Code 39 reads back off");
        s.pressTrigger();
        long t0 = System.nanoTime();
        Object end = ev.readEnd(3000);
        long ms = (System.nanoTime() - t0) / 1_000_000;
        s.releaseTrigger();
        check.equal("no-read", String.valueOf(end), "Code 39 off: not decoded, the session ends with the engine's NR, a no-read");
        check.that(ms >= 400 && ms < 2000, "at the decode session timeout: " + ms + " ms");
        s.enableSymbologies(SsiParameter.CODE_39);
        Barcode b = ev.barcode(100);
        check.equal(null, b, "nothing else came");
        check.equal("ABC-123", scan(s, ev), "Code 39 on: read again");
        closeBounded(s);
    }

    static void sessionTimeout() throws Exception {
        Events ev = new Events();
        ScanSession s = openWith(ev, "SCANSIM-0001");
        SimEngine.set("SCANSIM_DECODE_MS", "1000"); // the code takes longer than the session lasts
        s.setParameter(SsiParameter.TRANSMIT_NO_READ, 1);
        s.setDecodeSessionTimeoutMillis(500);
        s.pressTrigger();
        long t0 = System.nanoTime();
        Object end = ev.readEnd(3000);
        long ms = (System.nanoTime() - t0) / 1_000_000;
        check.equal("no-read", String.valueOf(end), "the session ended without a code: a no-read");
        check.that(ms >= 400 && ms < 900, "after 0.5 s, before the code would have come: " + ms + " ms");
        check.equal(null, ev.barcode(800), "no code after the session ended, the trigger still held");
        s.releaseTrigger();
        check.equal(null, ev.barcode(100), "releasing the trigger after the session sends nothing more");
        closeBounded(s);
    }

    static void hostMode() throws Exception {
        Events ev = new Events();
        ScanSession s = openWith(ev, "code_128:ONE,code_128:TWO");
        s.setParameter(SsiParameter.TRIGGER_MODE, 8);
        check.equal(8, s.getParameter(SsiParameter.TRIGGER_MODE), "trigger mode reads back host");
        s.pressTrigger();
        check.equal("ONE", text(ev.barcode(3000)), "the host's press reads a code");
        check.equal(null, ev.barcode(400), "one code per press: none more while it is held");
        s.releaseTrigger();
        check.equal("TWO", scan(s, ev), "the next press reads the next code");
        closeBounded(s);
    }

    static void presentation() throws Exception {
        Events ev = new Events();
        ScanSession s = openWith(ev, "qr_code:HELLO");
        s.setSameSymbolTimeoutMillis(500);
        long t0 = System.nanoTime();
        s.setParameter(SsiParameter.TRIGGER_MODE, 7);
        List<Long> at = codesFor(ev, t0, 1300, "HELLO");
        check.that(spaced(at, 450), "without a press, the same code again only after 0.5 s: at " + at + " ms");
        s.setParameter(SsiParameter.TRIGGER_MODE, 0);
        while (ev.barcode(50) != null) {
            // one may have been on its way
        }
        check.equal(null, ev.barcode(700), "level mode: nothing without a press");
        closeBounded(s);
    }

    /** Codes until ms after t0; each must be want. Their times since t0. */
    static List<Long> codesFor(Events ev, long t0, long ms, String want) throws InterruptedException {
        List<Long> at = new ArrayList<>();
        Barcode b;
        while ((b = ev.barcode(Math.max(1, ms - (System.nanoTime() - t0) / 1_000_000))) != null) {
            check.equal(want, text(b), "a code");
            at.add((System.nanoTime() - t0) / 1_000_000);
        }
        return at;
    }

    static boolean spaced(List<Long> at, long gap) {
        boolean ok = at.size() >= 2 && at.size() <= 3;
        for (int i = 1; i < at.size(); ++i)
            ok &= at.get(i) - at.get(i - 1) >= gap;
        return ok;
    }

    static void continuous() throws Exception {
        Events ev = new Events();
        ScanSession s = openWith(ev, "code_128:AGAIN");
        s.setSameSymbolTimeoutMillis(500);
        s.setParameter(SsiParameter.CONTINUOUS_BAR_CODE_READ, 1);
        s.pressTrigger();
        List<Long> at = codesFor(ev, System.nanoTime(), 1300, "AGAIN");
        s.releaseTrigger();
        check.that(spaced(at, 450), "held: the code again only after 0.5 s: at " + at + " ms");
        check.equal(null, ev.barcode(600), "released: no more");
        closeBounded(s);
    }

    static void aimIdentifiers() throws Exception {
        Events ev = new Events();
        ScanSession s = openWith(ev, "code_39:ABC-123,qr_code:HELLO,ean_13:4006381333931");
        s.setParameters(new byte[] {0x2D, 0x01});
        s.setAimIdPrefixes(false); // the session told otherwise: it leaves the bytes as they come
        check.equal("]A0ABC-123", scan(s, ev), "the engine puts ]A0 in front of a Code 39 code");
        s.setAimIdentifiers(true);
        s.pressTrigger();
        Barcode b = ev.barcode(3000);
        s.releaseTrigger();
        check.equal("HELLO ]Q1 " + Symbology.QR_CODE, text(b) + " " + b.getAimId() + " " + b.getSymbology(),
                "named: the session takes it off");
        s.setDecodeDataPackets(false);
        s.pressTrigger();
        b = ev.barcode(3000);
        s.releaseTrigger();
        check.equal("4006381333931 ]E0 " + Symbology.EAN_UPC + " -1",
                text(b) + " " + b.getAimId() + " " + b.getSymbology() + " " + b.getCodeType(),
                "raw mode: the identifier gives the symbology");
        s.setAimIdentifiers(false);
        s.pressTrigger();
        b = ev.barcode(3000);
        s.releaseTrigger();
        check.equal("ABC-123 null", text(b) + " " + b.getAimId(), "off: none, and none looked for");
        check.equal(0L, s.getCounters().getAimPrefixesMissing(), "no code lacked the identifier the session looked for");
        closeBounded(s);
    }

    static void handshakingOff() throws Exception {
        Events ev = new Events();
        ScanSession s = openWith(ev, "SCANSIM-0001");
        SimEngine.set("SCANSIM_ACK_TIMEOUT_MS", "200");
        s.setParameter(SsiParameter.SOFTWARE_HANDSHAKING, 0);
        SimEngine.set("SCANSIM_FAULT_IGNORE_ACK", "1"); // the host's first CMD_ACK is lost
        check.equal("SCANSIM-0001", scan(s, ev), "the code comes");
        check.equal(null, ev.barcode(500), "once");
        check.equal(0L, SimEngine.count("resends"), "handshaking off: nothing resent though the CMD_ACK was lost");
        s.setParameter(SsiParameter.SOFTWARE_HANDSHAKING, 1);
        SimEngine.set("SCANSIM_FAULT_IGNORE_ACK", String.valueOf(SimEngine.count("host_ack") + 1));
        check.equal("SCANSIM-0001", scan(s, ev), "on again: the code comes");
        check.that(waitFor(1500, () -> SimEngine.count("resends") == 1), "handshaking on: the lost CMD_ACK makes it resend");
        check.equal(null, ev.barcode(300), "the resend is not delivered twice");
        closeBounded(s);
    }

    static void paced() throws Exception {
        Events ev = new Events();
        StringBuilder code = new StringBuilder("PACED-");
        while (code.length() < 200)
            code.append((char) ('A' + code.length() % 26));
        ScanSession s = openWith(ev, code.toString());
        SimEngine.set("SCANSIM_PACE", "1");
        s.pressTrigger();
        long t0 = System.nanoTime();
        Barcode b = ev.barcode(3000);
        long ms = (System.nanoTime() - t0) / 1_000_000;
        s.releaseTrigger();
        check.equal(code.toString(), text(b), "a packet of 206 bytes, about 1 ms a byte at 9600 baud, read whole");
        check.that(ms >= 20 + 180 && ms < 1500, "it took its time on the wire: " + ms + " ms after the press");
        check.equal(0L, s.getCounters().getPartialsGivenUp(), "the packet gap did not give it up");
        closeBounded(s);
    }
}
