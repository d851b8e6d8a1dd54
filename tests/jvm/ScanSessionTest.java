import static rig.Check.check;
import rig.Bytes;
import rig.Check;
import rig.Devices;
import rig.Ssi;


import java.lang.reflect.Field;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.Executor;
import java.util.concurrent.LinkedBlockingQueue;
import java.util.concurrent.TimeUnit;

import android.decode.Barcode;
import android.decode.EngineFamily;
import android.decode.ScanException;
import android.decode.ScanListener;
import android.decode.ScanNative;
import android.decode.ScanSession;
import sim.DevSim;
import sim.SimEngine;

/**
 * ScanSession's protocol in a real JVM against the simulated engine (devsim
 * and the engine preloaded) and against engine bytes written straight into
 * a pty used as the data port: codes, acknowledgements, answers, the gaps,
 * the families. Threads, executors and the lifecycle: SessionThreadsTest.
 */
public final class ScanSessionTest extends SessionRig {
    public static void main(String[] args) throws Exception {
        start();
        group("a scan session: barcode with its code type, acknowledged once, close", ScanSessionTest::scanSession);
        group("the README's example delivers its barcode; a fresh engine's bare codes are reported", ScanSessionTest::readmeExample);
        group("settings: set, read back; a refused one fails with its cause, not resent", ScanSessionTest::settings);
        group("a command frame damaged on the way is refused with cause 1 and sent again", ScanSessionTest::commandResent);
        group("no answer: resent, then TIMEOUT; late answers pay their own sends", ScanSessionTest::noAnswer);
        group("a slow engine: every answer goes to the send that caused it", ScanSessionTest::slowEngine);
        group("the engine's damaged packet: CMD_NAK, its resend delivered once", ScanSessionTest::damagedPacket);
        group("the same code twice, the second damaged: both delivered", ScanSessionTest::sameCodeTwiceDamaged);
        group("a lost acknowledgement: the resend is acknowledged, not delivered again", ScanSessionTest::lostAck);
        group("a long code over continuation packets is one barcode", ScanSessionTest::continuation);
        group("a PARAM_SEND answer over continuation packets is joined", ScanSessionTest::paramsOverContinuation);
        group("the data port in small pieces, and the packet gap", ScanSessionTest::chunks);
        group("100 packets in one burst while the reader writes its acknowledgements", ScanSessionTest::burst);
        group("a false start before a real packet, then a quiet line", ScanSessionTest::falseStart);
        group("noise between packets", ScanSessionTest::noise);
        group("SSI raw mode", ScanSessionTest::rawMode);
        group("signals to the reading thread (-2 from serialRead)", ScanSessionTest::signals);
        group("the data port fails under the session (-1 not from close)", ScanSessionTest::portFails);
        group("the data port hangs up; an exceptional condition is retried", ScanSessionTest::hangUpAndUrgent);
        group("open fails: the step is named, earlier steps undone", ScanSessionTest::openFails);
        check.finish();
    }

    // ---- SSI -------------------------------------------------------------------------

    static void scanSession() throws Exception {
        Events ev = new Events();
        long t0 = System.nanoTime();
        ScanSession s = openSsi(ev);
        check.that(s.isOpen(), "open: powered, data port open, reading");
        check.equal(1, DevSim.lineLevel(98), "power line 98 is high");
        s.pressTrigger();
        Barcode b = ev.barcode(3000);
        s.releaseTrigger();
        check.equal(EAN, text(b), "the barcode, framing removed");
        check.equal(0x0B, b == null ? null : b.getCodeType(), "its code type (EAN-13)");
        check.that(b != null && b.getTimestampNanos() > t0 && b.getTimestampNanos() <= System.nanoTime(),
                "its time stamp lies within the session");
        check.that(waitFor(1000, () -> SimEngine.count("host_ack") == 1), "the engine got one CMD_ACK for it");
        check.equal(0L, SimEngine.count("resends"), "... and sent nothing again");
        check.equal(ScanSession.State.OPEN, s.getState(), "state OPEN");
        closeBounded(s);
        check.that(!s.isOpen(), "closed");
        check.equal(ScanSession.State.CLOSED, s.getState(), "state CLOSED");
        check.equal(0, DevSim.lineLevel(98), "the engine is powered off");
        check.that(!threadAlive("scan-reader"), "the reading thread ended");
        check.equal(ScanException.Reason.CLOSED, reasonOf(s::pressTrigger), "a command after close fails CLOSED");
        long t1 = System.nanoTime();
        s.close();
        long secondMs = (System.nanoTime() - t1) / 1_000_000;
        check.that(secondMs < 50, "a second close returns at once: " + secondMs + " ms");
    }

