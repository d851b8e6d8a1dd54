import android.decode.Barcode;
import android.decode.EngineFamily;
import android.decode.ScanException;
import android.decode.ScanListener;
import android.decode.ScanNative;
import android.decode.ScanSession;

import java.lang.management.ManagementFactory;
import java.util.Arrays;
import java.util.concurrent.Executor;
import java.util.concurrent.LinkedBlockingQueue;
import java.util.concurrent.Semaphore;
import java.util.concurrent.TimeUnit;

import sim.DevSim;

/**
 * What ScanSession adds on top of what an app would write by hand, on a pty
 * of the simulated devices (libdevsim.so preloaded, so the session's doAck
 * goes to the simulated UART and the bytes are written into the data port
 * from here).
 *
 * Latency: one SSI decode-data packet of a 13-digit code written into the
 * data port; time from just before that write to the code in the app's
 * hands, on four paths:
 *   bare     a bare serialRead loop that counts whole packets (the floor);
 *   handoff  a hand-written app: that loop handing each packet to a second
 *            thread through a LinkedBlockingQueue;
 *   session  ScanSession with its own callback thread;
 *   direct   ScanSession with a direct executor (callbacks on its reader).
 * Blocks alternate (bare, handoff, session, direct, then backwards, ...);
 * p50 and p99 over all codes of each path. Goals: session p99 within 1.10x
 * of handoff, direct p99 within 1.10x of bare.
 *
 * Allocation: bytes allocated by the session's reading thread per code in
 * steady state (com.sun.management.ThreadMXBean.getThreadAllocatedBytes),
 * over the session blocks after warm-up.
 *
 * Usage: SessionBench [--smoke] [--codes=N]   (N codes per path)
 * Prints result rows "ROW\tfigure\tmeasure\tvalue\tgoal\tverdict".
 */
public final class SessionBench {
    private static int codes = 2000;
    private static int warmup = 300;
    private static final int ROUNDS = 4;
    private static final String CODE = "4006381333931";
    private static final String[] PATHS = {"bare", "handoff", "session", "direct"};

    private static final Semaphore arrived = new Semaphore(0);
    private static volatile long arrivedNanos;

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
        byte[] packet = decodeData(CODE);
        int per = codes / ROUNDS;

        for (int p = 0; p < PATHS.length; ++p) // warm every path up
            block(p, port, packet, warmup, null, null);
        long[][] lat = new long[PATHS.length][per * ROUNDS];
        Run alloc = new Run();
        for (int r = 0; r < ROUNDS; ++r) {
            for (int k = 0; k < PATHS.length; ++k) {
                int p = r % 2 == 0 ? k : PATHS.length - 1 - k;
                long[] out = new long[per];
                block(p, port, packet, per, out, p == 2 ? alloc : null);
                System.arraycopy(out, 0, lat[p], r * per, per);
            }
        }
        double[] p50 = new double[PATHS.length], p99 = new double[PATHS.length];
        for (int p = 0; p < PATHS.length; ++p) {
            Arrays.sort(lat[p]);
            p50[p] = pct(lat[p], 50);
            p99[p] = pct(lat[p], 99);
            System.out.printf("%-8s p50 %7.1f us  p99 %7.1f us  (%d codes)%n", PATHS[p], p50[p] / 1e3, p99[p] / 1e3, lat[p].length);
        }
        double own = p99[2] / p99[1];
        double direct = p99[3] / p99[0];
        row("7 session latency", "write to onBarcode, own callback thread, p50 / p99 (hand-written app: loop + LinkedBlockingQueue)",
                String.format("%.0f / %.0f us (%.0f / %.0f us)", p50[2] / 1e3, p99[2] / 1e3, p50[1] / 1e3, p99[1] / 1e3),
                "p99 <= 1.10x hand-written", String.format("%.2fx %s", own, own <= 1.10 ? "MET" : "MISSED"));
        row("7 session latency", "write to onBarcode, direct executor, p50 / p99 (bare serialRead loop)",
                String.format("%.0f / %.0f us (%.0f / %.0f us)", p50[3] / 1e3, p99[3] / 1e3, p50[0] / 1e3, p99[0] / 1e3),
                "p99 <= 1.10x bare", String.format("%.2fx %s", direct, direct <= 1.10 ? "MET" : "MISSED"));

