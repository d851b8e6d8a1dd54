import android.decode.Barcode;
import android.decode.EngineFamily;
import android.decode.ScanException;
import android.decode.ScanListener;
import android.decode.ScanNative;
import android.decode.ScanSession;

import java.io.File;
import java.io.IOException;
import java.lang.management.ManagementFactory;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.util.Arrays;
import java.util.concurrent.Executor;
import java.util.concurrent.LinkedBlockingQueue;
import java.util.concurrent.Semaphore;
import java.util.concurrent.TimeUnit;

import rig.Ssi;
import sim.DevSim;

/**
 * What ScanSession adds on top of what an app would write by hand, on a pty
 * of the simulated devices (libdevsim.so preloaded, so every doAck goes to
 * the simulated UART and the bytes are written into the data port from
 * here).
 *
 * Latency: one SSI decode-data packet of a 13-digit code written into the
 * data port; time from just before that write to the code in the app's
 * hands, on four paths:
 *   inline   a hand-written app as the README tells apps to read: a
 *            serialRead loop that collects whole packets, acknowledges each
 *            with doAck(), then delivers it on the reading thread;
 *   handoff  the same app handing each acknowledged packet to a second
 *            thread through a LinkedBlockingQueue;
 *   session  ScanSession with its own callback thread;
 *   direct   ScanSession with a direct executor (callbacks on its reader).
 * Blocks alternate (inline, handoff, session, direct, then backwards, ...);
 * p50, p90 and p99 over all codes of each path. Goals: p50 and p90 of
 * session at or below handoff's, of direct at or below inline's (the
 * session delivers before it acknowledges: it should be ahead).
 *
 * Also: bytes allocated by the session's reading thread per code in steady
 * state (com.sun.management.ThreadMXBean.getThreadAllocatedBytes; goal:
 * nothing but the Barcode and its array, 48 + 16 + the code's bytes rounded
 * up to 8 with compressed references); CPU time of the reading and delivering threads per
 * code beside the hand-written app's (a report); wake-ups per second of an
 * open session's threads while the line is quiet (voluntary and
 * involuntary context switches of scan-reader, scan-timer, scan-acker and
 * scan-callbacks over 2 s; goal 0).
 *
 * Usage: SessionBench [--smoke] [--codes=N]   (N codes per path)
 * Prints result rows "ROW\tfigure\tmeasure\tvalue\tgoal\tverdict".
 */
public final class SessionBench {
    private static int codes = 3200;
    private static int warmup = 300;
    private static final int ROUNDS = 4;
    private static final String CODE = "4006381333931";
    private static final String[] PATHS = {"inline", "handoff", "session", "direct"};
    private static final int INLINE = 0, HANDOFF = 1, SESSION = 2, DIRECT = 3;

    private static final Semaphore arrived = new Semaphore(0);
    private static volatile long arrivedNanos;
    private static final com.sun.management.ThreadMXBean MX =
            (com.sun.management.ThreadMXBean) ManagementFactory.getThreadMXBean();

    public static void main(String[] args) throws Exception {
        for (String a : args) {
            if (a.equals("--smoke")) {
                codes = 80;
                warmup = 20;
            } else if (a.startsWith("--codes=")) {
                codes = Integer.parseInt(a.substring(8));
            } else {
                throw new IllegalArgumentException(a);
            }
        }
        String port = DevSim.ptyOpen();
        byte[] packet = Ssi.decode(0, 0x0B, CODE); // DECODE_DATA, code type 0B (EAN-13)
        int per = codes / ROUNDS;

        for (int p = 0; p < PATHS.length; ++p) // warm every path up
            block(p, port, packet, warmup, null, new Run());
        long[][] lat = new long[PATHS.length][per * ROUNDS];
        Run[] runs = new Run[PATHS.length];
        for (int p = 0; p < PATHS.length; ++p)
            runs[p] = new Run();
        for (int r = 0; r < ROUNDS; ++r) {
            for (int k = 0; k < PATHS.length; ++k) {
                int p = r % 2 == 0 ? k : PATHS.length - 1 - k;
                long[] out = new long[per];
                block(p, port, packet, per, out, runs[p]);
                System.arraycopy(out, 0, lat[p], r * per, per);
            }
        }
        double[] p50 = new double[PATHS.length], p90 = new double[PATHS.length], p99 = new double[PATHS.length];
        for (int p = 0; p < PATHS.length; ++p) {
            Arrays.sort(lat[p]);
            p50[p] = pct(lat[p], 50);
            p90[p] = pct(lat[p], 90);
            p99[p] = pct(lat[p], 99);
            System.out.printf("%-8s p50 %7.1f us  p90 %7.1f us  p99 %7.1f us  (%d codes)  cpu %.1f us/code%n", PATHS[p],
                    p50[p] / 1e3, p90[p] / 1e3, p99[p] / 1e3, lat[p].length, runs[p].cpuPerCode() / 1e3);
        }
        latencyRow("own callback thread", "hand-written hand-off app", SESSION, HANDOFF, p50, p90);
        latencyRow("direct executor", "hand-written inline app", DIRECT, INLINE, p50, p90);

        Run alloc = runs[SESSION];
        double perCode = alloc.count == 0 ? Double.NaN : (double) alloc.allocated / alloc.count;
        long goal = 48 + (16 + CODE.length() + 7) / 8 * 8; // the Barcode and its array
        System.out.printf("reading thread allocated %d bytes over %d codes%n", alloc.allocated, alloc.count);
        row("8 session allocation", "bytes allocated on the reading thread per code (" + CODE.length() + "-byte code)",
                String.format("%.0f bytes", perCode), "<= " + goal, Math.round(perCode) <= goal ? "met" : "MISSED");

        double own = runs[SESSION].cpuPerCode() / runs[HANDOFF].cpuPerCode();
        double direct = runs[DIRECT].cpuPerCode() / runs[INLINE].cpuPerCode();
        row("8 session CPU", "reading + delivering threads' CPU per code, own thread / hand-off app; direct / inline app",
                String.format("%.0f / %.0f us (x%.2f); %.0f / %.0f us (x%.2f)", runs[SESSION].cpuPerCode() / 1e3,
                        runs[HANDOFF].cpuPerCode() / 1e3, own, runs[DIRECT].cpuPerCode() / 1e3, runs[INLINE].cpuPerCode() / 1e3, direct),
                "- (report)", "-");

        double wakeups = idleWakeups(port);
        row("8 session idle", "wake-ups per second of an open session's threads, quiet line (2 s)",
                String.format("%.1f", wakeups), "0", wakeups == 0 ? "met" : "MISSED");
        DevSim.ptyClose();
        System.exit(0);
    }