    static void settings() throws Exception {
        Events ev = new Events();
        ScanSession s = openSsi(ev);
        s.setParameters(new byte[] {(byte) 0x8A, 0x08});
        check.bytes("8a 08", s.getParameters(new byte[] {(byte) 0x8A}), "getParameters(8a) gives back what was set");
        s.setParameters(new byte[] {(byte) 0x8A, 0x00, (byte) 0xE4, 0x05});
        check.bytes("8a 00 e4 05", s.getParameters(new byte[] {(byte) 0x8A, (byte) 0xE4}), "two at once");
        long before = SimEngine.count("commands");
        try {
            s.setParameters(new byte[] {(byte) 0x8A});
            check.that(false, "a setting cut short is refused");
        } catch (ScanException e) {
            check.equal(ScanException.Reason.NAK, e.getReason(), "a setting cut short fails with NAK");
            check.equal(2, e.getNakCause(), "... cause 2");
        }
        check.equal(1L, SimEngine.count("commands") - before, "... sent once: only cause 1 is resent");
        s.lockTrigger();
        s.pressTrigger();
        check.equal(null, ev.next(400), "lockTrigger answered; the trigger then reads nothing");
        s.releaseTrigger();
        s.unlockTrigger();
        check.equal(EAN, scan(s, ev), "unlockTrigger answered; scanning again");
        s.setTriggerMode(8);
        check.bytes("8a 08", s.getParameters(new byte[] {(byte) 0x8A}), "setTriggerMode(8) answered and applied");
        closeBounded(s);
    }

    static void commandResent() throws Exception {
        Events ev = new Events();
        String rigPort = DevSim.ptyOpen();
        ScanSession s = ScanSession.open(EngineFamily.SSI, rigPort, 9600, ev);
        byte[] nakResend = Ssi.packet(0xD1, 0, 0x01);
        byte[] ack = Ssi.packet(0xD0, 0);
        int before = Devices.ttyWrites();
        Thread t = answerWrites(nakResend, ack);
        s.setParameters(new byte[] {(byte) 0x8A, 0x04});
        t.join(3000);
        check.equal(2, Devices.ttyWrites() - before, "CMD_NAK cause 1, then CMD_ACK: setParameters returned after one resend");
        check.that(DevSim.transcript().contains("write /dev/ttyHSL1 07 c6 04 08 ff 8a 04"), "the frame on the command port");

        before = Devices.ttyWrites();
        t = answerWrites(nakResend, nakResend, nakResend);
        try {
            s.setParameters(new byte[] {(byte) 0x8A, 0x04});
            check.that(false, "three times cause 1 fails");
        } catch (ScanException e) {
            check.equal(ScanException.Reason.NAK, e.getReason(), "cause 1 three times: NAK");
            check.equal(1, e.getNakCause(), "... with cause 1");
        }
        t.join(3000);
        check.equal(3, Devices.ttyWrites() - before, "... after sending it three times (two resends)");
        closeBounded(s);
        DevSim.ptyClose();
        // the engine answered those writes as well, on its own data port: read them away
        ScanSession drain = open(EngineFamily.SSI, new Events());
        Thread.sleep(200);
        closeBounded(drain);
    }

