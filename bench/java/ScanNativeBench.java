import android.decode.ScanNative;

import java.io.BufferedReader;
import java.io.FileInputStream;
import java.io.IOException;
import java.io.InputStreamReader;
import java.io.OutputStream;
import java.io.RandomAccessFile;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.Arrays;
import java.util.concurrent.Semaphore;
import java.util.stream.Stream;

/**
 * The Java side of the data port: ScanNative.serialRead against
 * java.io.FileInputStream.read(byte[]) on the same pseudo-terminal.
 *
 * Throughput: A-B-B-A blocks (serialRead, stream, stream, serialRead), each
 * run reading for a fixed time from a pty that nqs_pty_feeder keeps full of
 * the counter pattern; the figure is the median over blocks of
 * (A1 + A2) / (B1 + B2). Every byte is checked against the pattern.
 *
 * Wake-up: a reader blocked in serialRead (or in the stream's read), one
 * counter byte written by nqs_pty_feeder, time from just before that write to
 * the reader's return (both clocks are CLOCK_MONOTONIC).
 *
 * Usage: ScanNativeBench FEEDER [--smoke] [--throughput-only] [--blocks=N] [--run-ms=N] [--trials=N]
 * Prints result rows "ROW\tfigure\tmeasure\tvalue\tgoal\tverdict".
 */
public final class ScanNativeBench {
    private static final int PERIOD = 251;
    private static final int BAUD = 115200;

    private static int blocks = 9;
    private static int runMs = 200;
    private static int trials = 1000;
    private static int warmupMs = 1000;
    private static boolean failed;
    private static boolean throughputOnly;

    public static void main(String[] args) throws Exception {
        String feeder = args[0];
        for (String a : Arrays.asList(args).subList(1, args.length)) {
            if (a.equals("--smoke")) {
                blocks = 1;
                runMs = 20;
                trials = 20;
                warmupMs = 50;
            } else if (a.equals("--throughput-only")) {
                throughputOnly = true;
            } else if (a.startsWith("--blocks=")) {
                blocks = Integer.parseInt(a.substring(9));
            } else if (a.startsWith("--run-ms=")) {
                runMs = Integer.parseInt(a.substring(9));
            } else if (a.startsWith("--trials=")) {
                trials = Integer.parseInt(a.substring(9));
            } else {
                throw new IllegalArgumentException(a);
            }
        }
        throughput(feeder);
        if (!throughputOnly) {
            wakeUp(feeder);
        }
        System.exit(failed ? 1 : 0);
    }

    // ---- result rows ---------------------------------------------------------

    private static void row(String figure, String measure, String value, String goal, String verdict) {
        System.out.println("ROW\t" + figure + "\t" + measure + "\t" + value + "\t" + goal + "\t" + verdict);
        System.out.flush();
        if (value.startsWith("FAILED")) {
            failed = true;
        }
    }

    private static double percentile(double[] v, double q) {
        double[] s = v.clone();
        Arrays.sort(s);
        int i = (int) (q * (s.length - 1) + 0.5);
        return s[Math.min(i, s.length - 1)];
    }

    // ---- the feeder process ----------------------------------------------------

    private static final class Feeder implements AutoCloseable {
        final Process process;
        final BufferedReader out;
        final OutputStream in;
        final String slave;

        Feeder(String path, String mode) throws IOException {
            process = new ProcessBuilder(path, mode).redirectError(ProcessBuilder.Redirect.INHERIT).start();
            out = new BufferedReader(new InputStreamReader(process.getInputStream(), StandardCharsets.US_ASCII));
            in = process.getOutputStream();
            slave = out.readLine();
            if (slave == null || !slave.startsWith("/dev/")) {
                throw new IOException("feeder gave no pty: " + slave);
            }
        }

        /** Asks for one byte; returns the time just before it was written. */
        long ping() throws IOException {
            in.write('\n');
            in.flush();
            return Long.parseLong(out.readLine().trim());
        }

        @Override
        public void close() throws IOException {
            in.close();
            try {
                process.waitFor();
            } catch (InterruptedException e) {
                process.destroy();
                Thread.currentThread().interrupt();
            }
        }
    }

    // ---- throughput -------------------------------------------------------------

    /** Position of the next byte in the pty's stream; both readers share it. */
    private static long position;

    private static boolean check(byte[] b, int n) {
        int p = (int) (position % PERIOD);
        for (int i = 0; i < n; i++) {
            if ((b[i] & 0xff) != p) {
                return false;
            }
            if (++p == PERIOD) {
                p = 0;
            }
        }
        position += n;
        return true;
    }

