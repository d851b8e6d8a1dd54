import static rig.Check.check;

import rig.Bytes;
import rig.Devices;
import rig.Ssi;

import java.io.ByteArrayOutputStream;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.Executor;
import java.util.concurrent.RejectedExecutionException;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.concurrent.atomic.AtomicLong;
import java.util.concurrent.atomic.AtomicReference;

import android.decode.Barcode;
import android.decode.EngineFamily;
import android.decode.ScanException;
import android.decode.ScanListener;
import android.decode.ScanSession;
import sim.DevSim;
import sim.SimEngine;

/**
 * What the session must keep while the app changes settings, and what its
 * shell must get right under races: settings between a code and its
 * resend, a fresh text engine's framing trap, the counters against what the
 * app received, commands whose write waits on a slow line, concurrent opens
 * and take-overs, the timer under interrupts, close from a callback, the
 * callback bound and the code's time stamps. Most groups write the engine's
 * bytes straight into a pty used as the data port.
 */
public final class SessionFaultsTest extends SessionRig {
    public static void main(String[] args) throws Exception {
        start();
        group("every setter between a code and its resend, and between parts: nothing twice, nothing lost", SessionFaultsTest::settersKeepState);
        group("a fresh menu-command or DM30 engine: its unframed codes are reported once, with the fix", SessionFaultsTest::framingTrap);
        group("commands of every family are counted", SessionFaultsTest::commandsCounted);
        group("a take-over delivers the codes read and acknowledged before it", SessionFaultsTest::takeOverDeliversFirst);
        group("codes delivered counts what the app received: close, take-over, dispatch failure, empty packet", SessionFaultsTest::deliveredCounted);
        group("two opens at once beside an open session: one survives, powered, and scans", SessionFaultsTest::concurrentOpens);
        group("a third session after a take-over takes over again", SessionFaultsTest::thirdTakeOver);
        group("the timer survives an interrupt", SessionFaultsTest::timerSurvivesInterrupt);
        group("at most 256 callbacks wait; codes of one read share one time stamp", SessionFaultsTest::callbackBoundAndStamps);
        group("close from a callback while an acknowledgement waits for CTS returns at once", SessionFaultsTest::closeFromCallbackSlowLine);
        // last: on a faulty layer its command thread spins for good
        group("a command whose write waits behind a slow acknowledgement ends when the session closes", SessionFaultsTest::commandEndsOnClose);
        check.finish();
    }

    /** An engine packet of decode data, code type 03, with the status byte given. */
    static byte[] code(String text, int status) {
        return Ssi.decode(status, 0x03, text);
    }

    /** Writes bytes as the engine and waits until the session wrote n more commands (its CMD_ACKs). */
    static boolean sendAndAwaitAcks(byte[] bytes, int acks) throws InterruptedException {
        int before = Devices.ttyWrites();
        DevSim.ptyWrite(bytes);
        return waitFor(3000, () -> Devices.ttyWrites() >= before + acks);
    }

    interface Setter {
        void apply(ScanSession s) throws Exception;
    }

    static final Object[][] SSI_SETTERS = {
        {"setPacketGapMillis(1000)", (Setter) s -> s.setPacketGapMillis(1000)},
        {"setIdleGapMillis(20)", (Setter) s -> s.setIdleGapMillis(20)},
        {"setDecodePackets(true)", (Setter) s -> s.setDecodePackets(true)},
        {"setFraming(none, none)", (Setter) s -> s.setFraming(new byte[0], new byte[0])},
        {"setAnswerTimeoutMillis(1000)", (Setter) s -> s.setAnswerTimeoutMillis(1000)},
        {"setResends(2)", (Setter) s -> s.setResends(2)},
        {"setAnswerWriteOffMillis(3000)", (Setter) s -> s.setAnswerWriteOffMillis(3000)},
        {"setAimIdPrefixes(false)", (Setter) s -> s.setAimIdPrefixes(false)},
    };

