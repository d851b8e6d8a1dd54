import static rig.Check.check;

import rig.Devices;

import java.util.List;
import java.util.concurrent.atomic.AtomicReference;

import android.decode.Barcode;
import android.decode.EngineFamily;
import android.decode.ScanCounters;
import android.decode.ScanException;
import android.decode.ScanSession;
import android.decode.Symbology;
import sim.SimEngine;

/**
 * What an app reads off a session beyond the codes themselves, in a real JVM
 * against the simulated engine: a barcode's symbology and AIM identifier,
 * scanOnce in each of the ways it ends, and the counters against the
 * engine's own counts after a run with faults.
 */
public final class ScanApiTest extends SessionRig {
    public static void main(String[] args) throws Exception {
        start();
        group("scanOnce: the code, its symbology, the trigger released, the listener not called", ScanApiTest::scanOnceCode);
        group("scanOnce: timeout, a second call at once, interrupt, close", ScanApiTest::scanOnceEnds);
        group("AIM identifiers sent by the engine are taken off the code", ScanApiTest::aimPrefixes);
        group("a code that is only its AIM identifier is not delivered, counted as empty", ScanApiTest::identifierOnly);
        group("the counters against the engine's counts: damaged packet, lost ACK, refused command", ScanApiTest::counters);
        check.finish();
    }

    /** The trigger line's last level as the rig saw it set. */
    static String triggerLine() {
        List<String> sets = Devices.transcript("LINE_SET_LEVEL 62 ");
        return sets.isEmpty() ? "never set" : sets.get(sets.size() - 1);
    }

    // ---- scanOnce --------------------------------------------------------------------

    static void scanOnceCode() throws Exception {
        Events ev = new Events();
        ScanSession s = openSsi(ev);
        long before = System.currentTimeMillis();
        Barcode b = s.scanOnce(3000);
        long after = System.currentTimeMillis();
        check.equal(EAN, text(b), "scanOnce returns the code");
        check.equal("EAN-13", b.getSymbologyName(), "by the SSI code type 0B");
        check.equal("]E0", b.getAimId(), "with its usual AIM identifier");
        check.equal(Symbology.EAN_UPC, b.getSymbology(), "a type to switch on");
        check.that(b.getTimestampMillis() >= before - 5 && b.getTimestampMillis() <= after + 5,
                "its wall-clock time lies within the call: " + b.getTimestampMillis() + " in [" + before + ", " + after + "]");
        check.equal("LINE_SET_LEVEL 62 0", triggerLine(), "the trigger is released");
        check.equal(null, ev.next(300), "the listener does not get the code scanOnce returned");
        s.pressTrigger();
        Object next = ev.next(3000);
        s.releaseTrigger();
        check.that(next instanceof Barcode, "the next code goes to the listener again: " + next);
        closeBounded(s);
    }

    static void scanOnceEnds() throws Exception {
        Events ev = new Events();
        final ScanSession s = openSsi(ev);
        SimEngine.set("SCANSIM_DECODE_MS", "1500"); // longer than every wait below

        long t0 = System.nanoTime();
        check.equal(ScanException.Reason.NO_CODE, reasonOf(() -> s.scanOnce(200)), "no code within the time: NO_CODE");
        long ms = (System.nanoTime() - t0) / 1_000_000;
        check.that(ms >= 190 && ms < 1000, "after the timeout: " + ms + " ms");
        check.equal("LINE_SET_LEVEL 62 0", triggerLine(), "the trigger is released");
        check.equal(null, ev.next(1800), "the released trigger cancelled the read: no late code");

        // a second call while one waits fails at once; the first goes on
        final AtomicReference<Object> first = new AtomicReference<>();
        Thread waiter = new Thread(() -> {
            try {
                first.set(s.scanOnce(3000));
            } catch (ScanException e) {
                first.set(e.getReason());
            }
        }, "first-scanOnce");
        waiter.start();
        Thread.sleep(100);
        t0 = System.nanoTime();
        check.equal(ScanException.Reason.BUSY, reasonOf(() -> s.scanOnce(3000)), "a second scanOnce at once: BUSY");
        check.that((System.nanoTime() - t0) / 1_000_000 < 100, "without waiting");
        waiter.join(5000);
        check.equal(EAN, first.get() instanceof Barcode ? text((Barcode) first.get()) : first.get(),
                "the first call still gets its code");

        // interrupted while it waits
        final AtomicReference<Object> interrupted = new AtomicReference<>();
        waiter = new Thread(() -> {
            interrupted.set(reasonOf(() -> s.scanOnce(3000)));
            if (!Thread.currentThread().isInterrupted())
                interrupted.set("interrupt flag cleared");
        }, "interrupted-scanOnce");
        waiter.start();
        Thread.sleep(100);
        waiter.interrupt();
        waiter.join(2000);
        check.equal(ScanException.Reason.INTERRUPTED, interrupted.get(), "interrupted: INTERRUPTED, the flag kept");
        check.equal("LINE_SET_LEVEL 62 0", triggerLine(), "the trigger is released");

        // closed while it waits
        final AtomicReference<Object> closed = new AtomicReference<>();
        waiter = new Thread(() -> closed.set(reasonOf(() -> s.scanOnce(5000))), "closed-scanOnce");
        waiter.start();
        Thread.sleep(100);
        t0 = System.nanoTime();
        s.close();
        waiter.join(2000);
        check.equal(ScanException.Reason.CLOSED, closed.get(), "close while it waits: CLOSED");
        check.that((System.nanoTime() - t0) / 1_000_000 < 1000, "at once");
        check.equal("LINE_SET_LEVEL 62 0", triggerLine(), "the trigger is released");
        check.equal(ScanException.Reason.CLOSED, reasonOf(() -> s.scanOnce(100)), "scanOnce after close: CLOSED");
    }

