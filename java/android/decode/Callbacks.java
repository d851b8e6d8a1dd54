package android.decode;

import java.util.ArrayDeque;
import java.util.concurrent.Executor;

/**
 * The listener's calls, in the order the events happened, one at a time on
 * the executor, whatever executor it is. The queue is bounded: a thread that
 * adds a code to a full queue waits until the listener catches up (the
 * reading thread then reads the port only as fast as callbacks finish),
 * which is reported once. Nothing the listener or the executor throws
 * reaches the thread that queued the event: a listener's throwable becomes
 * LISTENER_FAILED, an executor that will not run the drain ends the session
 * with DISPATCH_FAILED. A code counts as delivered when the listener is
 * called with it.
 *
 * Fields are guarded by this object's monitor, a leaf lock: no other lock
 * is taken while it is held (the counters are updated under the session's
 * lock after it is let go).
 */
final class Callbacks implements Runnable {
    /** The engine's no-read message, as an event for the listener. */
    static final class NoRead {
        final long nanos;

        NoRead(long nanos) {
            this.nanos = nanos;
        }
    }

    /** Events waiting at which the reading thread stops until the listener catches up. */
    static final int CAPACITY = 256;

    /** The session's lock, which guards counters. */
    private final Object lock;
    private final Counters counters;
    private final Lifecycle life;
    private final ScanListener listener;
    private final Executor executor;

    private final ArrayDeque<Object> queue = new ArrayDeque<Object>(64);
    /** A drain is queued on the executor or running. */
    private boolean draining;
    private Thread dispatching;
    /** No event is queued any more. */
    private boolean ended;
    /** Nothing queued starts any more, but last. */
    private boolean dropping;
    private Object last;
    private boolean slowReported;
    /** The report of a slow listener goes in with the next code. */
    private boolean slowDue;
    /** The longest the queue was: published to the counters when it grows. */
    private int pendingMax;
    /** Codes queued so far: the next code's number. */
    private long codesQueued;
    /** Codes taken off the queue so far, delivered or dropped. */
    private long codesTaken;
    /** Set when dropping began: the codes numbered below it were taken to be delivered before. */
    private long deliveredBelow = Long.MAX_VALUE;

    Callbacks(Object lock, Counters counters, Lifecycle life, ScanListener listener, Executor executor) {
        this.lock = lock;
        this.counters = counters;
        this.life = life;
        this.listener = listener;
        this.executor = executor;
    }

    /** Queues a ScanException or a NoRead (never waits); true when the caller must {@link #kick} the executor. */
    boolean add(Object event) {
        int grown;
        boolean kick;
        synchronized (this) {
            if (ended)
                return false;
            queue.add(event);
            grown = grew();
            kick = !draining;
            draining = true;
        }
        publishPendingMax(grown);
        return kick;
    }

    /**
     * Queues a code, first waiting while the queue is full (back-pressure:
     * the caller is the reading thread or the timer, outside the session's
     * lock); kicks the executor when it has to. Interrupts while waiting are
     * kept for the caller.
     *
     * @return the code's number, for {@link #giveUp}; -1 when the queue had
     *     ended and the code will never be delivered
     */
    long addCode(Barcode code) {
        boolean interrupted = false;
        boolean waited = false;
        boolean kick;
        int grown;
        long number = -1;
        synchronized (this) {
            while (!ended && queue.size() + (slowDue ? 1 : 0) >= CAPACITY) {
                if (!slowReported) {
                    slowReported = true;
                    slowDue = true;
                }
                waited = true;
                try {
                    wait();
                } catch (InterruptedException e) {
                    interrupted = true;
                }
            }
            if (ended) {
                kick = false;
                grown = 0;
            } else {
                if (slowDue) {
                    slowDue = false;
                    queue.add(new ScanException(ScanException.Reason.LISTENER_SLOW, "the listener is slower than the engine: "
                            + CAPACITY + " callbacks waited; the session reads the data port only as fast as they finish"));
                }
                queue.add(code);
                number = codesQueued++;
                grown = grew();
                kick = !draining;
                draining = true;
            }
        }
        if (waited) {
            synchronized (lock) {
                ++counters.backPressureWaits;
            }
        }
        publishPendingMax(grown);
        if (kick)
            kick();
        if (interrupted)
            Thread.currentThread().interrupt();
        return number;
    }

