package android.decode;

import java.util.concurrent.TimeUnit;

/**
 * What a protocol core asked one thread (the reading thread or the timer)
 * to do, collected under the session's lock and done after it is released:
 * the codes first (to a waiting scanOnce, else to the callback queue, which
 * may make this thread wait for the listener), then the acknowledgements,
 * handed to the session's {@link Acks} in order (written at once when the
 * write lock is free). Allocates nothing per code but the code's own bytes
 * and its Barcode (and, with AIM prefixes, the identifier's three
 * characters).
 *
 * Fields belong to the one thread that owns this object; the core's calls
 * come under the session's lock on that same thread.
 */
final class Actions implements LinkOut {
    private static final Object NO_READ = new Object();

    /** The session's lock: the core calls this object under it. */
    private final Object lock;
    /** Guarded by lock. */
    private final Counters counters;
    /** Guarded by lock: what the engine sends on its data port. */
    private final EngineState engine;
    /** Guarded by lock. */
    private final RepeatFilter repeats;
    private final CodeCharset charset;
    private final EngineEvents engineEvents;
    private final OneShot oneShot;
    private final Callbacks callbacks;
    private final Acks acks;
    /** Acknowledgements to write: -1 CMD_ACK, else CMD_NAK with that cause. */
    private int[] writes = new int[16];
    /** For each write, the index in events of the code it acknowledges; -1 for none. */
    private int[] writeCode = new int[16];
    private int writeCount;
    /** Codes, no-reads and reports, in the order the core made them. */
    private Object[] events = new Object[16];
    /** For each event, its time (no-reads) or, once handed on, the code's number in the callback queue. */
    private long[] numbers = new long[16];
    private int eventCount;
    /** The latest code event not acknowledged yet; -1 for none. */
    private int unacked = -1;
    /**
     * One reading of both clocks per read: the codes of one read share their
     * time. The read before too: a line it left is ended by the next read's
     * feed when the timer did not end it first.
     */
    private long clockNanos;
    private long clockMillis;
    private long earlierNanos;
    private long earlierMillis;

    Actions(Object lock, Counters counters, EngineState engine, RepeatFilter repeats, CodeCharset charset,
            EngineEvents engineEvents, OneShot oneShot, Callbacks callbacks, Acks acks) {
        this.lock = lock;
        this.counters = counters;
        this.engine = engine;
        this.repeats = repeats;
        this.charset = charset;
        this.engineEvents = engineEvents;
        this.oneShot = oneShot;
        this.callbacks = callbacks;
        this.acks = acks;
    }

    /** The moment of the read whose bytes the core is fed or ticked on, on both clocks. */
    void setClock(long nanos, long millis) {
        if (nanos == clockNanos)
            return;
        earlierNanos = clockNanos;
        earlierMillis = clockMillis;
        clockNanos = nanos;
        clockMillis = millis;
    }

    @Override
    public void writeAck() {
        push(-1, unacked);
        unacked = -1;
    }

    @Override
    public void writeNak(int cause) {
        push(cause, -1);
    }

    private void push(int what, int code) {
        if (writeCount == writes.length) {
            int[] grown = new int[writes.length * 2];
            System.arraycopy(writes, 0, grown, 0, writeCount);
            writes = grown;
            grown = new int[writes.length];
            System.arraycopy(writeCode, 0, grown, 0, writeCount);
            writeCode = grown;
        }
        writeCode[writeCount] = code;
        writes[writeCount++] = what;
    }

    private int event(Object e, long number) {
        if (eventCount == events.length) {
            Object[] grown = new Object[events.length * 2];
            System.arraycopy(events, 0, grown, 0, eventCount);
            events = grown;
            long[] n = new long[events.length];
            System.arraycopy(numbers, 0, n, 0, eventCount);
            numbers = n;
        }
        events[eventCount] = e;
        numbers[eventCount] = number;
        return eventCount++;
    }

    /**
     * Called by the core under the session's lock, at the code's last byte:
     * the engine state says whether an AIM identifier comes in front. A code
     * that is only its AIM identifier has no byte left to deliver: it is
     * counted as empty, as a decode packet without code bytes, and not
     * handed on.
     */
    @Override
    public void code(int codeType, byte[] bytes, int off, int len, long nanos) {
        assert Thread.holdsLock(lock);
        unacked = -1;
        boolean prefixes = engine.aimIds();
        if (prefixes && len == AimPrefix.LENGTH && AimPrefix.parse(bytes, off, len) != null) {
            ++counters.emptyCodes;
            return;
        }
        if (repeats.repeat(codeType, bytes, off, len, nanos)) {
            ++counters.repeatsSuppressed;
            return;
        }
        long millis = nanos == clockNanos ? clockMillis : nanos == earlierNanos ? earlierMillis
                : clockMillis - TimeUnit.NANOSECONDS.toMillis(clockNanos - nanos);
        Barcode b = Barcode.of(codeType, bytes, off, len, prefixes, engine.escapes() == 1,
                charset.get(), nanos, millis);
        if (prefixes && !b.aimPrefixTaken)
            ++counters.aimPrefixesMissing;
        int at = event(b, 0);
        if (codeType >= 0)
            unacked = at; // a DECODE_DATA packet's code: the CMD_ACK the core asks for next is its own
    }

    @Override
    public void noRead(long nanos) {
        unacked = -1;
        event(NO_READ, nanos);
    }

    /** Called by the core under the session's lock: in line with the codes, so the listener hears both in order. */
    @Override
    public void event(int code, long nanos) {
        unacked = -1; // the CMD_ACK the core asks for next is the event packet's own
        assert Thread.holdsLock(lock);
        engineEvents.received(code);
        event(new EngineEvent(code, nanos), 0);
    }

    @Override
    public void report(ScanException error) {
        event(error, 0);
    }

    @Override
    public void commandChanged() {
        lock.notifyAll(); // the core runs under the session's lock
    }

    /** Something was collected that {@link #perform} has to do. */
    boolean pendingWork() {
        return eventCount > 0 || writeCount > 0;
    }

    /** Does what was collected; outside the session's lock. */
    void perform() {
        int n = eventCount;
        eventCount = 0;
        unacked = -1;
        for (int i = 0; i < n; ++i) {
            Object e = events[i];
            if (e instanceof Barcode) {
                Barcode b = (Barcode) e;
                numbers[i] = oneShot.offer(b) ? Acks.TAKEN_BY_SCAN_ONCE : callbacks.addCode(b);
            } else if (e == NO_READ) {
                if (!oneShot.offerNoRead() && callbacks.add(new Callbacks.NoRead(numbers[i])))
                    callbacks.kick();
            } else if (callbacks.add(e)) {
                callbacks.kick();
            }
        }
        int w = writeCount;
        writeCount = 0;
        if (w > 0) {
            for (int i = 0; i < w; ++i) {
                int c = writeCode[i];
                acks.add(writes[i], c < 0 ? Acks.NO_CODE : numbers[c], c < 0 ? null : (Barcode) events[c]);
            }
            acks.flush();
        }
        for (int i = 0; i < n; ++i)
            events[i] = null;
    }
}
