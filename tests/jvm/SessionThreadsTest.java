import static rig.Check.check;

import rig.Ssi;

import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.Executor;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.RejectedExecutionException;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.concurrent.atomic.AtomicLong;
import java.util.concurrent.atomic.AtomicReference;

import android.decode.Barcode;
import android.decode.EngineFamily;
import android.decode.ScanException;
import android.decode.ScanSession;
import sim.DevSim;
import sim.SimEngine;

/**
 * ScanSession's threads, executors and lifecycle in a real JVM against the
 * simulated engine: the executor kinds (own thread, app executor, direct,
 * rejecting, throwing), listeners that throw or stall, close from every
 * place, two sessions and the take-over.
 */
public final class SessionThreadsTest extends SessionRig {
    public static void main(String[] args) throws Exception {
        start();
        group("callbacks in order, on the given executor or the session's own thread", SessionThreadsTest::executors);
        group("a direct executor: commands in a callback fail at once, close from it returns", SessionThreadsTest::directExecutor);
        group("a listener that never returns: close from another thread is bounded", SessionThreadsTest::stuckListener);
        group("a rejecting or throwing executor ends the session visibly", SessionThreadsTest::failingExecutors);
        group("a listener that throws, an Error included: later callbacks still come", SessionThreadsTest::throwingListener);
        group("a listener slower than the engine: back-pressure, reported once, nothing dropped", SessionThreadsTest::slowListener);
        group("close from inside a callback", SessionThreadsTest::closeFromCallback);
        group("no callback starts after close returns", SessionThreadsTest::noCallbackAfterClose);
        group("close from another thread lets a running callback finish first", SessionThreadsTest::closeWaitsForCallback);
        group("close wakes a command waiting in a callback first", SessionThreadsTest::closeWakesCommandFirst);
        group("concurrent closes, and an interrupted closer", SessionThreadsTest::concurrentAndInterruptedClose);
        group("two sessions on one port: the second takes the engine over", SessionThreadsTest::takeOver);
        group("one device under two paths: the link and its target take each other over", SessionThreadsTest::takeOverByDevice);
        group("a failed open beside an open session, and closing one while another opens", SessionThreadsTest::powerBelongsToProcess);
        group("two app threads send commands at once", SessionThreadsTest::twoThreads);
        check.finish();
    }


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
        check.that(waitFor(1000, () -> DevSim.lineLevel(98) == 0), "the engine is powered off (the waits of close went on beside the callback)");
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
                int n = calls.incrementAndGet();
                if (n == 1)
                    throw new IllegalStateException("app bug");
                if (n == 2)
                    throw new StackOverflowError("an Error from the app (a VirtualMachineError)");
            }
        };
        ScanSession s = openSsi(ev);
        check.equal(EAN, scan(s, ev), "the first code reaches the listener, which throws an exception");
        ScanException e = ev.error(2000);
        check.equal(ScanException.Reason.LISTENER_FAILED, e == null ? null : e.getReason(), "onError: LISTENER_FAILED");
        check.that(e != null && e.getCause() instanceof IllegalStateException, "with the listener's exception as cause");
        check.equal(C128, scan(s, ev), "the second reaches it, which throws an Error");
        e = ev.error(2000);
        check.that(e != null && e.getCause() instanceof StackOverflowError, "onError with the Error as cause");
        check.equal(EAN, scan(s, ev), "callbacks go on");
        check.that(s.isOpen(), "the session stays open");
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


    static void directExecutor() throws Exception {
        AtomicReference<ScanSession> session = new AtomicReference<>();
        AtomicReference<ScanException.Reason> inside = new AtomicReference<>();
        AtomicLong commandNanos = new AtomicLong();
        AtomicLong closeNanos = new AtomicLong(-1);
        AtomicReference<String> thread = new AtomicReference<>();
        Events ev = new Events() {
            @Override
            public void onBarcode(Barcode barcode) {
                super.onBarcode(barcode);
                thread.set(Thread.currentThread().getName());
                long t0 = System.nanoTime();
                inside.set(reasonOf(() -> session.get().getParameters(new byte[] {(byte) 0x8A})));
                commandNanos.set(System.nanoTime() - t0);
                t0 = System.nanoTime();
                session.get().close();
                closeNanos.set(System.nanoTime() - t0);
            }
        };
        SimEngine.reset();
        SimEngine.set("SCANSIM_ENGINE", "ssi");
        ScanSession s = ScanSession.open(EngineFamily.SSI, port, 9600, Runnable::run, ev);
        session.set(s);
        s.setParameters(new byte[] {(byte) 0xEE, 0x01});
        s.pressTrigger();
        check.that(waitFor(3000, () -> closeNanos.get() >= 0), "the callback ran and closed");
        check.equal("scan-reader", thread.get(), "a direct executor runs callbacks on the reading thread");
        check.equal(ScanException.Reason.ON_READING_THREAD, inside.get(), "a command there fails with its own reason");
        check.that(commandNanos.get() < 100_000_000L, "at once: " + commandNanos.get() / 1_000_000 + " ms");
        check.that(closeNanos.get() < 500_000_000L, "close from the callback returned in " + closeNanos.get() / 1_000_000 + " ms");
        check.that(waitFor(1000, () -> s.getState() == ScanSession.State.CLOSED), "the session is CLOSED");
    }

    static void stuckListener() throws Exception {
        for (boolean direct : new boolean[] {false, true}) {
            CountDownLatch release = new CountDownLatch(1);
            CountDownLatch inside = new CountDownLatch(1);
            Events ev = new Events() {
                @Override
                public void onBarcode(Barcode barcode) {
                    inside.countDown();
                    try {
                        release.await(); // never returns while the test closes
                    } catch (InterruptedException e) {
                        Thread.currentThread().interrupt();
                    }
                }
            };
            SimEngine.reset();
            SimEngine.set("SCANSIM_ENGINE", "ssi");
            ScanSession s = ScanSession.open(EngineFamily.SSI, port, 9600, direct ? Runnable::run : null, ev);
            s.setParameters(new byte[] {(byte) 0xEE, 0x01});
            s.pressTrigger();
            check.that(inside.await(3000, TimeUnit.MILLISECONDS), (direct ? "direct: " : "own thread: ") + "the listener is stuck");
            s.releaseTrigger();
            check.that(closeWithin(s, 3000), (direct ? "direct: " : "own thread: ") + "close returned within 3 s all the same");
            check.that(!s.isOpen(), "the session is not open");
            release.countDown();
        }
        // the engine sent its unacknowledged packet again into its data port: read it away
        SimEngine.reset();
        ScanSession drain = open(EngineFamily.SSI, new Events());
        Thread.sleep(300);
        closeBounded(drain);
    }

    static Thread.State readerState() {
        for (Thread t : Thread.getAllStackTraces().keySet())
            if (t.getName().equals("scan-reader"))
                return t.getState();
        return null;
    }

    static void failingExecutors() throws Exception {
        Executor rejecting = r -> {
            throw new RejectedExecutionException("shut down");
        };
        Executor throwing = r -> {
            throw new IllegalStateException("executor bug");
        };
        for (Executor executor : new Executor[] {rejecting, throwing}) {
            Events ev = new Events();
            String rigPort = DevSim.ptyOpen();
            ScanSession s = ScanSession.open(EngineFamily.SSI, rigPort, 9600, executor, ev);
            DevSim.ptyWrite(Ssi.decode(0, 0x03, "LOST"));
            check.that(waitFor(3000, () -> s.getState() == ScanSession.State.FAILED), "the session FAILED: " + s.getState());
            ScanException why = s.getEndReason();
            check.equal(ScanException.Reason.DISPATCH_FAILED, why == null ? null : why.getReason(), "with DISPATCH_FAILED");
            check.that(why != null && why.getMessage().contains("1 code was not delivered"), "which counts the code: " + why);
            check.equal(ScanException.Reason.DISPATCH_FAILED, reasonOf(() -> s.getParameters(new byte[] {(byte) 0x8A})),
                    "commands fail with that reason");
            check.that(waitFor(1000, () -> !threadAlive("scan-reader")), "the reading thread ended cleanly");
            check.equal(0, DevSim.lineLevel(98), "the engine is powered off");
            s.close();
            DevSim.ptyClose();
        }
    }

    static void slowListener() throws Exception {
        AtomicInteger codes = new AtomicInteger();
        CountDownLatch stalled = new CountDownLatch(1);
        List<String> got = new ArrayList<>();
        List<ScanException.Reason> errors = new ArrayList<>();
        android.decode.ScanListener slow = new android.decode.ScanListener() {
            @Override
            public void onBarcode(Barcode b) {
                synchronized (got) {
                    got.add(text(b));
                }
                if (codes.incrementAndGet() == 1) {
                    try { // stalls while the engine sends them all
                        stalled.await(15, TimeUnit.SECONDS);
                    } catch (InterruptedException e) {
                        Thread.currentThread().interrupt();
                    }
                }
            }

            @Override
            public void onError(ScanException e) {
                synchronized (errors) {
                    errors.add(e.getReason());
                }
            }
        };
        String rigPort = DevSim.ptyOpen();
        ScanSession s = ScanSession.open(EngineFamily.SSI, rigPort, 9600, slow);
        java.io.ByteArrayOutputStream line = new java.io.ByteArrayOutputStream();
        int n = 400;
        for (int i = 0; i < n; ++i) {
            byte[] p = Ssi.decode(0, 0x03, String.format("SLOW-%03d", i));
            line.write(p, 0, p.length);
        }
        byte[] all = line.toByteArray();
        for (int off = 0; off < all.length; off += 1024)
            DevSim.ptyWrite(java.util.Arrays.copyOfRange(all, off, Math.min(all.length, off + 1024)));
        check.that(waitFor(10000, () -> readerState() == Thread.State.WAITING),
                "with the listener stalled, the reading thread waits for it (back-pressure)");
        stalled.countDown();
        check.that(waitFor(10000, () -> codes.get() == n), n + " codes reached the slow listener: " + codes.get());
        boolean inOrder = true;
        synchronized (got) {
            for (int i = 0; i < got.size(); ++i)
                inOrder &= got.get(i).equals(String.format("SLOW-%03d", i));
        }
        check.that(inOrder, "in order, none dropped");
        synchronized (errors) {
            check.equal("[LISTENER_SLOW]", errors.toString(), "reported once");
        }
        closeBounded(s);
        DevSim.ptyClose();
    }

    static void closeWakesCommandFirst() throws Exception {
        AtomicReference<ScanSession> session = new AtomicReference<>();
        AtomicReference<ScanException.Reason> inside = new AtomicReference<>();
        CountDownLatch waiting = new CountDownLatch(1);
        Events ev = new Events() {
            @Override
            public void onBarcode(Barcode barcode) {
                waiting.countDown();
                inside.set(reasonOf(() -> session.get().getParameters(new byte[] {(byte) 0x8A})));
            }
        };
        ScanSession s = openSsi(ev);
        session.set(s);
        s.setAnswerTimeoutMillis(5000);
        SimEngine.set("SCANSIM_REPLY_MS", "4000");
        s.pressTrigger();
        check.that(waiting.await(3000, TimeUnit.MILLISECONDS), "a callback waits in a command");
        Thread.sleep(100);
        long t0 = System.nanoTime();
        s.close();
        long took = (System.nanoTime() - t0) / 1_000_000;
        check.that(took < 1000, "close returned in " + took + " ms: it woke the command before waiting for the callback");
        check.equal(ScanException.Reason.CLOSED, inside.get(), "the command in the callback failed CLOSED");
    }

    static void concurrentAndInterruptedClose() throws Exception {
        CountDownLatch inside = new CountDownLatch(1);
        AtomicBoolean finished = new AtomicBoolean();
        Events ev = new Events() {
            @Override
            public void onBarcode(Barcode barcode) {
                inside.countDown();
                try {
                    Thread.sleep(300);
                } catch (InterruptedException e) {
                    Thread.currentThread().interrupt();
                }
                finished.set(true);
            }
        };
        ScanSession s = openSsi(ev);
        s.pressTrigger();
        check.that(inside.await(3000, TimeUnit.MILLISECONDS), "a callback runs");
        List<String> seen = new ArrayList<>();
        Runnable closer = () -> {
            Thread.currentThread().interrupt(); // an interrupted caller
            s.close();
            synchronized (seen) {
                seen.add(s.getState() + (finished.get() ? " after the callback" : " BEFORE the callback")
                        + (Thread.currentThread().isInterrupted() ? ", interrupt kept" : ", interrupt LOST"));
            }
        };
        Thread a = new Thread(closer, "closer-a");
        Thread b = new Thread(closer, "closer-b");
        a.start();
        b.start();
        a.join(5000);
        b.join(5000);
        synchronized (seen) {
            check.equal("[CLOSED after the callback, interrupt kept, CLOSED after the callback, interrupt kept]",
                    seen.toString(), "both closers return once closed, after the running callback, interrupt flag kept");
        }
    }

    static void takeOver() throws Exception {
        Events evA = new Events();
        ScanSession a = openSsi(evA);
        Events evB = new Events();
        ScanSession b = ScanSession.open(EngineFamily.SSI, port, 9600, evB);
        check.equal(ScanSession.State.FAILED, a.getState(), "the earlier session ended");
        ScanException e = evA.error(2000);
        check.equal(ScanException.Reason.TAKEN_OVER, e == null ? null : e.getReason(), "its listener hears TAKEN_OVER");
        check.equal(ScanException.Reason.TAKEN_OVER, reasonOf(() -> a.getParameters(new byte[] {(byte) 0x8A})),
                "its commands fail TAKEN_OVER");
        check.equal(1, DevSim.lineLevel(98), "the engine stays powered");
        check.equal(EAN, scan(b, evB), "the new session scans");
        check.equal(null, evA.next(300), "the earlier one gets nothing more");
        a.close();
        check.equal(1, DevSim.lineLevel(98), "closing the earlier one leaves the power on");
        closeBounded(b);
        check.equal(0, DevSim.lineLevel(98), "closing the last powers off");
    }

    /** The engine's published data port is a link to /dev/pts/N: both paths name one device. */
    static void takeOverByDevice() throws Exception {
        String target = new java.io.File(port).getCanonicalPath();
        check.that(!target.equals(port), "the published data port is a link: " + port + " -> " + target);
        Events evA = new Events();
        ScanSession a = openSsi(evA);
        Events evB = new Events();
        ScanSession b = ScanSession.open(EngineFamily.SSI, target, 9600, evB);
        ScanException e = evA.error(2000);
        check.equal(ScanException.Reason.TAKEN_OVER, e == null ? null : e.getReason(),
                "A on the link, B on its target: A is taken over");
        check.equal(EAN, scan(b, evB), "B scans");
        Events evC = new Events();
        ScanSession c = ScanSession.open(EngineFamily.SSI, port, 9600, evC);
        e = evB.error(2000);
        check.equal(ScanException.Reason.TAKEN_OVER, e == null ? null : e.getReason(),
                "C on the link again: B is taken over");
        check.equal(C128, scan(c, evC), "C scans");
        check.equal(null, evA.next(200), "A heard nothing more");
        check.equal(null, evB.next(0), "B heard nothing more");
        a.close();
        b.close();
        check.equal(1, DevSim.lineLevel(98), "closing the ones taken over leaves the power on");
        closeBounded(c);
        check.equal(0, DevSim.lineLevel(98), "closing the last powers off");
    }

    static void powerBelongsToProcess() throws Exception {
        Events ev = new Events();
        ScanSession a = openSsi(ev);
        check.equal(ScanException.Reason.OPEN_FAILED,
                reasonOf(() -> ScanSession.open(EngineFamily.SSI, "/nonexistent/data-port", 9600, new Events())),
                "an open on a missing port fails");
        check.equal(1, DevSim.lineLevel(98), "the open session's engine stays powered");
        check.equal(EAN, scan(a, ev), "and scans");
        for (int i = 0; i < 5; ++i) {
            final ScanSession old = a;
            AtomicReference<ScanSession> opened = new AtomicReference<>();
            Events next = new Events();
            Thread closer = new Thread(old::close, "closer");
            Thread opener = new Thread(() -> {
                try {
                    opened.set(ScanSession.open(EngineFamily.SSI, port, 9600, next));
                } catch (ScanException ex) {
                    System.out.println("  (" + ex + ")");
                }
            }, "opener");
            closer.start();
            opener.start();
            closer.join(5000);
            opener.join(5000);
            a = opened.get();
            if (!check.that(a != null && a.isOpen() && DevSim.lineLevel(98) == 1,
                    "closing one while another opens: the new one is open and powered (" + i + ")"))
                break;
            ev = next;
        }
        if (a != null) {
            check.equal(C128, scan(a, ev), "and it scans");
            closeBounded(a);
        }
    }
}
