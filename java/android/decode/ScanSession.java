package android.decode;

import java.io.Closeable;
import java.util.ArrayDeque;
import java.util.concurrent.Executor;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.LinkedBlockingQueue;
import java.util.concurrent.RejectedExecutionException;
import java.util.concurrent.ThreadFactory;
import java.util.concurrent.ThreadPoolExecutor;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.locks.ReentrantLock;

/**
 * A scan engine in use by an app: powered on, its data port read by a thread
 * of the session's own, codes cut out of the byte stream and handed to a
 * {@link ScanListener}, commands sent one at a time and, where the engine
 * answers, their answers waited for.
 *
 * <p>Threads. One reading thread loops on {@code serialRead}; it acknowledges
 * the engine's SSI packets itself. Callbacks run on the executor given to
 * {@link #open(EngineFamily, String, int, Executor, ScanListener) open}
 * (default: one thread of the session's own), one at a time, in the order
 * the events happened. Commands may be called from any thread; they run one
 * at a time in the process, and every native write of the process (the
 * reading threads' acknowledgements included) goes through one lock, held
 * only for the write itself: the engine's UART has one RTS line.
 *
 * <p>Which methods wait for the engine: SSI commands
 * ({@link #setParameters}, {@link #getParameters}, {@link #restoreDefaults}
 * on SSI, {@link #lockTrigger}, {@link #unlockTrigger},
 * {@link #setTriggerMode}) return once the engine's answer came, resending
 * on CMD_NAK cause 1 or silence, and {@link #getZdwVersion} returns the
 * engine's version text. Every other command returns once its bytes were
 * written: those engines do not answer.
 */
public final class ScanSession implements Closeable {
    /** Default idle gap that ends a code sent as plain bytes: about 20 characters at 9600 baud. */
    public static final int DEFAULT_IDLE_GAP_MS = 20;
    /** Default time an answered command waits for the engine's answer, per attempt. */
    public static final int DEFAULT_ANSWER_TIMEOUT_MS = 1000;
    /** Default number of resends of an SSI command refused with cause 1 or not answered. */
    public static final int DEFAULT_RESENDS = 2;

    /** Prefix and suffix the menu-command engines' default sequence sets. */
    static final byte[] MENU_PREFIX = {0x02, 0x5C, (byte) 0x80};
    static final byte[] MENU_SUFFIX = {0x03, 0x04};
    /** Prefix and suffix the DM30 engines' default sequence sets. */
    static final byte[] DM30_PREFIX = {0x02, 0x5C, (byte) 0x80, 0x5C, (byte) 0x89, 0x03};
    static final byte[] DM30_SUFFIX = {0x04};

    /** How long close waits for the reading thread and for a native write in progress. */
    static final long CLOSE_WAIT_MS = 3000;
    /** -2 from serialRead: back-off from 1 ms doubling up to this. */
    static final long BACKOFF_MAX_MS = 20;
    /** A -2 that came back sooner than this after the call did not wait: the channel flags a fault. */
    static final long QUICK_FAILURE_NANOS = 5_000_000L;
    /** A window this long without data, with at least RUN_MIN quick -2 results, four times the others, is reported. */
    static final long RUN_REPORT_NANOS = 1_000_000_000L;
    static final int RUN_MIN = 20;

    /** Every native write of the process, acknowledgements included: the UART's RTS line is shared. */
    private static final ReentrantLock WRITE_LOCK = new ReentrantLock();

    private static final int AWAIT_NONE = 0;
    private static final int AWAIT_ACK = 1;
    private static final int AWAIT_PARAMS = 2;
    private static final int AWAIT_TEXT = 3;

    /** One native call of a command. */
    private interface NativeCall {
        boolean call();
    }

    private final EngineFamily family;
    private final ScanListener listener;
    private final Executor executor;
    private final ExecutorService ownExecutor;
    private final Reading reading = new Reading();
    private int handle;
    private Thread reader;
    private Thread gapTimer;

