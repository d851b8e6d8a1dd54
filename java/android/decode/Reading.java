package android.decode;

import java.util.concurrent.TimeUnit;

/**
 * The session's two threads: the reading thread ("scan-reader"), which
 * loops on serialRead, feeds the protocol core and does what the core asks
 * (codes to the app, acknowledgements to the engine), and the timer
 * ("scan-timer"), which ticks the core when a started packet, line or frame
 * may have to be ended because the line stayed quiet, and does the same
 * with what that tick ends (a line ended by the idle gap is delivered, a
 * packet completed by the quiet line acknowledged, by the timer). The timer
 * sleeps until the core's next deadline; the reader wakes it only when a
 * read moved that deadline earlier, so a stream of whole packets costs it
 * nothing. Interrupts do not stop either: only the session's end does.
 */
final class Reading {
    /** -2 from serialRead: back-off from 1 ms doubling up to this. */
    static final long BACKOFF_MAX_MS = 20;
    /** A -2 that came back sooner than this after the call did not wait: the channel flags a fault. */
    static final long QUICK_FAILURE_NANOS = 5_000_000L;
    /** A window this long without data, with at least RUN_MIN quick -2 results, four times the others, is reported. */
    static final long RUN_REPORT_NANOS = 1_000_000_000L;
    static final int RUN_MIN = 20;
    /** How often the timer looks again while the reader is busy with what it read. */
    static final long BUSY_RECHECK_NANOS = 2_000_000L;

    /** The session's lock: the core, the counters and the fields below marked so. */
    private final Object lock;
    /** Guarded by lock. */
    private final Counters counters;
    /** Guarded by lock: the core fed. */
    private final Link link;
    private final Lifecycle life;
    private final Callbacks callbacks;
    /** The reading thread's own. */
    private final Actions readerOut;
    /** The timer's own. */
    private final Actions timerOut;
    /** When the reader started its current wait in serialRead; -1 while it is busy. Volatile: the timer reads it. */
    private volatile long waitingSince = -1;
    /** Guarded by lock: when the timer wakes next. */
    private long timerWake = Long.MAX_VALUE;
    /**
     * Guarded by lock: the latest read's time on both clocks, read once
     * by the reader; the timer stamps what it ends of that read with the
     * same pair, so the codes of one read share both time stamps.
     */
    private long readNanos;
    private long readMillis;

    Reading(Object lock, Counters counters, Link link, Lifecycle life, Callbacks callbacks, Actions readerOut,
            Actions timerOut) {
        this.lock = lock;
        this.counters = counters;
        this.link = link;
        this.life = life;
        this.callbacks = callbacks;
        this.readerOut = readerOut;
        this.timerOut = timerOut;
    }

    final Runnable reader = new Runnable() {
        @Override
        public void run() {
            read();
        }
    };

    final Runnable timer = new Runnable() {
        @Override
        public void run() {
            time();
        }
    };

    private void read() {
        byte[] buf = new byte[4096];
        long backoffMs = 0;
        long windowStart = 0;
        int quick = 0;
        int slow = 0;
        boolean reported = false;
        int handle = life.handle();
        while (true) {
            long called = System.nanoTime();
            waitingSince = called;
            int n = ScanNative.serialRead(handle, buf, buf.length);
            long now = System.nanoTime();
            waitingSince = -1;
            if (n > 0) {
                long millis = System.currentTimeMillis();
                readerOut.setClock(now, millis);
                synchronized (lock) {
                    if (!life.isOpen())
                        return;
                    readNanos = now;
                    readMillis = millis;
                    link.feed(buf, 0, n, called, now, readerOut);
                    if (link.deadline(-1) < timerWake)
                        lock.notifyAll();
                }
                readerOut.perform();
                backoffMs = 0;
                windowStart = 0;
                quick = 0;
                slow = 0;
                reported = false;
                continue;
            }
            if (!life.isOpen())
                return;
            if (n == 0) {
                life.end(Lifecycle.Ending.PORT_FAILED, new ScanException(ScanException.Reason.HUNG_UP,
                        "serialRead returned 0: the data port hung up; the session ended"));
                return;
            }
            if (n == -1) {
                life.end(Lifecycle.Ending.PORT_FAILED, new ScanException(ScanException.Reason.READ_FAILED,
                        "serialRead returned -1: the data port failed; the session ended"));
                return;
            }
            // -2 (the wait was interrupted or the port flagged a condition). A
            // signal that ended a real wait is harmless: wait again at once.
            // Failures that come back without waiting get a growing pause,
            // and a window of RUN_REPORT_NANOS made mostly of them is reported.
            synchronized (lock) {
                ++counters.readRetries;
            }
            boolean waited = now - called >= QUICK_FAILURE_NANOS;
            if (windowStart == 0)
                windowStart = now;
            if (waited)
                ++slow;
            else
                ++quick;
            if (now - windowStart >= RUN_REPORT_NANOS) {
                boolean failing = quick >= RUN_MIN && quick >= 4 * slow;
                if (failing && !reported && callbacks.add(new ScanException(ScanException.Reason.READ_FAILED,
                        "serialRead returned " + n + " " + quick + " times without waiting in "
                                + (now - windowStart) / 1_000_000 + " ms; still retrying")))
                    callbacks.kick();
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
                // nobody interrupts this thread; the end of the session ends it through the channel
            }
        }
    }

    private void time() {
        while (true) {
            synchronized (lock) {
                while (true) {
                    if (!life.isOpen())
                        return;
                    long ws = waitingSince;
                    long now = System.nanoTime();
                    timerOut.setClock(readNanos, readMillis);
                    link.tick(now, ws, timerOut);
                    long d = link.deadline(ws);
                    if (ws < 0 && d != Long.MAX_VALUE)
                        d = Math.max(d, now + BUSY_RECHECK_NANOS); // the reader is busy: look again soon
                    if (timerOut.pendingWork())
                        break;
                    timerWake = d;
                    try {
                        if (d == Long.MAX_VALUE)
                            lock.wait();
                        else if (d - now > 0)
                            TimeUnit.NANOSECONDS.timedWait(lock, d - now);
                    } catch (InterruptedException e) {
                        // a listener on a direct executor left its flag set, or someone
                        // interrupted this thread: only the session's end stops it
                    }
                    timerWake = Long.MAX_VALUE;
                }
            }
            timerOut.perform();
        }
    }
}