    // ---- AIM identifiers from the engine -------------------------------------------------

    static void aimPrefixes() throws Exception {
        Events ev = new Events();
        ScanSession s = open(EngineFamily.ESC, ev);
        SimEngine.set("SCANSIM_BARCODES", "]E0" + EAN + ",]C1(01)09501101530003,SCANSIM-0001");
        s.setAimIdPrefixes(true);
        Barcode b = s.scanOnce(3000);
        check.equal(EAN, text(b), "the identifier is taken off the data");
        check.equal("]E0", b.getAimId(), "into getAimId()");
        check.equal("EAN/UPC", b.getSymbologyName(), "the symbology follows from it");
        check.equal(-1, b.getCodeType(), "ESC engines give no code type");
        b = s.scanOnce(3000);
        check.equal("GS1-128", b.getSymbologyName(), "]C1 names GS1-128");
        b = s.scanOnce(3000);
        check.equal("SCANSIM-0001", text(b), "a code without an identifier is delivered whole");
        check.equal(null, b.getAimId(), "with none");
        check.equal(1L, s.getCounters().getAimPrefixesMissing(), "and counted");
        s.setAimIdPrefixes(false);
        b = s.scanOnce(3000);
        check.equal("]E0" + EAN, text(b), "without the setting the bytes are left as they are");
        check.equal(null, b.getSymbologyName(), "and the family names no symbology");
        closeBounded(s);
    }

    /** ESC lines and SSI decode data alike: "]C0" and nothing after it is no code. */
    static void identifierOnly() throws Exception {
        for (EngineFamily family : new EngineFamily[] {EngineFamily.ESC, EngineFamily.SSI}) {
            Events ev = new Events();
            ScanSession s = family == EngineFamily.SSI ? openSsi(ev) : open(family, ev);
            s.setAimIdPrefixes(true);
            SimEngine.set("SCANSIM_BARCODES", "]C0");
            Object got;
            try {
                got = s.scanOnce(800);
            } catch (ScanException e) {
                got = e.getReason();
            }
            check.equal(ScanException.Reason.NO_CODE, got instanceof Barcode ? "a barcode of "
                    + ((Barcode) got).getData().length + " bytes" : got, family + ": \"]C0\" alone gives no barcode");
            ScanCounters c = s.getCounters();
            check.that(c.getEmptyCodes() == 1 && c.getCodesDelivered() == 0 && c.getAimPrefixesMissing() == 0,
                    family + ": counted as an empty code, not as delivered (" + c.getEmptyCodes() + " empty, "
                            + c.getCodesDelivered() + " delivered)");
            SimEngine.set("SCANSIM_BARCODES", "]E0" + EAN);
            Barcode b = s.scanOnce(3000);
            check.equal(EAN, text(b), family + ": the next code is delivered");
            check.equal(1L, s.getCounters().getCodesDelivered(), family + ": and counted");
            check.equal(null, ev.next(100), family + ": the listener got nothing");
            closeBounded(s);
        }
    }

    // ---- counters ----------------------------------------------------------------------

    static void counters() throws Exception {
        Events ev = new Events();
        ScanSession s = openSsi(ev);
        SimEngine.set("SCANSIM_ACK_TIMEOUT_MS", "100");
        // the first code's packet damaged on the line; the host's CMD_ACK of the
        // second code lost (the first code's resend took the first one)
        SimEngine.set("SCANSIM_FAULT_DAMAGE_PACKET", Long.toString(SimEngine.count("packets_sent") + 1));
        SimEngine.set("SCANSIM_FAULT_IGNORE_ACK", Long.toString(SimEngine.count("host_ack") + 2));
        for (int i = 0; i < 3; ++i)
            check.that(s.scanOnce(3000) != null, "code " + (i + 1));
        check.equal(ScanException.Reason.NAK, reasonOf(() -> s.setParameters(new byte[] {(byte) 0x8A})),
                "a setting cut short is refused");
        check.that(waitFor(2000, () -> SimEngine.count("host_ack") == s.getCounters().getPacketsAcknowledged()
                && SimEngine.count("resends") == 2), "the engine's counts settle");

        ScanCounters c = s.getCounters();
        System.out.print(c);
        check.equal(SimEngine.count("codes"), c.getCodesDelivered(), "codes delivered = codes the engine read");
        check.equal(SimEngine.count("host_ack"), c.getPacketsAcknowledged(), "packets acknowledged = CMD_ACKs the engine got");
        check.equal(SimEngine.count("host_nak"), c.getNaksSentDamaged(), "NAKs for damaged packets = CMD_NAKs the engine got");
        check.equal(1L, c.getNaksSentDamaged(), "one of them");
        check.equal(SimEngine.count("resends") - SimEngine.count("host_nak"), c.getRepeatsDropped(),
                "repeats dropped = resends the engine made for lost ACKs");
        check.equal(1L, c.getRepeatsDropped(), "one of them");
        check.equal(SimEngine.count("commands"), c.getCommandsSent(), "commands sent = commands the engine took");
        check.equal(1L, c.getCommandsRefused(), "one command refused");
        check.equal(0L, c.getCommandsResent() + c.getCommandsTimedOut(), "none resent or timed out");
        check.equal(0L, c.getPartialsGivenUp(), "nothing given up");
        // the damaged packet: 4 header bytes, code type, 13 digits, checksum; the
        // bytes after its first were searched again for a packet start
        check.equal(4L + 1 + 13 + 2 - 1, c.getNoiseBytesSkipped(), "noise skipped: the damaged packet's bytes after its first");
        check.that(c.toString().contains("repeats dropped") && c.toString().split("\n").length >= 15,
                "printed one counter per line");
        closeBounded(s);
    }
}