    private final Object stateLock = new Object();
    /** The thread running a callback right now, null when none; under stateLock. */
    private Thread dispatching;
    private volatile boolean closed;
    private volatile boolean readerEnded;

    // cutting; guarded by cutLock
    private final Object cutLock = new Object();
    private Cutter cutter;
    private boolean decodePackets = true;
    private long gapNanos = TimeUnit.MILLISECONDS.toNanos(DEFAULT_IDLE_GAP_MS);
    private byte[] prefix;
    private byte[] suffix;

    // commands
    /** One command round trip at a time in the process: the engine answers one command at a time. */
    private static final ReentrantLock COMMAND_GATE = new ReentrantLock(true);
    private volatile int answerTimeoutMs = DEFAULT_ANSWER_TIMEOUT_MS;
    private volatile int resends = DEFAULT_RESENDS;
    private volatile boolean aimIdPrefixes;
    // the answer of the command in flight; guarded by answerLock
    private final Object answerLock = new Object();
    private int awaiting = AWAIT_NONE;
    private int acks;
    private int nakCause = -1;
    private byte[] payload;

    // callbacks; guarded by events
    private final ArrayDeque<Object> events = new ArrayDeque<>();
    private boolean draining;
    private final Runnable drainer = new Runnable() {
        @Override
        public void run() {
            drain();
        }
    };

    private ScanSession(EngineFamily family, ScanListener listener, Executor executor) {
        this.family = family;
        this.listener = listener;
        if (executor == null) {
            ThreadPoolExecutor own = new ThreadPoolExecutor(1, 1, 0, TimeUnit.MILLISECONDS,
                    new LinkedBlockingQueue<Runnable>(), daemonThreads("scan-callbacks"));
            this.ownExecutor = own;
            this.executor = own;
        } else {
            this.ownExecutor = null;
            this.executor = executor;
        }
        if (family == EngineFamily.MENU) {
            prefix = MENU_PREFIX;
            suffix = MENU_SUFFIX;
        } else if (family == EngineFamily.DM30) {
            prefix = DM30_PREFIX;
            suffix = DM30_SUFFIX;
        } else {
            prefix = new byte[0];
            suffix = new byte[0];
        }
        cutter = makeCutter();
    }

    /** Same as {@link #open(EngineFamily, String, int, Executor, ScanListener)} with callbacks on a thread of the session's own. */
    public static ScanSession open(EngineFamily family, String dataPort, int baud, ScanListener listener)
            throws ScanException {
        return open(family, dataPort, baud, null, listener);
    }

    /**
     * Powers the engine on ({@code openScan}), opens the data port
     * ({@code openSerialFd(dataPort, baud, 0)}) and starts reading it. If a
     * step fails, what the earlier ones did is undone and the exception
     * ({@link ScanException.Reason#OPEN_FAILED}) names the step.
     *
     * @param executor runs the listener's callbacks, one at a time (an
     *     Android app passes its main thread's executor); null: a thread of
     *     the session's own
     */
    public static ScanSession open(EngineFamily family, String dataPort, int baud, Executor executor,
            ScanListener listener) throws ScanException {
        if (family == null || dataPort == null || listener == null)
            throw new NullPointerException("family, dataPort and listener must not be null");
        ScanSession s = new ScanSession(family, listener, executor);
        s.start(dataPort, baud);
        return s;
    }

    private void start(String dataPort, int baud) throws ScanException {
        if (!ScanNative.openScan()) {
            shutdownExecutor();
            throw ScanException.open(ScanException.OpenStep.POWER_ON, "openScan() failed: the engine is not powered", null);
        }
        handle = ScanNative.openSerialFd(dataPort, baud, 0);
        if (handle == 0) {
            ScanNative.closeScan();
            shutdownExecutor();
            throw ScanException.open(ScanException.OpenStep.OPEN_DATA_PORT,
                    "openSerialFd(" + dataPort + ", " + baud + ") failed", null);
        }
        try {
            reader = new Thread(reading, "scan-reader");
            reader.setDaemon(true);
            gapTimer = new Thread(new Runnable() {
                @Override
                public void run() {
                    watchGaps();
                }
            }, "scan-idle-gap");
            gapTimer.setDaemon(true);
            reader.start();
            gapTimer.start();
        } catch (Throwable t) { // no thread could be made: out of memory or threads
            closed = true;
            ScanNative.closeSerialFd(handle);
            joinQuietly(reader);
            ScanNative.closeScan();
            shutdownExecutor();
            throw ScanException.open(ScanException.OpenStep.START_READER, "the reading thread did not start", t);
        }
    }