    /** Bytes per second read through serialRead for about ms, or -1. */
    private static double runSerialRead(String slave, int size, int ms) {
        int handle = ScanNative.openSerialFd(slave, BAUD, 0);
        if (handle == 0) {
            System.out.println("# openSerialFd failed");
            return -1;
        }
        byte[] buf = new byte[size];
        long bytes = 0;
        long t0 = System.nanoTime();
        long end = t0 + ms * 1_000_000L;
        long t = t0;
        boolean ok = true;
        do {
            int n = ScanNative.serialRead(handle, buf, size);
            if (n <= 0 || !check(buf, n)) {
                System.out.println("# serialRead returned " + n + (n > 0 ? " with wrong data" : ""));
                ok = false;
                break;
            }
            bytes += n;
        } while ((t = System.nanoTime()) < end);
        ScanNative.closeSerialFd(handle);
        return ok ? bytes * 1e9 / (t - t0) : -1;
    }

    /** Bytes per second read through FileInputStream.read(byte[]) for about ms, or -1. */
    private static double runStream(String slave, int size, int ms) throws IOException {
        byte[] buf = new byte[size];
        long bytes = 0;
        long t0 = 0;
        long t = 0;
        boolean ok = true;
        try (FileInputStream in = new FileInputStream(slave)) {
            t0 = System.nanoTime();
            long end = t0 + ms * 1_000_000L;
            do {
                int n = in.read(buf);
                if (n <= 0 || !check(buf, n)) {
                    System.out.println("# FileInputStream.read returned " + n + (n > 0 ? " with wrong data" : ""));
                    ok = false;
                    break;
                }
                bytes += n;
            } while ((t = System.nanoTime()) < end);
        }
        return ok ? bytes * 1e9 / (t - t0) : -1;
    }

    private static void throughput(String feederPath) throws Exception {
        try (Feeder feeder = new Feeder(feederPath, "stream")) {
            for (int size : new int[] {4096, 64}) {
                runSerialRead(feeder.slave, size, warmupMs);
                runStream(feeder.slave, size, warmupMs);
                double[] ratios = new double[blocks];
                double sumA = 0;
                double sumB = 0;
                boolean ok = true;
                for (int b = 0; b < blocks && ok; b++) {
                    double a1 = runSerialRead(feeder.slave, size, runMs);
                    double b1 = runStream(feeder.slave, size, runMs);
                    double b2 = runStream(feeder.slave, size, runMs);
                    double a2 = runSerialRead(feeder.slave, size, runMs);
                    ok = a1 > 0 && a2 > 0 && b1 > 0 && b2 > 0;
                    ratios[b] = (a1 + a2) / (b1 + b2);
                    sumA += (a1 + a2) / 2;
                    sumB += (b1 + b2) / 2;
                    System.out.printf("# size %d block %d: serialRead %.1f MB/s, FileInputStream %.1f MB/s, ratio %.3f%n",
                            size, b, (a1 + a2) / 2e6, (b1 + b2) / 2e6, ratios[b]);
                }
                String figure = "2 Java read throughput, size " + size;
                String measure = "serialRead / FileInputStream.read(byte[]) (median of " + blocks + " ABBA blocks)";
                if (!ok) {
                    row(figure, measure, "FAILED (see details)", ">= 1.0", "MISSED");
                    continue;
                }
                System.out.printf("# size %d: serialRead %.1f MB/s, FileInputStream %.1f MB/s (means), %d bytes checked%n",
                        size, sumA / blocks / 1e6, sumB / blocks / 1e6, position);
                double r = percentile(ratios, 0.5);
                row(figure, measure,
                        String.format("%.3f (blocks %.3f..%.3f)", r, percentile(ratios, 0), percentile(ratios, 1)),
                        ">= 1.0", r >= 1.0 ? "met" : "MISSED");
            }
        }
    }

    // ---- wake-up latency ---------------------------------------------------------

    private interface BlockingRead {
        int read(byte[] buf) throws IOException;
    }

    /** A thread that makes one blocking read at a time. */
    private static final class BlockedReader implements AutoCloseable {
        private final Semaphore go = new Semaphore(0);
        private final Semaphore done = new Semaphore(0);
        private final byte[] buf = new byte[4096];
        private final Thread thread;
        private volatile BlockingRead call;
        private volatile int result;
        private volatile long returnedAt;

        BlockedReader(String name) {
            thread = new Thread(this::run, name);
            thread.setDaemon(true);
            thread.start();
        }

        private void run() {
            for (;;) {
                go.acquireUninterruptibly();
                BlockingRead c = call;
                if (c == null) {
                    return;
                }
                int n;
                try {
                    n = c.read(buf);
                } catch (IOException e) {
                    n = -100;
                }
                returnedAt = System.nanoTime();
                result = n;
                done.release();
            }
        }

        void start(BlockingRead c) {
            call = c;
            go.release();
        }

        int finish() {
            done.acquireUninterruptibly();
            return result;
        }

        @Override
        public void close() {
            call = null;
            go.release();
        }
    }

    private static String readFile(Path p) {
        try {
            return new String(Files.readAllBytes(p), StandardCharsets.US_ASCII);
        } catch (IOException e) {
            return "";
        }
    }

