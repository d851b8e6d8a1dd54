package android.decode;

import java.util.concurrent.TimeUnit;

/**
 * A session's life as one state machine: every change of phase goes through
 * {@link #fire}, which looks the phase up in {@link #TABLE} (phase x event
 * -&gt; phase) and refuses a pair the table leaves out. Opening takes a share
 * of the engine's power and the data port, and takes the engine over from
 * another session of the process on the same port; the end (one of the
 * named {@link Ending}s) is begun by exactly one thread, which wakes every
 * waiting command first, then tears down: a bounded wait for a running
 * callback and the session's threads, the power share given back once.
 */
final class Lifecycle {
    /** How long close waits, in all, for a running callback and the reading thread. */
    static final long CLOSE_WAIT_MS = 2000;

    /** Where the session is; the public {@link ScanSession.State} is a view of it. */
    enum Phase {
        OPENING, OPEN,
        /** The app closed it; tearing down. */
        CLOSING,
        /** It ended on its own; tearing down. */
        ENDING,
        CLOSED, FAILED;

        ScanSession.State visible() {
            switch (this) {
                case OPENING: return ScanSession.State.OPENING;
                case OPEN: return ScanSession.State.OPEN;
                case CLOSING: return ScanSession.State.CLOSING;
                case CLOSED: return ScanSession.State.CLOSED;
                default: return ScanSession.State.FAILED;
            }
        }
    }

    enum Event {
        /** open's steps all worked. */
        OPENED,
        /** A step of open failed; it undid what the steps before did. */
        OPEN_FAILED,
        /** The app calls close. */
        CLOSE,
        /** The session ends on its own (an {@link Ending} other than the app's close). */
        FAIL,
        /** The teardown is done. */
        TORN_DOWN
    }

    /** Why a session ends, and what that means for what is still queued for the listener. */
    enum Ending {
        /** The app closed it: nothing queued starts, no report. */
        CLOSED_BY_APP(true, false),
        /** Another session took the engine over: what was read comes first, then the reason. */
        TAKEN_OVER(false, true),
        /** The data port failed or hung up: what was read comes first, then the reason. */
        PORT_FAILED(false, true),
        /** The executor would not run the callbacks: nothing more can be delivered. */
        DISPATCH_FAILED(true, false),
        /** open could not start the session's threads: open throws why. */
        START_FAILED(true, false);

        final boolean dropQueued;
        final boolean report;

        Ending(boolean dropQueued, boolean report) {
            this.dropQueued = dropQueued;
            this.report = report;
        }
    }

    /** phase x event -&gt; phase; null: the pair cannot happen, and {@link #fire} refuses it. */
    static final Phase[][] TABLE = new Phase[Phase.values().length][Event.values().length];

    private static void rule(Phase from, Event e, Phase to) {
        TABLE[from.ordinal()][e.ordinal()] = to;
    }

    static {
        rule(Phase.OPENING, Event.OPENED, Phase.OPEN);
        rule(Phase.OPENING, Event.OPEN_FAILED, Phase.FAILED);
        rule(Phase.OPENING, Event.FAIL, Phase.ENDING); // taken over while it opened
        rule(Phase.OPEN, Event.CLOSE, Phase.CLOSING);
        rule(Phase.OPEN, Event.FAIL, Phase.ENDING);
        rule(Phase.CLOSING, Event.CLOSE, Phase.CLOSING);
        rule(Phase.CLOSING, Event.FAIL, Phase.CLOSING);
        rule(Phase.CLOSING, Event.TORN_DOWN, Phase.CLOSED);
        rule(Phase.ENDING, Event.OPENED, Phase.ENDING); // open finds it ended: it starts no thread
        rule(Phase.ENDING, Event.CLOSE, Phase.ENDING);
        rule(Phase.ENDING, Event.FAIL, Phase.ENDING);
        rule(Phase.ENDING, Event.TORN_DOWN, Phase.FAILED);
        rule(Phase.CLOSED, Event.CLOSE, Phase.CLOSED);
        rule(Phase.CLOSED, Event.FAIL, Phase.CLOSED);
        rule(Phase.FAILED, Event.OPENED, Phase.FAILED); // open finds it ended and torn down
        rule(Phase.FAILED, Event.CLOSE, Phase.FAILED);
        rule(Phase.FAILED, Event.FAIL, Phase.FAILED);
    }

    /** The phase after e in from; IllegalStateException for a pair the table leaves out. */
    static Phase next(Phase from, Event e) {
        Phase to = TABLE[from.ordinal()][e.ordinal()];
        if (to == null)
            throw new IllegalStateException("session lifecycle: " + e + " cannot happen in " + from);
        return to;
    }