    public EngineFamily getFamily() {
        return family;
    }

    public boolean isOpen() {
        return !closed;
    }

    // ---- settings --------------------------------------------------------------

    /**
     * SSI engines: true (the default) when the engine sends decoded data as
     * DECODE_DATA packets (its parameter EE is 1, as the default sequence
     * sets it), false when it sends the bare code (raw mode). This only
     * tells the session how to read; the engine is set with
     * {@link #setParameters}.
     */
    public void setDecodePackets(boolean packets) {
        requireFamily("setDecodePackets", EngineFamily.SSI);
        synchronized (cutLock) {
            decodePackets = packets;
            cutter = makeCutter();
        }
    }

    /**
     * Quiet time after the last byte that ends a code sent as plain bytes
     * (and gives up a packet or frame whose rest does not come). Default
     * {@link #DEFAULT_IDLE_GAP_MS}; raise it for slow lines.
     */
    public void setIdleGapMillis(int ms) {
        if (ms <= 0)
            throw new IllegalArgumentException("idle gap must be positive: " + ms);
        synchronized (cutLock) {
            gapNanos = TimeUnit.MILLISECONDS.toNanos(ms);
            cutter.gapNanos = gapNanos;
            cutLock.notifyAll();
        }
    }

    /**
     * The bytes around every code. Menu-command and DM30 engines start with
     * the framing their default sequence sets; set what the engine was told
     * otherwise. An empty suffix reads codes as lines (CR, LF or the idle
     * gap ends one) and strips a leading prefix.
     */
    public void setFraming(byte[] prefix, byte[] suffix) {
        if (prefix == null || suffix == null)
            throw new NullPointerException("prefix and suffix must not be null (use empty arrays)");
        synchronized (cutLock) {
            this.prefix = prefix.clone();
            this.suffix = suffix.clone();
            cutter = makeCutter();
        }
    }

    /**
     * Every family: true when the engine is set to send the AIM identifier
     * ({@code ]C0}, {@code ]E3}, ...) in front of every code. The session
     * then takes a well-formed identifier off each code into
     * {@link Barcode#getAimId()} (a code without one is delivered whole);
     * where the family gives no code type, the barcode's symbology follows
     * from it. Default false: the bytes are left as they come. This only
     * tells the session how to read; the engine is set with its own command.
     *
     * @param prefixes whether codes start with an AIM identifier
     */
    public void setAimIdPrefixes(boolean prefixes) {
        aimIdPrefixes = prefixes;
    }

    /** Time an answered command waits for the answer, per attempt (default {@link #DEFAULT_ANSWER_TIMEOUT_MS}). */
    public void setAnswerTimeoutMillis(int ms) {
        if (ms <= 0)
            throw new IllegalArgumentException("answer timeout must be positive: " + ms);
        answerTimeoutMs = ms;
    }

    /** Resends of an SSI command refused with CMD_NAK cause 1 or left unanswered (default {@link #DEFAULT_RESENDS}). */
    public void setResends(int n) {
        if (n < 0)
            throw new IllegalArgumentException("resends must not be negative: " + n);
        resends = n;
    }

    private Cutter makeCutter() {
        Cutter c;
        if (family == EngineFamily.SSI && decodePackets)
            c = new SsiCutter(gapNanos);
        else
            c = new TextCutter(gapNanos, prefix, suffix, family == EngineFamily.SSI ? new SsiCutter(gapNanos) : null);
        if (cutter != null)
            c.lastByteNanos = cutter.lastByteNanos;
        return c;
    }

