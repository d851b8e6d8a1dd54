import static rig.Check.check;
import rig.Bytes;
import rig.Check;
import rig.Devices;
import rig.Ssi;
import java.io.ByteArrayOutputStream;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.concurrent.atomic.AtomicReference;

import android.decode.Barcode;
import android.decode.EngineFamily;
import android.decode.ScanCounters;
import android.decode.ScanException;
import android.decode.ScanSession;
import android.decode.SsiParameter;
import sim.DevSim;
import sim.SimEngine;

/**
 * The session and the engine in step, through the whole shell: a setting
 * switches the reading at the engine's CMD_ACK (the code in the same write
 * behind it, a CMD_ACK that comes after the call failed, restoreDefaults),
 * the engine's NR is a no-read, a take-over acknowledges exactly the codes
 * the listener got, the reader keeps reading while commands hold the
 * command port, and the codes of one read share both time stamps. Most
 * groups write the engine's bytes straight into a pty used as the data port.
 */
public final class SessionEngineStateTest extends SessionRig {
    static final byte[] ACK = Ssi.packet(0xD0, 0);

    public static void main(String[] args) throws Exception {
        start();
        // the simulated engine first: the pty groups after them leave its answers unread in its data port
        group("packets toggled 40 times while the engine reads a code every 40 ms: every code once, none merged",
                SessionEngineStateTest::togglesWhileReading);
        group("AIM identifiers toggled 40 times while the engine reads, handshaking off: no identifier left in the data",
                SessionEngineStateTest::aimTogglesWhileReading);
        group("the engine's NR is a no-read: scanOnce fails NO_CODE, the listener hears onNoRead", SessionEngineStateTest::noRead);
        group("a code right behind the CMD_ACK, in the same write, is read the new way", SessionEngineStateTest::codeBehindAck);
        group("a setting whose call failed switches with the engine's late CMD_ACK", SessionEngineStateTest::lateAck);
        group("restoreDefaults switches the reading back at the engine's CMD_ACKs", SessionEngineStateTest::restoreDefaults);
        group("a take-over while the reader acknowledges: acknowledged exactly what the listener got", SessionEngineStateTest::takeOverAcks);
        group("bare codes stay apart while commands hold the command port", SessionEngineStateTest::readingNeverWaits);
        group("codes of one read share both time stamps, the idle gap's too", SessionEngineStateTest::oneClockPerRead);
        check.finish();
    }

    static byte[] join(byte[]... parts) {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        for (byte[] p : parts)
            out.write(p, 0, p.length);
        return out.toByteArray();
    }


    static String described(Barcode b) {
        return b == null ? null : text(b) + " " + b.getAimId();
    }

    static void codeBehindAck() throws Exception {
        String rigPort = DevSim.ptyOpen();
        Events ev = new Events();
        ScanSession s = ScanSession.open(EngineFamily.SSI, rigPort, 9600, ev);
        Thread answer = answerWrites(join(ACK, Bytes.ascii(EAN)));
        s.setDecodeDataPackets(false);
        answer.join();
        check.equal(EAN + " null", described(ev.barcode(1000)), "EE 0: the bare code behind the CMD_ACK is a code");
        check.equal(0L, s.getCounters().getNoiseBytesSkipped(), "no byte of it counted as noise");
        answer = answerWrites(ACK);
        s.setDecodeDataPackets(true);
        answer.join();
        answer = answerWrites(join(ACK, Ssi.decode(0, 0x03, "]C0ABC-123"), Ssi.decode(0, 0x0B, "]E0" + EAN)));
        s.setAimIdentifiers(true);
        answer.join();
        check.equal("ABC-123 ]C0", described(ev.barcode(1000)), "2D 1: the identifier behind the CMD_ACK is taken off");
        check.equal(EAN + " ]E0", described(ev.barcode(1000)), "... and off the EAN-13 after it");
        answer = answerWrites(join(ACK, Ssi.decode(0, 0x03, "PLAIN")));
        s.setAimIdentifiers(false);
        answer.join();
        check.equal("PLAIN ]C0", described(ev.barcode(1000)), "2D 0: a plain code behind the CMD_ACK");
        check.equal(0L, s.getCounters().getAimPrefixesMissing(), "no AIM prefix counted missing");
        closeBounded(s);
        DevSim.ptyClose();
    }