    static void settersKeepState() throws Exception {
        Events ev = new Events();
        String rigPort = DevSim.ptyOpen();
        ScanSession s = ScanSession.open(EngineFamily.SSI, rigPort, 9600, ev);
        s.setPacketGapMillis(1000); // a stalled test machine does not give half a packet up
        int n = 0;
        for (Object[] row : SSI_SETTERS) {
            String name = (String) row[0];
            Setter setter = (Setter) row[1];
            ++n;
            // a code, its CMD_ACK lost: the engine resends it (retransmit bit)
            String first = "RESEND-" + n;
            sendAndAwaitAcks(code(first, 0), 1);
            Barcode b = ev.barcode(2000);
            setter.apply(s);
            sendAndAwaitAcks(code(first, 1), 1);
            String next = "NEXT-" + n;
            sendAndAwaitAcks(code(next, 0), 1);
            Barcode after = ev.barcode(2000);
            check.that(first.equals(text(b)) && next.equals(text(after)),
                    name + " between a code and its resend: the resend is not a second code (" + text(b) + ", " + text(after) + ")");
            // a code over two continuation packets, the setter between them
            sendAndAwaitAcks(code("PART-A" + n, 2), 1);
            setter.apply(s);
            sendAndAwaitAcks(code("PART-B" + n, 0), 1);
            check.equal("PART-A" + n + "PART-B" + n, text(ev.barcode(2000)), name + " between two parts: one code");
            // half a packet, the setter, the other half
            byte[] p = code("HALF-" + n, 0);
            DevSim.ptyWrite(Arrays.copyOfRange(p, 0, 5));
            Thread.sleep(30);
            setter.apply(s);
            DevSim.ptyWrite(Arrays.copyOfRange(p, 5, p.length));
            check.equal("HALF-" + n, text(ev.barcode(2000)), name + " between two halves of a packet: the code");
        }
        check.equal(null, ev.next(100), "nothing else came");
        closeBounded(s);
        DevSim.ptyClose();

        // lines: "ABC", a setter, "DEF\r" is one line
        Object[][] textSetters = {
            {"setIdleGapMillis(500)", (Setter) x -> x.setIdleGapMillis(500)},
            {"setPacketGapMillis(150)", (Setter) x -> x.setPacketGapMillis(150)},
            {"setFraming(none, none)", (Setter) x -> x.setFraming(new byte[0], new byte[0])},
            {"setAimIdPrefixes(false)", (Setter) x -> x.setAimIdPrefixes(false)},
        };
        Events lines = new Events();
        rigPort = DevSim.ptyOpen();
        ScanSession esc = ScanSession.open(EngineFamily.ESC, rigPort, 9600, lines);
        esc.setIdleGapMillis(500);
        for (Object[] row : textSetters) {
            DevSim.ptyWrite(Bytes.ascii("ABC"));
            Thread.sleep(30);
            ((Setter) row[1]).apply(esc);
            DevSim.ptyWrite(Bytes.ascii("DEF\r"));
            check.equal("ABCDEF", text(lines.barcode(2000)), "ESC: " + row[0] + " inside a line: one line");
        }
        closeBounded(esc);
        DevSim.ptyClose();

        // frames: half a frame, restoreDefaults (the same framing), the rest
        Events frames = new Events();
        rigPort = DevSim.ptyOpen();
        ScanSession menu = ScanSession.open(EngineFamily.MENU, rigPort, 9600, frames);
        menu.setIdleGapMillis(2000); // restoreDefaults takes a while on the command port
        DevSim.ptyWrite(Bytes.wire("02 5c 80 \"AB\""));
        Thread.sleep(30);
        menu.restoreDefaults();
        DevSim.ptyWrite(Bytes.wire("\"CD\" 03 04"));
        check.equal("ABCD", text(frames.barcode(3000)), "MENU: restoreDefaults inside a frame: one code");
        closeBounded(menu);
        DevSim.ptyClose();
    }