    // ---- every family --------------------------------------------------------

    /** Presses the trigger (trigger line high, {@code scanDown}); the code comes to the listener. */
    public void pressTrigger() throws ScanException {
        plain("scanDown", () -> ScanNative.scanDown());
    }

    /** Releases the trigger ({@code scanUp}); a read still going on is cancelled. */
    public void releaseTrigger() throws ScanException {
        plain("scanUp", () -> ScanNative.scanUp());
    }

    public void setRedIndicator(boolean on) throws ScanException {
        plain("setIndicatorRed", () -> ScanNative.setIndicatorRed(on ? 1 : 0));
    }

    public void setBlueIndicator(boolean on) throws ScanException {
        plain("setIndicatorBlue", () -> ScanNative.setIndicatorBlue(on ? 1 : 0));
    }

    /**
     * The engine's default settings, by family: SSI {@code doDefaultSet}
     * (waits for the engine's CMD_ACK of both of its commands; decode data
     * then comes in packets), MENU {@code dohonywareset}, DM30
     * {@code resetDM30Scanner} (both also put the session's framing back to
     * the prefix and suffix these sequences set), ESC {@code doopticonset},
     * MINJIE {@code dominjiedefaultset}. zdw engines have none.
     */
    public void restoreDefaults() throws ScanException {
        switch (family) {
            case SSI:
                command("doDefaultSet", AWAIT_ACK, 2, () -> ScanNative.doDefaultSet());
                return;
            case MENU:
                command("dohonywareset", AWAIT_NONE, 0, () -> ScanNative.dohonywareset());
                setFraming(MENU_PREFIX, MENU_SUFFIX);
                return;
            case DM30:
                command("resetDM30Scanner", AWAIT_NONE, 0, () -> ScanNative.resetDM30Scanner());
                setFraming(DM30_PREFIX, DM30_SUFFIX);
                return;
            case ESC:
                command("doopticonset", AWAIT_NONE, 0, () -> ScanNative.doopticonset());
                return;
            case MINJIE:
                command("dominjiedefaultset", AWAIT_NONE, 0, () -> ScanNative.dominjiedefaultset());
                return;
            default:
                throw new IllegalStateException("zdw engines have no default sequence");
        }
    }

    // ---- SSI -------------------------------------------------------------------

    /**
     * SSI: stores parameters permanently ({@code setProperties}): number and
     * value pairs, e.g. {@code {0x8A, 0x00}}. Returns once the engine's
     * CMD_ACK came.
     *
     * @throws ScanException NAK (with the cause), TIMEOUT, CLOSED, NATIVE_FAILED
     */
    public void setParameters(byte[] numberValuePairs) throws ScanException {
        requireFamily("setParameters", EngineFamily.SSI);
        final byte[] pairs = numberValuePairs.clone();
        command("setProperties", AWAIT_ACK, 1, () -> ScanNative.setProperties(pairs));
    }

    /**
     * SSI: asks for parameter values ({@code getProperties}; 0xFE alone asks
     * for all) and returns the number and value pairs of the engine's
     * PARAM_SEND answer.
     *
     * @throws ScanException NAK (with the cause), TIMEOUT, CLOSED, NATIVE_FAILED
     */
    public byte[] getParameters(byte[] numbers) throws ScanException {
        requireFamily("getParameters", EngineFamily.SSI);
        final byte[] asked = numbers.clone();
        return command("getProperties", AWAIT_PARAMS, 0, () -> ScanNative.getProperties(asked));
    }

    /** SSI: SCAN_DISABLE ({@code lockTriggle}); the trigger reads nothing. Waits for CMD_ACK. */
    public void lockTrigger() throws ScanException {
        requireFamily("lockTrigger", EngineFamily.SSI);
        command("lockTriggle", AWAIT_ACK, 1, () -> ScanNative.lockTriggle());
    }