    private static void latencyRow(String what, String against, int path, int base, double[] p50, double[] p90) {
        double r50 = p50[path] / p50[base];
        double r90 = p90[path] / p90[base];
        boolean met = r50 <= 1.00 && r90 <= 1.00;
        row("7 session latency", "write to onBarcode, " + what + ", p50 / p90 (" + against + ")",
                String.format("x%.2f / x%.2f: %.0f / %.0f us (%.0f / %.0f us)", r50, r90,
                        p50[path] / 1e3, p90[path] / 1e3, p50[base] / 1e3, p90[base] / 1e3),
                "p50, p90 <= 1.00x", met ? "met" : "MISSED");
    }

    private static void block(int path, String port, byte[] packet, int n, long[] out, Run run) throws Exception {
        switch (path) {
            case INLINE:
                loop(port, packet, n, out, false, run);
                break;
            case HANDOFF:
                loop(port, packet, n, out, true, run);
                break;
            default:
                session(port, packet, n, out, path == DIRECT ? (Executor) Runnable::run : null, run);
        }
    }

    static final class Run {
        long allocated;
        long count;
        long cpuNanos;
        long cpuCodes;

        double cpuPerCode() {
            return cpuCodes == 0 ? Double.NaN : (double) cpuNanos / cpuCodes;
        }
    }

    private static void row(String figure, String measure, String value, String goal, String verdict) {
        System.out.println("ROW\t" + figure + "\t" + measure + "\t" + value + "\t" + goal + "\t" + verdict);
        System.out.flush();
    }

    private static double pct(long[] sorted, int p) {
        int i = (int) Math.ceil(p / 100.0 * sorted.length) - 1;
        return sorted[Math.max(0, Math.min(sorted.length - 1, i))];
    }

    private static Thread thread(String name) {
        for (Thread t : Thread.getAllStackTraces().keySet())
            if (t.getName().equals(name))
                return t;
        return null;
    }

    /** CPU time so far of the live threads named. */
    private static long cpu(String... names) {
        long sum = 0;
        for (String n : names) {
            Thread t = thread(n);
            if (t != null)
                sum += Math.max(0, MX.getThreadCpuTime(t.getId()));
        }
        return sum;
    }

    /** Codes through a session; latencies into out (null: warm-up), allocation and CPU added to run. */
    private static void session(String port, byte[] packet, int n, long[] out, Executor executor, Run run) throws Exception {
        ScanListener listener = new ScanListener() {
            @Override
            public void onBarcode(Barcode barcode) {
                arrivedNanos = System.nanoTime();
                arrived.release();
            }

            @Override
            public void onError(ScanException error) {
                System.out.println("onError: " + error.getMessage());
            }
        };
        ScanSession s = ScanSession.open(EngineFamily.SSI, port, 9600, executor, listener);
        Thread reader = thread("scan-reader");
        String[] threads = {"scan-reader", "scan-timer", "scan-acker", "scan-callbacks"};
        long before = 0;
        long cpuBefore = 0;
        for (int i = 0; i < n; ++i) {
            if (i == n / 5) {
                if (reader != null)
                    before = MX.getThreadAllocatedBytes(reader.getId());
                cpuBefore = cpu(threads);
            }
            Thread.sleep(5); // the reader is back in serialRead, its acknowledgement done
            long t0 = System.nanoTime();
            DevSim.ptyWrite(packet);
            if (!arrived.tryAcquire(2, TimeUnit.SECONDS))
                throw new IllegalStateException("code " + i + " did not arrive");
            if (out != null)
                out[i] = arrivedNanos - t0;
        }
        Thread.sleep(5);
        if (out != null) {
            if (reader != null) {
                run.allocated += MX.getThreadAllocatedBytes(reader.getId()) - before;
                run.count += n - n / 5;
            }
            run.cpuNanos += cpu(threads) - cpuBefore;
            run.cpuCodes += n - n / 5;
        }
        s.close();
    }