    static void framingTrap() throws Exception {
        for (EngineFamily family : new EngineFamily[] {EngineFamily.MENU, EngineFamily.DM30}) {
            Events ev = new Events();
            ScanSession s = open(family, ev);
            s.pressTrigger();
            ScanException e = ev.error(3000);
            s.releaseTrigger();
            check.equal("NOT_FRAMED", e == null ? null : String.valueOf(e.getReason()),
                    family + ": a fresh engine's bare code is reported");
            check.that(e != null && e.getMessage().contains("restoreDefaults()"), family + ": the message names the fix: " + e);
            s.pressTrigger();
            Object again = ev.next(1500);
            s.releaseTrigger();
            check.equal(null, again, family + ": reported once");
            check.that(s.getCounters().getNoiseBytesSkipped() > 0, family + ": then counted");
            s.restoreDefaults();
            check.that(scan(s, ev) != null, family + ": after restoreDefaults codes come");
            closeBounded(s);
        }
    }

    static void commandsCounted() throws Exception {
        Object[][] rows = {
            {EngineFamily.MENU, 4, (Setter) s -> {
                s.restoreDefaults();
                s.sendMenuCommand(Bytes.ascii("PREBK29941"));
                s.softwareTrigger(true);
                s.softwareTrigger(false);
            }},
            {EngineFamily.DM30, 2, (Setter) s -> {
                s.restoreDefaults();
                s.sendDm30Command(Bytes.ascii("0218011"));
            }},
            {EngineFamily.ESC, 2, (Setter) s -> {
                s.restoreDefaults();
                s.setEscOptions(Bytes.ascii("Z2"));
            }},
            {EngineFamily.MINJIE, 1, (Setter) ScanSession::restoreDefaults},
            {EngineFamily.ZDW, 1, (Setter) ScanSession::acknowledgeZdw},
        };
        for (Object[] row : rows) {
            ScanSession s = open((EngineFamily) row[0], new Events());
            ((Setter) row[2]).apply(s);
            check.equal((long) (int) (Integer) row[1], s.getCounters().getCommandsSent(), row[0] + ": commands sent");
            closeBounded(s);
        }
    }

    /** A listener that takes its time over every code and records what it heard. */
    static final class Slow extends Events {
        final long ms;
        final AtomicInteger codes = new AtomicInteger();

        Slow(long ms) {
            this.ms = ms;
        }

        @Override
        public void onBarcode(Barcode barcode) {
            codes.incrementAndGet();
            super.onBarcode(barcode);
            try {
                Thread.sleep(ms);
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
            }
        }
    }

    static byte[] codes(String stem, int n) {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        for (int i = 0; i < n; ++i) {
            byte[] p = code(stem + i, 0);
            out.write(p, 0, p.length);
        }
        return out.toByteArray();
    }

    static void takeOverDeliversFirst() throws Exception {
        String rigPort = DevSim.ptyOpen();
        Slow evA = new Slow(100);
        ScanSession a = ScanSession.open(EngineFamily.SSI, rigPort, 9600, evA);
        check.that(sendAndAwaitAcks(codes("TO-", 5), 5), "five codes read and acknowledged");
        Events evB = new Events();
        ScanSession b = ScanSession.open(EngineFamily.SSI, rigPort, 9600, evB);
        List<String> heard = new ArrayList<>();
        Object o;
        while ((o = evA.next(2000)) != null) {
            heard.add(o instanceof Barcode ? text((Barcode) o) : String.valueOf(((ScanException) o).getReason()));
            if (o instanceof ScanException)
                break;
        }
        check.equal("[TO-0, TO-1, TO-2, TO-3, TO-4, TAKEN_OVER]", heard.toString(), "A hears its five codes, then TAKEN_OVER");
        check.equal(5L, a.getCounters().getCodesDelivered(), "A's counters: 5 delivered");
        closeBounded(b);
        a.close();
        DevSim.ptyClose();
    }

