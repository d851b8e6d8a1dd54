package android.decode;

import java.util.concurrent.TimeUnit;

/**
 * What a protocol core asked one thread (the reading thread or the timer)
 * to do, collected under the session's lock and done after it is released:
 * the codes first (to a waiting scanOnce, else to the callback queue, which
 * may make this thread wait for the listener), then the acknowledgements,
 * under the write lock. Allocates nothing per code but the code's own bytes
 * and its Barcode (and, with AIM prefixes, the identifier's three
 * characters).
 *
 * Fields belong to the one thread that owns this object; the core's calls
 * come under the session's lock on that same thread.
 */
final class Actions implements LinkOut {
    private static final EngineOwner.NativeCall ACK = new EngineOwner.NativeCall() {
        @Override
        public boolean call() {
            return ScanNative.doAck();
        }
    };

    private final Session session;
    /** Acknowledgements to write: -1 CMD_ACK, else CMD_NAK with that cause. */
    private int[] writes = new int[16];
    private int writeCount;
    /** Codes and reports, in the order the core made them. */
    private Object[] events = new Object[16];
    private int eventCount;
    /** One reading of both clocks per feed or tick: the codes of one read share their time. */
    private long clockNanos;
    private long clockMillis;

    Actions(Session session) {
        this.session = session;
    }

    /** The moment of the feed or tick to come, on both clocks. */
    void setClock(long nanos, long millis) {
        clockNanos = nanos;
        clockMillis = millis;
    }

    @Override
    public void writeAck() {
        push(-1);
    }

    @Override
    public void writeNak(int cause) {
        push(cause);
    }

    private void push(int what) {
        if (writeCount == writes.length) {
            int[] grown = new int[writes.length * 2];
            System.arraycopy(writes, 0, grown, 0, writeCount);
            writes = grown;
        }
        writes[writeCount++] = what;
    }

    private void event(Object e) {
        if (eventCount == events.length) {
            Object[] grown = new Object[events.length * 2];
            System.arraycopy(events, 0, grown, 0, eventCount);
            events = grown;
        }
        events[eventCount++] = e;
    }

    /**
     * Called by the core under the session's lock. A code that is only its
     * AIM identifier has no byte left to deliver: it is counted as empty, as
     * a decode packet without code bytes, and not handed on.
     */
    @Override
    public void code(int codeType, byte[] bytes, int off, int len, long nanos) {
        boolean prefixes = session.aimIdPrefixes();
        if (prefixes && len == AimPrefix.LENGTH && AimPrefix.parse(bytes, off, len) != null) {
            ++session.counters.emptyCodes;
            return;
        }
        if (session.repeats.repeat(codeType, bytes, off, len, nanos)) {
            ++session.counters.repeatsSuppressed;
            return;
        }
        long millis = clockMillis - TimeUnit.NANOSECONDS.toMillis(clockNanos - nanos);
        Barcode b = Barcode.of(codeType, bytes, off, len, prefixes, session.eciTransmission(),
                session.defaultCharset(), nanos, millis);
        if (prefixes && !b.aimPrefixTaken)
            ++session.counters.aimPrefixesMissing;
        event(b);
    }

    /** Called by the core under the session's lock: in line with the codes, so the listener hears both in order. */
    @Override
    public void event(int code, long nanos) {
        session.events.received(code);
        event(new EngineEvent(code, nanos));
    }

    @Override
    public void report(ScanException error) {
        event(error);
    }

    @Override
    public void commandChanged() {
        session.lock.notifyAll(); // the core runs under the session's lock
    }

    /** Something was collected that {@link #perform} has to do. */
    boolean pendingWork() {
        return eventCount > 0 || writeCount > 0;
    }

    /** Does what was collected; outside the session's lock. */
    void perform() {
        int n = eventCount;
        eventCount = 0;
        for (int i = 0; i < n; ++i) {
            Object e = events[i];
            events[i] = null;
            if (e instanceof Barcode) {
                Barcode b = (Barcode) e;
                if (session.oneShot.offer(b)) {
                    continue;
                }
                session.callbacks.addCode(b);
            } else if (session.callbacks.add(e)) {
                session.callbacks.kick();
            }
        }
        n = writeCount;
        writeCount = 0;
        for (int i = 0; i < n; ++i) {
            if (!session.life.isOpen())
                return;
            final int what = writes[i];
            boolean ok = what < 0 ? EngineOwner.write(ACK) : EngineOwner.write(new EngineOwner.NativeCall() {
                @Override
                public boolean call() {
                    return ScanNative.doNack(what);
                }
            });
            if (!ok && session.life.isOpen() && session.callbacks.add(new ScanException(ScanException.Reason.NATIVE_FAILED,
                    what < 0 ? "doAck() failed: the engine will send again" : "doNack(" + what + ") failed")))
                session.callbacks.kick();
        }
    }
}