    static void noAnswer() throws Exception {
        Events ev = new Events();
        ScanSession s = openSsi(ev);
        s.setAnswerTimeoutMillis(150);
        s.setResends(2);
        SimEngine.set("SCANSIM_REPLY_MS", "1000");
        long before = SimEngine.count("commands");
        check.equal(ScanException.Reason.TIMEOUT, reasonOf(() -> s.setParameters(new byte[] {(byte) 0x8A, 0x00})),
                "no answer within 150 ms, three times: TIMEOUT");
        check.equal(3L, SimEngine.count("commands") - before, "... after two resends");
        SimEngine.set("SCANSIM_REPLY_MS", "2");
        Thread.sleep(1300); // the three late CMD_ACKs come while nothing waits
        s.setAnswerTimeoutMillis(1000);
        check.equal(ScanException.Reason.NAK, reasonOf(() -> s.setParameters(new byte[] {(byte) 0x8A})),
                "the next (refused) command gets its own answer, not a late CMD_ACK");
        check.bytes("8a 00", s.getParameters(new byte[] {(byte) 0x8A}), "and the one after that its PARAM_SEND");
        closeBounded(s);
    }

    static void damagedPacket() throws Exception {
        Events ev = new Events();
        ScanSession s = openSsi(ev);
        // the engine counts the packets it sent since reset: damage the next one
        SimEngine.set("SCANSIM_FAULT_DAMAGE_PACKET", Long.toString(SimEngine.count("packets_sent") + 1));
        check.equal(EAN, scan(s, ev), "the code arrives");
        check.that(waitFor(1000, () -> SimEngine.count("host_nak") == 1), "after one CMD_NAK for the damaged packet");
        check.equal(1L, SimEngine.count("resends"), "which the engine sent again");
        check.equal(null, ev.next(500), "delivered once");
        closeBounded(s);
    }

    static void lostAck() throws Exception {
        Events ev = new Events();
        ScanSession s = openSsi(ev);
        SimEngine.set("SCANSIM_ACK_TIMEOUT_MS", "100");
        SimEngine.set("SCANSIM_FAULT_IGNORE_ACK", "1");
        check.equal(EAN, scan(s, ev), "the code arrives");
        check.that(waitFor(2000, () -> SimEngine.count("host_ack") == 2), "the resend was acknowledged as well");
        check.equal(1L, SimEngine.count("resends"), "the engine resent once");
        check.equal(null, ev.next(500), "delivered once");
        check.equal(C128, scan(s, ev), "the next code comes normally");
        closeBounded(s);
    }

    static void continuation() throws Exception {
        Events ev = new Events();
        ScanSession s = openSsi(ev);
        StringBuilder longCode = new StringBuilder();
        for (int i = 0; i < 120; ++i)
            longCode.append((char) ('A' + i % 26));
        SimEngine.set("SCANSIM_BARCODES", longCode.toString());
        SimEngine.set("SCANSIM_PACKET_MAX", "16");
        long sent = SimEngine.count("packets_sent");
        Barcode b;
        s.pressTrigger();
        b = ev.barcode(3000);
        s.releaseTrigger();
        check.equal(longCode.toString(), text(b), "the 120-byte code is one barcode");
        check.equal(0x03, b == null ? null : b.getCodeType(), "with the code type of its packets");
        check.that(SimEngine.count("packets_sent") - sent >= 8, "it came in " + (SimEngine.count("packets_sent") - sent) + " packets");
        check.equal(null, ev.next(300), "nothing else");
        closeBounded(s);
    }

