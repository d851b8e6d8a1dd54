import android.decode.Barcode;
import android.decode.EngineFamily;
import android.decode.ScanCounters;
import android.decode.ScanException;
import android.decode.ScanListener;
import android.decode.ScanNative;
import android.decode.ScanSession;
import android.decode.gs1.Gs1Data;
import android.decode.gs1.Gs1Element;

import java.io.ByteArrayOutputStream;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import java.util.concurrent.LinkedBlockingQueue;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicInteger;

/**
 * A scan session as an app runs it, in two parts.
 *
 * Part 1, through android.decode.ScanSession: open (power on, data port,
 * reading thread), the family's settings (SSI: set and read back, each
 * waiting for the engine's answer), press the trigger, the barcode arrives
 * at the listener with its symbology, one more code by scanOnce, close.
 * The session's counters are printed at the end.
 *
 * Part 2 (SSI engines), the same by hand through android.decode.ScanNative:
 * power on, open the data port, read it on a thread of its own, press and
 * release the trigger, change an SSI setting and acknowledge the engine's
 * answer, close the port (which wakes the reader) and power off.
 *
 * Usage: ScanDemo --port PATH [--family F] [--baud N] [--expect BARCODE] [--timeout-ms N]
 * Prints one line per step with the time since start; exits 1 at the first
 * step that fails, 2 for bad arguments.
 */
public final class ScanDemo {
    private static final long START = System.nanoTime();

    private final String port;
    private final EngineFamily family;
    private final int baud;
    private final String expect;
    private final long timeoutMs;

    /** Bytes the reading thread got, in arrival order. */
    private final List<byte[]> received = new ArrayList<>();
    /** What the session of part 1 counted, printed at the end. */
    private ScanCounters sessionCounters;
    private final AtomicInteger lastReadResult = new AtomicInteger(Integer.MIN_VALUE);

    private ScanDemo(String port, EngineFamily family, int baud, String expect, long timeoutMs) {
        this.port = port;
        this.family = family;
        this.baud = baud;
        this.expect = expect;
        this.timeoutMs = timeoutMs;
    }

    static synchronized void say(String format, Object... args) {
        double ms = (System.nanoTime() - START) / 1e6;
        System.out.printf("[%8.1f ms] %s%n", ms, String.format(format, args));
        System.out.flush();
    }

    static final class StepFailed extends Exception {
        private static final long serialVersionUID = 1L;

        StepFailed(String message) {
            super(message);
        }
    }

    static void check(boolean ok, String step) throws StepFailed {
        if (!ok) {
            throw new StepFailed(step);
        }
    }

    static String hex(byte[] b, int n) {
        StringBuilder s = new StringBuilder();
        for (int i = 0; i < n; i++) {
            s.append(i == 0 ? "" : " ").append(String.format("%02x", b[i] & 0xFF));
        }
        return s.toString();
    }

    static String ascii(byte[] b, int n) {
        StringBuilder s = new StringBuilder();
        for (int i = 0; i < n; i++) {
            int c = b[i] & 0xFF;
            s.append(c >= 0x20 && c < 0x7F ? (char) c : '.');
        }
        return s.toString();
    }

    private void readLoop(int handle) {
        byte[] buffer = new byte[256];
        while (true) {
            int n = ScanNative.serialRead(handle, buffer, buffer.length);
            if (n > 0) {
                byte[] got = new byte[n];
                System.arraycopy(buffer, 0, got, 0, n);
                say("  reader: serialRead -> %d bytes: %s  |%s|", n, hex(got, n), ascii(got, n));
                synchronized (received) {
                    received.add(got);
                    received.notifyAll();
                }
                continue;
            }
            lastReadResult.set(n);
            say("  reader: serialRead -> %d (%s); reader stops", n,
                    n == -1 ? "channel closed" : n == -2 ? "wait failed" : "end of data");
            return;
        }
    }

    /**
     * Takes what the reader received: waits up to the timeout for the first
     * bytes, then until `want` bytes came (want > 0) or, with want 0, until
     * the line stayed quiet for quietMs.
     */
    private byte[] collect(int want, long quietMs) throws InterruptedException {
        long deadline = System.nanoTime() + TimeUnit.MILLISECONDS.toNanos(timeoutMs);
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        synchronized (received) {
            while (want <= 0 || out.size() < want) {
                long left = TimeUnit.NANOSECONDS.toMillis(deadline - System.nanoTime());
                if (left <= 0) {
                    break;
                }
                if (received.isEmpty()) {
                    received.wait(out.size() == 0 || want > 0 ? left : Math.min(left, quietMs));
                    if (received.isEmpty() && out.size() > 0 && want <= 0) {
                        break; // the line went quiet after the data
                    }
                    continue;
                }
                while (!received.isEmpty()) {
                    byte[] b = received.remove(0);
                    out.write(b, 0, b.length);
                }
            }
        }
        return out.toByteArray();
    }

