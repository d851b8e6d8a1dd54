package android.decode;

import java.util.concurrent.TimeUnit;

/**
 * The calling thread's side of a command: its turn at the process's command
 * gate, the writes the core asks for (first send and resends) under the
 * write lock, and the wait for the core's verdict. The protocol decisions
 * (which answer is whose, when to resend, when to give up) are the
 * {@link Ledger}'s; this class only waits, writes and ticks the clock.
 */
final class Commands {
    static final EngineOwner.NativeCall DEFAULT_SET = () -> ScanNative.doDefaultSet();
    static final EngineOwner.NativeCall LOCK = () -> ScanNative.lockTriggle();
    static final EngineOwner.NativeCall UNLOCK = () -> ScanNative.unlockTriggle();
    static final EngineOwner.NativeCall MENU_DEFAULTS = () -> ScanNative.dohonywareset();
    static final EngineOwner.NativeCall DM30_DEFAULTS = () -> ScanNative.resetDM30Scanner();
    static final EngineOwner.NativeCall ESC_DEFAULTS = () -> ScanNative.doopticonset();
    static final EngineOwner.NativeCall MINJIE_DEFAULTS = () -> ScanNative.dominjiedefaultset();
    static final EngineOwner.NativeCall ZDW_VERSION = () -> ScanNative.doGetZdwVersion();
    static final EngineOwner.NativeCall ZDW_ACK = () -> ScanNative.doAckzdw();
    /** doGetZdwVersion sleeps this long before it writes the request and again after. */
    static final long ZDW_VERSION_PAUSE_NANOS = 1_000_000_000L;

    /** How long a waiting command sleeps at most before it looks at the clock again. */
    private static final long RECHECK_NANOS = 100_000_000L;

    private final ScanSession s;
    /** What the ledger tells a waiting command: only that something changed. */
    final LinkOut out = new LinkOut() {
        @Override public void writeAck() {}
        @Override public void writeNak(int cause) {}
        @Override public void code(int codeType, byte[] bytes, int off, int len, long nanos) {}
        @Override public void report(ScanException error) {}
        @Override public void commandChanged() {
            s.lock.notifyAll(); // the ledger runs under the session's lock
        }
    };

    Commands(ScanSession s) {
        this.s = s;
    }

    /**
     * Runs one command: answer 0 writes and returns; otherwise waits for the
     * answer of kind answer ({@link Command#ANSWER_ACK} ...), answersPerSend
     * of them per write, and returns its payload (null for CMD_ACK).
     */
    byte[] run(String name, int answer, int answersPerSend, EngineOwner.NativeCall call) throws ScanException {
        ScanException ended = s.endedFor(name);
        if (ended != null)
            throw ended;
        if (answer != 0 && s.onSessionThread(Thread.currentThread()))
            throw new ScanException(ScanException.Reason.ON_READING_THREAD, name
                    + ": called on the session's reading thread (a callback on a direct executor); only that thread"
                    + " could read the engine's answer, so it would never come: call it from another thread");
        EngineOwner.enterGate(s, name);
        try {
            if (answer == 0) {
                ended = s.endedFor(name);
                if (ended != null)
                    throw ended;
                if (!EngineOwner.write(call))
                    throw new ScanException(ScanException.Reason.NATIVE_FAILED, name + "() failed");
                return null;
            }
            Command c = new Command(name, answer, answersPerSend, s.resends() + 1,
                    TimeUnit.MILLISECONDS.toNanos(s.answerTimeoutMillis()));
            if (call == ZDW_VERSION) // a line before its write is a code, not the answer
                c.pauseNanos = ZDW_VERSION_PAUSE_NANOS;
            synchronized (s.lock) {
                ended = s.endedFor(name);
                if (ended != null)
                    throw ended;
                s.ledger().submit(c, System.nanoTime());
            }
            return roundTrip(c, call);
        } finally {
            EngineOwner.leaveGate();
        }
    }

    private byte[] roundTrip(Command c, EngineOwner.NativeCall call) throws ScanException {
        Ledger ledger = s.ledger();
        LinkOut out = s.commandOut();
        while (true) {
            synchronized (s.lock) {
                while (!c.wantWrite) {
                    if (c.done) {
                        if (c.failure != null)
                            throw c.failure;
                        return c.payload;
                    }
                    ScanException ended = s.endedFor(c.name);
                    if (ended != null) {
                        ledger.fail(c, ended, null);
                        throw ended;
                    }
                    long now = System.nanoTime();
                    ledger.tick(now, out);
                    if (c.done || c.wantWrite)
                        continue;
                    long left = Math.min(RECHECK_NANOS, c.deadline - now);
                    try {
                        s.lock.wait(left / 1_000_000L, (int) (left % 1_000_000L) + 1);
                    } catch (InterruptedException e) {
                        ledger.fail(c, null, null);
                        Thread.currentThread().interrupt();
                        throw new ScanException(ScanException.Reason.INTERRUPTED, c.name + ": interrupted while waiting for the engine", e);
                    }
                }
            }
            EngineOwner.WRITE_LOCK.lock();
            try {
                synchronized (s.lock) {
                    if (c.done || !c.wantWrite || !s.isOpen())
                        continue;
                    ledger.writeStarted(c, System.nanoTime());
                }
                boolean ok = call.call();
                synchronized (s.lock) {
                    ledger.writeDone(c, ok, System.nanoTime(), out);
                }
            } finally {
                EngineOwner.WRITE_LOCK.unlock();
            }
        }
    }
}