    static void togglesWhileReading() throws Exception {
        Events ev = new Events();
        ScanSession s = open(EngineFamily.SSI, ev);
        s.restoreDefaults();
        StringBuilder list = new StringBuilder();
        for (int i = 1001; i <= 1400; ++i)
            list.append(list.length() == 0 ? "" : ",").append("code_128:ABC-").append(i);
        SimEngine.set("SCANSIM_BARCODES", list.toString());
        SimEngine.set("SCANSIM_DECODE_MS", "40");
        s.setSameSymbolTimeoutMillis(0);
        long before = SimEngine.count("codes");
        s.setParameter(SsiParameter.TRIGGER_MODE, 7); // presentation: the engine reads on its own
        for (int i = 0; i < 40; ++i)
            s.setDecodeDataPackets(i % 2 == 1);
        s.setParameter(SsiParameter.TRIGGER_MODE, 0);
        Thread.sleep(300);
        long sent = SimEngine.count("codes") - before;
        List<String> got = new ArrayList<>();
        List<String> errors = new ArrayList<>();
        for (Object o; (o = ev.next(300)) != null;) {
            if (o instanceof Barcode)
                got.add(text((Barcode) o));
            else
                errors.add(String.valueOf(o));
        }
        List<String> odd = new ArrayList<>();
        for (String g : got)
            if (!g.matches("ABC-1\\d{3}"))
                odd.add(g);
        check.that(sent > 40, "the engine read " + sent + " codes meanwhile");
        check.equal(sent, (long) got.size(), "each delivered once");
        check.equal("[]", odd.toString(), "none merged or cut");
        check.equal("[]", errors.toString(), "nothing reported (no NOT_PACKETS)");
        check.equal(0L, s.getCounters().getNoiseBytesSkipped(), "no byte skipped as noise");
        closeBounded(s);
    }

    static void aimTogglesWhileReading() throws Exception {
        Events ev = new Events();
        ScanSession s = open(EngineFamily.SSI, ev);
        s.restoreDefaults();
        StringBuilder list = new StringBuilder();
        for (int i = 2001; i <= 2400; ++i)
            list.append(list.length() == 0 ? "" : ",").append("code_128:AIM-").append(i);
        SimEngine.set("SCANSIM_BARCODES", list.toString());
        SimEngine.set("SCANSIM_DECODE_MS", "40");
        s.setSameSymbolTimeoutMillis(0);
        s.setParameter(SsiParameter.SOFTWARE_HANDSHAKING, 0); // the engine queues nothing behind an acknowledgement
        long before = SimEngine.count("codes");
        s.setParameter(SsiParameter.TRIGGER_MODE, 7);
        for (int i = 0; i < 40; ++i)
            s.setAimIdentifiers(i % 2 == 0);
        s.setParameter(SsiParameter.TRIGGER_MODE, 0);
        Thread.sleep(300);
        long sent = SimEngine.count("codes") - before;
        List<String> got = new ArrayList<>();
        List<String> odd = new ArrayList<>();
        List<String> errors = new ArrayList<>();
        for (Object o; (o = ev.next(300)) != null;) {
            if (!(o instanceof Barcode)) {
                errors.add(String.valueOf(o));
                continue;
            }
            Barcode b = (Barcode) o;
            got.add(text(b));
            if (!text(b).matches("AIM-2\\d{3}") || !"]C0".equals(b.getAimId()))
                odd.add(described(b));
        }
        check.that(sent > 40, "the engine read " + sent + " codes meanwhile");
        check.equal(sent, (long) got.size(), "each delivered once");
        check.equal("[]", odd.toString(), "none with ]C0 in its data, each Code 128 by ]C0");
        check.equal("[]", errors.toString(), "nothing reported");
        check.equal(0L, s.getCounters().getAimPrefixesMissing(), "no AIM prefix counted missing");
        s.restoreDefaults();
        closeBounded(s);
    }

    static void lateAck() throws Exception {
        String rigPort = DevSim.ptyOpen();
        Events ev = new Events();
        ScanSession s = ScanSession.open(EngineFamily.SSI, rigPort, 9600, ev);
        s.setResends(0);
        s.setAnswerTimeoutMillis(200);
        check.equal(ScanException.Reason.TIMEOUT, reasonOf(() -> s.setAimIdentifiers(true)), "no answer in time: TIMEOUT");
        DevSim.ptyWrite(join(ACK, Ssi.decode(0, 0x03, "]C0AFTER-1")));
        check.equal("AFTER-1 ]C0", described(ev.barcode(1000)), "the engine took it: the code after its CMD_ACK loses the identifier");
        check.equal(1L, s.getCounters().getAnswersLate(), "the CMD_ACK is counted late");
        closeBounded(s);
        DevSim.ptyClose();
    }