    static void chunks() throws Exception {
        Events ev = new Events();
        ScanSession s = openSsi(ev);
        SimEngine.set("SCANSIM_FAULT_CHUNK", "1");
        SimEngine.set("SCANSIM_FAULT_CHUNK_GAP_MS", "3");
        check.equal(EAN, scan(s, ev), "a byte at a time, 3 ms apart: whole");
        SimEngine.set("SCANSIM_FAULT_CHUNK_GAP_MS", "40");
        check.equal(C128, scan(s, ev), "a byte every 40 ms (an intercharacter delay): still one packet");
        SimEngine.set("SCANSIM_FAULT_CHUNK", "4");
        SimEngine.set("SCANSIM_FAULT_CHUNK_GAP_MS", "60");
        SimEngine.set("SCANSIM_ACK_TIMEOUT_MS", "100");
        s.setPacketGapMillis(20);
        long gaveUp = SimEngine.count("gave_up");
        s.pressTrigger();
        check.that(waitFor(5000, () -> SimEngine.count("gave_up") > gaveUp),
                "4 bytes every 60 ms, packet gap set to 20 ms: every try given up, the engine gives up");
        s.releaseTrigger();
        check.equal(null, ev.barcode(100), "nothing delivered");
        s.setPacketGapMillis(ScanSession.DEFAULT_PACKET_GAP_MS);
        check.equal(C128, scan(s, ev), "with the default packet gap the same pieces make the code");
        closeBounded(s);
    }

    static void burst() throws Exception {
        Events ev = new Events();
        String rigPort = DevSim.ptyOpen();
        ScanSession s = ScanSession.open(EngineFamily.SSI, rigPort, 9600, ev);
        java.io.ByteArrayOutputStream line = new java.io.ByteArrayOutputStream();
        for (int i = 0; i < 100; ++i) {
            byte[] p = Ssi.decode(0, 0x03, String.format("BURST-%04d", i));
            line.write(p, 0, p.length);
        }
        byte[] all = line.toByteArray();
        DevSim.setCtsAfter(2); // every acknowledgement waits two CTS polls (20 ms): the reader is busy
        int written = 0;
        for (int off = 0; off < all.length; off += 500) // pieces that end inside packets
            written += DevSim.ptyWrite(java.util.Arrays.copyOfRange(all, off, Math.min(all.length, off + 500)));
        check.equal(all.length, written, "100 packets written into the data port at once");
        List<String> got = new ArrayList<>();
        Barcode b;
        while (got.size() < 100 && (b = ev.barcode(5000)) != null)
            got.add(text(b));
        boolean inOrder = got.size() == 100;
        for (int i = 0; inOrder && i < 100; ++i)
            inOrder = got.get(i).equals(String.format("BURST-%04d", i));
        check.that(inOrder, "all 100 delivered, in order (" + got.size() + ")");
        DevSim.setCtsAfter(0);
        closeBounded(s);
        DevSim.ptyClose();
    }

    static void falseStart() throws Exception {
        Events ev = new Events();
        String rigPort = DevSim.ptyOpen();
        ScanSession s = ScanSession.open(EngineFamily.SSI, rigPort, 9600, ev);
        byte[] real = Ssi.decode(0, 0x03, "REAL");
        byte[] line = new byte[4 + real.length];
        line[0] = 0x40; // length 64: it would swallow the real packet behind it
        line[1] = (byte) 0xF3;
        System.arraycopy(real, 0, line, 4, real.length);
        long t0 = System.nanoTime();
        DevSim.ptyWrite(line);
        Barcode b = ev.barcode(2000);
        check.equal("REAL", text(b), "the real packet behind the false start is found once the line went quiet");
        check.that(b != null && (b.getTimestampNanos() - t0) < 1_000_000_000L, "within the packet gap, not an engine timeout");
        closeBounded(s);
        DevSim.ptyClose();
    }

    static void noise() throws Exception {
        Events ev = new Events();
        ScanSession s = openSsi(ev);
        SimEngine.set("SCANSIM_FAULT_NOISE", "9");
        check.equal(EAN, scan(s, ev), "first code through the noise");
        check.equal(C128, scan(s, ev), "second");
        check.bytes("8a 00", s.getParameters(new byte[] {(byte) 0x8A}), "an answer through the noise");
        check.equal(EAN, scan(s, ev), "third");
        closeBounded(s);
    }