    static void deliveredCounted() throws Exception {
        // close drops what is queued
        String rigPort = DevSim.ptyOpen();
        Slow slow = new Slow(100);
        ScanSession s = ScanSession.open(EngineFamily.SSI, rigPort, 9600, slow);
        check.that(sendAndAwaitAcks(codes("CL-", 10), 10), "ten codes read and acknowledged");
        closeBounded(s);
        check.equal((long) slow.codes.get(), s.getCounters().getCodesDelivered(),
                "close: codes delivered = codes the listener got (" + slow.codes.get() + ")");

        // the executor refuses the drain
        Executor rejecting = r -> {
            throw new RejectedExecutionException("shut down");
        };
        Events ev = new Events();
        ScanSession r = ScanSession.open(EngineFamily.SSI, rigPort, 9600, rejecting, ev);
        DevSim.ptyWrite(code("LOST", 0));
        check.that(waitFor(3000, () -> r.getState() == ScanSession.State.FAILED), "dispatch failed");
        check.equal(0L, r.getCounters().getCodesDelivered(), "dispatch failure: nothing counted as delivered");
        r.close();

        // an empty decode packet is acknowledged, not delivered
        Events ev2 = new Events();
        ScanSession e = ScanSession.open(EngineFamily.SSI, rigPort, 9600, ev2);
        sendAndAwaitAcks(Ssi.packet(0xF3, 0, 0x03), 1);
        check.equal(null, ev2.next(200), "an empty packet reaches nobody");
        check.equal(0L, e.getCounters().getCodesDelivered(), "empty packet: nothing counted as delivered");
        check.equal(1L, e.getCounters().getEmptyCodes(), "... it is an empty code");
        closeBounded(e);
        DevSim.ptyClose();
    }

    static void concurrentOpens() throws Exception {
        String rigPort = DevSim.ptyOpen();
        ScanSession first = ScanSession.open(EngineFamily.SSI, rigPort, 9600, new Events());
        boolean allGood = true;
        for (int round = 0; round < 5 && allGood; ++round) {
            CountDownLatch go = new CountDownLatch(1);
            ScanSession[] opened = new ScanSession[2];
            Events[] evs = {new Events(), new Events()};
            Thread[] openers = new Thread[2];
            for (int i = 0; i < 2; ++i) {
                final int k = i;
                openers[i] = new Thread(() -> {
                    try {
                        go.await();
                        opened[k] = ScanSession.open(EngineFamily.SSI, rigPort, 9600, evs[k]);
                    } catch (Exception ex) {
                        System.out.println("  (" + ex + ")");
                    }
                }, "opener-" + i);
                openers[i].start();
            }
            go.countDown();
            for (Thread t : openers)
                t.join(5000);
            int live = -1;
            int open = 0;
            for (int i = 0; i < 2; ++i)
                if (opened[i] != null && opened[i].isOpen()) {
                    ++open;
                    live = i;
                }
            allGood &= check.equal(1, open, "round " + round + ": one of the two is open");
            if (live < 0)
                break;
            ScanSession other = opened[1 - live];
            ScanException why = other == null ? null : other.getEndReason();
            allGood &= check.equal(ScanException.Reason.TAKEN_OVER, why == null ? null : why.getReason(),
                    "round " + round + ": the other was taken over");
            Thread.sleep(50);
            allGood &= check.equal(1, DevSim.lineLevel(98), "round " + round + ": the engine is powered");
            DevSim.ptyWrite(code("ROUND-" + round, 0));
            allGood &= check.equal("ROUND-" + round, text(evs[live].barcode(2000)), "round " + round + ": the survivor reads");
            if (other != null)
                other.close();
            first = opened[live];
        }
        closeBounded(first);
        check.equal(0, DevSim.lineLevel(98), "the last close powers off");
        ScanSession again = ScanSession.open(EngineFamily.SSI, rigPort, 9600, new Events());
        check.equal(1, DevSim.lineLevel(98), "a new session powers on again");
        closeBounded(again);
        check.equal(0, DevSim.lineLevel(98), "and its close powers off: the shares add up");
        DevSim.ptyClose();
    }