    /** An SSI CMD_ACK from the engine: length 4, opcode D0, a checksum that holds. */
    static boolean isSsiAck(byte[] f) {
        if (f.length != 6 || (f[0] & 0xFF) != 4 || (f[1] & 0xFF) != 0xD0) {
            return false;
        }
        int sum = 0;
        for (int i = 0; i < 4; i++) {
            sum += f[i] & 0xFF;
        }
        int check = ((f[4] & 0xFF) << 8) | (f[5] & 0xFF);
        return ((sum + check) & 0xFFFF) == 0;
    }

    // ---- part 1: ScanSession -----------------------------------------------------

    /** What the listener got, in order. */
    private final LinkedBlockingQueue<Object> sessionEvents = new LinkedBlockingQueue<>();

    private void sessionPart() throws StepFailed, InterruptedException {
        say("== part 1: ScanSession, %s engine", family);
        ScanListener listener = new ScanListener() {
            @Override
            public void onBarcode(Barcode barcode) {
                say("  listener (thread %s): onBarcode %s", Thread.currentThread().getName(), barcode);
                sessionEvents.add(barcode);
            }

            @Override
            public void onError(ScanException error) {
                say("  listener (thread %s): onError %s: %s", Thread.currentThread().getName(), error.getReason(), error.getMessage());
                sessionEvents.add(error);
            }
        };
        ScanSession session;
        try {
            say("ScanSession.open(%s, \"%s\", %d, listener): power on, data port, reading thread", family, port, baud);
            session = ScanSession.open(family, port, baud, listener);
        } catch (ScanException e) {
            throw new StepFailed("open failed at " + e.getOpenStep() + ": " + e.getMessage());
        }
        try {
            familySettings(session);
            say("pressTrigger()");
            session.pressTrigger();
            Object got = sessionEvents.poll(timeoutMs, TimeUnit.MILLISECONDS);
            session.releaseTrigger();
            say("releaseTrigger()");
            check(got instanceof Barcode, "no barcode reached the listener within " + timeoutMs + " ms: " + got);
            Barcode b = (Barcode) got;
            String text = new String(b.getData(), StandardCharsets.ISO_8859_1);
            say("session: barcode %s (code type %s: %s, AIM identifier %s), framing removed", text,
                    b.getCodeType() < 0 ? "none" : String.format("%02x", b.getCodeType()),
                    b.getSymbologyName(), b.getAimId());
            if (expect != null)
                check(text.equals(expect), "barcode \"" + text + "\" is not the expected \"" + expect + "\"");
            say("scanOnce(%d): trigger pressed, the first code returned (not to the listener), trigger released", timeoutMs);
            Barcode once = session.scanOnce(timeoutMs);
            say("scanOnce -> %s", once);
            if (expect != null)
                check(expect.equals(new String(once.getData(), StandardCharsets.ISO_8859_1)),
                        "scanOnce gave " + once + ", not the expected \"" + expect + "\"");
            gs1Code(session);
            if (family == EngineFamily.SSI) {
                say("setParameters(ee 00): bare codes again, as part 2 reads them");
                session.setParameters(new byte[] {(byte) 0xEE, 0x00});
            }
        } catch (ScanException e) {
            throw new StepFailed(e.getReason() + ": " + e.getMessage());
        } finally {
            long t0 = System.nanoTime();
            session.close();
            say("close(): data port closed, reading thread ended, power off (%.1f ms)", (System.nanoTime() - t0) / 1e6);
            sessionCounters = session.getCounters();
        }
    }

    /** One more code, read as GS1 data (Barcode.getGs1()): its element strings. */
    private void gs1Code(ScanSession session) throws ScanException {
        Barcode code = session.scanOnce(timeoutMs);
        Gs1Data gs1 = code.getGs1();
        if (gs1 == null) {
            say("scanOnce -> %s: no GS1 data", code);
            return;
        }
        say("scanOnce -> %s: GS1 data %s, %s", code, gs1.toBracketed(), gs1.isValid() ? "valid" : "errors " + gs1.getErrors());
        for (Gs1Element e : gs1.getElements())
            say("  (%s) %s: %s%s", e.getAi(), e.getTitle(), e.getValue(), e.getDate() == null ? "" : " = " + e.getDate());
    }

    /** The settings an app of each family makes first; SSI ones wait for the engine's answer. */
    private void familySettings(ScanSession session) throws ScanException {
        switch (family) {
            case SSI:
                say("setParameters(ee 01): decode data in packets (waits for the engine's CMD_ACK)");
                session.setParameters(new byte[] {(byte) 0xEE, 0x01});
                say("setParameters(8a 00): trigger mode level");
                session.setParameters(new byte[] {(byte) 0x8A, 0x00});
                byte[] back = session.getParameters(new byte[] {(byte) 0x8A, (byte) 0xEE});
                say("getParameters(8a ee) -> %s (the engine's PARAM_SEND)", hex(back, back.length));
                break;
            case ZDW:
                say("getZdwVersion() -> \"%s\"", session.getZdwVersion());
                break;
            default:
                say("restoreDefaults(): the %s default sequence (no answer from these engines)", family);
                session.restoreDefaults();
                break;
        }
    }