    static void paramsOverContinuation() throws Exception {
        Events ev = new Events();
        ScanSession s = openSsi(ev);
        s.setParameters(new byte[] {(byte) 0x8A, 0x08, (byte) 0xE4, 0x05});
        SimEngine.set("SCANSIM_PACKET_MAX", "5");
        long sent = SimEngine.count("packets_sent");
        check.bytes("8a 08 e4 05 ee 01", s.getParameters(new byte[] {(byte) 0x8A, (byte) 0xE4, (byte) 0xEE}),
                "the pairs of every packet of the answer");
        check.that(SimEngine.count("packets_sent") - sent >= 2, "which came in " + (SimEngine.count("packets_sent") - sent) + " packets");
        check.equal(EAN, scan(s, ev), "a code after it");
        s.setParameters(new byte[] {(byte) 0x8A, 0x00, (byte) 0xE4, 0x00});
        closeBounded(s);
    }

    static void hangUpAndUrgent() throws Exception {
        Events ev = new Events();
        ScanSession s = openSsi(ev);
        SimEngine.raiseUrgent();
        check.equal(EAN, scan(s, ev), "urgent data on the port (serialRead -2): retried, the next code comes");
        check.that(s.isOpen(), "the session stays open");
        long t0 = System.nanoTime();
        SimEngine.hangUp();
        ScanException e = ev.error(2000);
        check.equal(ScanException.Reason.HUNG_UP, e == null ? null : e.getReason(), "the port hangs up: onError HUNG_UP");
        check.that((System.nanoTime() - t0) < 1_000_000_000L, "at once");
        check.equal(ScanSession.State.FAILED, s.getState(), "the session FAILED");
        check.that(!s.isOpen(), "isOpen() is false");
        check.equal(ScanException.Reason.HUNG_UP, reasonOf(s::pressTrigger), "every call fails with that reason");
        check.that(waitFor(1000, () -> !threadAlive("scan-reader")), "the reading thread ended");
        check.equal(0, DevSim.lineLevel(98), "the engine is powered off");
        s.close();
        ScanSession again = openSsi(ev);
        check.equal(EAN, scan(again, ev), "a new session on the engine's fresh port scans");
        closeBounded(again);
    }

    static void readmeExample() throws Exception {
        Events ev = new Events();
        ScanSession fresh = open(EngineFamily.SSI, ev);
        fresh.setParameters(new byte[] {(byte) 0xEE, 0x00}); // as a fresh engine: bare codes
        fresh.setDecodePackets(true); // and a session that reads packets all the same
        fresh.pressTrigger();
        ScanException e = ev.error(3000);
        fresh.releaseTrigger();
        check.equal(ScanException.Reason.NOT_PACKETS, e == null ? null : e.getReason(), "packet mode, bare codes: onError NOT_PACKETS");
        check.that(e != null && e.getMessage().contains("EE") && e.getMessage().contains("34 30 30 36"),
                "the message names the cause and the first bytes");
        fresh.pressTrigger();
        Object next = ev.next(1500);
        fresh.releaseTrigger();
        check.equal(null, next, "reported once, nothing delivered");
        closeBounded(fresh);

        // the README's example, as written
        SimEngine.reset();
        LinkedBlockingQueue<Barcode> codes = new LinkedBlockingQueue<>();
        ScanListener listener = new ScanListener() {
            @Override public void onBarcode(Barcode barcode) {
                codes.add(barcode);
            }
            @Override public void onError(ScanException error) {
                System.out.println("  (onError: " + error + ")");
            }
        };
        Executor mainExecutor = Runnable::run;
        String dataPort = port; // the README: "/dev/ttyHSL1" on a terminal, the simulator's data port on the desk
        // README begin
        ScanSession s = ScanSession.open(EngineFamily.SSI, dataPort, 9600, mainExecutor, listener);
        s.setParameters(new byte[] {(byte) 0xEE, 0x01});  // decode data in packets; returns once the engine's CMD_ACK came
        s.pressTrigger();                                 // the code comes to listener.onBarcode
        Barcode b = codes.poll(3, TimeUnit.SECONDS);      // (here: the listener puts it into a queue)
        s.releaseTrigger();
        Barcode once = s.scanOnce(5000);                  // or one code returned (not to the listener); NO_CODE after 5 s
        String name = once.getSymbologyName();            // "Code 128", "EAN-13", ...; also getAimId(), getSymbology()
        System.out.print(s.getCounters());                // codes delivered, packets acknowledged, repeats dropped, ...
        s.close();                                        // from any thread, a callback included
        // README end
        check.that(b != null, "the README's example delivers its barcode: " + b);
        check.equal("Code 128", name, "scanOnce gives the next code, named by its code type");
    }