    static void thirdTakeOver() throws Exception {
        String rigPort = DevSim.ptyOpen();
        Events evA = new Events();
        Events evB = new Events();
        Events evC = new Events();
        ScanSession a = ScanSession.open(EngineFamily.SSI, rigPort, 9600, evA);
        ScanSession b = ScanSession.open(EngineFamily.SSI, rigPort, 9600, evB);
        ScanSession c = ScanSession.open(EngineFamily.SSI, rigPort, 9600, evC);
        check.equal(ScanException.Reason.TAKEN_OVER, a.getEndReason() == null ? null : a.getEndReason().getReason(), "A taken over");
        check.equal(ScanException.Reason.TAKEN_OVER, b.getEndReason() == null ? null : b.getEndReason().getReason(), "B taken over by C");
        check.that(c.isOpen(), "C open");
        DevSim.ptyWrite(code("THIRD", 0));
        check.equal("THIRD", text(evC.barcode(2000)), "C reads");
        check.equal(null, evB.barcode(200), "B gets no code");
        closeBounded(c);
        a.close();
        b.close();
        check.equal(0, DevSim.lineLevel(98), "powered off");
        DevSim.ptyClose();
    }

    static void timerSurvivesInterrupt() throws Exception {
        String rigPort = DevSim.ptyOpen();
        Events ev = new Events() {
            @Override
            public void onBarcode(Barcode barcode) {
                super.onBarcode(barcode);
                Thread.currentThread().interrupt(); // and leaves it set
            }
        };
        ScanSession s = ScanSession.open(EngineFamily.ESC, rigPort, 9600, Runnable::run, ev);
        DevSim.ptyWrite(Bytes.ascii("ONE"));
        check.equal("ONE", text(ev.barcode(2000)), "a line ended by the quiet line (the timer delivers it)");
        DevSim.ptyWrite(Bytes.ascii("TWO"));
        check.equal("TWO", text(ev.barcode(2000)), "the listener left its interrupt flag set; the next line still ends");
        for (Thread t : Thread.getAllStackTraces().keySet())
            if (t.getName().equals("scan-timer"))
                t.interrupt();
        Thread.sleep(20);
        DevSim.ptyWrite(Bytes.ascii("THREE"));
        check.equal("THREE", text(ev.barcode(2000)), "scan-timer interrupted from outside: the next line still ends");
        closeBounded(s);
        DevSim.ptyClose();
    }

    static void callbackBoundAndStamps() throws Exception {
        String rigPort = DevSim.ptyOpen();
        CountDownLatch release = new CountDownLatch(1);
        List<Barcode> got = new ArrayList<>();
        ScanListener stalled = new ScanListener() {
            @Override
            public void onBarcode(Barcode b) {
                synchronized (got) {
                    got.add(b);
                }
                try {
                    release.await(10, TimeUnit.SECONDS);
                } catch (InterruptedException e) {
                    Thread.currentThread().interrupt();
                }
            }

            @Override
            public void onError(ScanException e) {
            }
        };
        ScanSession s = ScanSession.open(EngineFamily.SSI, rigPort, 9600, stalled);
        int n = 500;
        ByteArrayOutputStream all = new ByteArrayOutputStream();
        for (int i = 0; i < n; ++i) {
            byte[] p = code(Character.toString((char) ('A' + i % 26)), 0);
            all.write(p, 0, p.length);
        }
        byte[] bytes = all.toByteArray();
        for (int off = 0; off < bytes.length; off += 4096) // whole reads of the reader's 4096-byte buffer
            DevSim.ptyWrite(Arrays.copyOfRange(bytes, off, Math.min(bytes.length, off + 4096)));
        Thread.sleep(500);
        release.countDown();
        check.that(waitFor(20000, () -> {
            synchronized (got) {
                return got.size() == n;
            }
        }), "all " + n + " codes came");
        int pendingMax = s.getCounters().getCallbacksPendingMax();
        check.that(pendingMax <= 256, "at most 256 callbacks waited: " + pendingMax);
        int sameNanosOtherMillis = 0;
        int backwards = 0;
        synchronized (got) {
            for (int i = 1; i < got.size(); ++i) {
                Barcode p = got.get(i - 1);
                Barcode b = got.get(i);
                if (b.getTimestampNanos() == p.getTimestampNanos() && b.getTimestampMillis() != p.getTimestampMillis())
                    ++sameNanosOtherMillis;
                if (b.getTimestampMillis() < p.getTimestampMillis())
                    ++backwards;
            }
        }
        check.equal(0, sameNanosOtherMillis, "codes read at one moment carry one wall-clock time");
        check.equal(0, backwards, "wall-clock times never go back between codes");
        closeBounded(s);
        DevSim.ptyClose();
    }

