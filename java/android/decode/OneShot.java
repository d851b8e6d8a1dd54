package android.decode;

import java.util.concurrent.TimeUnit;

/**
 * A session's scanOnce: the trigger pressed, the first code read, the
 * trigger released on every way out. The first code read while a call waits
 * is its own and goes to nobody else: a code goes either to the waiting call
 * or to the listener, never both and never neither, because the call takes,
 * when it stops waiting for any reason, a code that came meanwhile. One
 * call waits at a time; a second fails at once (BUSY).
 *
 * Fields are guarded by this object's monitor, a leaf lock: no other lock is
 * taken while it is held (the collaborators are final).
 */
final class OneShot {
    /** The session's lock, which guards counters. */
    private final Object lock;
    private final Counters counters;
    private final Lifecycle life;
    private final Callbacks callbacks;
    private boolean waiting;
    private boolean shut;
    private Barcode code;
    /** The engine's no-read message came while a call waited: it ends the call without a code. */
    private boolean noRead;

    OneShot(Object lock, Counters counters, Lifecycle life, Callbacks callbacks) {
        this.lock = lock;
        this.counters = counters;
        this.life = life;
        this.callbacks = callbacks;
    }

    /** The calling thread's side: see {@link ScanSession#scanOnce}. */
    Barcode scan(long timeoutMillis) throws ScanException {
        if (timeoutMillis <= 0)
            throw new IllegalArgumentException("scanOnce timeout must be positive: " + timeoutMillis);
        ScanException ended = life.endedFor("scanOnce");
        if (ended != null)
            throw ended;
        if (life.onSessionThread(Thread.currentThread()))
            throw new ScanException(ScanException.Reason.ON_READING_THREAD, "scanOnce: called on the session's reading"
                    + " thread (a callback on a direct executor), the thread that would read the code");
        if (!begin()) {
            ended = life.endedFor("scanOnce");
            throw ended != null ? ended
                    : new ScanException(ScanException.Reason.BUSY, "scanOnce: another scanOnce of this session is waiting");
        }
        ScanException failure = null;
        Barcode b;
        boolean nothingRead;
        try {
            if (!ScanNative.scanDown())
                failure = new ScanException(ScanException.Reason.NATIVE_FAILED, "scanOnce: scanDown() failed");
            else if (!await(TimeUnit.MILLISECONDS.toNanos(timeoutMillis)))
                failure = life.endedFor("scanOnce");
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            failure = new ScanException(ScanException.Reason.INTERRUPTED, "scanOnce: interrupted while waiting for a code", e);
        } finally {
            synchronized (this) {
                nothingRead = noRead;
            }
            b = end();
        }
        boolean released = ScanNative.scanUp();
        if (b != null) {
            // the code was read: it is returned whatever else went wrong
            synchronized (lock) {
                ++counters.codesDelivered;
            }
            if (!released && callbacks.add(new ScanException(ScanException.Reason.NATIVE_FAILED,
                    "scanOnce: scanUp() failed after the code; the trigger may still be pressed")))
                callbacks.kick();
            return b;
        }
        if (failure == null)
            failure = new ScanException(ScanException.Reason.NO_CODE, nothingRead
                    ? "scanOnce: the engine read nothing: its no-read message (NR) came"
                    : "scanOnce: no code was read within " + timeoutMillis + " ms");
        if (!released)
            failure.addSuppressed(new ScanException(ScanException.Reason.NATIVE_FAILED, "scanOnce: scanUp() failed"));
        throw failure;
    }

    /**
     * Starts waiting.
     *
     * @return false when another call is waiting already, or the session ended
     */
    synchronized boolean begin() {
        if (waiting || shut)
            return false;
        waiting = true;
        code = null;
        noRead = false;
        return true;
    }

    /**
     * The reading thread's code.
     *
     * @return true when the waiting call took it: do not give it to the listener
     */
    synchronized boolean offer(Barcode b) {
        if (!waiting || code != null)
            return false;
        code = b;
        notifyAll();
        return true;
    }

    /**
     * The engine's no-read message.
     *
     * @return true when a waiting call took it: it ends that call, the listener does not hear it
     */
    synchronized boolean offerNoRead() {
        if (!waiting || code != null || noRead)
            return false;
        noRead = true;
        notifyAll();
        return true;
    }

    /**
     * Waits until a code or the no-read message came, timeoutNanos passed or the session ended.
     *
     * @return true when a code came
     */
    synchronized boolean await(long timeoutNanos) throws InterruptedException {
        long deadline = System.nanoTime() + timeoutNanos;
        while (code == null && !noRead && !shut) {
            long left = deadline - System.nanoTime();
            if (left <= 0)
                break;
            TimeUnit.NANOSECONDS.timedWait(this, left);
        }
        return code != null;
    }

    /**
     * Stops waiting.
     *
     * @return the code that came, also one that came after the wait ended; null for none
     */
    synchronized Barcode end() {
        waiting = false;
        noRead = false;
        Barcode b = code;
        code = null;
        return b;
    }

    /** The session ended: a waiting call returns, no new one starts. */
    synchronized void shut() {
        shut = true;
        notifyAll();
    }
}