        double perCode = alloc.count == 0 ? Double.NaN : (double) alloc.allocated / alloc.count;
        long goal = CODE.length() + 256;
        System.out.printf("reading thread allocated %d bytes over %d codes%n", alloc.allocated, alloc.count);
        row("8 session allocation", "bytes allocated on the reading thread per code (" + CODE.length() + "-byte code)",
                String.format("%.0f bytes", perCode), "<= " + goal, perCode <= goal ? "MET" : "MISSED");
        DevSim.ptyClose();
        System.exit(0);
    }

    private static void block(int path, String port, byte[] packet, int n, long[] out, Run alloc) throws Exception {
        switch (path) {
            case 0:
                loop(port, packet, n, out, false);
                break;
            case 1:
                loop(port, packet, n, out, true);
                break;
            default:
                session(port, packet, n, out, path == 3 ? (Executor) Runnable::run : null, alloc);
        }
    }

    static final class Run {
        long allocated;
        long count;
    }

    private static void row(String figure, String measure, String value, String goal, String verdict) {
        System.out.println("ROW\t" + figure + "\t" + measure + "\t" + value + "\t" + goal + "\t" + verdict);
        System.out.flush();
    }

    private static long[] concat(long[] a, long[] b) {
        long[] c = Arrays.copyOf(a, a.length + b.length);
        System.arraycopy(b, 0, c, a.length, b.length);
        return c;
    }

    private static double pct(long[] sorted, int p) {
        int i = (int) Math.ceil(p / 100.0 * sorted.length) - 1;
        return sorted[Math.max(0, Math.min(sorted.length - 1, i))];
    }

    /** DECODE_DATA: length, F3, source 00, status 00, code type 0B, the code, checksum. */
    private static byte[] decodeData(String code) {
        byte[] p = new byte[code.length() + 7];
        p[0] = (byte) (code.length() + 5);
        p[1] = (byte) 0xF3;
        p[4] = 0x0B;
        for (int i = 0; i < code.length(); ++i)
            p[5 + i] = (byte) code.charAt(i);
        int sum = 0;
        for (int i = 0; i < p.length - 2; ++i)
            sum += p[i] & 0xFF;
        p[p.length - 2] = (byte) ((0x10000 - sum) >> 8);
        p[p.length - 1] = (byte) (0x10000 - sum);
        return p;
    }

    private static Thread thread(String name) {
        for (Thread t : Thread.getAllStackTraces().keySet())
            if (t.getName().equals(name))
                return t;
        return null;
    }

    /** Codes through a session; latencies into out (null: warm-up), allocation added to alloc. */
    private static void session(String port, byte[] packet, int n, long[] out, Executor executor, Run alloc) throws Exception {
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
        com.sun.management.ThreadMXBean mx = (com.sun.management.ThreadMXBean) ManagementFactory.getThreadMXBean();
        Thread reader = thread("scan-reader");
        long before = 0;
        for (int i = 0; i < n; ++i) {
            if (i == n / 5 && reader != null)
                before = mx.getThreadAllocatedBytes(reader.getId());
            Thread.sleep(5); // the reader is back in serialRead, its acknowledgement done
            long t0 = System.nanoTime();
            DevSim.ptyWrite(packet);
            if (!arrived.tryAcquire(2, TimeUnit.SECONDS))
                throw new IllegalStateException("code " + i + " did not arrive");
            if (out != null)
                out[i] = arrivedNanos - t0;
        }
        Thread.sleep(5);
        if (reader != null && alloc != null) {
            alloc.allocated += mx.getThreadAllocatedBytes(reader.getId()) - before;
            alloc.count += n - n / 5;
        }
        s.close();
    }

    /**
     * The same writes read by a bare serialRead loop that counts whole
     * packets; handoff: the loop hands each packet to a second thread
     * through a LinkedBlockingQueue, as an app written by hand would.
     */
    private static void loop(String port, byte[] packet, int n, long[] out, boolean handoff) throws Exception {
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
            int got = 0;
            int r;
            while ((r = ScanNative.serialRead(h, buf, buf.length)) >= 0 || r == -2) {
                if (r <= 0)
                    continue;
                got += r;
                while (got >= packet.length) {
                    got -= packet.length;
                    if (handoff) {
                        queue.add(Arrays.copyOf(buf, packet.length));
                    } else {
                        arrivedNanos = System.nanoTime();
                        arrived.release();
                    }
                }
            }
        }, "bare-reader");
        reader.start();
        Thread.sleep(20);
        for (int i = 0; i < n; ++i) {
            Thread.sleep(5);
            long t0 = System.nanoTime();
            DevSim.ptyWrite(packet);
            if (!arrived.tryAcquire(2, TimeUnit.SECONDS))
                throw new IllegalStateException("read " + i + " did not arrive");
            if (out != null)
                out[i] = arrivedNanos - t0;
        }
        ScanNative.closeSerialFd(h);
        reader.join(2000);
        if (handoff) {
            queue.add(new byte[0]);
            app.join(2000);
        }
    }
}
