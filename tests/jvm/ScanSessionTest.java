import java.lang.reflect.Field;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.LinkedBlockingQueue;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.concurrent.atomic.AtomicReference;

import android.decode.Barcode;
import android.decode.EngineFamily;
import android.decode.ScanException;
import android.decode.ScanListener;
import android.decode.ScanNative;
import android.decode.ScanSession;
import sim.DevSim;
import sim.SimEngine;

/**
 * ScanSession in a real JVM against the simulated engine (devsim and the
 * engine preloaded): every behaviour of the layer, with the engine's
 * handshake faults switched on at run time through sim.SimEngine.
 */
public final class ScanSessionTest {
    static final Check check = new Check("ScanSessionTest");
    static final String EAN = "4006381333931";
    static final String C128 = "SCANSIM-0001";
    static String port;

    public static void main(String[] args) throws Exception {
        DevSim.load();
        port = SimEngine.dataPort();
        check.that(port != null && !port.isEmpty(), "the engine publishes its data port: " + port);

        check.group("a scan session: barcode with its code type, acknowledged once, close", ScanSessionTest::scanSession);
        check.group("settings: set, read back; a refused one fails with its cause, not resent", ScanSessionTest::settings);
        check.group("a command frame damaged on the way is refused with cause 1 and sent again", ScanSessionTest::commandResent);
        check.group("no answer: resent, then TIMEOUT; a late answer is forgotten", ScanSessionTest::noAnswer);
        check.group("the engine's damaged packet: CMD_NAK, its resend delivered once", ScanSessionTest::damagedPacket);
        check.group("a lost acknowledgement: the resend is acknowledged, not delivered again", ScanSessionTest::lostAck);
        check.group("a long code over continuation packets is one barcode", ScanSessionTest::continuation);
        check.group("the data port in small pieces, and the idle gap", ScanSessionTest::chunks);
        check.group("noise between packets", ScanSessionTest::noise);
        check.group("SSI raw mode", ScanSessionTest::rawMode);
        check.group("callbacks in order, on the given executor or the session's own thread", ScanSessionTest::executors);
        check.group("close from inside a callback", ScanSessionTest::closeFromCallback);
        check.group("no callback starts after close returns", ScanSessionTest::noCallbackAfterClose);
        check.group("close from another thread lets a running callback finish first", ScanSessionTest::closeWaitsForCallback);
        check.group("a listener that throws", ScanSessionTest::throwingListener);
        check.group("two app threads send commands at once", ScanSessionTest::twoThreads);
        check.group("signals to the reading thread (-2 from serialRead)", ScanSessionTest::signals);
        check.group("the data port fails under the session (-1 not from close)", ScanSessionTest::portFails);
        check.group("open fails: the step is named, earlier steps undone", ScanSessionTest::openFails);
        check.group("menu-command and DM30: codes between prefix and suffix", ScanSessionTest::framedFamilies);
        check.group("ESC, zdw, minjie: codes as lines; the zdw version", ScanSessionTest::lineFamilies);
        check.finish();
    }

    // ---- fixtures ------------------------------------------------------------------

    /** Records what the session reports, in order, with the thread it came on. */
    static class Events implements ScanListener {
        final LinkedBlockingQueue<Object> queue = new LinkedBlockingQueue<>();
        final List<String> threads = new ArrayList<>();

        @Override
        public void onBarcode(Barcode barcode) {
            synchronized (threads) {
                threads.add(Thread.currentThread().getName());
            }
            queue.add(barcode);
        }

        @Override
        public void onError(ScanException error) {
            queue.add(error);
        }

        Object next(long ms) throws InterruptedException {
            return queue.poll(ms, TimeUnit.MILLISECONDS);
        }

        /** The next event if it is a barcode within ms, else null (an error is printed). */
        Barcode barcode(long ms) throws InterruptedException {
            Object o = next(ms);
            if (o instanceof ScanException)
                System.out.println("  (error instead of a barcode: " + o + ")");
            return o instanceof Barcode ? (Barcode) o : null;
        }

        ScanException error(long ms) throws InterruptedException {
            long deadline = System.nanoTime() + ms * 1_000_000L;
            while (true) {
                long left = (deadline - System.nanoTime()) / 1_000_000L;
                Object o = left > 0 ? next(left) : null;
                if (o == null || o instanceof ScanException)
                    return (ScanException) o;
            }
        }
    }

    static String text(Barcode b) {
        return b == null ? null : new String(b.getData(), StandardCharsets.ISO_8859_1);
    }

    static ScanSession open(EngineFamily family, Events ev) throws ScanException {
        SimEngine.reset();
        SimEngine.set("SCANSIM_ENGINE", family.name().toLowerCase());
        return ScanSession.open(family, port, 9600, ev);
    }

