package android.decode;

import java.util.concurrent.ExecutorService;
import java.util.concurrent.ThreadFactory;
import java.util.concurrent.TimeUnit;

/**
 * A session's life: OPENING, OPEN, then CLOSING and CLOSED (the app closed
 * it) or FAILED (it ended on its own), in one place. Opening takes a share
 * of the engine's power and the data port, and takes the engine over from
 * another session of the process on the same port; ending wakes every
 * waiting command first, then waits a bounded time for a running callback
 * and the session's threads, and gives the power back.
 */
final class Lifecycle {
    /** How long close waits, in all, for a running callback and the reading thread. */
    static final long CLOSE_WAIT_MS = 2000;

    private final ScanSession session;
    private final ExecutorService ownExecutor;
    private String port;
    /** The data port's channel handle, 0 before it is open. */
    int handle;
    private Thread reader;
    private Thread timer;
    /** Under the session's lock; volatile for isOpen. */
    private volatile ScanSession.State state = ScanSession.State.OPENING;
    private ScanException endReason;
    private boolean tornDown;

    Lifecycle(ScanSession session, ExecutorService ownExecutor) {
        this.session = session;
        this.ownExecutor = ownExecutor;
    }

    boolean isOpen() {
        return state == ScanSession.State.OPEN;
    }

    ScanSession.State state() {
        return state;
    }

    ScanException endReason() {
        synchronized (session.lock) {
            return endReason;
        }
    }

    boolean onSessionThread(Thread t) {
        return t == reader || t == timer;
    }

    void start(String dataPort, int baud) throws ScanException {
        if (!EngineOwner.powerOn()) {
            shutdownExecutor();
            failOpen(ScanException.open(ScanException.OpenStep.POWER_ON, "openScan() failed: the engine is not powered", null));
        }
        handle = ScanNative.openSerialFd(dataPort, baud, 0);
        if (handle == 0) {
            EngineOwner.powerOff(CLOSE_WAIT_MS);
            shutdownExecutor();
            failOpen(ScanException.open(ScanException.OpenStep.OPEN_DATA_PORT,
                    "openSerialFd(" + dataPort + ", " + baud + ") failed", null));
        }
        port = dataPort;
        ScanSession before = EngineOwner.claimPort(dataPort, session);
        if (before != null)
            before.life.end(new ScanException(ScanException.Reason.TAKEN_OVER,
                    "another session of this process opened " + dataPort + " and took the engine over"), true, true);
        try {
            reader = new Thread(session.reading.reader, "scan-reader");
            reader.setDaemon(true);
            timer = new Thread(session.reading.timer, "scan-timer");
            timer.setDaemon(true);
            synchronized (session.lock) {
                state = ScanSession.State.OPEN;
            }
            reader.start();
            timer.start();
        } catch (Throwable t) { // no thread could be made: out of memory or threads
            ScanException e = ScanException.open(ScanException.OpenStep.START_READER, "the reading thread did not start", t);
            end(e, false, true);
            failOpen(e);
        }
    }

    private void failOpen(ScanException e) throws ScanException {
        synchronized (session.lock) {
            state = ScanSession.State.FAILED;
            endReason = e;
            tornDown = true;
        }
        throw e;
    }

    /** The app closes the session. */
    void close() {
        end(new ScanException(ScanException.Reason.CLOSED, "the session was closed"), false, true);
    }

    /** The session ends on its own (reading thread): FAILED, onError with why. */
    void fail(ScanException why) {
        end(why, true, false);
    }

    /** The executor would not run the drain: FAILED, with the codes it could not deliver. */
    void dispatchFailed(Throwable t, int codes) {
        end(new ScanException(ScanException.Reason.DISPATCH_FAILED, "the executor refused to run a callback (" + t
                + "); the session ended; " + codes + (codes == 1 ? " code was" : " codes were") + " not delivered", t),
                true, true);
    }

    /**
     * The one way a session ends. failed: FAILED (else CLOSING, then CLOSED);
     * drop: queued callbacks do not start (a failure's own report still comes,
     * unless the executor is what failed).
     */
    void end(ScanException why, boolean failed, boolean drop) {
        Thread me = Thread.currentThread();
        boolean first;
        synchronized (session.lock) {
            first = state == ScanSession.State.OPEN || state == ScanSession.State.OPENING;
            if (first) {
                state = failed ? ScanSession.State.FAILED : ScanSession.State.CLOSING;
                endReason = why;
                Command c = session.ledger().inFlight();
                if (c != null)
                    session.ledger().fail(c, endedFor(c.name), session.commandOut());
                session.oneShot.shut();
                session.lock.notifyAll();
            }
        }
        boolean onOwnThread = me == reader || me == timer || session.callbacks.isDispatching(me);
        if (!first) {
            if (!onOwnThread)
                awaitTornDown(System.nanoTime() + TimeUnit.MILLISECONDS.toNanos(2 * CLOSE_WAIT_MS));
            return;
        }
        EngineOwner.wakeGate();
        boolean report = failed && why.getReason() != ScanException.Reason.DISPATCH_FAILED;
        if (session.callbacks.end(drop, report ? why : null))
            session.callbacks.kick();
        long deadline = System.nanoTime() + TimeUnit.MILLISECONDS.toNanos(CLOSE_WAIT_MS);
        if (!failed)
            session.callbacks.awaitIdle(me, deadline);
        ScanNative.closeSerialFd(handle);
        if (port != null)
            EngineOwner.releasePort(session);
        synchronized (session.lock) {
            session.lock.notifyAll(); // the timer
        }
        if (me != reader)
            joinBounded(reader, deadline);
        if (me != timer)
            joinBounded(timer, deadline);
        EngineOwner.powerOff(CLOSE_WAIT_MS);
        shutdownExecutor();
        synchronized (session.lock) {
            if (state == ScanSession.State.CLOSING)
                state = ScanSession.State.CLOSED;
            tornDown = true;
            session.lock.notifyAll();
        }
    }

    /** The exception a call named name gets once the session ended; null while it is open. */
    ScanException endedFor(String name) {
        ScanSession.State s = state;
        if (s == ScanSession.State.OPEN)
            return null;
        ScanException why;
        synchronized (session.lock) {
            why = endReason;
        }
        if (why == null || why.getReason() == ScanException.Reason.CLOSED)
            return new ScanException(ScanException.Reason.CLOSED, name + ": the session is " + (s == ScanSession.State.CLOSING ? "closing" : "closed"));
        return new ScanException(why.getReason(), name + ": the session ended: " + why.getMessage(), why);
    }

    private void awaitTornDown(long deadline) {
        boolean interrupted = false;
        synchronized (session.lock) {
            while (!tornDown) {
                long left = deadline - System.nanoTime();
                if (left <= 0)
                    break;
                try {
                    session.lock.wait(Math.max(1, left / 1_000_000L));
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
                t.join(Math.max(1, left / 1_000_000L));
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

    static ThreadFactory daemonThreads(final String name) {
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