    static void slowEngine() throws Exception {
        Events ev = new Events();
        ScanSession s = openSsi(ev);
        s.setParameters(new byte[] {(byte) 0x8A, 0x00});
        SimEngine.set("SCANSIM_REPLY_MS", "1100");
        long before = SimEngine.count("commands");
        check.equal(null, reasonOf(() -> s.setParameters(new byte[] {(byte) 0x8A, 0x00})),
                "answers 1.1 s late, timeout 1 s: the late answer to the first send completes the command");
        check.equal(ScanException.Reason.NAK, reasonOf(() -> s.setParameters(new byte[] {(byte) 0x8A})),
                "the next command, refused, fails NAK: the answer to the resend is not its answer");
        check.bytes("8a 00", s.getParameters(new byte[] {(byte) 0x8A}), "and a request gets its own values");
        System.out.println("  (" + (SimEngine.count("commands") - before) + " sends)");
        closeBounded(s);
    }

    static void sameCodeTwiceDamaged() throws Exception {
        Events ev = new Events();
        ScanSession s = openSsi(ev);
        SimEngine.set("SCANSIM_BARCODES", EAN + "," + EAN);
        check.equal(EAN, scan(s, ev), "first scan");
        SimEngine.set("SCANSIM_FAULT_DAMAGE_PACKET", Long.toString(SimEngine.count("packets_sent") + 1));
        check.equal(EAN, scan(s, ev), "the same code again, its packet damaged: delivered after the resend");
        check.equal(1L, SimEngine.count("host_nak"), "one CMD_NAK");
        closeBounded(s);
    }

    static void rawMode() throws Exception {
        Events ev = new Events();
        ScanSession s = openSsi(ev);
        s.setParameters(new byte[] {(byte) 0xEE, 0x00});
        s.setDecodePackets(false);
        Barcode b;
        s.pressTrigger();
        b = ev.barcode(3000);
        s.releaseTrigger();
        check.equal(EAN, text(b), "the bare code, ended by the idle gap");
        check.equal(-1, b == null ? null : b.getCodeType(), "no code type");
        check.bytes("ee 00", s.getParameters(new byte[] {(byte) 0xEE}), "the engine's answers are still read as packets");
        Thread.sleep(100); // the acknowledgement of that PARAM_SEND is written after the answer was taken
        long acks = SimEngine.count("host_ack");
        check.equal(C128, scan(s, ev), "the next code");
        check.equal(acks, SimEngine.count("host_ack"), "raw codes are not acknowledged");
        s.setParameters(new byte[] {(byte) 0xEE, 0x01});
        s.setDecodePackets(true);
        check.equal(EAN, scan(s, ev), "back to packets");
        closeBounded(s);
    }

    // ---- the reading thread ---------------------------------------------------------------

    static int interruptedReads() {
        return DevSim.transcript().split("tesma_scan_read------------retval:-1", -1).length - 1;
    }

