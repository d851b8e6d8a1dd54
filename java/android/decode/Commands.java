package android.decode;

import java.util.concurrent.TimeUnit;

/**
 * The calling thread's side of a command: its turn at the process's command
 * gate, the writes the core asks for (first send and resends) under the
 * write lock, and the wait for the core's verdict. The protocol decisions
 * (which answer is whose, when to resend, when to give up) are the
 * {@link Ledger}'s; this class only waits, writes and ticks the ledger's
 * clock: command timeouts are timed by the waiting caller, not the timer.
 */
final class Commands {
    /** How long a waiting command sleeps at most before it looks at the clock again. */
    private static final long RECHECK_NANOS = 100_000_000L;

    /** The session's lock: the ledger and the counters run under it; its condition wakes waiting commands. */
    private final Object lock;
    /** Guarded by lock. */
    private final Counters counters;
    /** Guarded by lock. */
    private final Ledger ledger;
    private final Lifecycle life;
    /** Volatile: read by commands without the lock. */
    private volatile int answerTimeoutMs = ScanSession.DEFAULT_ANSWER_TIMEOUT_MS;
    /** Volatile: read by commands without the lock. */
    private volatile int resends = ScanSession.DEFAULT_RESENDS;
    /** What the ledger tells a waiting command: only that something changed. */
    final LinkOut out = new LinkOut() {
        @Override public void writeAck() {}
        @Override public void writeNak(int cause) {}
        @Override public void code(int codeType, byte[] bytes, int off, int len, long nanos) {}
        @Override public void noRead(long nanos) {}
        @Override public void report(ScanException error) {}
        @Override public void commandChanged() {
            lock.notifyAll(); // the ledger runs under the session's lock
        }
    };

    Commands(Object lock, Counters counters, Ledger ledger, Lifecycle life) {
        this.lock = lock;
        this.counters = counters;
        this.ledger = ledger;
        this.life = life;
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

    /**
     * Runs op through call: a command without an answer writes and returns;
     * one with an answer waits for it ({@link FamilyProfile.Op#answersPerSend}
     * per write) and returns its payload (null for CMD_ACK). Every write, first
     * sends and resends, is counted.
     */
    byte[] run(FamilyProfile.Op op, EngineOwner.NativeCall call, int[][] brings) throws ScanException {
        return run(op, call, brings, resends + 1, TimeUnit.MILLISECONDS.toNanos(answerTimeoutMs), null);
    }

    /** Asked under the session's lock while a command waits: true ends the wait. */
    interface Stop {
        boolean now();
    }

    /**
     * As {@link #run(FamilyProfile.Op, EngineOwner.NativeCall, int[][])}, with
     * its own sends and answer timeout; stop, if not null, ends the wait early:
     * the command then returns null and its send stays owed its answer (a late
     * answer is read and dropped).
     */
    byte[] run(FamilyProfile.Op op, EngineOwner.NativeCall call, int[][] brings, int maxSends, long timeoutNanos,
            Stop stop) throws ScanException {
        String name = op.nativeName;
        ScanException ended = life.endedFor(name);
        if (ended != null)
            throw ended;
        if (op.answer != Answer.NONE && life.onSessionThread(Thread.currentThread()))
            throw new ScanException(ScanException.Reason.ON_READING_THREAD, name
                    + ": called on the session's reading thread (a callback on a direct executor); only that thread"
                    + " could read the engine's answer, so it would never come: call it from another thread");
        EngineOwner.enterGate(life, name);
        try {
            if (op.answer == Answer.NONE) {
                ended = life.endedFor(name);
                if (ended != null)
                    throw ended;
                synchronized (lock) {
                    ++counters.commandsSent;
                }
                if (!EngineOwner.write(call))
                    throw new ScanException(ScanException.Reason.NATIVE_FAILED, name + "() failed");
                return null;
            }
            Command c = new Command(name, op.answer, op.answersPerSend, maxSends, timeoutNanos);
            c.pauseNanos = op.pauseNanos; // a line before its write is a code, not the answer
            c.brings = brings;
            synchronized (lock) {
                ended = life.endedFor(name);
                if (ended != null)
                    throw ended;
                ledger.submit(c, System.nanoTime());
            }
            return roundTrip(c, call, stop);
        } finally {
            EngineOwner.leaveGate();
        }
    }

    /**
     * Writes while the ledger wants c written and waits while it does not,
     * until c is done. Done is looked at first on every turn, whichever way
     * c ended (answered, timed out, failed by close, an answer after a
     * timeout): a command that is done never writes again.
     */
    private byte[] roundTrip(Command c, EngineOwner.NativeCall call, Stop stop) throws ScanException {
        while (true) {
            synchronized (lock) {
                while (true) {
                    if (c.done) {
                        if (c.failure != null)
                            throw c.failure;
                        return c.payload;
                    }
                    ScanException ended = life.endedFor(c.name);
                    if (ended != null) {
                        ledger.fail(c, ended, null);
                        continue;
                    }
                    if (stop != null && stop.now()) {
                        ledger.fail(c, null, null); // done without failure or payload
                        continue;
                    }
                    if (c.wantWrite)
                        break;
                    long now = System.nanoTime();
                    ledger.tick(now, out);
                    if (c.done || c.wantWrite)
                        continue;
                    try {
                        TimeUnit.NANOSECONDS.timedWait(lock, Math.max(1, Math.min(RECHECK_NANOS, c.deadline - now)));
                    } catch (InterruptedException e) {
                        ledger.fail(c, null, null);
                        Thread.currentThread().interrupt();
                        throw new ScanException(ScanException.Reason.INTERRUPTED, c.name + ": interrupted while waiting for the engine", e);
                    }
                }
            }
            EngineOwner.WRITE_LOCK.lock();
            try {
                synchronized (lock) {
                    if (c.done || !c.wantWrite || !life.isOpen())
                        continue; // the top of the loop says why
                    ledger.writeStarted(c, System.nanoTime());
                }
                boolean ok = call.call();
                synchronized (lock) {
                    ledger.writeDone(c, ok, System.nanoTime(), out);
                }
            } finally {
                EngineOwner.WRITE_LOCK.unlock();
            }
        }
    }
}