    static void closeFromCallbackSlowLine() throws Exception {
        String rigPort = DevSim.ptyOpen();
        AtomicReference<ScanSession> session = new AtomicReference<>();
        AtomicLong closeNanos = new AtomicLong(-1);
        Events ev = new Events() {
            @Override
            public void onBarcode(Barcode barcode) {
                try {
                    Thread.sleep(100); // the reader is in its acknowledgement's CTS wait by now
                } catch (InterruptedException e) {
                    Thread.currentThread().interrupt();
                }
                long t0 = System.nanoTime();
                session.get().close();
                closeNanos.set(System.nanoTime() - t0);
            }
        };
        ScanSession s = ScanSession.open(EngineFamily.SSI, rigPort, 9600, ev);
        session.set(s);
        SimEngine.set("SCANSIM_CTS_DELAY_MS", "900");
        DevSim.ptyWrite(code("SLOW-LINE", 0));
        check.that(waitFor(5000, () -> closeNanos.get() >= 0), "the callback closed the session");
        check.that(closeNanos.get() < 300_000_000L, "close from the callback returned in " + closeNanos.get() / 1_000_000 + " ms");
        check.that(waitFor(3000, () -> DevSim.lineLevel(98) == 0), "the engine is powered off once the write is done");
        SimEngine.set("SCANSIM_CTS_DELAY_MS", "1");
        DevSim.ptyClose();
    }

    static void commandEndsOnClose() throws Exception {
        String rigPort = DevSim.ptyOpen();
        Events ev = new Events();
        ScanSession s = ScanSession.open(EngineFamily.SSI, rigPort, 9600, ev);
        SimEngine.set("SCANSIM_CTS_DELAY_MS", "900"); // every write waits about 1 s for CTS
        DevSim.ptyWrite(code("HOLDS-THE-WRITE", 0));
        check.that(ev.barcode(2000) != null, "a code: the reader now writes its CMD_ACK, slowly");
        AtomicReference<ScanException.Reason> reason = new AtomicReference<>();
        Thread command = new Thread(() -> reason.set(reasonOf(() -> s.setParameters(new byte[] {(byte) 0x8A, 0x00}))), "command");
        command.setDaemon(true);
        command.start();
        Thread.sleep(200); // it waits for the write lock
        s.close();
        command.join(4000);
        check.that(!command.isAlive(), "setParameters returned after the close");
        check.equal(ScanException.Reason.CLOSED, reason.get(), "... with CLOSED");
        SimEngine.set("SCANSIM_CTS_DELAY_MS", "1");
        if (command.isAlive())
            return; // the command gate stays taken: later commands would wait for good
        ScanSession next = ScanSession.open(EngineFamily.SSI, rigPort, 9600, ev);
        Thread answer = answerWrites(Ssi.packet(0xD0, 0));
        check.equal(null, reasonOf(() -> next.setParameters(new byte[] {(byte) 0x8A, 0x00})), "a later command runs");
        answer.join(3000);
        closeBounded(next);
        DevSim.ptyClose();
    }
}