    static void restoreDefaults() throws Exception {
        String rigPort = DevSim.ptyOpen();
        Events ev = new Events();
        ScanSession s = ScanSession.open(EngineFamily.SSI, rigPort, 9600, ev);
        Thread answer = answerWrites(ACK);
        s.setAimIdentifiers(true);
        answer.join();
        answer = answerWrites(ACK, ACK); // doDefaultSet writes two frames
        s.restoreDefaults();
        answer.join();
        DevSim.ptyWrite(Ssi.decode(0, 0x03, "]A1-ITEM"));
        Barcode b = ev.barcode(1000);
        check.equal("]A1-ITEM ]C0 CODE_128", described(b) + " " + (b == null ? null : b.getSymbology()),
                "after the defaults a Code 128 starting ]A1 is delivered whole");
        DevSim.ptyWrite(Ssi.decode(0, 0x03, "NEXT"));
        check.equal("NEXT", text(ev.barcode(1000)), "a plain code");
        check.equal(0L, s.getCounters().getAimPrefixesMissing(), "no AIM prefix counted missing");
        closeBounded(s);
        DevSim.ptyClose();
    }

    static void noRead() throws Exception {
        Events ev = new Events();
        ScanSession s = open(EngineFamily.SSI, ev);
        s.restoreDefaults();
        SimEngine.set("SCANSIM_BARCODES", "SCANSIM-0001");
        SimEngine.set("SCANSIM_DECODE_MS", "1000"); // the code takes longer than the decode session lasts
        s.setParameter(SsiParameter.TRANSMIT_NO_READ, 1);
        s.setDecodeSessionTimeoutMillis(500);
        ScanException e = null;
        long t0 = System.nanoTime();
        try {
            Barcode b = s.scanOnce(3000);
            System.out.println("  (scanOnce returned " + b + ")");
        } catch (ScanException x) {
            e = x;
        }
        long ms = (System.nanoTime() - t0) / 1_000_000;
        check.equal(ScanException.Reason.NO_CODE, e == null ? null : e.getReason(), "scanOnce: NO_CODE");
        check.that(e != null && e.getMessage().contains("no-read"), "naming the engine's no-read: " + (e == null ? null : e.getMessage()));
        check.that(ms < 1500, "at the decode session's end, not the call's timeout: " + ms + " ms");
        s.pressTrigger();
        Object end = ev.readEnd(3000);
        s.releaseTrigger();
        check.equal("no-read", String.valueOf(end), "the listener hears a no-read, not a code");
        ScanCounters c = s.getCounters();
        check.equal(0L, c.getCodesDelivered(), "codes delivered: none");
        check.equal(2L, c.getNoReads(), "no-reads counted");
        closeBounded(s);
    }

    /**
     * Two codes in one read; every acknowledgement waits about 1 s for CTS;
     * another session takes the port during the first. What the engine got
     * acknowledged is what session A's listener got: nothing it heard is
     * left for the engine to send again, nothing it did not hear is lost.
     */
    static void takeOverAcks() throws Exception {
        for (boolean listenerHeld : new boolean[] {false, true}) {
            String rigPort = DevSim.ptyOpen();
            CountDownLatch hold = new CountDownLatch(listenerHeld ? 1 : 0);
            List<String> gotA = new ArrayList<>();
            Events a = new Events() {
                @Override
                public void onBarcode(Barcode b) {
                    synchronized (gotA) {
                        gotA.add(text(b));
                    }
                    try {
                        hold.await(5, TimeUnit.SECONDS);
                    } catch (InterruptedException e) {
                        Thread.currentThread().interrupt();
                    }
                }
            };
            ScanSession sa = ScanSession.open(EngineFamily.SSI, rigPort, 9600, a);
            SimEngine.set("SCANSIM_CTS_DELAY_MS", "900");
            int before = Devices.ttyWrites();
            DevSim.ptyWrite(join(Ssi.decode(0, 0x03, "FIRST"), Ssi.decode(0, 0x03, "SECOND")));
            Thread.sleep(300); // the reader is in the first CMD_ACK's CTS wait
            ScanSession sb = ScanSession.open(EngineFamily.SSI, rigPort, 9600, new Events());
            check.equal(ScanException.Reason.TAKEN_OVER, sa.getEndReason() == null ? null : sa.getEndReason().getReason(),
                    "A is taken over");
            Thread.sleep(1500); // the reader decided about the second acknowledgement
            hold.countDown();
            waitFor(3000, () -> !threadAlive("scan-acker") || Devices.ttyWrites() - before >= 2);
            Thread.sleep(1200);
            int acks = Devices.ttyWrites() - before;
            int heard;
            synchronized (gotA) {
                heard = gotA.size();
            }
            String what = listenerHeld ? "listener held in its first code: " : "listener free: ";
            check.equal(listenerHeld ? 1 : 2, heard, what + "A's listener got " + gotA);
            check.equal(heard, acks, what + "CMD_ACKs written for A's codes");
            SimEngine.set("SCANSIM_CTS_DELAY_MS", "1");
            closeBounded(sb);
            closeBounded(sa);
            DevSim.ptyClose();
        }
    }

