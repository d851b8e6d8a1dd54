package android.decode;

import java.util.concurrent.TimeUnit;

/**
 * What a protocol core asked one thread (the reading thread or the timer)
 * to do, collected under the session's lock and done after it is released:
 * the callback queue is kicked first (the code reaches the app as early as
 * it can), then the acknowledgements are written under the write lock.
 * Allocates nothing per code but the code's own bytes and its Barcode (and,
 * with AIM prefixes, the identifier's three characters).
 */
final class Actions implements LinkOut {
    private static final EngineOwner.NativeCall ACK = new EngineOwner.NativeCall() {
        @Override
        public boolean call() {
            return ScanNative.doAck();
        }
    };

    private final ScanSession session;
    private final Callbacks callbacks;
    /** Acknowledgements to write: -1 CMD_ACK, else CMD_NAK with that cause. */
    private int[] writes = new int[16];
    private int writeCount;
    private boolean kick;

    Actions(ScanSession session, Callbacks callbacks) {
        this.session = session;
        this.callbacks = callbacks;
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

    /**
     * The code goes to a waiting scanOnce if there is one, else to the
     * listener. A code that is only its AIM identifier has no byte left to
     * deliver: it is counted as empty, as a decode packet without code bytes.
     * The core calls this under the session's lock.
     */
    @Override
    public void code(int codeType, byte[] bytes, int off, int len, long nanos) {
        boolean prefixes = session.aimIdPrefixes();
        if (prefixes && len == AimPrefix.LENGTH && AimPrefix.parse(bytes, off, len) != null) {
            ++session.counters.emptyCodes;
            return;
        }
        ++session.counters.codesDelivered;
        long millis = System.currentTimeMillis() - TimeUnit.NANOSECONDS.toMillis(System.nanoTime() - nanos);
        Barcode b = Barcode.of(codeType, bytes, off, len, prefixes, nanos, millis);
        if (prefixes && !b.aimPrefixTaken)
            ++session.counters.aimPrefixesMissing;
        if (!session.oneShot.offer(b))
            kick |= callbacks.add(b);
    }

    @Override
    public void report(ScanException error) {
        kick |= callbacks.add(error);
    }

    @Override
    public void commandChanged() {
        session.lock.notifyAll(); // the core runs under the session's lock
    }

    /** Something was collected that {@link #perform} has to do. */
    boolean pendingWork() {
        return kick || writeCount > 0;
    }

    /** Does what was collected; outside the session's lock. */
    void perform() {
        if (kick) {
            kick = false;
            callbacks.kick();
        }
        int n = writeCount;
        writeCount = 0;
        for (int i = 0; i < n; ++i) {
            if (!session.isOpen())
                return;
            final int what = writes[i];
            boolean ok = what < 0 ? EngineOwner.write(ACK) : EngineOwner.write(new EngineOwner.NativeCall() {
                @Override
                public boolean call() {
                    return ScanNative.doNack(what);
                }
            });
            if (!ok && session.isOpen() && callbacks.add(new ScanException(ScanException.Reason.NATIVE_FAILED,
                    what < 0 ? "doAck() failed: the engine will send again" : "doNack(" + what + ") failed")))
                callbacks.kick();
        }
    }
}
