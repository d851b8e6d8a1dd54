package android.decode;

/**
 * The session's two threads: the reading thread ("scan-reader"), which
 * loops on serialRead and feeds the protocol core, and the timer
 * ("scan-timer"), which ticks the core when a started packet, line or frame
 * may have to be ended because the line stayed quiet. The timer sleeps
 * until the core's next deadline; the reader wakes it only when a read
 * moved that deadline earlier, so a stream of whole packets costs it
 * nothing.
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

    private final ScanSession s;
    private final Actions readerOut;
    private final Actions timerOut;
    /** When the reader started its current wait in serialRead; -1 while it is busy. */
    private volatile long waitingSince = -1;
    /** When the timer wakes next; under the session's lock. */
    private long timerWake = Long.MAX_VALUE;

    Reading(ScanSession s, Callbacks callbacks) {
        this.s = s;
        this.readerOut = new Actions(s, callbacks);
        this.timerOut = new Actions(s, callbacks);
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
        int handle = s.life.handle;
        while (true) {
            long called = System.nanoTime();
            waitingSince = called;
            int n = ScanNative.serialRead(handle, buf, buf.length);
            long now = System.nanoTime();
            waitingSince = -1;
            if (n > 0) {
                synchronized (s.lock) {
                    if (!s.isOpen())
                        return;
                    s.link.feed(buf, 0, n, called, now, readerOut);
                    if (s.link.deadline(-1) < timerWake)
                        s.lock.notifyAll();
                }
                readerOut.perform();
                s.callbacks.awaitSpace();
                backoffMs = 0;
                windowStart = 0;
                quick = 0;
                slow = 0;
                reported = false;
                continue;
            }
            if (!s.isOpen())
                return;
            if (n == 0) {
                s.fail(new ScanException(ScanException.Reason.HUNG_UP,
                        "serialRead returned 0: the data port hung up; the session ended"));
                return;
            }
            if (n == -1) {
                s.fail(new ScanException(ScanException.Reason.READ_FAILED,
                        "serialRead returned -1: the data port failed; the session ended"));
                return;
            }
            // -2 (the wait was interrupted or the port flagged a condition). A
            // signal that ended a real wait is harmless: wait again at once.
            // Failures that come back without waiting get a growing pause,
            // and a window of RUN_REPORT_NANOS made mostly of them is reported.
            synchronized (s.lock) {
                ++s.counters.readRetries;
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
                if (failing && !reported && s.callbacks.add(new ScanException(ScanException.Reason.READ_FAILED,
                        "serialRead returned " + n + " " + quick + " times without waiting in "
                                + (now - windowStart) / 1_000_000 + " ms; still retrying")))
                    s.callbacks.kick();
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
            synchronized (s.lock) {
                while (true) {
                    if (!s.isOpen())
                        return;
                    long ws = waitingSince;
                    long now = System.nanoTime();
                    s.link.tick(now, ws, timerOut);
                    long d = s.link.deadline(ws);
                    if (ws < 0 && d != Long.MAX_VALUE)
                        d = Math.max(d, now + BUSY_RECHECK_NANOS); // the reader is busy: look again soon
                    if (timerOut.pendingWork())
                        break;
                    timerWake = d;
                    try {
                        if (d == Long.MAX_VALUE) {
                            s.lock.wait();
                        } else {
                            long left = d - now;
                            if (left > 0)
                                s.lock.wait(left / 1_000_000L, (int) (left % 1_000_000L));
                        }
                    } catch (InterruptedException e) {
                        return;
                    }
                    timerWake = Long.MAX_VALUE;
                }
            }
            timerOut.perform();
        }
    }
}