    /** SSI: SCAN_ENABLE ({@code unlockTriggle}). Waits for CMD_ACK. */
    public void unlockTrigger() throws ScanException {
        requireFamily("unlockTrigger", EngineFamily.SSI);
        command("unlockTriggle", AWAIT_ACK, 1, () -> ScanNative.unlockTriggle());
    }

    /** SSI: the trigger mode parameter 8A, until power-off ({@code setTriggerMode}). Waits for CMD_ACK. */
    public void setTriggerMode(int mode) throws ScanException {
        requireFamily("setTriggerMode", EngineFamily.SSI);
        command("setTriggerMode", AWAIT_ACK, 1, () -> ScanNative.setTriggerMode(mode));
    }

    // ---- the other families ----------------------------------------------------

    /** Menu-command engines: one command text ({@code setHWProperties}, 0 to 60 bytes). No answer. */
    public void sendMenuCommand(byte[] text) throws ScanException {
        requireFamily("sendMenuCommand", EngineFamily.MENU);
        final byte[] t = text.clone();
        command("setHWProperties", AWAIT_NONE, 0, () -> ScanNative.setHWProperties(t));
    }

    /** DM30 engines: one command text ({@code setDM30Properties}, 0 to 60 bytes). No answer. */
    public void sendDm30Command(byte[] text) throws ScanException {
        requireFamily("sendDm30Command", EngineFamily.DM30);
        final byte[] t = text.clone();
        command("setDM30Properties", AWAIT_NONE, 0, () -> ScanNative.setDM30Properties(t));
    }

    /**
     * Menu-command and DM30 engines: the serial trigger ({@code triggerCmd}):
     * start or stop a read without the trigger line. No answer.
     */
    public void softwareTrigger(boolean start) throws ScanException {
        requireFamily("softwareTrigger", EngineFamily.MENU, EngineFamily.DM30);
        final int type = family == EngineFamily.MENU ? 3 : 5;
        command("triggerCmd", AWAIT_NONE, 0, () -> ScanNative.triggerCmd(start ? 0 : 1, type));
    }

    /** ESC-command engines: one option text ({@code setOptionParams}, 0 to 255 bytes), then Z2. No answer. */
    public void setEscOptions(byte[] text) throws ScanException {
        requireFamily("setEscOptions", EngineFamily.ESC);
        final byte[] t = text.clone();
        command("setOptionParams", AWAIT_NONE, 0, () -> ScanNative.setOptionParams(t));
    }

    /**
     * zdw engines: asks for the version ({@code doGetZdwVersion}, which takes
     * about two seconds) and returns the engine's answer without its line
     * end. The line that comes while it waits is the answer, not a code.
     */
    public String getZdwVersion() throws ScanException {
        requireFamily("getZdwVersion", EngineFamily.ZDW);
        byte[] text = command("doGetZdwVersion", AWAIT_TEXT, 0, () -> ScanNative.doGetZdwVersion());
        return new String(text, java.nio.charset.StandardCharsets.ISO_8859_1);
    }

    /** zdw engines: the host's acknowledgement {@code 04} ({@code doAckzdw}). No answer. */
    public void acknowledgeZdw() throws ScanException {
        requireFamily("acknowledgeZdw", EngineFamily.ZDW);
        command("doAckzdw", AWAIT_NONE, 0, () -> ScanNative.doAckzdw());
    }

    private void requireFamily(String what, EngineFamily... allowed) {
        for (EngineFamily f : allowed)
            if (f == family)
                return;
        throw new IllegalStateException(what + " is not an operation of " + family + " engines");
    }

    // ---- sending -----------------------------------------------------------------

    /** A line or indicator operation: no UART, no answer. */
    private void plain(String name, NativeCall call) throws ScanException {
        if (closed)
            throw new ScanException(ScanException.Reason.CLOSED, name + ": the session is closed");
        if (!call.call())
            throw new ScanException(ScanException.Reason.NATIVE_FAILED, name + "() failed");
    }

    private static boolean write(NativeCall call) {
        WRITE_LOCK.lock();
        try {
            return call.call();
        } finally {
            WRITE_LOCK.unlock();
        }
    }