    static void signals() throws Exception {
        check.equal(0, SignalRig.install(SignalRig.SIGURG), "a do-nothing handler for SIGURG");
        Events ev = new Events();
        ScanSession s = openSsi(ev);
        int tid = SignalRig.tidOf("scan-reader");
        check.that(tid > 0, "the reading thread's id: " + tid);
        int before = interruptedReads();
        // a profiler's rate: every 10 ms, for 2 s, while codes come
        Thread pester = new Thread(() -> {
            long end = System.nanoTime() + 2_000_000_000L;
            while (System.nanoTime() < end) {
                SignalRig.send(tid, SignalRig.SIGURG);
                try {
                    Thread.sleep(10);
                } catch (InterruptedException e) {
                    return;
                }
            }
        }, "pester");
        pester.start();
        List<String> codes = new ArrayList<>();
        for (int i = 0; i < 4; ++i)
            codes.add(scan(s, ev));
        pester.join();
        int interrupted = interruptedReads() - before;
        check.that(interrupted >= 100, interrupted + " waits of the reading thread were interrupted (serialRead gave -2)");
        check.equal(List.of(EAN, C128, EAN, C128).toString(), codes.toString(), "every code came meanwhile");
        check.equal(null, ev.next(100), "no error: interrupted waits are retried");

        // signals every 0.2 ms for 3 s: no wait of the reader lasts, as when
        // the port keeps flagging a condition
        Thread flood = new Thread(() -> {
            long end = System.nanoTime() + 3_000_000_000L;
            while (System.nanoTime() < end) {
                SignalRig.send(tid, SignalRig.SIGURG);
                java.util.concurrent.locks.LockSupport.parkNanos(200_000);
            }
        }, "flood");
        flood.start();
        ScanException e = ev.error(5000);
        flood.join();
        check.equal(ScanException.Reason.READ_FAILED, e == null ? null : e.getReason(), "a run of failed waits becomes onError");
        check.that(s.isOpen() && threadAlive("scan-reader"), "the session keeps reading");
        check.equal(EAN, scan(s, ev), "and delivers codes after the run");
        closeBounded(s);
    }

    static void portFails() throws Exception {
        Events ev = new Events();
        ScanSession s = openSsi(ev);
        Field sf = ScanSession.class.getDeclaredField("session");
        sf.setAccessible(true);
        Object session = sf.get(s);
        Field lf = session.getClass().getDeclaredField("life");
        lf.setAccessible(true);
        Object life = lf.get(session);
        Field f = life.getClass().getDeclaredField("handle");
        f.setAccessible(true);
        ScanNative.closeSerialFd(f.getInt(life)); // the channel goes away behind the session's back
        ScanException e = ev.error(2000);
        check.equal(ScanException.Reason.READ_FAILED, e == null ? null : e.getReason(), "onError: READ_FAILED");
        check.that(waitFor(1000, () -> !threadAlive("scan-reader")), "the reading thread ended");
        check.equal(ScanSession.State.FAILED, s.getState(), "state FAILED, not open");
        check.equal(ScanException.Reason.READ_FAILED, reasonOf(() -> s.getParameters(new byte[] {(byte) 0x8A})),
                "a command fails at once with the reason the session ended");
        closeBounded(s);
    }

    static void openFails() throws Exception {
        Events ev = new Events();
        DevSim.failGpio(true);
        try {
            ScanSession.open(EngineFamily.SSI, port, 9600, ev).close();
            check.that(false, "open fails without power");
        } catch (ScanException e) {
            check.equal(ScanException.Reason.OPEN_FAILED, e.getReason(), "no power: OPEN_FAILED");
            check.equal(ScanException.OpenStep.POWER_ON, e.getOpenStep(), "... at POWER_ON");
        }
        DevSim.failGpio(false);
        try {
            ScanSession.open(EngineFamily.SSI, "/nonexistent/data-port", 9600, ev).close();
            check.that(false, "open fails without a data port");
        } catch (ScanException e) {
            check.equal(ScanException.OpenStep.OPEN_DATA_PORT, e.getOpenStep(), "no data port: OPEN_DATA_PORT");
            check.equal(0, DevSim.lineLevel(98), "... and the engine was powered off again");
        }
        check.that(waitFor(1000, () -> !threadAlive("scan-reader") && !threadAlive("scan-callbacks")), "no thread left behind");
    }
}
