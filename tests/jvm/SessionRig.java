import static rig.Check.check;
import rig.Bytes;
import rig.Check;
import rig.Devices;
import rig.Ssi;


import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.LinkedBlockingQueue;
import java.util.concurrent.TimeUnit;

import android.decode.Barcode;
import android.decode.EngineFamily;
import android.decode.ScanException;
import android.decode.ScanListener;
import android.decode.ScanSession;
import sim.DevSim;
import sim.SimEngine;

/**
 * Fixtures of the ScanSession tests: a recording listener, sessions on the
 * simulated engine or on a pty the test writes as the engine, bounded close,
 * and a group teardown that checks nothing was left behind (no session
 * thread alive, the engine powered off).
 */
class SessionRig {
    static final String EAN = "4006381333931";
    static final String C128 = "SCANSIM-0001";
    static String port;

    SessionRig() {}

    static void start() {
        DevSim.load();
        port = SimEngine.dataPort();
        check.that(port != null && !port.isEmpty(), "the engine publishes its data port: " + port);
    }

    /** One group, then its teardown: no session thread left, power off. -Dgroup=TEXT runs only the groups whose name holds TEXT. */
    static void group(String name, Check.Body body) {
        String only = System.getProperty("group");
        if (only != null && !name.contains(only))
            return;
        check.group(name, body);
        try {
            boolean gone = waitFor(3000, () -> !threadAlive("scan-reader") && !threadAlive("scan-timer")
                    && !threadAlive("scan-callbacks"));
            if (!gone || DevSim.lineLevel(98) != 0) {
                check.that(gone, "teardown: no session thread left");
                check.equal(0, DevSim.lineLevel(98), "teardown: the engine is powered off");
            }
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
    }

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

        @Override
        public void onNoRead(long timestampNanos) {
            queue.add(new NoRead(timestampNanos));
        }

        /** The next barcode or no-read within ms, else null; errors on the way are printed and skipped. */
        Object readEnd(long ms) throws InterruptedException {
            long deadline = System.nanoTime() + ms * 1_000_000L;
            while (true) {
                long left = (deadline - System.nanoTime()) / 1_000_000L;
                Object o = left > 0 ? next(left) : null;
                if (o == null || o instanceof Barcode || o instanceof NoRead)
                    return o;
                System.out.println("  (an error on the way: " + o + ")");
            }
        }

        Object next(long ms) throws InterruptedException {
            return queue.poll(ms, TimeUnit.MILLISECONDS);
        }

        /** The next barcode within ms, else null; errors on the way are printed and skipped. */
        Barcode barcode(long ms) throws InterruptedException {
            long deadline = System.nanoTime() + ms * 1_000_000L;
            while (true) {
                long left = (deadline - System.nanoTime()) / 1_000_000L;
                Object o = left > 0 ? next(left) : null;
                if (o == null || o instanceof Barcode)
                    return (Barcode) o;
                System.out.println("  (an error on the way: " + o + ")");
            }
        }

        /** The next error within ms (barcodes on the way are skipped), else null. */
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

    /** The listener heard the engine's no-read message. */
    static final class NoRead {
        final long nanos;

        NoRead(long nanos) {
            this.nanos = nanos;
        }

        @Override
        public String toString() {
            return "no-read";
        }
    }

    static String text(Barcode b) {
        return b == null ? null : new String(b.getData(), StandardCharsets.ISO_8859_1);
    }

    static ScanSession open(EngineFamily family, ScanListener ev) throws ScanException {
        SimEngine.reset();
        SimEngine.set("SCANSIM_ENGINE", family.name().toLowerCase());
        return ScanSession.open(family, port, 9600, ev);
    }

    /** An SSI session with decode data in packets (parameter EE = 1). */
    static ScanSession openSsi(ScanListener ev) throws ScanException {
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

    /** Closes on another thread; true when close returned within ms. */
    static boolean closeWithin(ScanSession s, long ms) throws InterruptedException {
        Thread t = new Thread(s::close, "closer");
        long t0 = System.nanoTime();
        t.start();
        t.join(ms);
        System.out.println("  (close took " + (System.nanoTime() - t0) / 1_000_000 + " ms)");
        return !t.isAlive();
    }

    /** Closes on another thread and checks that it returned within 5 s. */
    static void closeBounded(ScanSession s) throws InterruptedException {
        check.that(closeWithin(s, 5000), "close returned within 5 s");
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
            Thread.sleep(2);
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

    /**
     * Answers the session's next command writes in turn, on a data port of
     * the rig's own (a pty the test writes), one answer per command frame
     * written on the command port.
     */
    static Thread answerWrites(byte[]... answers) {
        int base = Devices.commandWrites();
        Thread t = new Thread(() -> {
            for (int i = 0; i < answers.length; ++i) {
                final int want = base + i + 1;
                try {
                    if (!waitFor(3000, () -> Devices.commandWrites() >= want))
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
}