    /**
     * One command round trip: waits its turn, forgets stale answers, writes
     * (under the write lock only), and waits for the answer of kind await
     * (acksWanted CMD_ACKs, a PARAM_SEND or a line of text). Resends on
     * CMD_NAK cause 1 and on silence.
     */
    private byte[] command(String name, int await, int acksWanted, NativeCall call) throws ScanException {
        if (closed)
            throw new ScanException(ScanException.Reason.CLOSED, name + ": the session is closed");
        try {
            COMMAND_GATE.lockInterruptibly();
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw new ScanException(ScanException.Reason.INTERRUPTED, name + ": interrupted", e);
        }
        try {
            for (int attempt = 0;; ++attempt) {
                synchronized (answerLock) {
                    awaiting = await;
                    acks = 0;
                    nakCause = -1;
                    payload = null;
                }
                if (closed || readerEnded)
                    throw new ScanException(ScanException.Reason.CLOSED, name + ": the session is closed");
                if (!write(call))
                    throw new ScanException(ScanException.Reason.NATIVE_FAILED, name + "() failed");
                if (await == AWAIT_NONE)
                    return null;
                int cause;
                synchronized (answerLock) {
                    long deadline = System.nanoTime() + TimeUnit.MILLISECONDS.toNanos(answerTimeoutMs);
                    while (!closed && !readerEnded && nakCause < 0 && payload == null && (await != AWAIT_ACK || acks < acksWanted)) {
                        long left = deadline - System.nanoTime();
                        if (left <= 0)
                            break;
                        try {
                            TimeUnit.NANOSECONDS.timedWait(answerLock, left);
                        } catch (InterruptedException e) {
                            Thread.currentThread().interrupt();
                            throw new ScanException(ScanException.Reason.INTERRUPTED, name + ": interrupted", e);
                        }
                    }
                    if (closed || readerEnded)
                        throw new ScanException(ScanException.Reason.CLOSED, name + ": the session closed while waiting for the engine");
                    if (payload != null)
                        return payload;
                    cause = nakCause;
                    if (cause < 0 && await == AWAIT_ACK && acks >= acksWanted)
                        return null;
                }
                boolean again = cause < 0 || cause == ScanException.NAK_RESEND;
                if (!again || attempt >= resends) {
                    if (cause >= 0)
                        throw ScanException.nak(name, cause);
                    throw new ScanException(ScanException.Reason.TIMEOUT,
                            name + ": no answer from the engine within " + answerTimeoutMs + " ms, " + (attempt + 1) + " attempts");
                }
            }
        } finally {
            synchronized (answerLock) {
                awaiting = AWAIT_NONE;
            }
            COMMAND_GATE.unlock();
        }
    }

    // ---- reading -----------------------------------------------------------------