    /**
     * The session ended before the code numbered number was acknowledged:
     * a code that is still queued is taken back (the engine sends it again
     * to whoever reads the port next), and so is one a close dropped.
     *
     * @return true when the listener never hears the code: do not
     *     acknowledge it; false when it was or is being delivered
     */
    synchronized boolean giveUp(long number, Barcode code) {
        if (number < 0)
            return true;
        if (dropping)
            return number >= deliveredBelow;
        if (number < codesTaken)
            return false;
        queue.removeFirstOccurrence(code);
        return true;
    }

    /** Under this monitor: nothing queued starts from now on. */
    private void startDropping() {
        if (!dropping)
            deliveredBelow = codesTaken;
        dropping = true;
    }

    /** Under this monitor: the queue's new longest length, or 0 when it did not grow. */
    private int grew() {
        if (queue.size() <= pendingMax)
            return 0;
        pendingMax = queue.size();
        return pendingMax;
    }

    private void publishPendingMax(int grown) {
        if (grown == 0)
            return;
        synchronized (lock) {
            if (grown > counters.callbacksPendingMax)
                counters.callbacksPendingMax = grown;
        }
    }

    /** Hands the drain to the executor; outside every lock of the session. */
    void kick() {
        try {
            executor.execute(this);
        } catch (Throwable t) {
            int codes;
            synchronized (this) {
                codes = 0;
                for (Object o : queue)
                    if (o instanceof Barcode)
                        ++codes;
                queue.clear();
                draining = false;
                notifyAll();
            }
            life.end(Lifecycle.Ending.DISPATCH_FAILED, new ScanException(ScanException.Reason.DISPATCH_FAILED,
                    "the executor refused to run a callback (" + t + "); the session ended; " + codes
                            + (codes == 1 ? " code was" : " codes were") + " not delivered", t));
        }
    }

    /**
     * No event is queued any more. drop: nothing queued starts either;
     * lastEvent, if not null, is still delivered after what is still
     * queued. True when the caller must {@link #kick}.
     */
    synchronized boolean end(boolean drop, ScanException lastEvent) {
        if (ended)
            return false;
        ended = true;
        if (drop)
            startDropping();
        notifyAll();
        if (lastEvent == null)
            return false;
        last = lastEvent;
        queue.add(lastEvent);
        if (draining)
            return false;
        draining = true;
        return true;
    }

    /** The app closed a session that had ended on its own: what is still queued does not start. */
    synchronized void dropQueued() {
        ended = true;
        startDropping();
        last = null;
        notifyAll();
    }

    /** Waits until no callback runs on another thread than me, at most until deadline; false on time-out. */
    synchronized boolean awaitIdle(Thread me, long deadline) {
        boolean interrupted = false;
        try {
            while (dispatching != null && dispatching != me) {
                long left = deadline - System.nanoTime();
                if (left <= 0)
                    return false;
                try {
                    java.util.concurrent.TimeUnit.NANOSECONDS.timedWait(this, left);
                } catch (InterruptedException e) {
                    interrupted = true;
                }
            }
            return true;
        } finally {
            if (interrupted)
                me.interrupt();
        }
    }

    synchronized boolean isDispatching(Thread t) {
        return dispatching == t;
    }

    @Override
    public void run() {
        while (true) {
            Object event;
            synchronized (this) {
                do {
                    event = queue.poll();
                    if (event == null) {
                        draining = false;
                        notifyAll();
                        return;
                    }
                    if (event instanceof Barcode)
                        ++codesTaken;
                } while (dropping && event != last);
                dispatching = Thread.currentThread();
                notifyAll();
            }
            try {
                deliver(event);
            } finally {
                synchronized (this) {
                    dispatching = null;
                    notifyAll();
                }
            }
        }
    }

    private void deliver(Object event) {
        try {
            if (event instanceof Barcode) {
                synchronized (lock) {
                    ++counters.codesDelivered;
                }
                listener.onBarcode((Barcode) event);
            } else if (event instanceof EngineEvent) {
                synchronized (lock) {
                    ++counters.engineEvents;
                }
                listener.onEngineEvent((EngineEvent) event);
            } else if (event instanceof NoRead) {
                listener.onNoRead(((NoRead) event).nanos);
            } else {
                try {
                    listener.onError((ScanException) event);
                } catch (Throwable ignored) {
                    // nothing to report it to
                }
            }
        } catch (Throwable t) {
            // onBarcode, onEngineEvent or onNoRead threw: the callbacks go on
            try {
                listener.onError(new ScanException(ScanException.Reason.LISTENER_FAILED, "the listener threw: " + t, t));
            } catch (Throwable ignored) {
                // a listener that throws from onError as well is not called about it again
            }
        }
    }
}
