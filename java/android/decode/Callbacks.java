package android.decode;

import java.util.ArrayDeque;
import java.util.concurrent.Executor;

/**
 * The listener's calls, in the order the events happened, one at a time on
 * the executor, whatever executor it is. The queue is bounded: a listener
 * slower than the engine makes the reading thread wait (it then reads the
 * port only as fast as callbacks finish), which is reported once. Nothing
 * the listener or the executor throws reaches the thread that queued the
 * event: a listener's throwable becomes LISTENER_FAILED, an executor that
 * will not run the drain ends the session with DISPATCH_FAILED.
 *
 * Lock order: the session's lock may be held while adding; this lock is
 * never held while taking another.
 */
final class Callbacks implements Runnable {
    /** Events waiting at which the reading thread stops reading until the listener catches up. */
    static final int CAPACITY = 256;

    private final ScanSession session;
    private final ScanListener listener;
    private final Executor executor;
    private final Counters counters;

    private final ArrayDeque<Object> queue = new ArrayDeque<Object>(64);
    private boolean draining;
    private Thread dispatching;
    private boolean ended;
    private boolean dropping;
    private Object last;
    private boolean slowReported;

    Callbacks(ScanSession session, ScanListener listener, Executor executor, Counters counters) {
        this.session = session;
        this.listener = listener;
        this.executor = executor;
        this.counters = counters;
    }

    /** Queues a Barcode or a ScanException; true when the caller must {@link #kick} the executor. */
    synchronized boolean add(Object event) {
        if (ended)
            return false;
        queue.add(event);
        if (queue.size() > counters.callbacksPendingMax)
            counters.callbacksPendingMax = queue.size();
        if (draining)
            return false;
        draining = true;
        return true;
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
            session.dispatchFailed(t, codes);
        }
    }

    /**
     * The reading thread, after a kick: waits while the queue is full, until
     * the listener catches up or the session ends.
     */
    void awaitSpace() {
        boolean interrupted = false;
        synchronized (this) {
            while (queue.size() >= CAPACITY && !ended) {
                if (!slowReported) {
                    slowReported = true;
                    queue.add(new ScanException(ScanException.Reason.LISTENER_SLOW, "the listener is slower than the engine: "
                            + CAPACITY + " callbacks wait; the session reads the data port only as fast as they finish"));
                }
                ++counters.backPressureWaits;
                try {
                    wait();
                } catch (InterruptedException e) {
                    interrupted = true;
                }
            }
        }
        if (interrupted)
            Thread.currentThread().interrupt();
    }

    /**
     * No event is queued any more. drop: nothing queued starts either (close,
     * take-over); lastEvent, if not null, is still delivered after what was
     * queued. True when the caller must {@link #kick}.
     */
    synchronized boolean end(boolean drop, ScanException lastEvent) {
        if (ended)
            return false;
        ended = true;
        dropping = drop;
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

    /** Waits until no callback runs on another thread than me, at most until deadline; false on time-out. */
    synchronized boolean awaitIdle(Thread me, long deadline) {
        boolean interrupted = false;
        try {
            while (dispatching != null && dispatching != me) {
                long left = deadline - System.nanoTime();
                if (left <= 0)
                    return false;
                try {
                    wait(Math.max(1, left / 1_000_000L));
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
        if (event instanceof Barcode) {
            try {
                listener.onBarcode((Barcode) event);
            } catch (Throwable t) {
                try {
                    listener.onError(new ScanException(ScanException.Reason.LISTENER_FAILED, "the listener threw: " + t, t));
                } catch (Throwable ignored) {
                    // a listener that throws from onError as well is not called about it again
                }
            }
        } else {
            try {
                listener.onError((ScanException) event);
            } catch (Throwable ignored) {
                // nothing to report it to
            }
        }
    }
}
