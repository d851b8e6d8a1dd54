import android.decode.Barcode;
import android.decode.EngineFamily;
import android.decode.ScanException;
import android.decode.ScanListener;
import android.decode.ScanNative;
import android.decode.ScanSession;

import java.lang.management.ManagementFactory;
import java.util.Arrays;
import java.util.concurrent.Semaphore;
import java.util.concurrent.TimeUnit;

import sim.DevSim;

/**
 * What ScanSession adds on top of a bare serialRead loop, on a pty of the
 * simulated devices (libdevsim.so preloaded, so the session's doAck goes to
 * the simulated UART and the bytes are written into the data port from here).
 *
 * Latency: one SSI decode-data packet of a 13-digit code written into the
 * data port; time from just before that write to onBarcode on the session's
 * callback thread, against the time to the return of a bare serialRead
 * blocked on the same pty. Blocks alternate A-B-B-A (session, bare, bare,
 * session); p50 and p99 over all codes of each.
 *
 * Allocation: bytes allocated by the session's reading thread per code in
 * steady state (com.sun.management.ThreadMXBean.getThreadAllocatedBytes),
 * over the session blocks after warm-up.
 *
 * Usage: SessionBench [--smoke] [--codes=N]
 * Prints result rows "ROW\tfigure\tmeasure\tvalue\tgoal\tverdict".
 */
public final class SessionBench {
    private static int codes = 1000;
    private static int warmup = 300;
    private static final String CODE = "4006381333931";

    private static final Semaphore arrived = new Semaphore(0);
    private static volatile long arrivedNanos;
    private static volatile long readNanos;

    public static void main(String[] args) throws Exception {
        for (String a : args) {
            if (a.equals("--smoke")) {
                codes = 40;
                warmup = 20;
            } else if (a.startsWith("--codes=")) {
                codes = Integer.parseInt(a.substring(8));
            } else {
                throw new IllegalArgumentException(a);
            }
        }
        String port = DevSim.ptyOpen();
        byte[] packet = decodeData(CODE);
        int per = codes / 2;

        // warm both paths up
        session(port, packet, warmup, null);
        bare(port, packet, warmup);

        long[] s1 = new long[per], b1 = new long[per], b2 = new long[per], s2 = new long[per];
        long[] rd1 = new long[per], rd2 = new long[per];
        Run r1 = session(port, packet, per, s1, rd1);
        bare(port, packet, per, b1);
        bare(port, packet, per, b2);
        Run r2 = session(port, packet, per, s2, rd2);
        long[] rd = concat(rd1, rd2);
        Arrays.sort(rd);
        System.out.printf("session's reading thread: last byte read p50 %.1f us, p99 %.1f us after the write%n",
                pct(rd, 50) / 1e3, pct(rd, 99) / 1e3);
        long[] sess = concat(s1, s2);
        long[] bareNs = concat(b1, b2);
        Arrays.sort(sess);
        Arrays.sort(bareNs);
        double sp50 = pct(sess, 50), sp99 = pct(sess, 99), bp50 = pct(bareNs, 50), bp99 = pct(bareNs, 99);
        double ratio = sp99 / bp99;
        System.out.printf("session: p50 %.1f us, p99 %.1f us; bare serialRead: p50 %.1f us, p99 %.1f us (%d codes each)%n",
                sp50 / 1e3, sp99 / 1e3, bp50 / 1e3, bp99 / 1e3, sess.length);
        row("7 session latency", "last byte to onBarcode, p50 / p99 (bare serialRead wake-up)",
                String.format("%.0f / %.0f us (%.0f / %.0f us)", sp50 / 1e3, sp99 / 1e3, bp50 / 1e3, bp99 / 1e3),
                "p99 <= 1.25x bare", String.format("%.2fx %s", ratio, ratio <= 1.25 ? "MET" : "MISSED"));

        long bytes = r1.allocated + r2.allocated;
        long n = r1.count + r2.count;
        double perCode = n == 0 ? Double.NaN : (double) bytes / n;
        long goal = CODE.length() + 256;
        System.out.printf("reading thread allocated %d bytes over %d codes%n", bytes, n);
        row("8 session allocation", "bytes allocated on the reading thread per code (" + CODE.length() + "-byte code)",
                String.format("%.0f bytes", perCode), "<= " + goal, perCode <= goal ? "MET" : "MISSED");
        DevSim.ptyClose();
        System.exit(0);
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

    /** Codes through a session; latencies into out (null: warm-up). */
    private static Run session(String port, byte[] packet, int n, long[] out) throws Exception {
        return session(port, packet, n, out, null);
    }

    private static Run session(String port, byte[] packet, int n, long[] out, long[] readOut) throws Exception {
        ScanListener listener = new ScanListener() {
            @Override
            public void onBarcode(Barcode barcode) {
                arrivedNanos = System.nanoTime();
                readNanos = barcode.getTimestampNanos();
                arrived.release();
            }

            @Override
            public void onError(ScanException error) {
                System.out.println("onError: " + error.getMessage());
            }
        };
        ScanSession s = ScanSession.open(EngineFamily.SSI, port, 9600, listener);
        com.sun.management.ThreadMXBean mx = (com.sun.management.ThreadMXBean) ManagementFactory.getThreadMXBean();
        Thread reader = thread("scan-reader");
        Run run = new Run();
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
            if (readOut != null)
                readOut[i] = readNanos - t0;
        }
        Thread.sleep(5);
        if (reader != null) {
            run.allocated = mx.getThreadAllocatedBytes(reader.getId()) - before;
            run.count = n - n / 5;
        }
        s.close();
        if (out == null) {
            run.allocated = 0;
            run.count = 0;
        }
        return run;
    }

    private static void bare(String port, byte[] packet, int n) throws Exception {
        bare(port, packet, n, null);
    }

    /** The same writes read by a bare serialRead loop. */
    private static void bare(String port, byte[] packet, int n, long[] out) throws Exception {
        int h = ScanNative.openSerialFd(port, 9600, 0);
        if (h == 0)
            throw new IllegalStateException("openSerialFd failed");
        Thread reader = new Thread(() -> {
            byte[] buf = new byte[512];
            int got = 0;
            int r;
            while ((r = ScanNative.serialRead(h, buf, buf.length)) >= 0 || r == -2) {
                if (r <= 0)
                    continue;
                got += r;
                if (got >= packet.length) {
                    got -= packet.length;
                    arrivedNanos = System.nanoTime();
                    arrived.release();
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
                throw new IllegalStateException("bare read " + i + " did not arrive");
            if (out != null)
                out[i] = arrivedNanos - t0;
        }
        ScanNative.closeSerialFd(h);
        reader.join(2000);
    }
}