    // ---- part 2: ScanNative by hand ---------------------------------------------------

    private void run() throws StepFailed, InterruptedException {
        sessionPart();
        if (family != EngineFamily.SSI) {
            say("== part 2 (ScanNative by hand) shows an SSI engine; skipped for %s", family);
            printCounters();
            say("scan session complete: %s engine through ScanSession", family);
            return;
        }
        say("== part 2: the same by hand through ScanNative");
        say("openScan(): power line high, wake line high, trigger line low");
        check(ScanNative.openScan(), "openScan");

        say("openSerialFd(\"%s\", %d, 0)", port, baud);
        final int handle = ScanNative.openSerialFd(port, baud, 0);
        check(handle != 0, "openSerialFd returned 0");
        say("  channel handle %d", handle);

        Thread reader = new Thread(() -> readLoop(handle), "scan-reader");
        reader.start();
        say("reading thread started: blocked in serialRead");

        say("scanDown(): trigger line high");
        check(ScanNative.scanDown(), "scanDown");
        byte[] code = collect(expect == null ? 0 : expect.length(), 100);
        String barcode = new String(code, StandardCharsets.ISO_8859_1);
        check(code.length > 0, "no barcode arrived within " + timeoutMs + " ms of scanDown");
        say("decoded barcode: %s", barcode);
        if (expect != null) {
            check(barcode.equals(expect), "barcode \"" + barcode + "\" is not the expected \"" + expect + "\"");
        }
        say("scanUp(): trigger line low");
        check(ScanNative.scanUp(), "scanUp");

        byte[] setting = {(byte) 0x8A, 0x00};
        say("setProperties(8a 00): trigger mode level, stored permanently (wake, RTS/CTS handshake, PARAM_SEND)");
        check(ScanNative.setProperties(setting), "setProperties");
        byte[] answer = collect(6, 100);
        say("engine answered: %s", hex(answer, answer.length));
        check(isSsiAck(answer), "the engine's answer is not an SSI CMD_ACK");
        say("  that is CMD_ACK: the engine took the setting (an answer: the host does not acknowledge it;");
        say("  decoded data and parameter replies are acknowledged with doAck, as ScanSession does)");

        say("closeSerialFd(%d): wakes the reader", handle);
        int closed = ScanNative.closeSerialFd(handle);
        check(closed == 0, "closeSerialFd returned " + closed);
        reader.join(timeoutMs);
        check(!reader.isAlive(), "the reader did not leave serialRead after closeSerialFd");
        check(lastReadResult.get() == -1, "serialRead ended with " + lastReadResult.get() + ", not -1");
        say("reading thread ended");

        say("closeScan(): power line low");
        check(ScanNative.closeScan(), "closeScan");
        printCounters();
        say("scan session complete: barcode %s, SSI setting acknowledged", barcode);
    }

    /** Part 1's counters, one per line (docs/scan-session.md says what each one means). */
    private void printCounters() {
        say("== what the ScanSession of part 1 counted (getCounters())");
        for (String line : sessionCounters.toString().split("\n"))
            say("  %s", line.trim());
    }

    private static int usage(String problem) {
        System.err.println("ScanDemo: " + problem);
        System.err.println(USAGE);
        return 2;
    }

    static final String USAGE = "usage: ScanDemo --port PATH [--family ssi|menu|dm30|esc|zdw|minjie] [--baud N]"
            + " [--expect BARCODE] [--timeout-ms N]";

    public static void main(String[] args) throws InterruptedException {
        String port = null;
        String expect = null;
        EngineFamily family = EngineFamily.SSI;
        int baud = 9600;
        long timeoutMs = 5000;
        for (int i = 0; i < args.length; i++) {
            String a = args[i];
            if (a.equals("--help") || a.equals("-h")) {
                System.out.println(USAGE);
                System.exit(0);
            }
            if (i + 1 >= args.length) {
                System.exit(usage("missing value after " + a));
            }
            String v = args[++i];
            try {
                switch (a) {
                    case "--port": port = v; break;
                    case "--family":
                        try {
                            family = EngineFamily.valueOf(v.toUpperCase(Locale.ROOT));
                        } catch (IllegalArgumentException e) {
                            System.exit(usage("unknown engine family " + v));
                        }
                        break;
                    case "--baud": baud = Integer.parseInt(v); break;
                    case "--expect": expect = v; break;
                    case "--timeout-ms": timeoutMs = Long.parseLong(v); break;
                    default: System.exit(usage("unknown option " + a));
                }
            } catch (NumberFormatException e) {
                System.exit(usage("not a number: " + v));
            }
        }
        if (port == null) {
            System.exit(usage("--port is required"));
        }
        try {
            new ScanDemo(port, family, baud, expect, timeoutMs).run();
        } catch (StepFailed e) {
            say("FAILED: %s", e.getMessage());
            System.exit(1);
        }
        System.exit(0);
    }
}
