package android.decode;

import java.util.concurrent.Executor;
import java.util.concurrent.TimeUnit;

/**
 * The machinery behind a {@link ScanSession}: the protocol cores, the ledger
 * of owed answers, the counters, the settings, and the shell around them
 * (the reading thread and the timer in {@link Reading}, the callbacks, the
 * commands, scanOnce, the lifecycle). {@link ScanSession} checks arguments
 * and delegates here; nothing here reaches back into it. The parts get
 * their few collaborators in their constructors and keep their state
 * private: calls go one way, facade, then this class, then the parts, then
 * the cores.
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
    /** Guarded by lock. SSI: the packet core and the bare-code core, switched with the engine. Null for the text families. */
    private final SsiPort ssi;
    /** Guarded by lock. The text core: lines or frames; for SSI the bare-code mode. Null never. */
    private final TextLink text;
    /** Guarded by lock. The core fed: ssi for SSI, else text. */
    private final Link link;

    /** The app's charset for codes without ECI; says what guards it. */
    private final CodeCharset charset = new CodeCharset();

    // the shell; each says what guards its own fields
    private final Callbacks callbacks;
    private final Reading reading;
    private final Lifecycle life;
    private final Commands commands;
    private final OneShot oneShot;
    /** The acknowledgements on their way to the engine. */
    private final Acks acks;
    /** SSI parameters by name; no state of its own. */
    private final NamedSettings named;
    /** Guarded by lock: repeats the session leaves out itself. */
    private final RepeatFilter repeats = new RepeatFilter();
    /** The engine's own events and the wait for a ready engine; says what guards its fields. */
    private final EngineEvents events;
    /** The reading mode and the repeat window; says what guards its fields. */
    private final ReadModes readModes;

    Session(EngineFamily family, ScanListener listener, Executor executor) {
        profile = FamilyProfile.of(family);
        CallbackThread own = null;
        if (executor == null) {
            own = new CallbackThread();
            executor = own;
        }
        life = new Lifecycle(lock, ledger, own);
        callbacks = new Callbacks(lock, counters, life, listener, executor);
        oneShot = new OneShot(lock, counters, life, callbacks);
        acks = new Acks(life, callbacks);
        commands = new Commands(lock, counters, ledger, life);
        named = new NamedSettings(commands);
        events = new EngineEvents(lock, commands, named);
        readModes = new ReadModes(lock, profile, named, repeats);
        SsiLink packets = profile.core == FamilyProfile.Core.PACKETS ? new SsiLink(ledger, counters, true) : null;
        text = new TextLink(ledger, counters, profile.prefix(), profile.suffix(), packets);
        text.setFramingFix(profile.freshEngineFix());
        ssi = packets != null ? new SsiPort(ledger, counters, packets, text) : null;
        link = ssi != null ? ssi : text;
        reading = new Reading(lock, counters, link, life, callbacks, actions(), actions());
        life.attach(reading, acks, callbacks, oneShot, commands);
    }

    // ---- the lifecycle ------------------------------------------------------------------

    void start(String dataPort, int baud) throws ScanException {
        life.start(dataPort, baud);
    }

    boolean isOpen() {
        return life.isOpen();
    }

    ScanSession.State state() {
        return life.state();
    }

    ScanException endReason() {
        return life.endReason();
    }

    void close() {
        life.close();
    }

    // ---- the core, under lock ----------------------------------------------------------

    /** The core fed now; the caller holds lock. */
    Link link() {
        assert Thread.holdsLock(lock);
        return link;
    }

    /** What the engine sends on its data port; guarded by lock. */
    EngineState engine() {
        return ledger.engine;
    }

    void setDecodePackets(boolean packets) {
        synchronized (lock) {
            if (ssi != null)
                ssi.setPackets(packets);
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
                ssi.packets().setPacketGapNanos(nanos);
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
        commands.setAnswerTimeoutMillis(ms);
    }

    void setResends(int n) {
        commands.setResends(n);
    }

    void setAimIdPrefixes(boolean prefixes) {
        synchronized (lock) {
            ledger.engine.set(EngineState.CODE_ID, prefixes ? 1 : 0);
        }
    }

    void setDefaultCharset(java.nio.charset.Charset c) {
        charset.set(c);
    }

    /** A new collector of what a core asks one thread to do. */
    Actions actions() {
        return new Actions(lock, counters, ledger.engine, repeats, charset, events, oneShot, callbacks, acks);
    }

    ScanCounters counters() {
        synchronized (lock) {
            return new ScanCounters(counters);
        }
    }

    // ---- commands ----------------------------------------------------------------------

    /** Runs op with its fixed native call. */
    byte[] run(FamilyProfile.Op op) throws ScanException {
        return commands.run(op, op.call, null);
    }

    byte[] run(FamilyProfile.Op op, EngineOwner.NativeCall call) throws ScanException {
        return commands.run(op, call, null);
    }

    /** Runs op, whose answers bring what the data port carries from then on (per answer of a send). */
    byte[] run(FamilyProfile.Op op, EngineOwner.NativeCall call, int[][] brings) throws ScanException {
        return commands.run(op, call, brings);
    }

    // ---- settings by name, events, read modes (SSI) -------------------------------------

    void setRaw(byte[] pairs) throws ScanException {
        named.setRaw(pairs);
    }

    byte[] getRaw(byte[] numbers) throws ScanException {
        return named.getRaw(numbers);
    }

    void setNamed(java.util.Map<SsiParameter, Integer> values) throws ScanException {
        named.set(values);
    }

    java.util.Map<SsiParameter, Integer> getNamed(SsiParameter... ps) throws ScanException {
        return named.get(ps);
    }

    void enable(boolean on, SsiParameter... symbologies) throws ScanException {
        named.enable(on, symbologies);
    }

    void setMillis(SsiParameter p, int ms) throws ScanException {
        named.setMillis(p, ms);
    }

    /** What {@link ScanProfile} reads and writes through. */
    NamedSettings named() {
        return named;
    }

    void setEngineEvents(EngineEvent.Kind... kinds) throws ScanException {
        events.set(kinds);
    }

    void awaitReady(long timeoutMillis) throws ScanException {
        events.awaitReady(timeoutMillis);
    }

    void setReadMode(ReadMode m) throws ScanException {
        readModes.setMode(m);
    }

    ReadMode readMode() {
        return readModes.mode();
    }

    void setRepeatWindow(int ms) throws ScanException {
        readModes.setWindow(ms);
    }

    Barcode scanOnce(long timeoutMillis) throws ScanException {
        return oneShot.scan(timeoutMillis);
    }

    /**
     * restoreDefaults: the family's default sequence. SSI: the engine's port
     * settings go back to their defaults at the first CMD_ACK and packets
     * come at the second; framed families get their framing back.
     */
    void restoreDefaults() throws ScanException {
        commands.run(profile.defaults, profile.defaults.call,
                profile.core == FamilyProfile.Core.PACKETS ? EngineState.defaultSet() : null);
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