    /**
     * The same writes read by a hand-written app as the README tells it:
     * collect whole packets, doAck() each, then deliver it, inline or (
     * handoff) through a LinkedBlockingQueue to a second thread.
     */
    private static void loop(String port, byte[] packet, int n, long[] out, boolean handoff, Run run) throws Exception {
        int h = ScanNative.openSerialFd(port, 9600, 0);
        if (h == 0)
            throw new IllegalStateException("openSerialFd failed");
        LinkedBlockingQueue<byte[]> queue = new LinkedBlockingQueue<>();
        Thread app = new Thread(() -> {
            try {
                while (queue.take().length > 0) {
                    arrivedNanos = System.nanoTime();
                    arrived.release();
                }
            } catch (InterruptedException e) {
                // done
            }
        }, "app");
        if (handoff)
            app.start();
        Thread reader = new Thread(() -> {
            byte[] buf = new byte[4096];
            byte[] msg = new byte[257];
            int have = 0;
            int r;
            while ((r = ScanNative.serialRead(h, buf, buf.length)) >= 0 || r == -2) {
                for (int i = 0; i < r; ++i) {
                    msg[have++] = buf[i];
                    if (have < 1 || have < (msg[0] & 0xFF) + 2)
                        continue;
                    have = 0; // a whole packet (the bench sends only good ones): acknowledge, then deliver
                    ScanNative.doAck();
                    if (handoff) {
                        queue.add(Arrays.copyOfRange(msg, 5, (msg[0] & 0xFF)));
                    } else {
                        arrivedNanos = System.nanoTime();
                        arrived.release();
                    }
                }
            }
        }, "bare-reader");
        reader.start();
        Thread.sleep(20);
        long cpuBefore = 0;
        for (int i = 0; i < n; ++i) {
            if (i == n / 5)
                cpuBefore = cpu("bare-reader", "app");
            Thread.sleep(5);
            long t0 = System.nanoTime();
            DevSim.ptyWrite(packet);
            if (!arrived.tryAcquire(2, TimeUnit.SECONDS))
                throw new IllegalStateException("read " + i + " did not arrive");
            if (out != null)
                out[i] = arrivedNanos - t0;
        }
        Thread.sleep(5);
        if (out != null) {
            run.cpuNanos += cpu("bare-reader", "app") - cpuBefore;
            run.cpuCodes += n - n / 5;
        }
        ScanNative.closeSerialFd(h);
        reader.join(2000);
        if (handoff) {
            queue.add(new byte[0]);
            app.join(2000);
        }
    }

    /** Context switches so far of this process's threads with those names (/proc/self/task/<tid>/status). */
    private static long switches(String... names) throws IOException {
        long sum = 0;
        File[] tasks = new File("/proc/self/task").listFiles();
        if (tasks == null)
            return -1;
        for (File t : tasks) {
            String comm;
            try {
                comm = new String(Files.readAllBytes(new File(t, "comm").toPath()), StandardCharsets.US_ASCII).trim();
            } catch (IOException gone) {
                continue;
            }
            if (!Arrays.asList(names).contains(comm))
                continue;
            for (String line : Files.readAllLines(new File(t, "status").toPath(), StandardCharsets.US_ASCII))
                if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
                    sum += Long.parseLong(line.substring(line.indexOf(':') + 1).trim());
        }
        return sum;
    }

    /** An open session (own callback thread) on a quiet line: its threads' wake-ups per second over 2 s. */
    private static double idleWakeups(String port) throws Exception {
        ScanSession s = ScanSession.open(EngineFamily.SSI, port, 9600, new ScanListener() {
            @Override public void onBarcode(Barcode b) {}
            @Override public void onError(ScanException e) {}
        });
        DevSim.ptyWrite(Ssi.decode(0, 0x0B, CODE)); // one code first: every thread has run once
        Thread.sleep(300);
        String[] names = {"scan-reader", "scan-timer", "scan-acker", "scan-callbacks"};
        long before = switches(names);
        Thread.sleep(2000);
        long after = switches(names);
        s.close();
        System.out.printf("idle: %d context switches of the session's threads in 2 s%n", after - before);
        return (after - before) / 2.0;
    }
}