    /** The reading thread and what the cutter tells it. */
    private final class Reading implements Runnable, Cutter.Events {
        @Override
        public void run() {
            byte[] buf = new byte[512];
            long backoffMs = 0;
            long windowStart = 0;
            int quick = 0;
            int slow = 0;
            boolean reported = false;
            while (true) {
                long called = System.nanoTime();
                int n = ScanNative.serialRead(handle, buf, buf.length);
                long now = System.nanoTime();
                if (n > 0) {
                    synchronized (cutLock) {
                        cutter.feed(buf, 0, n, now, this);
                        if (cutter.pending() && cutter.needsIdleTimer())
                            cutLock.notifyAll();
                    }
                    backoffMs = 0;
                    windowStart = 0;
                    quick = 0;
                    slow = 0;
                    reported = false;
                    continue;
                }
                if (closed)
                    break;
                if (n == -1) {
                    report(new ScanException(ScanException.Reason.READ_FAILED,
                            "serialRead returned -1: the data port failed; the session reads no more"));
                    break;
                }
                // -2 (the wait was interrupted or flagged a condition) or 0. A
                // signal that ended a real wait is harmless: wait again at once.
                // Failures that come back without waiting get a growing pause,
                // and a window of RUN_REPORT_NANOS made mostly of them is reported.
                boolean waited = now - called >= QUICK_FAILURE_NANOS;
                if (windowStart == 0)
                    windowStart = now;
                if (waited)
                    ++slow;
                else
                    ++quick;
                if (now - windowStart >= RUN_REPORT_NANOS) {
                    boolean failing = quick >= RUN_MIN && quick >= 4 * slow;
                    if (failing && !reported)
                        report(new ScanException(ScanException.Reason.READ_FAILED, "serialRead returned " + n + " "
                                + quick + " times without waiting in " + (now - windowStart) / 1_000_000 + " ms; still retrying"));
                    reported = failing;
                    windowStart = now;
                    quick = 0;
                    slow = 0;
                }
                if (waited) {
                    backoffMs = 0;
                    continue;
                }
                backoffMs = backoffMs == 0 ? 1 : Math.min(BACKOFF_MAX_MS, backoffMs * 2);
                try {
                    Thread.sleep(backoffMs);
                } catch (InterruptedException e) {
                    // nobody interrupts this thread; close ends it through the channel
                }
            }
            readerEnded = true;
            synchronized (answerLock) {
                answerLock.notifyAll();
            }
            synchronized (cutLock) {
                cutLock.notifyAll();
            }
        }

        @Override
        public void sendAck() {
            if (!write(() -> ScanNative.doAck()) && !closed)
                report(new ScanException(ScanException.Reason.NATIVE_FAILED, "doAck() failed: the engine will send again"));
        }

        @Override
        public void sendNak(int cause) {
            if (!write(() -> ScanNative.doNack(cause)) && !closed)
                report(new ScanException(ScanException.Reason.NATIVE_FAILED, "doNack(" + cause + ") failed"));
        }

        @Override
        public void code(int codeType, byte[] bytes, int off, int len, long nanos) {
            if (family == EngineFamily.ZDW) {
                synchronized (answerLock) {
                    if (awaiting == AWAIT_TEXT) {
                        payload = new byte[len];
                        System.arraycopy(bytes, off, payload, 0, len);
                        answerLock.notifyAll();
                        return;
                    }
                }
            }
            long millis = System.currentTimeMillis() - TimeUnit.NANOSECONDS.toMillis(System.nanoTime() - nanos);
            enqueue(Barcode.of(codeType, bytes, off, len, aimIdPrefixes, nanos, millis));
        }

        @Override
        public void answer(int opcode, int cause, byte[] bytes, int off, int len) {
            synchronized (answerLock) {
                if (opcode == SsiCutter.CMD_ACK && awaiting == AWAIT_ACK) {
                    ++acks;
                } else if (opcode == SsiCutter.CMD_NAK && (awaiting == AWAIT_ACK || awaiting == AWAIT_PARAMS)) {
                    nakCause = cause < 0 ? 0 : cause;
                } else if (opcode == SsiCutter.PARAM_SEND && awaiting == AWAIT_PARAMS) {
                    // data: the beep code, then the number/value pairs
                    int skip = len > 0 ? 1 : 0;
                    byte[] pairs = new byte[len - skip];
                    System.arraycopy(bytes, off + skip, pairs, 0, pairs.length);
                    payload = pairs;
                } else {
                    return; // no command waits for it: stale, or not the kind of answer wanted
                }
                answerLock.notifyAll();
            }
        }
    }

    /** Ends codes sent as plain bytes when the line stays quiet. */
    private void watchGaps() {
        synchronized (cutLock) {
            while (!closed && !readerEnded) {
                Cutter c = cutter;
                try {
                    if (!c.needsIdleTimer() || !c.pending()) {
                        cutLock.wait();
                        continue;
                    }
                    long now = System.nanoTime();
                    long left = c.lastByteNanos + c.gapNanos - now;
                    if (left <= 0)
                        c.idle(now, reading);
                    else
                        TimeUnit.NANOSECONDS.timedWait(cutLock, left);
                } catch (InterruptedException e) {
                    return;
                }
            }
        }
    }