    /**
     * Bare codes every 50 ms while the app asks for parameters back to back:
     * each command holds the command port about 60 ms (the wake pause), and
     * the reader's acknowledgement of each answer waits for it.
     */
    static void readingNeverWaits() throws Exception {
        String rigPort = DevSim.ptyOpen();
        Events ev = new Events();
        ScanSession s = ScanSession.open(EngineFamily.SSI, rigPort, 9600, ev);
        s.setDecodePackets(false); // an engine set to bare codes outside the session
        DevSim.ptyWrite(Bytes.ascii("BARE-3000")); // a first code: the reading path is loaded and compiled
        check.equal("BARE-3000", text(ev.barcode(2000)), "a first code");
        int n = 40;
        AtomicInteger commandsDone = new AtomicInteger();
        AtomicReference<ScanException.Reason> failed = new AtomicReference<>();
        Thread codes = new Thread(() -> {
            for (int i = 0; i < n; ++i) {
                DevSim.ptyWrite(Bytes.ascii("BARE-" + (3001 + i)));
                try {
                    Thread.sleep(50);
                } catch (InterruptedException e) {
                    return;
                }
            }
        }, "codes");
        // the engine answers every PARAM_REQUEST (opcode C7) the host writes, not its CMD_ACKs
        byte[] params = Ssi.packet(0xC6, 0, 0x00, 0x8A, 0x08);
        int requestsBefore = requestWrites();
        Thread answer = new Thread(() -> {
            int answered = requestsBefore;
            try {
                while (true) {
                    if (requestWrites() > answered) {
                        Thread.sleep(5);
                        DevSim.ptyWrite(params);
                        ++answered;
                    }
                    Thread.sleep(2);
                }
            } catch (InterruptedException e) {
                // done
            }
        }, "answers");
        answer.start();
        codes.start();
        for (int i = 0; i < n && codes.isAlive(); ++i) {
            ScanException.Reason r = reasonOf(() -> s.getParameters(new byte[] {(byte) 0x8A}));
            if (r != null)
                failed.set(r);
            commandsDone.incrementAndGet();
        }
        codes.join();
        answer.interrupt();
        List<String> got = new ArrayList<>();
        for (Barcode b; (b = ev.barcode(300)) != null;)
            got.add(text(b));
        List<String> merged = new ArrayList<>();
        for (String g : got)
            if (!g.matches("BARE-\\d{4}"))
                merged.add(g);
        System.out.println("  (" + commandsDone.get() + " commands meanwhile" + (failed.get() == null ? "" : ", one failed "
                + failed.get()) + ")");
        check.equal(n, got.size(), "every code delivered on its own");
        check.equal("[]", merged.toString(), "none merged");
        closeBounded(s);
        DevSim.ptyClose();
    }

    /** PARAM_REQUEST frames the host wrote. */
    static int requestWrites() {
        int n = 0;
        for (String line : DevSim.transcript().split("\n"))
            if (line.matches("write /dev/ttyHSL1 [0-9a-f]{2} c7 .*"))
                ++n;
        return n;
    }

    static void oneClockPerRead() throws Exception {
        String rigPort = DevSim.ptyOpen();
        Events ev = new Events();
        ScanSession s = ScanSession.open(EngineFamily.ESC, rigPort, 9600, ev);
        int pairs = 150;
        for (int i = 0; i < pairs; ++i) {
            DevSim.ptyWrite(Bytes.ascii("L" + i + "\rT" + i)); // the first ends at its CR, the second at the idle gap
            Thread.sleep(27);
        }
        int sameRead = 0;
        int otherMillis = 0;
        Barcode previous = null;
        for (Barcode b; (b = ev.barcode(300)) != null; previous = b) {
            if (previous != null && previous.getTimestampNanos() == b.getTimestampNanos()) {
                ++sameRead;
                if (previous.getTimestampMillis() != b.getTimestampMillis())
                    ++otherMillis;
            }
        }
        check.that(sameRead >= pairs / 2, "codes of one read: " + sameRead + " pairs");
        check.equal(0, otherMillis, "one wall-clock time per read");
        closeBounded(s);
        DevSim.ptyClose();
    }
}