    /** The session's lock: the fields below marked so, and its condition, which the end wakes. */
    private final Object lock;
    /** Guarded by lock. */
    private final Ledger ledger;
    /** Only the session's own executor, shut down at the end; null for the app's. */
    private final CallbackThread ownExecutor;
    // the parts an end stops and waits for; they ask this object about the phase, so they are
    // made after it and handed over once by attach, before the session is used
    private Reading reading;
    private Acks acks;
    private Callbacks callbacks;
    private OneShot oneShot;
    private Commands commands;

    /** Guarded by lock; volatile for the lock-free reads of isOpen and getState. */
    private volatile Phase phase = Phase.OPENING;
    /** Guarded by lock. */
    private ScanException endReason;
    /** Guarded by lock: made and started under it by open, read by teardown after the end began. */
    private Thread reader;
    /** Guarded by lock, as reader. */
    private Thread timer;
    /** Guarded by lock, as reader: writes the acknowledgements the reader could not write at once. */
    private Thread acker;
    /** Volatile: written by open before the threads start and before the port is claimed; read by them and by teardown. */
    private volatile int handle;
    /** Volatile, as handle. */
    private volatile String port;
    /** Volatile: when the teardown's bounded waits end; acknowledgements owed after the end go out until then. */
    private volatile long tearDownBy;
    /** Guarded by lock: the power share this session holds, given back once. */
    private boolean powerShare;

    Lifecycle(Object lock, Ledger ledger, CallbackThread ownExecutor) {
        this.lock = lock;
        this.ledger = ledger;
        this.ownExecutor = ownExecutor;
    }

    /** Hands over the parts made after this object; once, by the session's constructor. */
    void attach(Reading reading, Acks acks, Callbacks callbacks, OneShot oneShot, Commands commands) {
        if (this.reading != null)
            throw new IllegalStateException("lifecycle: its parts are attached already");
        this.reading = reading;
        this.acks = acks;
        this.callbacks = callbacks;
        this.oneShot = oneShot;
        this.commands = commands;
    }

    /** Changes phase by e; the caller holds lock. Returns the phase before. */
    private Phase fire(Event e) {
        assert Thread.holdsLock(lock);
        Phase before = phase;
        phase = next(before, e);
        lock.notifyAll();
        return before;
    }

    boolean isOpen() {
        return phase == Phase.OPEN;
    }

    ScanSession.State state() {
        return phase.visible();
    }

    ScanException endReason() {
        synchronized (lock) {
            return endReason;
        }
    }

    /** After the end: the teardown's bounded waits are over. */
    boolean pastTearDown() {
        return System.nanoTime() - tearDownBy > 0;
    }

    int handle() {
        return handle;
    }

    boolean onSessionThread(Thread t) {
        synchronized (lock) {
            return t == reader || t == timer;
        }
    }

    void start(String dataPort, int baud) throws ScanException {
        if (!EngineOwner.powerOn()) {
            failOpen(ScanException.open(ScanException.OpenStep.POWER_ON, "openScan() failed: the engine is not powered", null));
        }
        synchronized (lock) {
            powerShare = true;
        }
        handle = ScanNative.openSerialFd(dataPort, baud, 0);
        if (handle == 0) {
            givePowerBack();
            failOpen(ScanException.open(ScanException.OpenStep.OPEN_DATA_PORT,
                    "openSerialFd(" + dataPort + ", " + baud + ") failed", null));
        }
        port = dataPort;
        Lifecycle before = EngineOwner.claimPort(dataPort, this);
        if (before != null)
            before.end(Ending.TAKEN_OVER, new ScanException(ScanException.Reason.TAKEN_OVER,
                    "another session of this process opened " + dataPort + " and took the engine over"));
        try {
            synchronized (lock) {
                // another open of the same port may have taken this session over meanwhile
                if (fire(Event.OPENED) != Phase.OPENING)
                    return;
                reader = new Thread(reading.reader, "scan-reader");
                reader.setDaemon(true);
                timer = new Thread(reading.timer, "scan-timer");
                timer.setDaemon(true);
                acker = new Thread(acks, "scan-acker");
                acker.setDaemon(true);
                acker.start();
                reader.start();
                timer.start();
            }
        } catch (Throwable t) { // no thread could be made: out of memory or threads
            ScanException e = ScanException.open(ScanException.OpenStep.START_READER, "the reading thread did not start", t);
            end(Ending.START_FAILED, e);
            throw e;
        }
    }

    /** A step of open failed before the data port was claimed: FAILED with e. */
    private void failOpen(ScanException e) throws ScanException {
        synchronized (lock) {
            fire(Event.OPEN_FAILED);
            endReason = e;
        }
        shutdownExecutor();
        throw e;
    }

    /** The app closes the session. */
    void close() {
        end(Ending.CLOSED_BY_APP, new ScanException(ScanException.Reason.CLOSED, "the session was closed"));
    }