    /** An SSI session with decode data in packets (parameter EE = 1). */
    static ScanSession openSsi(Events ev) throws ScanException {
        ScanSession s = open(EngineFamily.SSI, ev);
        s.setParameters(new byte[] {(byte) 0xEE, 0x01});
        return s;
    }

    static String scan(ScanSession s, Events ev) throws Exception {
        s.pressTrigger();
        Barcode b = ev.barcode(3000);
        s.releaseTrigger();
        return text(b);
    }

    /** Closes on another thread and checks that it returned within 5 s. */
    static void closeBounded(ScanSession s) throws InterruptedException {
        Thread t = new Thread(s::close, "closer");
        long t0 = System.nanoTime();
        t.start();
        t.join(5000);
        check.that(!t.isAlive(), "close returned in " + (System.nanoTime() - t0) / 1_000_000 + " ms");
    }

    static boolean threadAlive(String name) {
        for (Thread t : Thread.getAllStackTraces().keySet())
            if (t.getName().equals(name) && t.isAlive())
                return true;
        return false;
    }

    static boolean waitFor(long ms, java.util.function.BooleanSupplier cond) throws InterruptedException {
        long deadline = System.nanoTime() + ms * 1_000_000L;
        while (!cond.getAsBoolean()) {
            if (System.nanoTime() > deadline)
                return false;
            Thread.sleep(5);
        }
        return true;
    }

    static ScanException.Reason reasonOf(Check.Body body) {
        try {
            body.run();
            return null;
        } catch (ScanException e) {
            System.out.println("  (" + e.getMessage() + ")");
            return e.getReason();
        } catch (Exception e) {
            throw new AssertionError(e);
        }
    }

