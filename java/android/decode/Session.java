package android.decode;

import java.util.concurrent.Executor;
import java.util.concurrent.LinkedBlockingQueue;
import java.util.concurrent.ThreadPoolExecutor;
import java.util.concurrent.TimeUnit;

/**
 * The machinery behind a {@link ScanSession}: the protocol cores, the ledger
 * of owed answers, the counters, the settings, and the shell around them
 * (the reading thread and the timer in {@link Reading}, the callbacks, the
 * commands, scanOnce, the lifecycle). {@link ScanSession} checks arguments
 * and delegates here; nothing here reaches back into it.
 *
 * <p>Locks, in the one order they may be taken (a thread holding one may
 * take only those after it):
 * <ol>
 * <li>the process's command gate ({@link EngineOwner#enterGate}): one
 *     command round trip at a time in the process, held by the command's
 *     caller for the whole round trip;</li>
 * <li>{@link EngineOwner}'s table lock: the power shares and the ports in
 *     use (the last power-off takes the write lock under it);</li>
 * <li>{@link EngineOwner#WRITE_LOCK}, held only around one native write;</li>
 * <li>{@link #lock}: the session's state (cores, ledger, counters, settings,
 *     the lifecycle's phase); its one condition (notifyAll on every change
 *     that matters) wakes the timer, waiting commands and closes that wait
 *     for the teardown;</li>
 * <li>the monitors of {@link Callbacks} and {@link OneShot}: leaves, under
 *     which no other lock is taken.</li>
 * </ol>
 * No listener, executor or native call runs under {@link #lock}.
 */
final class Session {
    final FamilyProfile profile;

    /** Guards every field below marked so, and the state of the objects they name. */
    final Object lock = new Object();
    /** Guarded by lock. */
    final Counters counters = new Counters();
    /** Guarded by lock. */
    final Ledger ledger = new Ledger(counters);
    /** Guarded by lock. The SSI packet core; also answers in raw mode. Null for the text families. */
    private final SsiLink ssi;
    /** Guarded by lock. The text core: lines or frames; for SSI the raw mode. Null never. */
    private final TextLink text;
    /** Guarded by lock. The core fed now: ssi or text, switched only by {@link #setDecodePackets}. */
    private Link link;
    /** Guarded by lock. */
    private boolean decodePackets = true;

    /** Volatile: read by commands without the lock. */
    private volatile int answerTimeoutMs = ScanSession.DEFAULT_ANSWER_TIMEOUT_MS;
    /** Volatile: read by commands without the lock. */
    private volatile int resends = ScanSession.DEFAULT_RESENDS;
    /** Volatile: read when a code is made (under lock) and set without it. */
    private volatile boolean aimIdPrefixes;
    /** Volatile: as aimIdPrefixes. The engine sends ECI designators (escape characters 1). */
    private volatile boolean eciTransmission;
    /** Volatile: as aimIdPrefixes. The app's charset for codes without ECI; null: by the rules. */
    private volatile java.nio.charset.Charset defaultCharset;

    // the shell; each says what guards its own fields
    final Callbacks callbacks;
    final Reading reading;
    final Lifecycle life;
    final Commands commands;
    final OneShot oneShot = new OneShot();
    /** SSI parameters by name; no state of its own. */
    final NamedSettings named = new NamedSettings(this);
    /** Guarded by lock: repeats the session leaves out itself. */
    final RepeatFilter repeats = new RepeatFilter();
    /** The engine's own events and the wait for a ready engine; says what guards its fields. */
    final EngineEvents events = new EngineEvents(this);
    /** The reading mode and the repeat window; says what guards its fields. */
    final ReadModes readModes = new ReadModes(this);

    Session(EngineFamily family, ScanListener listener, Executor executor) {
        profile = FamilyProfile.of(family);
        ThreadPoolExecutor own = null;
        if (executor == null) {
            own = new ThreadPoolExecutor(1, 1, 0, TimeUnit.MILLISECONDS,
                    new LinkedBlockingQueue<Runnable>(), Lifecycle.daemonThreads("scan-callbacks"));
            executor = own;
        }
        life = new Lifecycle(this, own);
        callbacks = new Callbacks(this, listener, executor);
        reading = new Reading(this);
        commands = new Commands(this);
        ssi = profile.core == FamilyProfile.Core.PACKETS ? new SsiLink(ledger, counters, true) : null;
        text = new TextLink(ledger, counters, profile.prefix(), profile.suffix(), ssi);
        text.setFramingFix(profile.freshEngineFix());
        link = ssi != null ? ssi : text;
    }

    // ---- the core, under lock ----------------------------------------------------------

    /** The core fed now; the caller holds lock. */
    Link link() {
        return link;
    }

    void setDecodePackets(boolean packets) {
        synchronized (lock) {
            if (ssi == null || packets == decodePackets)
                return;
            decodePackets = packets;
            if (packets)
                text.giveUp(); // not fed until raw mode comes back: nothing of now may join that
            Link next = packets ? ssi : text;
            next.lastByteNanos = link.lastByteNanos;
            link = next;
        }
    }

    void setIdleGapNanos(long nanos) {
        synchronized (lock) {
            text.setIdleGapNanos(nanos);
        }
    }

    void setPacketGapNanos(long nanos) {
        synchronized (lock) {
            if (ssi != null)
                ssi.setPacketGapNanos(nanos);
        }
    }

    void setFraming(byte[] prefix, byte[] suffix) {
        synchronized (lock) {
            text.setFraming(prefix, suffix);
        }
    }

    void setAnswerWriteOffNanos(long nanos) {
        synchronized (lock) {
            ledger.writeOffNanos = nanos;
        }
    }

    void setAnswerTimeoutMillis(int ms) {
        answerTimeoutMs = ms;
    }

    int answerTimeoutMillis() {
        return answerTimeoutMs;
    }

    void setResends(int n) {
        resends = n;
    }

    int resends() {
        return resends;
    }

    void setAimIdPrefixes(boolean prefixes) {
        aimIdPrefixes = prefixes;
    }

    boolean aimIdPrefixes() {
        return aimIdPrefixes;
    }

    void setEciTransmission(boolean on) {
        eciTransmission = on;
    }

    boolean eciTransmission() {
        return eciTransmission;
    }

    void setDefaultCharset(java.nio.charset.Charset c) {
        defaultCharset = c;
    }

    java.nio.charset.Charset defaultCharset() {
        return defaultCharset;
    }

    ScanCounters counters() {
        synchronized (lock) {
            return new ScanCounters(counters);
        }
    }

    // ---- commands ----------------------------------------------------------------------

    /** Runs op with its fixed native call. */
    byte[] run(FamilyProfile.Op op) throws ScanException {
        return commands.run(op, op.call);
    }

    byte[] run(FamilyProfile.Op op, EngineOwner.NativeCall call) throws ScanException {
        return commands.run(op, call);
    }

    /** restoreDefaults: the family's default sequence; framed families get their framing back. */
    void restoreDefaults() throws ScanException {
        commands.run(profile.defaults, profile.defaults.call);
        if (profile.core == FamilyProfile.Core.FRAMES)
            setFraming(profile.prefix(), profile.suffix());
    }

    /** A line or indicator operation: no UART, no answer. */
    void plain(String name, EngineOwner.NativeCall call) throws ScanException {
        ScanException ended = life.endedFor(name);
        if (ended != null)
            throw ended;
        if (!call.call())
            throw new ScanException(ScanException.Reason.NATIVE_FAILED, name + "() failed");
    }

    boolean onSessionThread(Thread t) {
        return life.onSessionThread(t);
    }
}