    /**
     * The one way a session ends. The thread whose event moves the phase
     * out of OPENING or OPEN tears down; a close that finds it ending or
     * ended waits (off the session's own threads) until the teardown is done
     * and drops what is still queued for the listener.
     */
    void end(Ending how, ScanException why) {
        Thread me = Thread.currentThread();
        Phase before;
        synchronized (lock) {
            before = fire(how == Ending.CLOSED_BY_APP ? Event.CLOSE : Event.FAIL);
            if (before == Phase.OPENING || before == Phase.OPEN) {
                tearDownBy = System.nanoTime() + TimeUnit.MILLISECONDS.toNanos(CLOSE_WAIT_MS);
                endReason = why;
                Command c = ledger.inFlight();
                if (c != null)
                    ledger.fail(c, endedFor(c.name), commands.out);
                oneShot.shut();
            }
        }
        boolean reading = onSessionThread(me);
        boolean inCallback = callbacks.isDispatching(me);
        boolean onOwnThread = reading || inCallback;
        if (before != Phase.OPENING && before != Phase.OPEN) {
            if (how == Ending.CLOSED_BY_APP) {
                callbacks.dropQueued(); // no callback starts once close has begun
                if (!onOwnThread)
                    awaitTornDown(System.nanoTime() + TimeUnit.MILLISECONDS.toNanos(2 * CLOSE_WAIT_MS));
            }
            return;
        }
        EngineOwner.wakeGate();
        if (callbacks.end(how.dropQueued, how.report ? why : null))
            callbacks.kick();
        final long deadline = tearDownBy;
        if (how == Ending.CLOSED_BY_APP)
            callbacks.awaitIdle(me, deadline);
        if (handle != 0)
            ScanNative.closeSerialFd(handle); // wakes the reading thread
        if (port != null)
            EngineOwner.releasePort(this);
        if (inCallback && !reading) {
            // a callback on the executor's thread closes: it returns at once,
            // and the bounded waits (the reader may be in a slow write) go on beside it
            Thread rest = new Thread(new Runnable() {
                @Override
                public void run() {
                    tearDown(Thread.currentThread(), deadline);
                }
            }, "scan-closer");
            rest.setDaemon(true);
            rest.start();
        } else {
            tearDown(me, deadline);
        }
    }

    /** The waits of the end: the session's threads, the power share, the own executor. */
    private void tearDown(Thread me, long deadline) {
        Thread r;
        Thread t;
        Thread a;
        synchronized (lock) {
            r = reader;
            t = timer;
            a = acker;
        }
        if (r != me)
            joinBounded(r, deadline);
        if (t != me)
            joinBounded(t, deadline);
        acks.shut(); // nothing is queued any more: the acknowledgements owed go out first
        joinBounded(a, deadline);
        givePowerBack();
        shutdownExecutor();
        synchronized (lock) {
            fire(Event.TORN_DOWN);
        }
    }

    private void givePowerBack() {
        boolean mine;
        synchronized (lock) {
            mine = powerShare;
            powerShare = false;
        }
        if (mine)
            EngineOwner.powerOff(CLOSE_WAIT_MS);
    }

    /** The exception a call named name gets once the session ended; null while it is open. */
    ScanException endedFor(String name) {
        Phase p = phase;
        if (p == Phase.OPEN)
            return null;
        ScanException why;
        synchronized (lock) {
            why = endReason;
        }
        if (why == null || why.getReason() == ScanException.Reason.CLOSED)
            return new ScanException(ScanException.Reason.CLOSED, name + ": the session is " + (p == Phase.CLOSING ? "closing" : "closed"));
        return new ScanException(why.getReason(), name + ": the session ended: " + why.getMessage(), why);
    }

    private void awaitTornDown(long deadline) {
        boolean interrupted = false;
        synchronized (lock) {
            while (phase != Phase.CLOSED && phase != Phase.FAILED) {
                long left = deadline - System.nanoTime();
                if (left <= 0)
                    break;
                try {
                    TimeUnit.NANOSECONDS.timedWait(lock, left);
                } catch (InterruptedException e) {
                    interrupted = true;
                }
            }
        }
        if (interrupted)
            Thread.currentThread().interrupt();
    }

    private static void joinBounded(Thread t, long deadline) {
        if (t == null)
            return;
        boolean interrupted = false;
        while (t.isAlive()) {
            long left = deadline - System.nanoTime();
            if (left <= 0)
                break;
            try {
                TimeUnit.NANOSECONDS.timedJoin(t, left);
            } catch (InterruptedException e) {
                interrupted = true;
            }
        }
        if (interrupted)
            Thread.currentThread().interrupt();
    }

    private void shutdownExecutor() {
        if (ownExecutor != null)
            ownExecutor.shutdown();
    }
}