    static int ttyWrites() {
        int n = 0;
        for (String line : DevSim.transcript().split("\n"))
            if (line.startsWith("write /dev/ttyHSL1"))
                ++n;
        return n;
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
        closeBounded(s);
        check.that(!s.isOpen(), "closed");
        check.equal(0, DevSim.lineLevel(98), "the engine is powered off");
        check.that(!threadAlive("scan-reader"), "the reading thread ended");
        check.equal(ScanException.Reason.CLOSED, reasonOf(s::pressTrigger), "a command after close fails CLOSED");
        s.close();
        check.that(true, "a second close returns at once");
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

    /** An engine packet as the decoder sends it: length, opcode, source 00, status, data, checksum. */
    static byte[] enginePacket(int opcode, int... data) {
        byte[] p = new byte[data.length + 6];
        p[0] = (byte) (data.length + 4);
        p[1] = (byte) opcode;
        for (int i = 0; i < data.length; ++i)
            p[4 + i] = (byte) data[i];
        int sum = 0;
        for (int i = 0; i < p.length - 2; ++i)
            sum += p[i] & 0xFF;
        p[p.length - 2] = (byte) ((0x10000 - sum) >> 8);
        p[p.length - 1] = (byte) (0x10000 - sum);
        return p;
    }

    /**
     * Answers the session's next command writes in turn, on a data port of
     * the rig's own (a pty the test writes), as an engine whose line damages
     * frames would: one answer per write on the command port.
     */
    static Thread answerWrites(byte[]... answers) {
        int base = ttyWrites();
        Thread t = new Thread(() -> {
            for (int i = 0; i < answers.length; ++i) {
                final int want = base + i + 1;
                try {
                    if (!waitFor(3000, () -> ttyWrites() >= want))
                        return;
                    Thread.sleep(5);
                } catch (InterruptedException e) {
                    return;
                }
                DevSim.ptyWrite(answers[i]);
            }
        }, "answers");
        t.start();
        return t;
    }

    static void commandResent() throws Exception {
        Events ev = new Events();
        String rigPort = DevSim.ptyOpen();
        ScanSession s = ScanSession.open(EngineFamily.SSI, rigPort, 9600, ev);
        byte[] nakResend = enginePacket(0xD1, 0x01);
        byte[] ack = enginePacket(0xD0);
        int before = ttyWrites();
        Thread t = answerWrites(nakResend, ack);
        s.setParameters(new byte[] {(byte) 0x8A, 0x04});
        t.join(3000);
        check.equal(2, ttyWrites() - before, "CMD_NAK cause 1, then CMD_ACK: setParameters returned after one resend");
        check.that(DevSim.transcript().contains("write /dev/ttyHSL1 07 c6 04 08 ff 8a 04"), "the frame on the command port");

        before = ttyWrites();
        t = answerWrites(nakResend, nakResend, nakResend);
        try {
            s.setParameters(new byte[] {(byte) 0x8A, 0x04});
            check.that(false, "three times cause 1 fails");
        } catch (ScanException e) {
            check.equal(ScanException.Reason.NAK, e.getReason(), "cause 1 three times: NAK");
            check.equal(1, e.getNakCause(), "... with cause 1");
        }
        t.join(3000);
        check.equal(3, ttyWrites() - before, "... after sending it three times (two resends)");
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
        check.equal(C128, scan(s, ev), "and the next");
        SimEngine.set("SCANSIM_FAULT_CHUNK", "4");
        SimEngine.set("SCANSIM_FAULT_CHUNK_GAP_MS", "60");
        SimEngine.set("SCANSIM_ACK_TIMEOUT_MS", "100");
        long gaveUp = SimEngine.count("gave_up");
        s.pressTrigger();
        check.that(waitFor(5000, () -> SimEngine.count("gave_up") > gaveUp),
                "4 bytes every 60 ms, idle gap 20 ms: every try given up, the engine gives up");
        s.releaseTrigger();
        check.equal(null, ev.next(100), "nothing delivered");
        s.setIdleGapMillis(200);
        check.equal(C128, scan(s, ev), "with an idle gap of 200 ms the same pieces make the code");
        closeBounded(s);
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
        long acks = SimEngine.count("host_ack");
        check.equal(C128, scan(s, ev), "the next code");
        check.equal(acks, SimEngine.count("host_ack"), "raw codes are not acknowledged");
        s.setParameters(new byte[] {(byte) 0xEE, 0x01});
        s.setDecodePackets(true);
        check.equal(EAN, scan(s, ev), "back to packets");
        closeBounded(s);
    }

    // ---- threads and callbacks ----------------------------------------------------------

    static void executors() throws Exception {
        Events ev = new Events();
        ScanSession s = openSsi(ev);
        List<String> codes = new ArrayList<>();
        for (int i = 0; i < 4; ++i)
            codes.add(scan(s, ev));
        check.equal(List.of(EAN, C128, EAN, C128).toString(), codes.toString(), "codes in the order read");
        check.equal(List.of("scan-callbacks"), new ArrayList<>(new java.util.TreeSet<>(ev.threads)),
                "default: on the session's own callback thread");
        closeBounded(s);

        ExecutorService main = Executors.newSingleThreadExecutor(r -> new Thread(r, "app-main"));
        Events ev2 = new Events();
        SimEngine.reset();
        SimEngine.set("SCANSIM_ENGINE", "ssi");
        SimEngine.set("SCANSIM_DECODE_MS", "0");
        ScanSession s2 = ScanSession.open(EngineFamily.SSI, port, 9600, main, ev2);
        s2.setParameters(new byte[] {(byte) 0xEE, 0x01});
        // codes back to back: each press gives one, no wait in between
        for (int i = 0; i < 6; ++i) {
            s2.pressTrigger();
            s2.releaseTrigger();
            Thread.sleep(i % 2 == 0 ? 0 : 30);
            s2.pressTrigger();
            Thread.sleep(20);
            s2.releaseTrigger();
        }
        List<String> got = new ArrayList<>();
        Barcode b;
        while ((b = ev2.barcode(500)) != null)
            got.add(text(b));
        boolean alternating = got.size() > 0;
        for (int i = 0; i < got.size(); ++i)
            alternating &= got.get(i).equals(i % 2 == 0 ? EAN : C128);
        check.that(alternating, got.size() + " codes on the app's executor, in the engine's order: " + got);
        check.equal(List.of("app-main"), new ArrayList<>(new java.util.TreeSet<>(ev2.threads)), "all on the given executor");
        closeBounded(s2);
        main.shutdown();
    }

    static void closeFromCallback() throws Exception {
        AtomicReference<ScanSession> session = new AtomicReference<>();
        AtomicBoolean closedInside = new AtomicBoolean();
        Events ev = new Events() {
            @Override
            public void onBarcode(Barcode barcode) {
                super.onBarcode(barcode);
                session.get().close();
                closedInside.set(true);
            }
        };
        ScanSession s = openSsi(ev);
        session.set(s);
        s.pressTrigger();
        check.that(waitFor(5000, closedInside::get), "close called in onBarcode returned");
        check.that(!s.isOpen(), "the session is closed");
        check.that(waitFor(1000, () -> !threadAlive("scan-reader")), "the reading thread ended");
        check.equal(0, DevSim.lineLevel(98), "the engine is powered off");
        check.equal(ScanException.Reason.CLOSED, reasonOf(() -> s.getParameters(new byte[] {(byte) 0x8A})),
                "commands fail CLOSED");
    }

    static void noCallbackAfterClose() throws Exception {
        List<Runnable> held = new ArrayList<>();
        Events ev = new Events();
        SimEngine.reset();
        SimEngine.set("SCANSIM_ENGINE", "ssi");
        ScanSession s = ScanSession.open(EngineFamily.SSI, port, 9600, r -> {
            synchronized (held) {
                held.add(r);
            }
        }, ev);
        s.setParameters(new byte[] {(byte) 0xEE, 0x01});
        s.pressTrigger();
        check.that(waitFor(3000, () -> SimEngine.count("host_ack") == 1), "a code was read and acknowledged");
        s.releaseTrigger();
        closeBounded(s);
        synchronized (held) {
            check.that(!held.isEmpty(), "its callback was waiting on the executor at close");
            for (Runnable r : held)
                r.run();
        }
        check.equal(null, ev.next(100), "run after close, it does not call the listener");
    }

    static void closeWaitsForCallback() throws Exception {
        CountDownLatch inside = new CountDownLatch(1);
        AtomicBoolean finished = new AtomicBoolean();
        Events ev = new Events() {
            @Override
            public void onBarcode(Barcode barcode) {
                inside.countDown();
                try {
                    Thread.sleep(300); // still running when close is called
                } catch (InterruptedException e) {
                    Thread.currentThread().interrupt();
                }
                finished.set(true);
            }
        };
        ScanSession s = openSsi(ev);
        s.pressTrigger();
        check.that(inside.await(3000, TimeUnit.MILLISECONDS), "onBarcode started");
        closeBounded(s);
        check.that(finished.get(), "the callback had finished when close returned");
    }

    static void throwingListener() throws Exception {
        AtomicInteger calls = new AtomicInteger();
        Events ev = new Events() {
            @Override
            public void onBarcode(Barcode barcode) {
                super.onBarcode(barcode);
                if (calls.incrementAndGet() == 1)
                    throw new IllegalStateException("app bug");
            }
        };
        ScanSession s = openSsi(ev);
        check.equal(EAN, scan(s, ev), "the first code reaches the listener, which throws");
        ScanException e = ev.error(2000);
        check.equal(ScanException.Reason.LISTENER_FAILED, e == null ? null : e.getReason(), "onError: LISTENER_FAILED");
        check.that(e != null && e.getCause() instanceof IllegalStateException, "with the listener's exception as cause");
        check.equal(C128, scan(s, ev), "reading goes on");
        closeBounded(s);
    }

    static void twoThreads() throws Exception {
        Events ev = new Events();
        ScanSession s = openSsi(ev);
        long commands = SimEngine.count("commands");
        long bad = SimEngine.count("bad_frames");
        AtomicInteger ok = new AtomicInteger();
        List<Throwable> failures = new ArrayList<>();
        Runnable setter = () -> {
            try {
                for (int i = 0; i < 8; ++i) {
                    s.setParameters(new byte[] {(byte) 0xE4, (byte) i});
                    ok.incrementAndGet();
                }
            } catch (Throwable t) {
                synchronized (failures) {
                    failures.add(t);
                }
            }
        };
        Runnable getter = () -> {
            try {
                for (int i = 0; i < 8; ++i) {
                    byte[] p = s.getParameters(new byte[] {(byte) 0x8A});
                    if (p.length == 2 && p[0] == (byte) 0x8A)
                        ok.incrementAndGet();
                }
            } catch (Throwable t) {
                synchronized (failures) {
                    failures.add(t);
                }
            }
        };
        Thread a = new Thread(setter, "app-1");
        Thread b = new Thread(getter, "app-2");
        a.start();
        b.start();
        // codes arrive meanwhile: the reading thread's CMD_ACKs go between the commands
        for (int i = 0; i < 3; ++i)
            check.that(scan(s, ev) != null, "a code while the commands run");
        a.join(20000);
        b.join(20000);
        check.that(!a.isAlive() && !b.isAlive(), "both threads finished");
        check.equal("[]", failures.toString(), "no command failed");
        check.equal(16, ok.get(), "every command got its own answer");
        check.equal(16L, SimEngine.count("commands") - commands, "the engine got 16 commands, none resent");
        check.equal(0L, SimEngine.count("bad_frames") - bad, "none of them damaged by another's bytes");
        check.equal(0L, SimEngine.count("overlapped"), "none sent while another's answer was due");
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
        Field f = ScanSession.class.getDeclaredField("handle");
        f.setAccessible(true);
        ScanNative.closeSerialFd(f.getInt(s)); // the channel goes away behind the session's back
        ScanException e = ev.error(2000);
        check.equal(ScanException.Reason.READ_FAILED, e == null ? null : e.getReason(), "onError: READ_FAILED");
        check.that(waitFor(1000, () -> !threadAlive("scan-reader")), "the reading thread ended");
        check.equal(ScanException.Reason.CLOSED, reasonOf(() -> s.getParameters(new byte[] {(byte) 0x8A})),
                "a command that needs an answer fails CLOSED at once");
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