    /** The kernel's id of the thread with this name (the JVM names its threads). */
    private static String tidOf(String name) throws IOException {
        try (Stream<Path> tasks = Files.list(Paths.get("/proc/self/task"))) {
            for (Path t : (Iterable<Path>) tasks::iterator) {
                if (readFile(t.resolve("comm")).trim().equals(name)) {
                    return t.getFileName().toString();
                }
            }
        }
        throw new IOException("no thread " + name);
    }

    /**
     * Watches one thread's kernel state: whether it sleeps in poll, select or
     * read. The two files stay open and are read into one buffer, so watching
     * allocates nothing (a collection would stop the reader on its way back
     * from native code and show up as latency).
     */
    private static final class ThreadWatch implements AutoCloseable {
        private final RandomAccessFile syscall;
        private final RandomAccessFile stat;
        private final byte[] buf = new byte[512];

        ThreadWatch(String tid) throws IOException {
            syscall = new RandomAccessFile("/proc/self/task/" + tid + "/syscall", "r");
            stat = new RandomAccessFile("/proc/self/task/" + tid + "/stat", "r");
        }

        private int load(RandomAccessFile f) throws IOException {
            f.seek(0);
            int n = f.read(buf);
            return Math.max(n, 0);
        }

        boolean blocked() throws IOException {
            int n = load(syscall);
            if (n == 0 || buf[0] < '0' || buf[0] > '9') {
                return false; // "running", or -1 when not in a system call
            }
            long nr = 0;
            for (int i = 0; i < n && buf[i] >= '0' && buf[i] <= '9'; i++) {
                nr = nr * 10 + (buf[i] - '0');
            }
            // x86_64: read 0, poll 7, select 23, pselect6 270, ppoll 271
            if (nr != 0 && nr != 7 && nr != 23 && nr != 270 && nr != 271) {
                return false;
            }
            n = load(stat);
            for (int i = n - 1; i > 0; i--) {
                if (buf[i] == ')') {
                    return i + 2 < n && buf[i + 2] == 'S';
                }
            }
            return false;
        }

        void waitBlocked() throws Exception {
            for (int i = 0; i < 20000; i++) {
                if (blocked()) {
                    return;
                }
                Thread.sleep(0, 100_000);
            }
            throw new IllegalStateException("reader never blocked");
        }

        @Override
        public void close() throws IOException {
            syscall.close();
            stat.close();
        }
    }

    private static void wakeUp(String feederPath) throws Exception {
        final String name = "nqs-reader";
        try (Feeder feeder = new Feeder(feederPath, "ping");
             BlockedReader reader = new BlockedReader(name);
             FileInputStream stream = new FileInputStream(feeder.slave)) {
            int handle = ScanNative.openSerialFd(feeder.slave, BAUD, 0);
            if (handle == 0) {
                row("3 wake-up on data", "byte on the pty -> serialRead returns it", "FAILED (openSerialFd)",
                        "p99 < 1 ms", "MISSED");
                return;
            }
            BlockingRead viaLibrary = buf -> ScanNative.serialRead(handle, buf, buf.length);
            BlockingRead viaStream = stream::read;
            double[] lib = new double[trials];
            double[] ref = new double[trials];
            int done = 0;
            int next = 0;
            try (ThreadWatch watch = new ThreadWatch(tidOf(name))) {
                // the first trials only warm up both paths
                int warmup = Math.min(trials, 200);
                for (int i = -2 * warmup; i < 2 * trials; i++) {
                    boolean a = (i & 3) == 0 || (i & 3) == 3; // A-B-B-A
                    reader.start(a ? viaLibrary : viaStream);
                    watch.waitBlocked();
                    long t0 = feeder.ping();
                    int n = reader.finish();
                    if (n != 1 || (reader.buf[0] & 0xff) != next) {
                        System.out.println("# wake-up: read returned " + n + " (expected one byte " + next + ")");
                        break;
                    }
                    next = (next + 1) & 0xff;
                    if (i >= 0) {
                        (a ? lib : ref)[i / 2] = reader.returnedAt - t0;
                        done = i + 1;
                    }
                }
            }
            if (done != 2 * trials) {
                lib = new double[0];
                ref = new double[0];
            }
            ScanNative.closeSerialFd(handle);
            latencyRow("byte on the pty -> serialRead returns it", lib, true);
            latencyRow("byte on the pty -> FileInputStream.read returns it", ref, false);
        }
    }

    private static void latencyRow(String measure, double[] v, boolean withGoal) {
        String figure = "3 wake-up on data (Java)";
        String goal = withGoal ? "p99 < 1 ms" : "- (reference)";
        if (v.length != trials) {
            row(figure, measure, "FAILED (see details)", goal, withGoal ? "MISSED" : "-");
            return;
        }
        double p50 = percentile(v, 0.5);
        double p99 = percentile(v, 0.99);
        row(figure, measure + " (" + trials + " trials)",
                String.format("p50 %.1f us, p99 %.1f us, max %.1f us", p50 / 1000, p99 / 1000, percentile(v, 1) / 1000),
                goal, withGoal ? (p99 < 1e6 ? "met" : "MISSED") : "-");
    }
}