    // ---- callbacks -----------------------------------------------------------------

    private void report(ScanException e) {
        enqueue(e);
    }

    private void enqueue(Object event) {
        synchronized (events) {
            events.add(event);
            if (draining)
                return;
            draining = true;
        }
        try {
            executor.execute(drainer);
        } catch (RejectedExecutionException e) {
            synchronized (events) {
                events.clear();
                draining = false;
            }
        }
    }

    private void drain() {
        while (true) {
            Object event;
            synchronized (events) {
                event = events.poll();
                if (event == null) {
                    draining = false;
                    return;
                }
            }
            synchronized (stateLock) {
                if (closed)
                    continue; // no callback starts once close has begun
                dispatching = Thread.currentThread();
            }
            try {
                dispatch(event);
            } finally {
                synchronized (stateLock) {
                    dispatching = null;
                    stateLock.notifyAll();
                }
            }
        }
    }

    private void dispatch(Object event) {
        try {
            if (event instanceof Barcode)
                listener.onBarcode((Barcode) event);
            else
                listener.onError((ScanException) event);
        } catch (VirtualMachineError e) {
            throw e;
        } catch (Throwable t) {
            if (event instanceof Barcode) {
                try {
                    listener.onError(new ScanException(ScanException.Reason.LISTENER_FAILED, "the listener threw: " + t, t));
                } catch (VirtualMachineError e) {
                    throw e;
                } catch (Throwable ignored) {
                    // a listener that throws from onError as well is not called about it again
                }
            }
        }
    }

    // ---- closing -------------------------------------------------------------------

    /**
     * Closes the data port (which wakes the reading thread), waits a bounded
     * time for that thread to end, and powers the engine off. Idempotent;
     * callable from any thread, a callback included. Commands waiting for an
     * answer fail with {@link ScanException.Reason#CLOSED}; no callback starts
     * after this returns (one already running may still finish).
     */
    @Override
    public void close() {
        Thread me = Thread.currentThread();
        synchronized (stateLock) {
            if (closed)
                return;
            closed = true;
            // A callback that passed its check before this point has started:
            // let it finish (bounded), so that none starts after close returns.
            // From inside that callback there is nothing to wait for.
            long deadline = System.nanoTime() + TimeUnit.MILLISECONDS.toNanos(CLOSE_WAIT_MS);
            while (dispatching != null && dispatching != me) {
                long left = deadline - System.nanoTime();
                if (left <= 0)
                    break;
                try {
                    TimeUnit.NANOSECONDS.timedWait(stateLock, left);
                } catch (InterruptedException e) {
                    me.interrupt();
                    break;
                }
            }
        }
        synchronized (answerLock) {
            answerLock.notifyAll();
        }
        synchronized (cutLock) {
            cutLock.notifyAll();
        }
        ScanNative.closeSerialFd(handle);
        if (me != reader)
            joinQuietly(reader);
        if (me != gapTimer)
            joinQuietly(gapTimer);
        // not in the middle of another thread's command write
        boolean locked = false;
        try {
            locked = WRITE_LOCK.tryLock(CLOSE_WAIT_MS, TimeUnit.MILLISECONDS);
        } catch (InterruptedException e) {
            me.interrupt();
        }
        try {
            ScanNative.closeScan();
        } finally {
            if (locked)
                WRITE_LOCK.unlock();
        }
        shutdownExecutor();
    }

    private void shutdownExecutor() {
        if (ownExecutor != null)
            ownExecutor.shutdown();
    }

    private static void joinQuietly(Thread t) {
        if (t == null)
            return;
        try {
            t.join(CLOSE_WAIT_MS);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
    }

    private static ThreadFactory daemonThreads(final String name) {
        return new ThreadFactory() {
            @Override
            public Thread newThread(Runnable r) {
                Thread t = new Thread(r, name);
                t.setDaemon(true);
                return t;
            }
        };
    }
}
